// The flows the lot desk starts from its header and its cards.
#include "screens/aggregator/lots/aggregate_lots_screen.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/lots/batch_allocation_screen.h"
#include "screens/aggregator/lots/dispatch_lot_dialog.h"
#include "screens/aggregator/lots/lot_dialogs.h"
#include "screens/aggregator/lots/lot_form_widgets.h"
#include "screens/aggregator/lots/manager_override_dialog.h"
#include "screens/aggregator/lots/record_processing_dialog.h"
#include "screens/aggregator/lots/send_to_processing_dialog.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "utils/awaited.h"
#include "utils/state_error.h"
#include "widgets/app_snack_bar.h"
#include "widgets/dispatch_document_actions.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"

#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLots)

namespace {

// Four seconds suit the short messages; the GeoJSON export passes eight because its text carries
// both the lot label and the error.
void lotsFlowRed(QWidget *context, const QString &text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000))
{
    AppSnackBar::showToned(context, text, AppSnackBar::Tone::error, duration);
}

ResponsiveModalOptions lotsModalOptions(const QString &title, int width)
{
    return DesktopModalHelper::fittedOptions(title, QString(), width);
}

// Shows a lot dialog over `screen`. A dialog that closes with true has changed the lots, so
// the list loads again; either way the screen's action has finished.
QCoro::Task<> lotsRunDialog(AggregateLotsScreen *screen, ResponsiveModal::BodyBuilder body, ResponsiveModalOptions options)
{
    // The screen can be destroyed while the modal is open. The QPointer turns null then, so it has
    // to be tested after the wait and before the screen is touched again.
    QPointer<AggregateLotsScreen> self(screen);
    const std::optional<QVariant> result = co_await DesktopModalHelper::showResponsiveModal(screen, body, options);
    if (!self)
        co_return;
    // No answer counts as no change. reload() only starts the load, so actionFinished can go out
    // while the list is still loading; loadFinished marks the end of that.
    if (result && result->toBool())
        self->reload();
    Q_EMIT self->actionFinished();
}

} // namespace

// Fetches the storage locations before any dialog opens, because the dialog is built from them. A
// failed lookup or an empty list ends the flow with a red message. Success comes back through the
// `created` callback and not through the modal's answer.
QCoro::Task<> AggregateLotsScreen::createLot()
{
    QPointer<AggregateLotsScreen> self(this);
    // Bound before the first wait, so that the code after it reaches the app state without going
    // through `this`, which may no longer exist by then. The later flows do the same.
    AppState &state = m_state;
    QList<QVariantMap> locations;
    // failureOf hands back what the lambda threw, or null when it succeeded. The lambda writes to
    // `locations` by reference, which holds because this coroutine's frame stays alive while it
    // waits.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        locations = co_await state.loadFacilityStorageLocations();
    });
    if (failure) {
        // Logged before the screen is tested, so a failed lookup leaves a trace even when the
        // person has already left the page.
        qCWarning(lcLots).noquote() << QStringLiteral("[AggregateLots] Storage location lookup failed: ")
                                               + DispatchErrorText::full(failure);
        if (self)
            lotsFlowRed(self, QStringLiteral("Unable to load active storage locations: ") + LotForm::errorText(failure));
        co_return;
    }
    if (!self)
        co_return;
    if (locations.isEmpty()) {
        lotsFlowRed(self, QStringLiteral("Add an active storage location before creating an aggregate lot."));
        co_return;
    }
    // A lot that is created reloads the desk even when its dialog was closed meanwhile.
    const auto created = [self] {
        if (!self)
            return;
        self->reload();
        AppSnackBar::showToned(self, QStringLiteral("Aggregate lot created."), AppSnackBar::Tone::success);
        Q_EMIT self->actionFinished();
    };
    // The locations and the callback are copied into the builder, since the dialog needs them
    // independently of this function's locals. The callback carries its own QPointer to the
    // screen.
    const ResponsiveModal::BodyBuilder body = [&state, locations, created](ResponsiveModal *modal) -> QWidget * {
        return new CreateLotDialog(state, locations, created, modal);
    };
    co_await DesktopModalHelper::showResponsiveModal(this, body, lotsModalOptions(QStringLiteral("New green-coffee lot"), 480));
}

