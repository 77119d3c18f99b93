#pragma once

#include "services/dispatch/waybill_share_request.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

// What the dispatch screens need of the document and device layers, in one place: the
// waybill PDF handed to the document sink, the dispatch QR text and its on-screen QR
// code, the clipboard and the image picker of the receipt dialog. The application installs
// DeviceDispatchDocumentActions (widgets/device_dispatch_document_actions.h) at start;
// tests install doubles. Where nothing is installed the unavailable set answers: each
// `can…` is false and the screens say "… is not available in this build." instead of
// acting.
class DispatchDocumentActions
{
public:
    virtual ~DispatchDocumentActions() = default;

    virtual bool canShareWaybill() const = 0;
    // Completes once the document sink has taken the PDF; failures reach the caller.
    virtual QCoro::Task<> shareWaybillPdf(WaybillShareRequest request) = 0;

    virtual bool canShowQrPass() const = 0;
    // "KV1:D:" and the dispatch token, else the bare waybill number.
    virtual QString dispatchQrPayload(const std::optional<QString> &token, const QString &waybillNumber) const = 0;
    // A square QR code of `text`, `side` logical pixels wide.
    virtual QWidget *createQrView(const QString &text, int side, QWidget *parent) const = 0;
    virtual void copyText(const QString &text) = 0;

    virtual bool canPickImages() const = 0;
    // The chosen image files; empty when the picker was cancelled.
    virtual QCoro::Task<QStringList> pickImages(QWidget *context) = 0;

    // The installed set (the unavailable one until something is installed).
    static DispatchDocumentActions &current();
    // Installs `actions`; null puts the unavailable set back.
    static void install(std::unique_ptr<DispatchDocumentActions> actions);
    // Whether a set other than the unavailable one is installed.
    static bool isInstalled();

    static QString waybillUnavailableText();
    static QString qrPassUnavailableText();
    static QString photosUnavailableText();
};
