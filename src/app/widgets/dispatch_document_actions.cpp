/*
 * Keeps the one set of document actions the whole process uses and provides a stand-by set that
 * refuses or does nothing. current(), install() and isInstalled() all go through
 * installedDocumentActions(), whose pointer is never left null. The fixed texts tell the operator
 * which feature is absent.
 */
#include "widgets/dispatch_document_actions.h"

#include "utils/state_error.h"

namespace {

// The set of a build without the document and device layers.
class UnavailableDispatchDocumentActions final : public DispatchDocumentActions
{
public:
    bool canShareWaybill() const override { return false; }
    QCoro::Task<> shareWaybillPdf(WaybillShareRequest) override
    {
        throw StateError(waybillUnavailableText());
        // Makes the function a coroutine, so the exception is kept in the task and thrown where
        // the caller awaits it, not at the call.
        co_return;
    }
    bool canShowQrPass() const override { return false; }
    QString dispatchQrPayload(const std::optional<QString> &, const QString &waybillNumber) const override
    {
        // The token is ignored here: " W-12 " gives "W-12" with or without one.
        return waybillNumber.trimmed();
    }
    QWidget *createQrView(const QString &, int, QWidget *) const override { return nullptr; }
    void copyText(const QString &) override {}
    bool canPickImages() const override { return false; }
    QCoro::Task<QStringList> pickImages(QWidget *) override { co_return QStringList(); }
};

std::unique_ptr<DispatchDocumentActions> &installedDocumentActions()
{
    // Created on first use, so callers do not depend on the initialisation order of other statics.
    static std::unique_ptr<DispatchDocumentActions> actions = std::make_unique<UnavailableDispatchDocumentActions>();
    return actions;
}

bool documentActionsUnavailable(const DispatchDocumentActions &actions)
{
    return dynamic_cast<const UnavailableDispatchDocumentActions *>(&actions) != nullptr;
}

} // namespace

DispatchDocumentActions &DispatchDocumentActions::current()
{
    return *installedDocumentActions();
}

void DispatchDocumentActions::install(std::unique_ptr<DispatchDocumentActions> actions)
{
    if (!actions)
        actions = std::make_unique<UnavailableDispatchDocumentActions>();
    // This destroys the previous set, so a reference taken from current() must not be kept across
    // an install().
    installedDocumentActions() = std::move(actions);
}

bool DispatchDocumentActions::isInstalled()
{
    return !documentActionsUnavailable(*installedDocumentActions());
}

QString DispatchDocumentActions::waybillUnavailableText()
{
    return QStringLiteral("Waybill PDF download is not available in this build.");
}

QString DispatchDocumentActions::qrPassUnavailableText()
{
    return QStringLiteral("The waybill QR pass is not available in this build.");
}

QString DispatchDocumentActions::photosUnavailableText()
{
    return QStringLiteral("Evidence photo upload is not available in this build.");
}