// Runs in three steps: the dialog collects a reason, other lot codes and a target storage; the
// codes are matched against the lots that may be blended; then the blend is sent. Each step can
// end the flow, and nothing has been changed until the last one.
QCoro::Task<> AggregateLotsScreen::blendLots(QVariantMap lot)
{
    QPointer<AggregateLotsScreen> self(this);
    AppState &state = m_state;
    const ResponsiveModal::BodyBuilder body = [lot](ResponsiveModal *modal) -> QWidget * {
        return new BlendLotsDialog(lot, modal);
    };
    const std::optional<QVariant> answer =
        co_await DesktopModalHelper::showResponsiveModal(this, body, lotsModalOptions(QStringLiteral("Blend lots"), 480));
    // A dialog that was closed gives no map, and the flow then ends silently.
    if (!self || !answer || answer->typeId() != QMetaType::QVariantMap)
        co_return;
    const QVariantMap input = answer->toMap();
    // Loaded after the dialog has closed, so the typed codes are checked against the current lots
    // and not against a list from before the typing.
    QList<QVariantMap> eligible;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        eligible = co_await state.loadDispatchableAggregateLots();
    });
    if (!self)
        co_return;
    if (failure) {
        // The blend is abandoned without sending anything.
        lotsFlowRed(self, QStringLiteral("Could not load blend-eligible lots: ") + LotForm::errorText(failure));
        co_return;
    }
    const LotDesk::BlendSources sources =
        LotDesk::blendSources(LotDesk::text(lot.value(QStringLiteral("aggregate_lot_id"))),
                              LotDesk::blendCodes(input.value(QStringLiteral("other_codes")).toString()), eligible);
    // `missing` holds a code that could not be matched. One such code stops the whole blend; the
    // codes that did match are not blended without it.
    if (sources.missing) {
        lotsFlowRed(self, QStringLiteral("Lot not found or not blend-eligible: ") + *sources.missing);
        co_return;
    }
    // The opened lot's id goes into the sources along with the typed codes, so two is the smallest
    // real blend: the opened lot alone gives 1 and stops here.
    if (sources.lotIds.size() < 2) {
        lotsFlowRed(self, QStringLiteral("Select at least one additional lot to blend."));
        co_return;
    }
    QVariantMap result;
    try {
        result = co_await state.blendAggregateLots(input.value(QStringLiteral("reason")).toString(), sources.lotIds,
                                                   input.value(QStringLiteral("target_storage")).toString());
    } catch (...) {
        // A coroutine may not wait inside a catch block, so the exception is only stored here and
        // dealt with below. `failure` is known to be null before the try, as the earlier check has
        // returned otherwise.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        lotsFlowRed(self, LotForm::errorText(failure));
        co_return;
    }
    const QVariant warnings = result.value(QStringLiteral("warnings"));
    // Only a blend with warnings gets a message of its own. Without them, the reloaded list is the
    // sign of success.
    if (warnings.typeId() == QMetaType::QVariantList && !warnings.toList().isEmpty())
        AppSnackBar::showToned(self, QStringLiteral("Created blended lot ") + LotDesk::text(result.value(QStringLiteral("target_lot_code")))
                                         + QStringLiteral(" (see warnings in trace log)"),
                               AppSnackBar::Tone::neutral);
    self->reload();
    Q_EMIT self->actionFinished();
}

// The lot is taken by value, as in the other flows: the coroutine frame then owns a copy that
// lasts over every wait, while the caller's map may be gone after the first one.
QCoro::Task<> AggregateLotsScreen::dispatchLot(QVariantMap lot)
{
    // Judged from the lot as the card shows it, before any dialog opens and without asking the
    // server.
    if (LotDesk::allocationRows(lot).isEmpty()) {
        lotsFlowRed(this, QStringLiteral("Cannot dispatch an empty lot. Please allocate batches first."));
        co_return;
    }
    QPointer<AggregateLotsScreen> self(this);
    AppState &state = m_state;
    QWidget *messenger = this;
    const ResponsiveModal::BodyBuilder body = [&state, lot, messenger](ResponsiveModal *modal) -> QWidget * {
        return LotForm::scrolling(new DispatchLotDialog(state, lot, messenger, modal), modal);
    };
    ResponsiveModalOptions options = lotsModalOptions(QString(), 520);
    options.isDismissible = false;
    const std::optional<QVariant> result = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    // Only a map means that a dispatch was issued; it is the record the waybill is made from. Any
    // other ending leaves the list as it is.
    if (!self || !result || result->typeId() != QMetaType::QVariantMap)
        co_return;
    // The list starts loading underneath while the waybill dialog is shown. actionFinished is left
    // to showIssuedWaybill, which emits it once that dialog closes.
    self->reload();
    co_await self->showIssuedWaybill(lot, result->toMap());
}

