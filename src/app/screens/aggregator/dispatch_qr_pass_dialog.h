#pragma once

#include "services/dispatch/dispatch_records.h"

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class DispatchDocumentActions;

// The waybill's verification pass: its QR code (the dispatch QR text) 190 px square on a
// white panel, "Waybill #" and the reference, the gatekeeper line and "Copy Token String",
// which copies the whole QR text and keeps the pass open.
class DispatchQrPassContent : public QWidget
{
    Q_OBJECT
public:
    DispatchQrPassContent(const DispatchRecord &record, DispatchDocumentActions &actions, QWidget *parent = nullptr);
    const QString &qrText() const { return m_qrText; }

private:
    QString m_qrText;
};

// Opens the pass over `context`'s window and completes when it is closed.
QCoro::Task<> showDispatchQrPass(QWidget *context, DispatchRecord record);
