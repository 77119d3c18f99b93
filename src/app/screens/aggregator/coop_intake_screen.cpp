// The cooperative intake wizard: frame, loading, step navigation, submission and the
// result dialog. The step pages are in coop_intake_steps.cpp.
#include "screens/aggregator/coop_intake_screen.h"

#include "navigation/leaving_top_bar.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/intake_step_page.h"
#include "screens/auth/gate_dialogs.h"
#include "services/app_state.h"
#include "services/intake/coffee_intake_grading.h"
#include "services/intake/intake_errors.h"
#include "services/intake/intake_numbers.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_snack_bar.h"
#include "widgets/app_toast.h"
#include "widgets/button_caption.h"
#include "widgets/field_errors.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"
#include "widgets/wedge_entry_field.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>

namespace {

// Undoes an automatic allocation after the wizard has closed; its outcome shows on the
// page that opened the wizard, while that page is still there.
QCoro::Task<> coopUndoAllocation(AppState *state, QString batchId, QPointer<QWidget> opener)
{
    // The lambda captures by reference, which holds because `state` and `batchId` are by-value
    // parameters living in this coroutine's frame until the await ends.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await state->undoAutomaticLotAllocation(batchId);
    });
    if (!failure) {
        // The opener may have been destroyed during the await; the QPointer is then null and the
        // outcome is not shown, though a failure has still been logged.
        if (opener)
            AppSnackBar::showToned(opener, QStringLiteral("Lot allocation undone. The batch is back in received stock."),
                                   AppSnackBar::Tone::success);
        co_return;
    }
    IntakeErrors::log(QStringLiteral("CooperativeIntake undo lot allocation"), failure);
    if (opener)
        AppToast::error(opener, IntakeErrors::userMessage(failure));
}

// The right-hand value of a row in the result dialog; `highlighted` gives the heavier green look
// that the lot row uses.
QLabel *coopDetailValue(const QString &text, bool highlighted, QWidget *parent)
{
    QLabel *value =
        Kit::text(text,
                  {14, highlighted ? 800 : 600,
                   QColor::fromRgba(highlighted ? AppTheme::Palette::green700 : AppTheme::Palette::slate900)},
                  parent);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return value;
}

} // namespace

CoopIntakeScreen::CoopIntakeScreen(AppState &state, std::optional<QVariantMap> argument, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("CoopIntakeScreen"));
    // The form is filled before the frame is built, so the step pages and the loads below start
    // from the argument's batch.
    if (m_argument)
        m_form.applyArgument(*m_argument);
    buildFrame();
    // A field's check text goes as soon as its value changes, by typing, a lookup or a choice.
    for (const Kit::EntryField *field :
         {&m_batchField, &m_declaredField, &m_ripeField, &m_underRipeField, &m_overRipeField, &m_moistureField,
          &m_foreignField, &m_grossField, &m_tareField, &m_countedField})
        FieldErrors::clearWhenChanged(field->edit, field->error);
    // `activated` reports the user's own choice, not an index set in code. The error label is the
    // receiver, so the connection ends with it.
    for (const Kit::EntryChoice *choice : {&m_processChoice, &m_fermentationChoice, &m_gradeChoice, &m_bagTypeChoice})
        connect(choice->combo, &QComboBox::activated, choice->error, [error = choice->error] { error->hide(); });
    connect(&m_state, &AppState::changed, this, [this] { showGateOrWizard(); });

    // Start-up loads: storage first, then what depends on the batch.
    if (m_state.isAggregatorVerified()) {
        // The loads started in this constructor are not awaited: each runs to its first suspension
        // and finishes later, calling refresh() when its data is in.
        loadStorageLocations();
    } else {
        // No storage request is made for an unverified aggregator; the list counts as loaded and
        // holds no rows.
        m_storageState = ListState::loaded;
    }
    if (m_argument) {
        loadBagTypes();
        loadCoffeePolicy();
        loadCurrentInspection();
        loadReadinessIssues();
        // The batch is looked up only when the argument left a gap. An argument with a batch ID
        // and commodity but no declared weight triggers the lookup; one with all three does not.
        const bool noCommodity = !m_form.commodity || m_form.commodity->isEmpty();
        if (!m_form.batchId.isEmpty() && (noCommodity || m_form.declaredWeight.isEmpty()))
            loadBatchDetails();
    }
    refresh();
}

