// The reception desk's walk-in wizard: frame, step checks, navigation and submission.
// The steps are in reception_intake_steps.cpp and reception_intake_quality.cpp.
#include "screens/aggregator/reception_harvest_intake_screen.h"

#include "l10n/l10n.h"
#include "navigation/leaving_top_bar.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/intake_step_page.h"
#include "services/app_state.h"
#include "services/intake/intake_errors.h"
#include "services/printing/intake_receipt_print_coordinator.h"
#include "services/printing/receipt_printer_service.h"
#include "theme/palette.h"
#include "widgets/app_toast.h"
#include "widgets/kit/kit.h"
#include "widgets/toast_widget.h"
#include "widgets/wedge_entry_field.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>

Q_LOGGING_CATEGORY(lcReceptionScreen, "kavendu.intake.reception.screen")

namespace {

// Builds the operation id from the clock and a random number. The clock only resolves
// milliseconds, so multiplying by 1000 gives a microsecond figure that ends in three zeros:
// 1700000000123 ms becomes 1700000000123000. Two ids made in the same millisecond therefore differ
// only through the random part, which bounded(999999u) draws from 0 to 999998.
QString receptionNewOperationId()
{
    const qint64 micros = Clock::current().msecsSinceEpoch() * 1000;
    return IntakeParams::receptionClientOperationId(micros, QRandomGenerator::system()->bounded(999999u));
}

} // namespace

