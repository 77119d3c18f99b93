/*
 * Saves what the readiness screen lets a facility configure: scale and printers, operating
 * currency, quality policy, lotting, coffee forms and legacy batches. A plain method starts a
 * coroutine, which checks the input, asks in a dialog where one is needed, calls AppState and
 * reports through message(). The screen can be deleted during any co_await, so a coroutine tests a
 * QPointer, or has changeOrShowFailure do it, before it uses members again. Successful saves
 * finish with loadAllConfig(), except the currency, which takes over the code the backend returns.
 * The m_stored members keep the last saved values, to which the printer switches fall back.
 */
#include "screens/aggregator/readiness/facility_readiness_screen.h"

#include "screens/aggregator/readiness/facility_readiness_blocks.h"

#include "l10n/user_error_text.h"
#include "platform/clock.h"
#include "screens/aggregator/readiness/readiness_dialogs.h"
#include "screens/aggregator/readiness/readiness_panels.h"
#include "screens/auth/gate_dialogs.h"
#include "services/app_state.h"
#include "services/exporter/exporter_errors.h"
#include "services/readiness/readiness_log.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/kit/kit.h"
#include "widgets/pull_to_refresh.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

using namespace FacilityReadinessBlocks;

namespace {

// What a settings dialog runs once it has saved: `done` in green and a fresh load, while the
// screen is still there.
std::function<void()> readinessSavedThen(QPointer<FacilityReadinessScreen> screen, QString done)
{
    return [screen, done] {
        if (!screen)
            return;
        screen->message(done, true);
        screen->loadAllConfig();
    };
}

} // namespace

// ---- Scale and printer ----

void FacilityReadinessScreen::saveReadiness()
{
    // The returned task is dropped on purpose. A QCoro task runs at once up to its first
    // suspension and carries on without its handle, so the result reaches the person only through
    // message(), and a backend error has to be caught inside the coroutine.
    runSaveReadiness();
}

// Gives true only when the settings were stored and the screen still exists. False covers refused
// input, a backend failure and a deleted screen alike, so a caller that awaits it must check for
// the screen itself before using members.
QCoro::Task<bool> FacilityReadinessScreen::runSaveReadiness()
{
    // The change below captures this pointer rather than the screen, so a call still under way
    // does not depend on the screen being alive.
    AppState *state = &m_state;
    const QString identifier = m_scalePanel->scaleIdentifierField()->text();
    const std::optional<QDate> expiry = ReadinessRules::parseDateText(m_scalePanel->calibrationExpiryField()->text());
    // The expiry is tested for presence before it is dereferenced. Today itself passes: if today
    // is the 10th, the 9th is refused and the 10th is accepted.
    if (!ReadinessRules::scaleIdentifierValid(identifier) || !expiry || *expiry < today()) {
        message(QStringLiteral("Enter a scale ID and a calibration expiry of today or later."));
        co_return false;
    }
    // The switches are copied before the wait, since they can be flipped again while the call
    // runs. The same copies are sent and later recorded as stored, so the record matches what the
    // backend received.
    const bool autoPrint = m_intakeReceiptAutoPrint;
    const bool qrReady = m_qrLabelPrinterReady;
    std::function<QCoro::Task<>()> change = [state, expiry, autoPrint, qrReady, identifier] {
        return state->configureFacilityOperationalReadiness(*expiry, autoPrint, qrReady, identifier);
    };
    // No redraw on failure here: runPrinterSwitch first puts the switches back and then draws
    // once. A true result also proves the screen is alive, which is what permits the member writes
    // below.
    if (!co_await changeOrShowFailure(change, false))
        co_return false;
    // From here on these are the values a later refused switch returns to.
    m_storedQrLabelPrinterReady = qrReady;
    m_storedIntakeReceiptAutoPrint = autoPrint;
    message(QStringLiteral("Facility readiness saved."), true);
    loadAllConfig();
    co_return true;
}

void FacilityReadinessScreen::setQrLabelPrinterReady(bool ready)
{
    // The member is set first because runSaveReadiness reads it. The redraw shows the new position
    // at once, ahead of the backend's answer.
    m_qrLabelPrinterReady = ready;
    render();
    runPrinterSwitch();
}

void FacilityReadinessScreen::setIntakeReceiptAutoPrint(bool autoPrint)
{
    m_intakeReceiptAutoPrint = autoPrint;
    render();
    runPrinterSwitch();
}