QCoro::Task<> AggregateLotsScreen::showIssuedWaybill(QVariantMap lot, QVariantMap dispatch)
{
    QPointer<AggregateLotsScreen> self(this);
    const ResponsiveModal::BodyBuilder body = [self, lot, dispatch](ResponsiveModal *modal) -> QWidget * {
        // A plain function that returns a task, not a coroutine itself. The captures of a
        // coroutine lambda live in the lambda object and could vanish during a wait; here
        // shareLotWaybill copies both maps into its own frame before it first waits.
        auto share = [self, lot, dispatch]() -> QCoro::Task<> {
            // With the screen gone, the dialog still gets a task it can await, one that is already
            // finished.
            if (!self)
                return [] () -> QCoro::Task<> { co_return; }();
            return self->shareLotWaybill(lot, dispatch);
        };
        return new IssuedWaybillDialog(dispatch, share, modal);
    };
    co_await DesktopModalHelper::showResponsiveModal(this, body, lotsModalOptions(QStringLiteral("Dispatch waybill issued"), 460));
    if (self)
        Q_EMIT self->actionFinished();
}

// Reports a failure but does not emit actionFinished: the waybill dialog is still open, so sharing
// can be repeated, and showIssuedWaybill emits the signal at the end.
QCoro::Task<> AggregateLotsScreen::shareLotWaybill(QVariantMap lot, QVariantMap dispatch)
{
    QPointer<AggregateLotsScreen> self(this);
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        DispatchDocumentActions &actions = DispatchDocumentActions::current();
        // Thrown so that a device that cannot share takes the same path as a failed PDF and ends
        // in one red message.
        if (!actions.canShareWaybill())
            throw StateError(DispatchDocumentActions::waybillUnavailableText());
        // The time is read at each share, so a waybill shared again later is requested with the
        // later time.
        co_await actions.shareWaybillPdf(LotDesk::waybillRequest(lot, dispatch, Clock::current().now()));
    });
    if (failure && self)
        lotsFlowRed(self, QStringLiteral("Could not create waybill PDF: ") + LotForm::errorText(failure));
}

// For a lot dispatched earlier there is no dialog answer to build from, so the waybill is loaded
// by lot id first. Unlike shareLotWaybill, this is a whole menu action and emits actionFinished
// itself, after a failure too.
QCoro::Task<> AggregateLotsScreen::shareDispatchedLotWaybill(QVariantMap lot)
{
    QPointer<AggregateLotsScreen> self(this);
    AppState &state = m_state;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        const QVariantMap waybill = co_await state.loadAggregateLotWaybill(LotDesk::text(lot.value(QStringLiteral("aggregate_lot_id"))));
        DispatchDocumentActions &actions = DispatchDocumentActions::current();
        if (!actions.canShareWaybill())
            throw StateError(DispatchDocumentActions::waybillUnavailableText());
        co_await actions.shareWaybillPdf(LotDesk::waybillRequest(lot, waybill, Clock::current().now()));
    });
    if (!self)
        co_return;
    if (failure)
        lotsFlowRed(self, QStringLiteral("Could not load waybill: ") + LotForm::errorText(failure));
    Q_EMIT self->actionFinished();
}

QCoro::Task<> AggregateLotsScreen::exportEudrGeoJson(QVariantMap lot)
{
    QPointer<AggregateLotsScreen> self(this);
    AppState &state = m_state;
    const QString lotId = LotDesk::text(lot.value(QStringLiteral("aggregate_lot_id")));
    // The label is for messages, the log and the dialog title; a lot without a code shows its id
    // there. The export itself goes by the id.
    QString label = LotDesk::text(lot.value(QStringLiteral("lot_code")));
    if (label.isEmpty())
        label = lotId;
    QByteArray json;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        json = co_await state.exportAggregateLotEudrGeoJson(lotId);
        // Reached only when the export did not throw. The length counts the decoded text's UTF-16
        // units, not bytes: an "é" takes two bytes in the JSON but adds 1 here.
        qCInfo(lcLots).noquote() << QStringLiteral("[UI ACTION SUCCESS] EUDR GeoJSON generated for lot %1 (Length: %2 chars)")
                                        .arg(label)
                                        .arg(QString::fromUtf8(json).size());
    });
    if (failure) {
        qCWarning(lcLots).noquote() << QStringLiteral("[UI ACTION ERROR] _exportEudrGeoJson failed for lot ") + label
                                               + QStringLiteral(": ") + DispatchErrorText::full(failure);
        qCWarning(lcLots).noquote() << "[UI ACTION ERROR STACK] rethrown to the screen";
        if (self)
            lotsFlowRed(self, QStringLiteral("Failed exporting EUDR GeoJSON for ") + label + QStringLiteral(": ") + LotForm::errorText(failure),
                        std::chrono::milliseconds(8000));
        co_return;
    }
    if (!self)
        co_return;
    const QString text = QString::fromUtf8(json);
    const ResponsiveModal::BodyBuilder body = [text](ResponsiveModal *modal) -> QWidget * { return new GeoJsonDialog(text, modal); };
    // Its own "Close" is the way out: no header cross beside it.
    ResponsiveModalOptions options = lotsModalOptions(QStringLiteral("EUDR GeoJSON Package • ") + label, 720);
    options.closeButton = false;
    // Opened without waiting for it to close, so actionFinished follows at once while the package
    // is still on show.
    DesktopModalHelper::open(this, body, options);
    Q_EMIT self->actionFinished();
}