// The order matters here. The form gets its default date first, buildFrame then creates the
// widgets, and only afterwards may refresh run, because it uses the widget pointers without null
// checks.
ReceptionHarvestIntakeScreen::ReceptionHarvestIntakeScreen(AppState &state, bool embedded,
                                                           std::function<void()> onCompleted, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
    , m_onCompleted(std::move(onCompleted))
{
    setObjectName(QStringLiteral("ReceptionHarvestIntakeScreen"));
    // The time of day set here outlives a later change of date: chooseDate replaces the day and
    // keeps the time.
    m_form.harvestDate = Clock::current().now();
    buildFrame();
    // Access and connectivity are read again on each change, so an open screen can switch between
    // the gate and the wizard or change its attestation text. Passing this as context ends the
    // connection with the screen.
    connect(&m_state, &AppState::changed, this, [this] {
        showGateOrWizard();
        refresh();
    });
    refresh();
}

ReceptionHarvestIntakeScreen::~ReceptionHarvestIntakeScreen() = default;

// Fills two nested stacks. m_frame holds the dry mill page at index 0 and the wizard at index 1,
// the numbers showGateOrWizard selects by. m_pages holds the five steps in the order of their step
// numbers.
void ReceptionHarvestIntakeScreen::buildFrame()
{
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    m_frame = new QStackedWidget(this);
    column->addWidget(m_frame);
    m_frame->addWidget(buildDryMillPage(m_frame));

    auto *wizard = new QWidget(m_frame);
    wizard->setObjectName(QStringLiteral("receptionWizard"));
    auto *wizardColumn = Kit::column(wizard, {0, 0, 0, 0}, 0);
    if (!m_embedded) {
        wizardColumn->addWidget(leavingTopBar(QStringLiteral("Create Harvest at Reception"), this, wizard).bar);
    }
    m_indicator =
        new Kit::StepIndicator(QStringLiteral("intakeStepIndicator"),
                               {QStringLiteral("Farmer"), QStringLiteral("Origin"), QStringLiteral("Delivery"),
                                QStringLiteral("Quality"), QStringLiteral("Review")},
                               460, wizard);
    wizardColumn->addWidget(m_indicator);
    m_pages = new Kit::StepPages(wizard);
    m_pages->setObjectName(QStringLiteral("receptionPages"));
    // Insertion order is the step number, and showStep hands that number to both m_pages and
    // m_indicator. A step that is added or moved has to change here, in the indicator's label list
    // and in the step constants of ReceptionIntakeForm together.
    m_pages->addWidget(Kit::verticalScroller(buildStep1FarmerLookup(m_pages), m_pages, QStringLiteral("policyScrollViewport")));
    m_pages->addWidget(Kit::verticalScroller(buildStep2PlotSelection(m_pages), m_pages, QStringLiteral("policyScrollViewport")));
    m_pages->addWidget(Kit::verticalScroller(buildStep3DeliveryDetails(m_pages), m_pages, QStringLiteral("policyScrollViewport")));
    m_pages->addWidget(Kit::verticalScroller(buildStep4QualityStorage(m_pages), m_pages, QStringLiteral("policyScrollViewport")));
    m_pages->addWidget(Kit::verticalScroller(buildReviewStep(m_pages), m_pages, QStringLiteral("policyScrollViewport")));
    wizardColumn->addWidget(m_pages, 1);
    wizardColumn->addWidget(buildBottomNavigation(wizard));
    m_frame->addWidget(wizard);
    showGateOrWizard();
}

QWidget *ReceptionHarvestIntakeScreen::buildDryMillPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("receptionDryMillPage"));
    auto *column = Kit::column(page, {0, 0, 0, 0});
    column->addWidget(leavingTopBar(QStringLiteral("Create Harvest at Reception"), this, page).bar);
    auto *centre = Kit::column(nullptr, {24, 24, 24, 24}, 10);
    centre->addStretch(1);
    centre->addWidget(Kit::iconBadge(QStringLiteral("info"), QColor::fromRgba(AppTheme::Palette::blue600),
                                     QColor::fromRgba(AppTheme::Palette::blue100), 48, page),
                      0, Qt::AlignHCenter);
    QLabel *title =
        Kit::text(QStringLiteral("Farmer walk-in intake is not enabled for dry mill sites."), {16, 700}, page);
    title->setAlignment(Qt::AlignCenter);
    centre->addWidget(title);
    QLabel *hint = Kit::text(QStringLiteral("Use Processing Hub → Incoming Produce to receive dry parchment waybills."),
                             {14, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, page);
    hint->setAlignment(Qt::AlignCenter);
    centre->addWidget(hint);
    QPushButton *goBack = Kit::formButton(QStringLiteral("Go back"), page, QStringLiteral("receptionGoBack"),
                                          AppTheme::Role::secondaryButton);
    connect(goBack, &QPushButton::clicked, this, [this] { SafeNavigation::popOrReplace(this); });
    centre->addWidget(goBack, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    column->addLayout(centre, 1);
    return page;
}

// Only the visible page changes. m_step and m_form stay as they are, so an officer whose access
// goes away and comes back returns to the same step with the same entries.
void ReceptionHarvestIntakeScreen::showGateOrWizard()
{
    m_frame->setCurrentIndex(m_state.canAccessFarmerCherryIntake() ? 1 : 0);
}

QWidget *ReceptionHarvestIntakeScreen::buildBottomNavigation(QWidget *parent)
{
    QFrame *bar = IntakeSteps::navigationBar(parent, QStringLiteral("receptionNavigation"), QStringLiteral("receptionBack"),
                                             QStringLiteral("receptionNext"), &m_back, &m_next);
    // Going back runs no checks, so a half-filled step can be left. It is refused during a
    // submission, and at step 0, where the index would become negative.
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (!m_submitting && m_step > 0)
            showStep(m_step - 1);
    });
    connect(m_next, &QPushButton::clicked, this, [this] { continuePressed(); });
    return bar;
}

// m_step is set before refresh because the navigation bar and the review summary are drawn from
// it. There is no range check: callers keep the value valid, as Back stops at 0 and Continue
// submits on the review step instead of moving on.
void ReceptionHarvestIntakeScreen::showStep(int step)
{
    m_step = step;
    m_pages->showStep(step);
    m_indicator->setCurrent(step);
    refresh();
}

// The name must equal the key that fieldProblems uses, or the problem text finds no field to
// appear in. Names must also be unique, since a second insert under the same name replaces the
// first. The handle is captured by value because callers pass locals.
void ReceptionHarvestIntakeScreen::addErrorTarget(const QString &name, const Kit::EntryField &field)
{
    m_errorTargets.insert(name, [field](const QString &text) { Kit::setEntryError(field, text); });
}

void ReceptionHarvestIntakeScreen::addErrorTarget(const QString &name, const Kit::EntryChoice &choice)
{
    m_errorTargets.insert(name, [choice](const QString &text) { Kit::setEntryError(choice, text); });
}

void ReceptionHarvestIntakeScreen::addErrorTarget(const QString &name, const Kit::EntryLines &field)
{
    m_errorTargets.insert(name, [field](const QString &text) { Kit::setEntryError(field, text); });
}

