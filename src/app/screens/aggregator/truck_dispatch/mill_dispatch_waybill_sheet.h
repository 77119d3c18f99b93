#pragma once

#include "services/dispatch/parchment_dispatch_rules.h"

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class QPushButton;

// The parchment waybill issued: its QR code, number, totals and time, the route and the
// truck, with the waybill PDF to share and the number to copy. It holds what it shows.
class MillDispatchWaybillSheet : public QWidget
{
    Q_OBJECT
public:
    struct Facts {
        ParchmentDispatch::DispatchResult result;
        QString originName;  // "Wet mill" when none
        QString dryMillName; // "Dry mill" when none
        std::optional<QString> returnHubName;
        ParchmentDispatch::TransportTexts texts;
        QList<QVariantMap> lots;
        bool wide = false;
    };
    static constexpr int kQrSize = 160;

    explicit MillDispatchWaybillSheet(Facts facts, QWidget *parent = nullptr);

    const Facts &facts() const { return m_facts; }
    QCoro::Task<> shareWaybillPdf();
    void copyWaybillNumber();
    // The day and time in the app's medium style and language ("4 Mar 2025, 09:05").
    static QString timeText(const QDateTime &time);

Q_SIGNALS:
    void shareFinished();

private:
    Facts m_facts;
    QPushButton *m_share;
};