// Waits for nothing: it gathers the batches, pushes the allocation page and returns. The rest
// happens in the callback that receives the page's result.
QCoro::Task<> AggregateLotsScreen::allocate(QVariantMap lot)
{
    QList<BatchItem> candidates;
    // The candidates are a copy taken now; batches received while the allocation page is open do
    // not join its list.
    for (const BatchItem &batch : m_state.batches()) {
        if (batch.effectiveStatus() == QLatin1String("received_at_coop"))
            candidates.append(batch);
    }
    if (candidates.isEmpty()) {
        AppSnackBar::showMessage(this, QStringLiteral("No received batches are available to allocate."));
        co_return;
    }
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    if (!navigator)
        co_return;
    const QString lotId = LotDesk::text(lot.value(QStringLiteral("aggregate_lot_id")));
    QString code = LotDesk::text(lot.value(QStringLiteral("lot_code")));
    if (code.isEmpty())
        code = QStringLiteral("Aggregate lot");
    // A pointer copied into the page builder, as this function's locals end as soon as the page
    // has been pushed.
    AppState *state = &m_state;
    QPointer<AggregateLotsScreen> self(this);
    navigator->pushPage(
        QStringLiteral("BatchAllocationScreen"),
        [state, lotId, code, candidates](QWidget *parent) -> QWidget * {
            return new BatchAllocationScreen(*state, lotId, code, candidates, parent);
        },
        [self](const QVariant &result) {
            // Only a true result means that allocations changed and the list must load again;
            // actionFinished is emitted for either result.
            if (self && result.toBool())
                self->reload();
            if (self)
                Q_EMIT self->actionFinished();
        });
}

QCoro::Task<> AggregateLotsScreen::overrideAllocate(QVariantMap lot)
{
    QPointer<AggregateLotsScreen> self(this);
    AppState &state = m_state;
    const ResponsiveModal::BodyBuilder body = [&state, lot, self](ResponsiveModal *modal) -> QWidget * {
        // The dialog gets the guarded pointer, so it can tell whether the screen still exists when
        // it reports back.
        return LotForm::scrolling(new ManagerOverrideDialog(state, lot, self, modal), modal);
    };
    // No header of the modal's own: the dialog heads itself, and its close button does
    // nothing while a save runs, so a running save can only end in the dialog.
    ResponsiveModalOptions options = lotsModalOptions(QString(), 500);
    options.isDismissible = false;
    co_await lotsRunDialog(this, body, options);
}

QCoro::Task<> AggregateLotsScreen::sendToProcessing(QVariantMap lot)
{
    if (LotDesk::text(lot.value(QStringLiteral("product_form"))) == QLatin1String("green_coffee_beans")) {
        AppSnackBar::showMessage(this, QStringLiteral("Green coffee stays on the reception floor for blending and external "
                                                      "dispatch; it is not sent through wet processing."));
        co_return;
    }
    AppState &state = m_state;
    const ResponsiveModal::BodyBuilder body = [&state, lot](ResponsiveModal *modal) -> QWidget * {
        return LotForm::scrolling(new SendToProcessingDialog(state, lot, modal), modal);
    };
    // A true answer reloads the list through lotsRunDialog, as for the manager override.
    co_await lotsRunDialog(this, body, lotsModalOptions(QString(), 480));
}


// Opens its dialog directly and not through lotsRunDialog, so the dialog's answer has no effect on
// the list here.
QCoro::Task<> AggregateLotsScreen::recordProcessing(QVariantMap lot)
{
    QPointer<AggregateLotsScreen> self(this);
    AppState &state = m_state;
    const ResponsiveModal::BodyBuilder body = [&state, lot](ResponsiveModal *modal) -> QWidget * {
        return LotForm::scrolling(new RecordProcessingDialog(state, lot, modal), modal);
    };
    co_await DesktopModalHelper::showResponsiveModal(
        this, body, lotsModalOptions(QStringLiteral("Process ") + LotDesk::text(lot.value(QStringLiteral("lot_code"))), 480));
    if (self)
        Q_EMIT self->actionFinished();
}