// A printer switch has no save of its own: it sends the whole readiness record. A missing scale ID
// or a past expiry therefore refuses the switch too, and it goes back to its stored position.
QCoro::Task<> FacilityReadinessScreen::runPrinterSwitch()
{
    QPointer<FacilityReadinessScreen> self(this);
    const bool saved = co_await runSaveReadiness();
    // The screen is tested before its members are touched, because false may also mean that it was
    // deleted during the save. After a success the stored values are already up to date.
    if (!self || saved)
        co_return;
    // Not stored: the switches show what the facility holds again.
    m_qrLabelPrinterReady = m_storedQrLabelPrinterReady;
    m_intakeReceiptAutoPrint = m_storedIntakeReceiptAutoPrint;
    render();
}

void FacilityReadinessScreen::pickExpiryDate()
{
    runPickExpiryDate();
}

QCoro::Task<> FacilityReadinessScreen::runPickExpiryDate()
{
    QPointer<FacilityReadinessScreen> self(this);
    const QDate first = today();
    DatePickerRequest request;
    request.firstDate = first;
    // The range ends on 1 January of the year twenty years on: a first day anywhere in 2030 gives
    // 1 January 2050.
    request.lastDate = QDate(first.year() + 20, 1, 1);
    const std::optional<QDate> current = ReadinessRules::parseDateText(m_scalePanel->calibrationExpiryField()->text());
    // A missing, unreadable or past expiry starts the picker on today, so that the initial day
    // does not lie before the first selectable one.
    request.initialDate = current && *current >= first ? *current : first;
    const std::optional<QDate> picked = co_await showDatePicker(this, request);
    if (!self || !picked)
        co_return;
    // The text must be set before saveReadiness(), which takes the date from this field and not
    // from the picker.
    m_scalePanel->calibrationExpiryField()->setText(ReadinessRules::dateText(*picked));
    render();
    saveReadiness();
}

// ---- Currency ----

void FacilityReadinessScreen::chooseCurrency(const QString &code)
{
    m_operatingCurrency = code;
    render();
}

void FacilityReadinessScreen::saveOperatingCurrency()
{
    // One currency save at a time. The flag is raised before the coroutine first waits, so a
    // second press during the call finds it set and does nothing.
    if (m_currencySaving)
        return;
    runSaveOperatingCurrency();
}

QCoro::Task<> FacilityReadinessScreen::runSaveOperatingCurrency()
{
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    m_currencySaving = true;
    render();
    // The choice is copied because chooseCurrency can change the member while the call runs.
    const QString chosen = m_operatingCurrency;
    std::exception_ptr failure;
    QString code;
    try {
        code = co_await state->updateFacilityOperatingCurrency(chosen);
    } catch (...) {
        failure = std::current_exception();
    }
    // Success and failure both arrive here, since the exception was kept instead of handled in the
    // catch. One test thus guards all the member access that follows.
    if (!self)
        co_return;
    // The full error goes to the log and the readable wording to the person. The chosen currency
    // stays selected while m_storedCurrency keeps its old value, so the same choice can be saved
    // again.
    if (failure) {
        const QString text = screenFullText(failure);
        qCWarning(lcReadiness).noquote() << QStringLiteral("[FacilityCurrency] save from Facility Readiness failed: ") + text;
        qCWarning(lcReadiness).noquote() << QStringLiteral("[FacilityCurrency] Facility Readiness save")
                                         << QStringLiteral("FacilityReadinessScreen::saveOperatingCurrency");
        message(screenFailureText(failure));
    } else {
        // The code the backend answered with replaces the choice, including one made during the
        // wait, so that the shown and the stored currency agree.
        m_operatingCurrency = code;
        m_storedCurrency = code;
        message(QStringLiteral("Operating currency set to ") + code + QLatin1Char('.'), true);
    }
    // Cleared on both paths and before the redraw. If it stayed set, saveOperatingCurrency would
    // ignore further presses.
    m_currencySaving = false;
    render();
}

// ---- Quality policy and lotting ----

void FacilityReadinessScreen::editQualityPolicy()
{
    runEditQualityPolicy();
}

QCoro::Task<> FacilityReadinessScreen::runEditQualityPolicy()
{
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    std::optional<QVariantMap> policy;
    try {
        // A failed load leaves the policy empty and does not stop the edit, unlike the lotting
        // rule further down, whose dialog opens only with a loaded rule.
        policy = co_await state->loadActiveGreenCoffeeQualityPolicy();
    } catch (...) {
        // The form opens with the default limits.
    }
    if (!self)
        co_return;
    co_await QualityPolicyDialog::open(this, policy, *state, readinessSavedThen(self, QStringLiteral("Facility quality policy activated.")));
}