CoopIntakeScreen::~CoopIntakeScreen() = default;

// ---- Frame ----

void CoopIntakeScreen::buildFrame()
{
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    column->addWidget(leavingTopBar(QStringLiteral("Receive Produce at Cooperative"), this).bar);

    m_frame = new QStackedWidget(this);
    column->addWidget(m_frame, 1);

    auto *gate = new QWidget(m_frame);
    auto *gateColumn = new QVBoxLayout(gate);
    QPushButton *status = Kit::formButton(QStringLiteral("View registration status"), gate,
                                          QStringLiteral("coopIntakeRegistrationStatus"));
    Kit::setButtonIcon(status, QStringLiteral("lock"), Qt::white);
    connect(status, &QPushButton::clicked, this, [this] { showAggregatorGateDialog(this, m_state); });
    gateColumn->addStretch(1);
    gateColumn->addWidget(status, 0, Qt::AlignHCenter);
    gateColumn->addStretch(1);
    // Added first, so the gate is index 0 and the wizard below becomes index 1; showGateOrWizard()
    // selects by these numbers.
    m_frame->addWidget(gate);

    auto *wizard = new QWidget(m_frame);
    wizard->setObjectName(QStringLiteral("coopIntakeWizard"));
    auto *wizardColumn = Kit::column(wizard, {0, 0, 0, 0}, 0);
    m_indicator = new Kit::StepIndicator(
        QStringLiteral("intakeStepIndicator"),
        {QStringLiteral("Batch"), QStringLiteral("Quality"), QStringLiteral("Scaling"), QStringLiteral("Custody")}, 0,
        wizard);
    m_indicator->setContentsMargins(16, 8, 16, 0);
    wizardColumn->addWidget(m_indicator);
    m_pages = new Kit::StepPages(wizard);
    m_pages->setObjectName(QStringLiteral("coopIntakePages"));
    // The order of these four pages is the step number used everywhere: 0 batch, 1 quality, 2
    // scaling, 3 custody. It must match the indicator's captions, the step checks and the
    // submission at step 3.
    m_pages->addWidget(Kit::verticalScroller(buildIntakeStep1(m_pages), m_pages, QStringLiteral("policyScrollViewport")));
    m_pages->addWidget(Kit::verticalScroller(buildIntakeStep2(m_pages), m_pages, QStringLiteral("policyScrollViewport")));
    m_pages->addWidget(Kit::verticalScroller(buildIntakeStep3(m_pages), m_pages, QStringLiteral("policyScrollViewport")));
    m_pages->addWidget(Kit::verticalScroller(buildIntakeStep4(m_pages), m_pages, QStringLiteral("policyScrollViewport")));
    wizardColumn->addWidget(m_pages, 1);
    wizardColumn->addWidget(buildBottomNavigation(wizard));
    m_frame->addWidget(wizard);
    showGateOrWizard();
}

// Only the visible page changes; the form and the current step stay, so an aggregator whose
// verification returns finds the wizard where it was.
void CoopIntakeScreen::showGateOrWizard()
{
    m_frame->setCurrentIndex(m_state.isAggregatorVerified() ? 1 : 0);
}

QWidget *CoopIntakeScreen::buildBottomNavigation(QWidget *parent)
{
    // The helper hands the two buttons back through the pointers, so the connections must come
    // after this call.
    QFrame *bar = IntakeSteps::navigationBar(parent, QStringLiteral("coopIntakeNavigation"), QStringLiteral("coopIntakeBack"),
                                             QStringLiteral("coopIntakeNext"), &m_back, &m_next);
    connect(m_back, &QPushButton::clicked, this, [this] { backPressed(); });
    connect(m_next, &QPushButton::clicked, this, [this] { continuePressed(); });
    return bar;
}

