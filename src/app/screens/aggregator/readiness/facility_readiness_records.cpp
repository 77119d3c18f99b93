/*
 * Adds and edits the facility's bag types and storage locations from the readiness screen. Adding
 * and editing go through a small dialog whose confirm handler calls the backend itself, so the
 * dialog closes as confirmed only after the save went through and stays open on a failure. The
 * coroutine that opened it then reloads the configuration and reports success. Switching a bag
 * type on or off needs no dialog and patches the local list instead of reloading. AppState is
 * captured as a pointer, so the backend closures do not depend on the screen.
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
#include "theme/app_theme.h"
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

// ---- Bag types ----

void FacilityReadinessScreen::addBagType()
{
    runAddBagType();
}

QCoro::Task<> FacilityReadinessScreen::runAddBagType()
{
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    // The order of these texts matters: name field, its label, amount field, its label, then the
    // refusal shown when the weight check returns nothing. The first and third are object names,
    // not wording.
    const bool added = co_await readinessAddNamedAmount(
        this, QStringLiteral("Add facility bag type"), QStringLiteral("Add"),
        {QStringLiteral("readinessBagName"), QStringLiteral("Bag type name"), QStringLiteral("readinessBagWeight"),
         QStringLiteral("Standard carrying weight (kg)"), QStringLiteral("Enter a bag name and a positive carrying weight."),
         &ReadinessRules::newBagTypeWeight},
        [state](QString typed, double kg) { return screenDiscardText(state->createFacilityBagType(typed, kg)); });
    // True also means the screen still exists, so reloadAll() may be called without another test.
    if (!added)
        co_return;
    // Waiting for the reload makes the success message follow the refreshed data. The screen may
    // go away during that wait, hence the test after it.
    co_await reloadAll();
    if (!self)
        co_return;
    message(QStringLiteral("Facility bag type added."), true);
}

void FacilityReadinessScreen::editBagTypeWeight(const QVariantMap &bagType)
{
    runEditBagTypeWeight(bagType);
}

// The map is taken by value because the coroutine reads it after its caller may have returned, and
// the values needed by the dialog are copied out of it.
QCoro::Task<> FacilityReadinessScreen::runEditBagTypeWeight(QVariantMap bagType)
{
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    const QString bagTypeId = ReadinessRules::valueText(bagType.value(QStringLiteral("bag_type_id")));
    // Sent back unchanged with the new weights, since the backend call sets activity and weights
    // together. Without it, editing a weight could not keep the bag type's current state.
    const bool active = ReadinessRules::isTrue(bagType.value(QStringLiteral("active_at_facility")));
    const QString standardText = ReadinessRules::oneDecimal(bagType.value(QStringLiteral("standard_weight_kg")));
    const QString tareText = ReadinessRules::oneDecimal(bagType.value(QStringLiteral("tare_weight_kg")));
    const QString formTitle = ReadinessRules::bagTypeDialogTitle(bagType);
    const QString formCaption = QStringLiteral("Save");
    std::function<void(ReadinessFormDialog *)> build = [state, bagTypeId, active, standardText, tareText](ReadinessFormDialog *form) {
            QLineEdit *standard = form->addField(QStringLiteral("readinessBagStandard"), QStringLiteral("Standard carrying weight (kg)"),
                                                 standardText, true);
            QLineEdit *tare =
                form->addField(QStringLiteral("readinessBagTare"), QStringLiteral("Empty-bag tare (kg, optional)"), tareText, true);
            QPointer<ReadinessFormDialog> guard(form);
            form->onConfirm = [guard, standard, tare, state, bagTypeId, active] {
                if (!guard)
                    return;
                // Both texts are checked together before anything is sent. A refusal returns here
                // with the form still open and the typed text intact.
                const std::optional<ReadinessRules::BagWeights> weights = ReadinessRules::bagWeights(standard->text(), tare->text());
                if (!weights) {
                    Kit::colouredNotice(guard,
                                        QStringLiteral("Enter a positive carrying weight and a non-negative tare."),
                                        AppTheme::Color::dangerText);
                    return;
                }
                const ReadinessRules::BagWeights kg = *weights;
                // Marks the form busy, then closes it as confirmed on success or releases it with
                // the error on failure. The weights are captured by value, as the call outlasts
                // this handler.
                screenRunInForm(
                    guard, [state, bagTypeId, active, kg] { return state->configureFacilityBagType(bagTypeId, active, kg.standard, kg.tare); },
                    QStringLiteral("Saving..."));
            };
        };
    const bool confirmed = co_await runReadinessForm(this, formTitle, formCaption, build);
    // Confirmed means the backend has already accepted the weights; a cancelled dialog ends here
    // without a reload.
    if (!self || !confirmed)
        co_return;
    co_await reloadAll();
    if (!self)
        co_return;
    message(QStringLiteral("Bag standard updated."), true);
}

void FacilityReadinessScreen::setBagTypeActive(const QVariantMap &bagType, bool active)
{
    runSetBagTypeActive(bagType, active);
}

QCoro::Task<> FacilityReadinessScreen::runSetBagTypeActive(QVariantMap bagType, bool active)
{
    AppState *state = &m_state;
    const QString bagTypeId = ReadinessRules::valueText(bagType.value(QStringLiteral("bag_type_id")));
    std::function<QCoro::Task<>()> change = [state, bagTypeId, active] {
        return state->configureFacilityBagType(bagTypeId, active);
    };
    // The list is patched only after the backend agreed, so a refusal leaves the old state in
    // m_bagTypes.
    if (!co_await changeOrShowFailure(change))
        co_return;
    // Works on the list as it is after the wait, so a reload that finished meanwhile is not
    // overwritten with older entries.
    m_bagTypes = ReadinessRules::withBagTypeActive(m_bagTypes, bagTypeId, active);
    render();
    QString done = QStringLiteral("Bag type deactivated.");
    if (active)
        done = QStringLiteral("Bag type activated.");
    message(done, true);
}

// ---- Storage locations ----

void FacilityReadinessScreen::addLocation()
{
    runAddLocation();
}

QCoro::Task<> FacilityReadinessScreen::runAddLocation()
{
    AppState *state = &m_state;
    const bool added = co_await readinessAddNamedAmount(
        this, QStringLiteral("Add storage location"), QStringLiteral("Add location"),
        {QStringLiteral("readinessLocationCode"), QStringLiteral("Location code"), QStringLiteral("readinessLocationCapacity"),
         QStringLiteral("Capacity (kg)"), QStringLiteral("Enter a location code and a positive capacity."),
         &ReadinessRules::newLocationCapacity},
        [state](QString typed, double kg) { return state->createFacilityStorageLocation(typed, kg); });
    // No QPointer is needed in this coroutine: true includes the screen being alive, and nothing
    // below waits.
    if (!added)
        co_return;
    loadAllConfig();
    message(QStringLiteral("Storage location added."), true);
}

void FacilityReadinessScreen::configureStorageLocation(const QVariantMap &location)
{
    runConfigureStorageLocation(location);
}

QCoro::Task<> FacilityReadinessScreen::runConfigureStorageLocation(QVariantMap location)
{
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    const QString locationId = ReadinessRules::valueText(location.value(QStringLiteral("location_id")));
    const QString method = ReadinessRules::initialStorageMethod(location);
    const QString purpose = ReadinessRules::initialStoragePurpose(location);
    const QString formTitle = QStringLiteral("Configure ") + ReadinessRules::valueText(location.value(QStringLiteral("location_code")));
    const QString formCaption = QStringLiteral("Save");
    std::function<void(ReadinessFormDialog *)> build = [state, locationId, method, purpose](ReadinessFormDialog *form) {
            QComboBox *methodChoice = form->addChoice(QStringLiteral("readinessStorageMethod"), QStringLiteral("Storage method"),
                                                      screenMethodChoices(), method);
            QComboBox *purposeChoice = form->addChoice(QStringLiteral("readinessStoragePurpose"), QStringLiteral("Purpose"),
                                                       screenPurposeChoices(), purpose);
            QComboBox *gradeChoice = form->addChoice(QStringLiteral("readinessStorageGrade"),
                                                     QStringLiteral("Default final grade (optional)"), screenGradeChoices(), QString());
            // A quarantine bin takes no graded stock: its default grade is cleared, not saved.
            auto followPurpose = [purposeChoice, gradeChoice] {
                const bool quarantine = Kit::comboValue(purposeChoice) == QLatin1String("quarantine");
                if (quarantine)
                    gradeChoice->setCurrentIndex(0);
                gradeChoice->setEnabled(!quarantine);
            };
            // The grade drop-down is the connection's context, so the handler is disconnected when
            // that widget is destroyed.
            QObject::connect(purposeChoice, &QComboBox::currentIndexChanged, gradeChoice, followPurpose);
            // Run once by hand, because connecting does not fire for the purpose already selected;
            // a location that opens as quarantine would otherwise offer grades.
            followPurpose();
            QPointer<ReadinessFormDialog> guard(form);
            form->onConfirm = [guard, state, locationId, methodChoice, purposeChoice, gradeChoice] {
                if (!guard)
                    return;
                const QString chosenPurpose = Kit::comboValue(purposeChoice);
                const QString picked = Kit::comboValue(gradeChoice);
                // An empty value stands for no grade and is passed on as nullopt, while "AA" is
                // passed as it is. When the rule returns no grade, screenSaveStorageSettings
                // leaves out its second call.
                const std::optional<QString> grade =
                    ReadinessRules::gradeToSave(chosenPurpose, picked.isEmpty() ? std::nullopt : std::optional<QString>(picked));
                const QString chosenMethod = Kit::comboValue(methodChoice);
                // This lambda is itself a coroutine, so it captures nothing and takes its
                // arguments by value: they live in the coroutine's frame, whereas captures would
                // vanish with the lambda when the confirm handler returns.
                auto save = [](QPointer<ReadinessFormDialog> dialog, AppState *appState, QString id, QString storageMethod,
                               QString storagePurpose, std::optional<QString> defaultGrade) -> QCoro::Task<> {
                    const std::exception_ptr failure = co_await Awaited::failureOf(
                        screenSaveStorageSettings(appState, id, storageMethod, storagePurpose, defaultGrade));
                    // The dialog may have been closed during the save, so it is tested before
                    // either the notice or the close uses it.
                    if (!dialog)
                        co_return;
                    if (failure) {
                        Kit::colouredNotice(dialog, screenFailureText(failure), AppTheme::Color::dangerText);
                        co_return;
                    }
                    dialog->confirmClose();
                };
                save(guard, state, locationId, chosenMethod, chosenPurpose, grade);
            };
        };
    const bool confirmed = co_await runReadinessForm(this, formTitle, formCaption, build);
    // Reached as confirmed only when both the settings and any grade were stored.
    if (!self || !confirmed)
        co_return;
    loadAllConfig();
    message(QStringLiteral("Storage settings saved."), true);
}
