#pragma once

#include "widgets/dispatch_document_actions.h"

// The dispatch screens' document actions on the device and document layers: the waybill
// PDF built by the waybill service and handed to the share sheet, the dispatch QR text of
// the waybill service drawn by a QrView, the platform clipboard and the platform image
// picker. Each `can…` answers whether the layer it needs is installed.
class DeviceDispatchDocumentActions final : public DispatchDocumentActions
{
public:
    bool canShareWaybill() const override;
    QCoro::Task<> shareWaybillPdf(WaybillShareRequest request) override;

    bool canShowQrPass() const override;
    QString dispatchQrPayload(const std::optional<QString> &token, const QString &waybillNumber) const override;
    QWidget *createQrView(const QString &text, int side, QWidget *parent) const override;
    void copyText(const QString &text) override;

    bool canPickImages() const override;
    QCoro::Task<QStringList> pickImages(QWidget *context) override;

    // The title of the picker the receipt dialog opens.
    static QString evidencePickerTitle();
};

// Installs DeviceDispatchDocumentActions unless a set was installed already (a test's).
void installDeviceDispatchDocumentActions();