// Does nothing on the first step, and nothing while a submission runs, so the page cannot move
// under it.
void CoopIntakeScreen::backPressed()
{
    if (m_submitting || m_step == 0)
        return;
    showStep(m_step - 1);
}

// Steps 0 to 2 move on once stepProblem() finds nothing; on step 3 the same button submits.
void CoopIntakeScreen::continuePressed()
{
    if (m_submitting)
        return;
    if (m_step == 3) {
        submit();
        return;
    }
    // Moving on goes by the step's own check; the fields' checks run when the intake is
    // confirmed, on the page then shown.
    if (const std::optional<CoopIntakeForm::Problem> problem = m_form.stepProblem(m_step)) {
        // The step's message goes once the step passes its check, or when the step is left.
        QPointer<CoopIntakeScreen> self(this);
        // Step and text are copied because the predicate runs later, when the wizard may stand
        // elsewhere. It answers true, which removes the notice, when the screen is gone, the step
        // was left, the check passes, or the check now fails with another text, since the old
        // message would then no longer name the obstacle.
        const int step = m_step;
        const QString shown = problem->text;
        ToastWidget::dismissWhen(notice(problem->text, problem->red), [self, step, shown] {
            if (!self || self->m_step != step)
                return true;
            const std::optional<CoopIntakeForm::Problem> now = self->m_form.stepProblem(step);
            return !now || now->text != shown;
        });
        return;
    }
    showStep(m_step + 1);
}

// Checks the fields of one step, writes the messages beside them and returns whether the step has
// none. Every listed field is written, so messages from an earlier check vanish when their problem
// is solved.
bool CoopIntakeScreen::checkStepFields(int step)
{
    const bool hasCommodity = m_form.commodity && !m_form.commodity->trimmed().isEmpty();
    // True only for a named commodity with a loaded list that has entries. While the list is
    // loading, failed or empty, the form's check is told that there are no bag types to choose
    // from.
    const bool bagTypesListed = hasCommodity && m_bagTypeState == ListState::loaded && !m_bagTypes.isEmpty();
    const QMap<QString, QString> problems = m_form.fieldProblems(step, bagTypesListed);
    const std::pair<const char *, const Kit::EntryField *> fields[] = {
        {"batchId", &m_batchField},         {"declaredWeight", &m_declaredField}, {"ripe", &m_ripeField},
        {"underRipe", &m_underRipeField},   {"overRipe", &m_overRipeField},       {"moisture", &m_moistureField},
        {"foreignMatter", &m_foreignField}, {"grossWeight", &m_grossField},       {"tareWeight", &m_tareField},
        {"countedBags", &m_countedField},
    };
    // A field without a problem has no key in the map, and value() then yields an empty string
    // that replaces its old message.
    for (const auto &[name, field] : fields)
        Kit::setEntryError(*field, problems.value(QLatin1String(name)));
    Kit::setEntryError(m_reasonField, problems.value(QStringLiteral("reason")));
    const std::pair<const char *, const Kit::EntryChoice *> choices[] = {
        {"processCondition", &m_processChoice},
        {"fermentationState", &m_fermentationChoice},
        {"assessmentGrade", &m_gradeChoice},
        {"bagType", &m_bagTypeChoice},
    };
    for (const auto &[name, choice] : choices)
        Kit::setEntryError(*choice, problems.value(QLatin1String(name)));
    // The custody page's one field check: the storage location.
    const std::optional<QString> storage = step == 3 ? m_form.storageFieldProblem(m_storageLocations) : std::nullopt;
    // On steps other than 3 `storage` is empty, so the choice's message is cleared and storage
    // cannot fail the step.
    Kit::setEntryError(m_storageChoice, storage.value_or(QString()));
    // Any entry in `problems` fails the step, even one under a key that the tables above do not
    // list.
    return problems.isEmpty() && !storage;
}