void FacilityReadinessScreen::editAutoLotting()
{
    runEditAutoLotting();
}

QCoro::Task<> FacilityReadinessScreen::runEditAutoLotting()
{
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    QVariantMap rule;
    // The error comes back as a value and the loaded rule is written into the local map, so the
    // screen can be tested once before either is used.
    const std::exception_ptr failure = co_await Awaited::failureOf(state->loadFacilityAutoLottingRule(), rule);
    if (!self)
        co_return;
    if (failure) {
        message(screenFailureText(failure));
        co_return;
    }
    co_await AutoLottingDialog::open(this, rule, *state, readinessSavedThen(self, QStringLiteral("Automatic lotting settings saved.")));
}

// ---- Coffee forms and legacy batches ----

void FacilityReadinessScreen::setCoffeeFormEnabled(const QString &productForm, bool enabled)
{
    runSetCoffeeFormEnabled(productForm, enabled);
}

// The form code is taken by value: a reference to the caller's string could dangle once the
// coroutine has suspended.
QCoro::Task<> FacilityReadinessScreen::runSetCoffeeFormEnabled(QString productForm, bool enabled)
{
    AppState *state = &m_state;
    std::function<QCoro::Task<>()> change = [state, enabled, productForm] {
        return state->setFacilityCoffeeFormEnabled(enabled, productForm);
    };
    if (!co_await changeOrShowFailure(change))
        co_return;
    QString done = QStringLiteral("Coffee form disabled.");
    if (enabled)
        done = QStringLiteral("Coffee form enabled. Activate its policy before intake.");
    message(done, true);
    loadAllConfig();
}

void FacilityReadinessScreen::activateCoffeeDefaultIntakePolicy(const QString &productForm)
{
    runActivateDefault(productForm);
}

QCoro::Task<> FacilityReadinessScreen::runActivateDefault(QString productForm)
{
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    const QStringList ids = ReadinessRules::usableStorageIds(m_storageLocations);
    // Besides explaining the refusal, this keeps first() below from being called on an empty list.
    if (ids.isEmpty()) {
        message(QStringLiteral("Add at least one active storage location before activating the intake policy."));
        co_return;
    }
    // The backend call takes a list, but only the first usable location is sent: from A, B and C
    // it gets just A.
    QStringList firstId;
    firstId.append(ids.first());
    std::function<QCoro::Task<>()> change = [state, productForm, firstId] {
        return state->activateDefaultCoffeeReceptionIntakePolicy(productForm, firstId);
    };
    const ScreenOutcome outcome = co_await screenAttempt(change);
    const std::exception_ptr failure = outcome.failure;
    if (self)
        showChangeOutcome(failure, QStringLiteral("Default Coffee intake grades and measurements activated."));
}

void FacilityReadinessScreen::activateCoffeeBuyerApprovedProfile(const QString &productForm)
{
    runActivateBuyerProfile(productForm);
}

QCoro::Task<> FacilityReadinessScreen::runActivateBuyerProfile(QString productForm)
{
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    if (productForm == QLatin1String("coffee_cherry")) {
        message(QStringLiteral("Server-derived buyer profiles apply to wet parchment, dry parchment, and green coffee only."));
        co_return;
    }
    const QStringList ids = ReadinessRules::usableStorageIds(m_storageLocations);
    // Each of the three routes needs its own location, so two usable ones are refused before the
    // dialog opens.
    if (ids.size() < 3) {
        message(QStringLiteral("Add three active, segregated storage locations for accepted, hold, and reject Coffee stock."));
        co_return;
    }
    // The typed reference has to outlive the dialog and its field, so the confirm handler and this
    // coroutine share one string.
    auto reference = std::make_shared<QString>();
    const QString formTitle = QStringLiteral("Advanced: buyer-approved server grading");
    const QString formCaption = QStringLiteral("Activate");
    std::function<void(ReadinessFormDialog *)> build = [reference](ReadinessFormDialog *form) {
            form->addNote(QStringLiteral("Optional. The server derives the intake grade from measurements. Use the default "
                                         "inspector-select policy unless your buyer requires this mode."));
            QLineEdit *field = form->addField(QStringLiteral("readinessBuyerReference"), QStringLiteral("Buyer/cooperative approval reference"));
            form->addNote(QStringLiteral("The first three active locations are registered as accepted, hold, and reject routes."));
            field->setFocus();
            QPointer<ReadinessFormDialog> guard(form);
            form->onConfirm = [guard, field, reference] {
                if (!guard)
                    return;
                *reference = field->text();
                guard->confirmClose();
            };
        };
    const bool confirmed = co_await runReadinessForm(this, formTitle, formCaption, build);
    if (!self || !confirmed)
        co_return;
    // Position decides the role: with locations A, B, C and D, A is sent for accepted, B for hold
    // and C for reject stock, and D is left out. The list is the one read before the dialog
    // opened.
    const QStringList routes = ids.mid(0, 3);
    const QString approval = *reference;
    std::function<QCoro::Task<>()> change = [state, approval, productForm, routes] {
        return state->activateBuyerApprovedCoffeeReceptionProfile(approval, productForm, routes);
    };
    const ScreenOutcome outcome = co_await screenAttempt(change);
    const std::exception_ptr failure = outcome.failure;
    if (self)
        showChangeOutcome(failure, QStringLiteral("Buyer-approved server grading profile activated."));
}