// QPlainTextEdit::textChanged also fires when the program sets the text. The comparison with the
// form stops that echo: when refresh writes a form value into the editor, the handler finds both
// equal and returns.
Kit::EntryLines ReceptionHarvestIntakeScreen::wizardLines(QWidget *parent, const QString &formName,
                                                          const QString &objectName, const QString &label,
                                                          QString ReceptionIntakeForm::*target, const QString &icon)
{
    Kit::EntryLines field = Kit::entryLines(parent, objectName, label, 2, icon);
    QPlainTextEdit *edit = field.edit;
    connect(edit, &QPlainTextEdit::textChanged, this, [this, target, edit] {
        const QString text = edit->toPlainText();
        if (m_form.*target == text)
            return;
        m_form.*target = text;
        refresh();
    });
    addErrorTarget(formName, field);
    return field;
}

// textEdited fires for typing but not for setText, so refresh can write the form value back
// without triggering this handler. That is why no comparison is needed here, unlike in
// wizardLines.
Kit::EntryField ReceptionHarvestIntakeScreen::wizardField(QWidget *parent, const QString &formName,
                                                          const QString &objectName, const QString &label,
                                                          QString ReceptionIntakeForm::*target, const QString &icon,
                                                          bool numeric)
{
    Kit::EntryField field = Kit::entryField(parent, objectName, label, {}, icon);
    // The hint only influences on-screen keyboards. Other text can still be typed and reaches the
    // form as a plain string, so number checks belong to the form.
    if (numeric)
        field.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(field.edit, &QLineEdit::textEdited, this, [this, target](const QString &text) {
        m_form.*target = text;
        refresh();
    });
    addErrorTarget(formName, field);
    return field;
}

// Checks in two stages. Field problems appear beside their fields and end the check; only when
// there are none is stepProblem asked, and its single text is shown as a toast.
bool ReceptionHarvestIntakeScreen::validateCurrentStep()
{
    const QMap<QString, QString> problems = m_form.fieldProblems(m_step, L10n::current());
    // Each target is called, also those without a problem. For them value() yields an empty
    // string, which replaces the message left by an earlier attempt.
    for (auto it = m_errorTargets.cbegin(); it != m_errorTargets.cend(); ++it)
        it.value()(problems.value(it.key()));
    if (!problems.isEmpty())
        return false;
    if (const std::optional<QString> problem = m_form.stepProblem(m_step)) {
        message(*problem, true);
        return false;
    }
    return true;
}

// The task returned by submit is dropped on purpose: a QCoro task starts at once and keeps running
// without its handle. By the time control returns here, submit has either stopped at a check or
// set m_submitting, so a second press does nothing.
void ReceptionHarvestIntakeScreen::continuePressed()
{
    if (m_submitting)
        return;
    if (m_step == ReceptionIntakeForm::reviewStep) {
        submit();
        return;
    }
    if (validateCurrentStep())
        showStep(m_step + 1);
}

// If both flags are set, error wins. With neither set the text appears as plain information.
void ReceptionHarvestIntakeScreen::message(const QString &text, bool error, bool success)
{
    if (error)
        AppToast::error(this, text);
    else if (success)
        AppToast::success(this, text);
    else
        AppToast::info(this, text);
}

// Redraws the widgets from m_form. Writing to widgets can raise change signals whose handlers call
// refresh again, and m_refreshing turns such nested calls into no-ops.
void ReceptionHarvestIntakeScreen::refresh()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    refreshFarmerAndOrigin();
    refreshDeliveryAndQuality();
    refreshReview();
    // Qt reads a single ampersand in button text as a shortcut marker, so the doubled one is what
    // displays as one character.
    IntakeSteps::showNavigation(m_back, m_next, m_step, ReceptionIntakeForm::reviewStep, m_submitting,
                                QStringLiteral("Accept && Create Harvest"), QStringLiteral("Saving…"));
    m_refreshing = false;
}

