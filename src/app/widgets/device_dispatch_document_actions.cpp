/*
 * Carries out the dispatch screens' document actions by passing them to the platform layer and the
 * waybill service. The document sink, clipboard and file picker are looked up in PlatformRegistry
 * at each call and not stored, so the answers follow what is registered at that moment. Screens
 * reach this object through DispatchDocumentActions after the install function has run.
 */
#include "widgets/device_dispatch_document_actions.h"

#include "platform/clipboard.h"
#include "platform/documents/document_sink.h"
#include "platform/files/file_picker.h"
#include "platform/platform_registry.h"
#include "services/dispatch/waybill_pdf_service.h"
#include "widgets/qr_view.h"

#include <algorithm>
#include <limits>

bool DeviceDispatchDocumentActions::canShareWaybill() const
{
    return PlatformRegistry::find<DocumentSink>() != nullptr;
}

QCoro::Task<> DeviceDispatchDocumentActions::shareWaybillPdf(WaybillShareRequest request)
{
    WaybillShareOptions options;
    options.qrCodeData = request.qrCodeData;
    options.qrToken = request.qrToken;
    options.qualityOverrideReleased = request.qualityOverrideReleased;
    options.varianceReason = request.varianceReason;
    // The document prints a whole number of bags; a count past what it holds is clamped
    // rather than wrapped into a negative number.
    const qint64 bagLimit = std::numeric_limits<int>::max();
    // A count of 3,000,000,000 becomes 2,147,483,647. The limit is held as qint64 so that the
    // comparison takes place before the narrowing cast.
    const int totalBags = int(std::clamp<qint64>(request.totalBags, -bagLimit, bagLimit));
    co_await WaybillPdfService::shareOrPrintWaybillPdf(request.destinationName, request.dispatchTime,
                                                       request.driverName, request.driverPhone, request.lineItems,
                                                       request.originFacilityName, request.sealNumber, totalBags,
                                                       request.totalWeightKg, request.truckNumber,
                                                       request.waybillNumber, options);
}

// Constant, because drawing the code needs a QrView and no registered platform service.
bool DeviceDispatchDocumentActions::canShowQrPass() const
{
    return true;
}

// A missing token is passed on as an empty string, so the service sees no difference between the
// two.
QString DeviceDispatchDocumentActions::dispatchQrPayload(const std::optional<QString> &token,
                                                         const QString &waybillNumber) const
{
    return WaybillPdfService::dispatchQrPayload(token.value_or(QString()), waybillNumber);
}

QWidget *DeviceDispatchDocumentActions::createQrView(const QString &text, int side, QWidget *parent) const
{
    auto *view = new QrView(text, parent);
    view->setFixedSize(side, side);
    return view;
}

void DeviceDispatchDocumentActions::copyText(const QString &text)
{
    // Without a registered clipboard the call does nothing and reports nothing.
    if (Clipboard *clipboard = PlatformRegistry::find<Clipboard>())
        clipboard->setText(text);
}

bool DeviceDispatchDocumentActions::canPickImages() const
{
    return PlatformRegistry::find<FilePicker>() != nullptr;
}

// Ask canPickImages() first, as the receipt form does; this method goes straight to the current
// picker. Exceptions from the picker pass through to the caller.
QCoro::Task<QStringList> DeviceDispatchDocumentActions::pickImages(QWidget *)
{
    // The desktop picker opens over the active window, so the context is not needed.
    const QString title = evidencePickerTitle();
    const QStringList picked = co_await FilePicker::current().pickImages(title, PickedImages::kMaxDimension);
    co_return picked;
}

QString DeviceDispatchDocumentActions::evidencePickerTitle()
{
    return QStringLiteral("Choose receipt evidence photos");
}

void installDeviceDispatchDocumentActions()
{
    // The check makes repeated calls harmless: the set installed first stays in place.
    if (!DispatchDocumentActions::isInstalled())
        DispatchDocumentActions::install(std::make_unique<DeviceDispatchDocumentActions>());
}