void FacilityReadinessScreen::correctLegacyCoffeeBatch(const QVariantMap &batch)
{
    runCorrectLegacy(batch);
}

QCoro::Task<> FacilityReadinessScreen::runCorrectLegacy(QVariantMap batch)
{
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    const QString batchId = ReadinessRules::valueText(batch.value(QStringLiteral("batch_id")));
    // Shared between the confirm handler and this coroutine, because the fields belong to the form
    // and may be gone when the answer is used.
    auto correction = std::make_shared<ScreenLegacyCorrection>();
    const QString formTitle = QStringLiteral("Correct legacy Coffee form");
    const QString formCaption = QStringLiteral("Save correction");
    std::function<void(ReadinessFormDialog *)> build = [batchId, correction](ReadinessFormDialog *form) {
            form->addNote(QStringLiteral("Batch ") + batchId, QStringLiteral("readinessLegacyBatchLine"));
            QComboBox *choice = form->addChoice(QStringLiteral("readinessLegacyForm"), QStringLiteral("Verified product form"),
                                                screenCoffeeFormChoices(), QStringLiteral("coffee_cherry"));
            QLineEdit *reason = form->addField(QStringLiteral("readinessLegacyReason"), QStringLiteral("Reason (required)"));
            QLineEdit *evidence =
                form->addField(QStringLiteral("readinessLegacyEvidence"), QStringLiteral("Evidence reference (required)"));
            QPointer<ReadinessFormDialog> guard(form);
            form->onConfirm = [guard, choice, reason, evidence, correction] {
                if (!guard)
                    return;
                correction->form = Kit::comboValue(choice);
                correction->reason = reason->text();
                correction->evidence = evidence->text();
                guard->confirmClose();
            };
        };
    const bool confirmed = co_await runReadinessForm(this, formTitle, formCaption, build);
    if (!self || !confirmed)
        co_return;
    // Copied out so that the change owns its values. The backend call takes the evidence before
    // the form and the reason, an order that differs from the dialog's; all are strings, so the
    // compiler would not notice a swap.
    const ScreenLegacyCorrection typed = *correction;
    std::function<QCoro::Task<>()> change = [state, batchId, typed] {
        return state->correctLegacyCoffeeBatchProductForm(batchId, typed.evidence, typed.form, typed.reason);
    };
    const ScreenOutcome outcome = co_await screenAttempt(change);
    const std::exception_ptr failure = outcome.failure;
    if (self)
        showChangeOutcome(failure, QStringLiteral("Legacy Coffee form corrected."));
}

// Runs a change and shows its failure. False means either that it failed or that the screen is
// gone, so a caller must return without touching members; true guarantees the screen is still
// there.
QCoro::Task<bool> FacilityReadinessScreen::changeOrShowFailure(std::function<QCoro::Task<>()> change, bool redrawOnFailure)
{
    QPointer<FacilityReadinessScreen> self(this);
    const ScreenOutcome outcome = co_await screenAttempt(change);
    const std::exception_ptr failure = outcome.failure;
    if (!self)
        co_return false;
    if (failure) {
        message(screenFailureText(failure));
        // Lets a control that was already flipped be drawn again from the members, which the
        // callers alter only after a success.
        if (redrawOnFailure)
            render();
        co_return false;
    }
    co_return true;
}

// Not a coroutine, and it uses members straight away: callers test their QPointer first.
void FacilityReadinessScreen::showChangeOutcome(const std::exception_ptr &failure, const QString &done)
{
    if (failure) {
        message(screenFailureText(failure));
        return;
    }
    message(done, true);
    loadAllConfig();
}