// Checks the form, locks the wizard, confirms eligibility, creates the intake, tries the receipt,
// then resets or closes. The screen can be destroyed during any wait, so self is tested after each
// one before a member is touched.
QCoro::Task<> ReceptionHarvestIntakeScreen::submit()
{
    if (m_submitting)
        co_return;
    QPointer<ReceptionHarvestIntakeScreen> self(this);
    const QMap<QString, QString> problems = m_form.fieldProblems(ReceptionIntakeForm::reviewStep, L10n::current());
    for (auto it = m_errorTargets.cbegin(); it != m_errorTargets.cend(); ++it)
        it.value()(problems.value(it.key()));
    if (!problems.isEmpty())
        co_return;
    if (const std::optional<QString> problem = m_form.submissionProblem()) {
        message(*problem, true);
        co_return;
    }
    // Needs lookupResult to be set. The phone is copied out before the first wait, so the
    // eligibility call does not depend on the form staying unchanged.
    const QString farmerPhone = m_form.lookupResult->value(QStringLiteral("farmer_phone")).toString();
    // Set before the first wait, so a second press cannot start a parallel submission.
    m_submitting = true;
    refresh();

    QVariantMap result;
    std::exception_ptr failure;
    try {
        // Nothing is returned into a variable here, so a refusal can stop the submission only by
        // throwing, which skips the create call.
        co_await m_state.assertReceptionFarmerMemberEligible(farmerPhone);
        if (!self)
            co_return;
        // Every submission that reaches the call carries an operation id of its own.
        const ReceptionIntakeRequest request = m_form.request(receptionNewOperationId());
        result = co_await m_state.createReceptionHarvestIntake(request);
        if (!self)
            co_return;
        // Read once, so the success text and the receipt agree even if the connection changes
        // during the waits below.
        const bool online = m_state.isOnline;
        message(ReceptionIntakeForm::successText(result, online), false, true);
        const QDateTime receivedAt = Clock::current().now();
        // The receipt is made from this copy, so changes to m_form during the facility calls do
        // not reach it.
        const ReceptionIntakeForm recorded = m_form;
        const std::optional<QString> facilityId = co_await m_state.loadCurrentPrimaryFacilityId();
        if (!self)
            co_return;
        const std::optional<QString> facilityName = co_await m_state.loadCurrentPrimaryFacilityName();
        if (!self)
            co_return;
        const IntakeReceiptDocument receipt = recorded.receipt(result, facilityName, receivedAt, online);
        IntakeReceiptPrintCoordinator coordinator(std::make_shared<ReceiptPrinterService>());
        const IntakeReceiptPrintResult printed =
            co_await coordinator.maybePrintAfterIntake(m_state, receipt, facilityId, result);
        if (!self)
            co_return;
        // No toast appears when no print was attempted. A print reported as failed does not undo
        // the intake: the error is shown and the flow goes on to m_onCompleted.
        if (printed.attempted) {
            AppToastOptions options;
            options.duration = std::chrono::milliseconds(4000);
            if (printed.success) {
                options.type = AppToastType::success;
                AppToast::show(this, QStringLiteral("Intake receipt sent to printer."), options);
            } else {
                options.type = AppToastType::error;
                AppToast::show(this, printed.message.value_or(QStringLiteral("Intake saved but receipt print failed.")),
                               options);
            }
        }
        if (m_onCompleted)
            m_onCompleted();
    } catch (...) {
        failure = std::current_exception();
    }
    // Covers an exception that arrives after the screen is gone, and a completion callback that
    // destroyed it.
    if (!self)
        co_return;
    m_submitting = false;
    if (failure) {
        IntakeErrors::log(QStringLiteral("RECEPTION HARVEST INTAKE"), failure);
        // The backend's refusals this form knows read in its own words; any other failure as
        // the reception screens show it. The wizard stays on the review with every entry.
        const QString quoted = IntakeErrors::quotedMessage(failure);
        // An unchanged first value means the form did not recognise the text, so the general user
        // message is shown instead. The second value asks for a duplicate reason: the refresh
        // below then opens that card, and the officer can submit again with a new operation id.
        const QPair<QString, bool> shown = ReceptionIntakeForm::failureMessage(quoted);
        if (shown.second)
            m_form.duplicateReasonRequested = true;
        message(shown.first == quoted ? IntakeErrors::userMessage(failure) : shown.first, true);
        refresh();
        co_return;
    }
    // Embedded, the screen stays in place for the next farmer. The id entry is cleared directly,
    // and showStep redraws the remaining widgets from the emptied form.
    if (m_embedded) {
        m_form.startOver();
        m_nationalIdEdit->clear();
        showStep(ReceptionIntakeForm::farmerStep);
        co_return;
    }
    SafeNavigation::popOrReplace(this, QStringLiteral("/dashboard"), result);
}
