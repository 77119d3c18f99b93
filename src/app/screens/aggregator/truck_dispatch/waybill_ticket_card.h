#pragma once

#include "services/dispatch/coop_dispatch_rules.h"

#include <QtWidgets/QWidget>

class QrView;

// The issued waybill drawn as a paper ticket: the dispatch id and its QR code above a dashed
// seam, the manifest facts and the weighed total below. The white card has rounded corners
// and is cut by TicketClipper's outline.
class WaybillTicketCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kQrSize = 180;
    static constexpr qreal kCornerRadius = 24;

    WaybillTicketCard(const CoopDispatch::IssuedTicket &ticket, const QString &destinationName,
                      const CoopDispatch::TransportTexts &texts, QWidget *parent = nullptr);

    QrView *qrView() const { return m_qr; }
    // The card's outline: the rounded card within the ticket outline.
    QPainterPath outline() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QrView *m_qr;
};