// Page, indicator and m_step must stay on the same number. refresh() comes last, so it runs when
// all three agree.
void CoopIntakeScreen::showStep(int step)
{
    m_step = step;
    m_pages->showStep(step);
    m_indicator->setCurrent(step);
    refresh();
}

// Returns the notice so that a caller can tie its life to a condition with
// ToastWidget::dismissWhen().
QWidget *CoopIntakeScreen::notice(const QString &text, bool red)
{
    return AppSnackBar::showToned(this, text, red ? AppSnackBar::Tone::error : AppSnackBar::Tone::neutral);
}

void CoopIntakeScreen::noticeGreen(const QString &text)
{
    AppSnackBar::showToned(this, text, AppSnackBar::Tone::success);
}

// `context` goes to the log only; the user sees the message derived from the error.
void CoopIntakeScreen::showReceptionError(const QString &context, const std::exception_ptr &error)
{
    IntakeErrors::log(context, error);
    AppToast::error(this, IntakeErrors::userMessage(error));
}

// ---- Loading ----

QCoro::Task<> CoopIntakeScreen::loadBatchDetails()
{
    // Reads the batch named in the form, then runs the dependent loads one after another.
    // m_lookingUp stays true until the whole chain has ended, not just the batch read.
    const QString typed = m_form.batchId.trimmed();
    if (typed.isEmpty()) {
        notice(QStringLiteral("Enter or scan a sealed batch ID first."));
        co_return;
    }
    // The screen can be closed during any of the awaits below, so `self` is tested after each one
    // before a member is used.
    QPointer<CoopIntakeScreen> self(this);
    m_lookingUp = true;
    refresh();
    std::exception_ptr failure;
    try {
        const QVariantMap row = co_await m_state.loadBatchForInspection(typed);
        if (!self)
            co_return;
        m_form.applyBatchRow(row, typed);
        // The listed bag types belong to the previous commodity, so they are dropped before the
        // new list is requested.
        m_bagTypeState = ListState::idle;
        m_bagTypes.clear();
        refresh();
        co_await loadBagTypes();
        if (!self)
            co_return;
        // The policy has to come before the inspection: loadCoffeePolicy() resets the assessment
        // grade and would wipe out whatever an accepted inspection had put into the form.
        co_await loadCoffeePolicy();
        if (!self)
            co_return;
        co_await loadCurrentInspection();
        if (!self)
            co_return;
        co_await loadReadinessIssues();
        if (!self)
            co_return;
    } catch (...) {
        // The four loaders catch the failures of their own requests, so this mostly concerns the
        // batch read; when that fails, the loads after it do not run.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showReceptionError(QStringLiteral("CooperativeIntake batch lookup"), failure);
    // Reached after success and failure alike; the earlier returns skip it only when the screen no
    // longer exists.
    m_lookingUp = false;
    refresh();
}

QCoro::Task<> CoopIntakeScreen::loadBagTypes()
{
    const QString commodity = m_form.commodity.value_or(QString()).trimmed();
    // Without a commodity there is nothing to ask for, and the current list and its state stay as
    // they are.
    if (commodity.isEmpty())
        co_return;
    // Offline, the farmer's own bag type serves as a list of one entry and becomes the selection,
    // replacing any earlier choice. If the form has none, the normal request below is tried even
    // so.
    if (!m_state.isOnline) {
        if (const std::optional<BagTypeOption> own = m_form.farmerOwnBagType()) {
            m_bagTypes.clear();
            m_bagTypes.append(*own);
            m_bagTypeState = ListState::loaded;
            m_form.selectedBagType = *own;
            refresh();
            co_return;
        }
    }
    QPointer<CoopIntakeScreen> self(this);
    m_bagTypeState = ListState::loading;
    refresh();
    QList<BagTypeOption> types;
    bool failed = false;
    try {
        types = co_await m_state.loadFacilityBagTypes(commodity);
    } catch (...) {
        failed = true; // the weights page shows a failed list like an empty one
    }
    if (!self)
        co_return;
    // After a failure `types` is still empty, so the old list goes and only the state tells a
    // failed load from a facility without bag types.
    m_bagTypes = types;
    m_bagTypeState = ListState::loaded;
    if (failed)
        m_bagTypeState = ListState::failed;
    // Tested after the await, so a choice made while the list was loading is kept; only an open
    // choice is filled with the farmer's match.
    if (!m_form.selectedBagType)
        m_form.selectedBagType = m_form.farmerMatch(types);
    refresh();
}

// Loads the reception policy for the form's product form. It does nothing for other commodities,
// or for coffee whose product form is not known yet.
QCoro::Task<> CoopIntakeScreen::loadCoffeePolicy()
{
    if (!m_form.isCoffee() || !m_form.productForm)
        co_return;
    QPointer<CoopIntakeScreen> self(this);
    // Copied, so that the catalogue counted below belongs to the product form that was requested,
    // even if the form changes during the await.
    const QString form = *m_form.productForm;
    std::exception_ptr failure;
    try {
        const std::optional<QVariantMap> policy = co_await m_state.loadActiveCoffeeFormPolicy(form);
        if (!self)
            co_return;
        m_form.policy = policy;
        // A grade chosen earlier may not be part of the new policy, so the choice starts over.
        m_form.assessmentGrade.reset();
        refresh();
        if (!policy) {
            notice(QStringLiteral("Enable this Coffee form and activate its reception policy in Facility setup."), true);
        } else {
            const qsizetype listed = m_form.policyGradeCodes().size();
            const qsizetype catalogue = coffeeIntakeGradeCatalogue(form).size();
            // A policy with 5 grades against a catalogue of 8 gives the notice "5 of 8". It stays
            // through steps 0 and 1 and goes at step 2.
            if (listed < catalogue) {
                // The note is about the grades the quality step offers: it goes once that step is passed.
                ToastWidget::dismissWhen(
                    notice(QStringLiteral("This policy lists ") + QString::number(listed) + QStringLiteral(" of ")
                           + QString::number(catalogue)
                           + QStringLiteral(" intake grades. Reactivate the default intake policy in Facility setup for "
                                            "the full list.")),
                    [self] { return !self || self->m_step > 1; });
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception can arrive after the screen has closed, hence the test of `self` before
    // anything is shown.
    if (self && failure)
        showReceptionError(QStringLiteral("CooperativeIntake policy load"), failure);
}

// Looks for an inspection already recorded for the batch and applies it to the form. Having no
// batch ID, no row or a failed read leaves the form unchanged.
QCoro::Task<> CoopIntakeScreen::loadCurrentInspection()
{
    const QString batchId = m_form.batchId.trimmed();
    if (batchId.isEmpty())
        co_return;
    QPointer<CoopIntakeScreen> self(this);
    std::optional<QVariantMap> row;
    try {
        row = co_await m_state.loadCurrentFacilityInspection(batchId);
    } catch (...) {
        row.reset(); // an unknown inspection only means nothing is reused
    }
    if (!self || !row)
        co_return;
    // Only an accepted inspection is reused. A row with another decision, or with none, which
    // reads as an empty string, is ignored.
    if (row->value(QStringLiteral("decision")).toString() != QLatin1String("accept"))
        co_return;
    // Collected after the await, so the inspection is applied against the grades on offer now, not
    // those from when the request began.
    QStringList offered;
    for (const auto &item : m_form.assessmentGradeItems(nullptr))
        offered.append(item.first);
    m_form.applyExistingInspection(*row, offered);
    refresh();
}

// Refreshes the form's readiness issues and also returns them to submit(). An empty answer means
// either that there are no issues or that the check could not be read; in the second case
// m_form.readinessIssues keeps the result of the last successful check.
QCoro::Task<QStringList> CoopIntakeScreen::loadReadinessIssues()
{
    QPointer<CoopIntakeScreen> self(this);
    m_checkingReadiness = true;
    refresh();
    // Only coffee names a product form; for other commodities the request goes out without one.
    std::optional<QString> form;
    if (m_form.isCoffee())
        form = m_form.productForm;
    QStringList issues;
    bool loaded = false;
    try {
        issues = co_await m_state.loadFacilityIntakeReadinessIssues(form);
        loaded = true;
    } catch (...) {
        loaded = false;
    }
    if (!self)
        co_return QStringList();
    if (loaded)
        m_form.readinessIssues = issues;
    m_checkingReadiness = false;
    refresh();
    if (!loaded)
        co_return QStringList();
    co_return issues;
}

QCoro::Task<> CoopIntakeScreen::loadStorageLocations()
{
    QPointer<CoopIntakeScreen> self(this);
    m_storageState = ListState::loading;
    QList<QVariantMap> rows;
    bool failed = false;
    try {
        rows = co_await m_state.loadFacilityStorageLocations();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    // A failed load also empties the list, and m_storageState records that it failed.
    m_storageLocations = rows;
    m_storageState = ListState::loaded;
    if (failed)
        m_storageState = ListState::failed;
    // Preselects a location only when none is chosen yet. The emptiness test comes first, so
    // preferredStorageLocation() gets at least one row from here.
    if (!failed && !m_form.storageLocation && !rows.isEmpty())
        m_form.storageLocation = CoopIntakeForm::preferredStorageLocation(rows);
    refresh();
}

// ---- Submission ----

QCoro::Task<> CoopIntakeScreen::submit()
{
    if (m_submitting)
        co_return;
    QPointer<CoopIntakeScreen> self(this);
    // The checks run from local to remote: verification, the fields of this page, the form's
    // precheck, the readiness request, then the form's full check. The first that fails ends the
    // submission with its own message or dialog, before anything is recorded.
    if (!m_state.isAggregatorVerified()) {
        co_await showAggregatorGateDialog(this, m_state);
        co_return;
    }
    // The checks of the fields on the page shown (the custody page).
    if (!checkStepFields(m_step))
        co_return;
    if (const std::optional<CoopIntakeForm::Problem> problem = m_form.submissionPrecheck()) {
        notice(problem->text, true);
        co_return;
    }
    const QStringList issues = co_await loadReadinessIssues();
    if (!self)
        co_return;
    // Only the first issue is shown; the next one appears at the next attempt.
    if (!issues.isEmpty()) {
        notice(issues.first(), true);
        co_return;
    }
    // Runs after the await on purpose: it judges the form as it stands now, with the readiness
    // issues just loaded and any edit made in the meantime.
    if (const std::optional<CoopIntakeForm::Problem> problem = m_form.submissionProblem()) {
        notice(problem->text, true);
        co_return;
    }

    // From here until it is cleared, Back and Continue do nothing.
    m_submitting = true;
    refresh();
    // Everything sent below comes from this copy, so the inspection and the receipt carry the same
    // weights and storage even if m_form changes between the two requests.
    const CoopIntakeForm form = m_form;
    const QString batchId = form.batchId.trimmed();
    const int bags = form.receivedBags();
    const QString operationId = form.clientOperationId();
    const double netKg = form.net();
    const QString storage = form.storageLocation.value_or(QString());
    const QString decision = AggregatorDecisions::backendCode(form.decision);
    std::exception_ptr failure;
    QVariantMap result;
    try {
        if (form.isCoffee()) {
            // Coffee takes two requests in a fixed order: the inspection, unless an accepted one
            // is reused, and then the receipt. An exception from the inspection skips the receipt.
            if (!form.reuseExistingInspection) {
                CoffeeInspectionRequest inspection;
                inspection.batchId = batchId;
                inspection.decisionCode = decision;
                inspection.evidencePaths = form.evidencePaths;
                inspection.intakeGrade = form.assessmentGrade.value_or(QString());
                inspection.qualityMeasurements = form.formQualityMeasurements();
                inspection.grossWeightKg = form.gross();
                inspection.tareWeightKg = form.tare();
                inspection.reason = form.reason;
                inspection.storageLocation = storage;
                co_await m_state.recordCoffeeFormBatchInspection(inspection);
                if (!self)
                    co_return;
            }
            CoffeeReceiptRequest receipt;
            receipt.batchId = batchId;
            receipt.clientOperationId = operationId;
            receipt.receivedBags = bags;
            receipt.storageLocation = storage;
            // The reason travels with the receipt only when the form calls for a variance reason;
            // the inspection above carries it in any case.
            if (form.needsVarianceReason())
                receipt.varianceReason = form.reason;
            receipt.receivedNetWeightKg = netKg;
            result = co_await m_state.receiveCoffeeFormBatch(receipt);
        } else {
            // Other commodities send inspection and receipt as one request, and a reused
            // inspection is a flag in it instead of a skipped call.
            CompleteIntakeRequest complete;
            complete.intakeGrade = form.assessmentGrade.value_or(QString());
            complete.bagType = form.selectedBagType.value_or(BagTypeOption());
            complete.batchId = batchId;
            complete.clientOperationId = operationId;
            complete.decisionCode = decision;
            // A percentage that cannot be parsed is sent as 0.
            complete.foreignMatterPercent = IntakeNumbers::parseDecimal(form.foreignMatter).value_or(0);
            complete.grossWeightKg = form.gross();
            complete.moisturePercent = IntakeNumbers::parseDecimal(form.moisture).value_or(0);
            complete.tareWeightKg = form.tare();
            complete.evidencePaths = form.evidencePaths;
            complete.reason = form.reason;
            complete.receivedBags = bags;
            complete.reuseAcceptedInspection = form.reuseExistingInspection;
            complete.storageLocation = storage;
            result = co_await m_state.completeFacilityIntake(complete);
        }
        if (!self)
            co_return;
        // m_submitting is still true while the dialog is open, so the wizard behind it cannot
        // change step.
        const QString answer = co_await showIntakeResultDialog(result, netKg);
        if (!self)
            co_return;
        // The opener stays when the wizard goes: the undo reports there.
        QPointer<QWidget> opener;
        // The opener is the page directly below the wizard: with three pages and the wizard on top
        // at index 2, it is index 1. It must be found before the wizard is popped; if the wizard
        // is not on top or stands alone, the opener stays null and the undo shows no message.
        if (Navigator *navigator = SafeNavigation::navigatorOf(this)) {
            if (navigator->currentWidget() == this && navigator->count() >= 2)
                opener = navigator->widget(navigator->count() - 2);
        }
        if (answer == QLatin1String("undo")) {
            // The batch ID in the backend's answer takes precedence; a missing or null one falls
            // back to the ID that was submitted.
            const QVariant batchValue = result.value(QStringLiteral("batch_id"));
            QString undoId = batchId;
            if (batchValue.isValid() && !batchValue.isNull())
                undoId = batchValue.toString();
            // Not awaited, because the wizard closes at once. The undo therefore gets AppState,
            // its own copy of the ID and the guarded opener, and nothing of this screen.
            coopUndoAllocation(&m_state, undoId, opener);
        }
        m_submitting = false;
        SafeNavigation::popOrReplace(this, QStringLiteral("/dashboard"), result);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The wizard stays open after a failure and its entries are left as they were, so the user can
    // correct them and confirm again.
    showReceptionError(QStringLiteral("CooperativeIntake submission (") + batchId + QStringLiteral(")"), failure);
    m_submitting = false;
    refresh();
}

// Shows the recorded intake and returns "undo" or "done". The result is taken by value, since the
// coroutine outlives the call that starts it.
QCoro::Task<QString> CoopIntakeScreen::showIntakeResultDialog(QVariantMap result, double netKg)
{
    // The texts are worked out before the dialog opens and captured by value, so the body does not
    // depend on the screen's form.
    const CoopIntakeResultView view = CoopIntakeResultView::from(result, m_form, netKg);
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Intake Recorded");
    options.titleIcon = QStringLiteral("check_circle");
    options.iconColor = QColor::fromRgba(AppTheme::Palette::green700);
    options.isDismissible = false;
    options.desktopMaxWidth = 520;
    const auto body = [view](ResponsiveModal *modal) -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("coopIntakeResult"));
        auto *column = new QVBoxLayout(content);
        // The body lines up with the modal's header (24 px in), not the layout's default 9 px.
        column->setContentsMargins(24, 4, 24, 20);
        column->setSpacing(12);
        QLabel *message = Kit::text(view.message, {14, 500}, content);
        message->setObjectName(QStringLiteral("coopIntakeResultMessage"));
        column->addWidget(message);
        QFrame *box = Kit::namedCard(content, QStringLiteral("intakeCard"), Kit::CardLooks::form(),
                                     QStringLiteral("coopIntakeResultDetails"));
        auto *rows = Kit::column(box, {14, 10, 14, 10});
        // Captures only the box and its layout; the rows appear in the order of the calls below.
        // Commodity, storage and lot are left out when empty, while batch ID and net weight are
        // always shown.
        const auto addRow = [box, rows](const QString &name, const QString &value, bool highlighted) {
            auto *line = new QHBoxLayout;
            line->addWidget(Kit::text(name, {13, 500, QColor::fromRgba(AppTheme::Palette::slate500)}, box));
            QLabel *shown = coopDetailValue(value, highlighted, box);
            shown->setObjectName(QStringLiteral("coopIntakeResultRow"));
            // All the row values share one object name, so this property is what tells them apart.
            shown->setProperty("rowLabel", name);
            line->addWidget(shown, 1);
            rows->addLayout(line);
        };
        addRow(QStringLiteral("Batch ID"), view.batchId, false);
        if (!view.commodity.isEmpty())
            addRow(QStringLiteral("Commodity"), view.commodity, false);
        addRow(QStringLiteral("Net weight"), view.netWeight, false);
        if (!view.storage.isEmpty())
            addRow(QStringLiteral("Storage"), view.storage, false);
        if (!view.lotRow.isEmpty())
            addRow(QStringLiteral("Lot"), view.lotRow, true);
        column->addWidget(box);
        if (!view.note.isEmpty()) {
            QLabel *note = Kit::text(view.note, {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, content);
            note->setObjectName(QStringLiteral("coopIntakeResultNote"));
            column->addWidget(note);
        }
        // Extra height of the sheet goes below the texts, not between them.
        column->addStretch(1);
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        // The undo button exists only when the view offers it; otherwise "Accept & Done" is the
        // only button.
        if (view.offersUndo) {
            QPushButton *undo = Kit::formButton(QStringLiteral("Undo lot allocation"), content,
                                                QStringLiteral("coopIntakeUndo"), AppTheme::Role::secondaryButton);
            // The theme's outlined button in red: its shape and height stay those of every
            // outlined button beside "Accept & Done".
            undo->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { color: %red600; border-color: %red600; }")));
            // The string passed to closeWith() becomes the dialog's answer, which submit()
            // compares with "undo"; both places must use the same word.
            QObject::connect(undo, &QPushButton::clicked, modal, [modal] { modal->closeWith(QStringLiteral("undo")); });
            actions->addWidget(undo);
        }
        QPushButton *done = Kit::formButton(QStringLiteral("Accept & Done"), content, QStringLiteral("coopIntakeDone"));
        QObject::connect(done, &QPushButton::clicked, modal, [modal] { modal->closeWith(QStringLiteral("done")); });
        actions->addWidget(done);
        column->addLayout(actions);
        return content;
    };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    // A dialog that ends without an answer counts as "done", so an allocation is undone only by an
    // explicit press of the undo button.
    QString chosen = QStringLiteral("done");
    if (answer)
        chosen = answer->toString();
    co_return chosen;
}
