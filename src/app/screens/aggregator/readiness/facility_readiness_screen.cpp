#include "screens/aggregator/readiness/facility_readiness_screen.h"

#include "l10n/user_error_text.h"
#include "platform/clock.h"
#include "screens/aggregator/policy/policy_ui.h"
#include "screens/aggregator/readiness/readiness_dialogs.h"
#include "screens/aggregator/readiness/readiness_panels.h"
#include "screens/auth/gate_dialogs.h"
#include "services/app_state.h"
#include "services/exporter/exporter_errors.h"
#include "services/readiness/readiness_log.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"
#include "widgets/date_picker_dialog.h"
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

namespace {

constexpr QRgb kScreenGreen = 0xFF15803D;

QString screenFullText(const std::exception_ptr &error)
{
    return ExporterErrors::fullText(error);
}

QString screenFailureText(const std::exception_ptr &error)
{
    return readinessFailureText(error);
}

// How a backend change went: its failure, empty when it went through. (A task's value
// cannot be an exception_ptr itself.)
struct ScreenOutcome {
    std::exception_ptr failure;
};

// Runs a backend change and hands back how it went.
QCoro::Task<ScreenOutcome> screenAttempt(std::function<QCoro::Task<>()> change)
{
    ScreenOutcome outcome;
    try {
        co_await change();
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// Runs a backend change from inside a small dialog: busy while it runs, closed as
// confirmed on success, the error in red (and the dialog open again) on failure.
QCoro::Task<> screenRunInForm(QPointer<ReadinessFormDialog> form, std::function<QCoro::Task<>()> call, QString busyCaption)
{
    if (!form)
        co_return;
    form->setBusy(true, busyCaption);
    const ScreenOutcome outcome = co_await screenAttempt(call);
    const std::exception_ptr failure = outcome.failure;
    if (!form)
        co_return;
    if (failure) {
        form->setBusy(false);
        PolicyUi::showFailure(form, screenFailureText(failure));
        co_return;
    }
    form->confirmClose();
}

QCoro::Task<> screenDiscardText(QCoro::Task<QString> task)
{
    co_await std::move(task);
}

// The storage settings and, when one is kept, the default grade; the first call stays
// stored when the second fails.
QCoro::Task<> screenSaveStorageSettings(AppState *state, QString locationId, QString method, QString purpose,
                                        std::optional<QString> grade)
{
    co_await state->setFacilityStorageLocationSettings(locationId, method, purpose);
    if (grade)
        co_await state->setFacilityGradeStorageDefault(*grade, locationId);
}

QList<QPair<QString, QString>> screenCoffeeFormChoices()
{
    return {{QStringLiteral("coffee_cherry"), QStringLiteral("Fresh cherry")},
            {QStringLiteral("wet_parchment"), QStringLiteral("Wet parchment")},
            {QStringLiteral("dry_parchment"), QStringLiteral("Dry parchment")},
            {QStringLiteral("green_coffee_beans"), QStringLiteral("Green coffee beans")}};
}

QList<QPair<QString, QString>> screenMethodChoices()
{
    return {{QStringLiteral("bagged_packaged"), QStringLiteral("Bagged / packaged")}, {QStringLiteral("bulk"), QStringLiteral("Bulk")}};
}

QList<QPair<QString, QString>> screenPurposeChoices()
{
    return {{QStringLiteral("standard"), QStringLiteral("Standard grade storage")},
            {QStringLiteral("quarantine"), QStringLiteral("Quarantine for rejected coffee")}};
}

QList<QPair<QString, QString>> screenGradeChoices()
{
    QList<QPair<QString, QString>> grades{{QString(), QStringLiteral("No default")}};
    for (const char *grade : {"E", "AA", "AB", "PB", "C", "TT", "T"})
        grades.append({QLatin1String(grade), QLatin1String(grade)});
    return grades;
}

// What the legacy correction dialog hands back.
struct ScreenLegacyCorrection {
    QString form;
    QString reason;
    QString evidence;
};


// The two-field forms that add a named thing with a positive amount (a bag type and its
// carrying weight, a storage location and its capacity): the amount is checked by `check`
// before `submit` runs; a refusal keeps the form open with `refusal`.
struct ReadinessNamedAmountForm {
    QString nameField;
    QString nameLabel;
    QString amountField;
    QString amountLabel;
    QString refusal;
    std::optional<double> (*check)(const QString &name, const QString &amountText);
};

std::function<void(ReadinessFormDialog *)>
readinessNamedAmountBuilder(ReadinessNamedAmountForm spec, std::function<void(QPointer<ReadinessFormDialog>, QString, double)> submit)
{
    return [spec = std::move(spec), submit = std::move(submit)](ReadinessFormDialog *form) {
        QLineEdit *name = form->addField(spec.nameField, spec.nameLabel);
        QLineEdit *amount = form->addField(spec.amountField, spec.amountLabel, {}, true);
        QPointer<ReadinessFormDialog> guard(form);
        form->onConfirm = [guard, name, amount, spec, submit] {
            if (!guard)
                return;
            const std::optional<double> value = spec.check(name->text(), amount->text());
            if (!value) {
                PolicyUi::showFailure(guard, spec.refusal);
                return;
            }
            submit(guard, name->text(), *value);
        };
    };
}
} // namespace

FacilityReadinessScreen::FacilityReadinessScreen(QWidget *parent)
    : FacilityReadinessScreen(AppState::instance(), parent)
{
}

FacilityReadinessScreen::FacilityReadinessScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("facilityReadinessScreen"));
    m_views = new QStackedLayout(this);
    buildLockedView();
    buildConfiguringView();
    QPointer<FacilityReadinessScreen> self(this);
    m_listener = m_state.addListener([self] {
        if (self)
            self->render();
    });
    render();
    if (isEntitled())
        loadAllConfig();
}

FacilityReadinessScreen::~FacilityReadinessScreen()
{
    m_state.removeListener(m_listener);
}

// ---- Access ----

bool FacilityReadinessScreen::isEntitled() const
{
    return m_state.aggregatorAccessState() == AggregatorAccessState::verified || m_state.hasFacilityStaffWorkspaceAccess;
}

bool FacilityReadinessScreen::isDryMill() const
{
    return m_state.activePrimaryFacilityType == QLatin1String("dry_mill");
}

bool FacilityReadinessScreen::isLocked() const
{
    return !isDryMill() && !isEntitled();
}

QString FacilityReadinessScreen::title() const
{
    if (isLocked())
        return QStringLiteral("Facility readiness");
    return isDryMill() ? QStringLiteral("Dry Mill Facility Readiness") : QStringLiteral("Facility Readiness");
}

QDate FacilityReadinessScreen::today() const
{
    return Clock::current().now().date();
}

ReadinessRules::ReadinessChecks FacilityReadinessScreen::checks() const
{
    ReadinessRules::ReadinessInputs inputs;
    inputs.scaleIdentifier = m_scalePanel->scaleIdentifierField()->text();
    inputs.calibrationText = m_scalePanel->calibrationExpiryField()->text();
    inputs.qrLabelPrinterReady = m_qrLabelPrinterReady;
    inputs.hasQualityPolicy = m_qualityPolicy.has_value();
    inputs.storageLocationCount = m_storageLocations.size();
    inputs.bagTypes = m_bagTypes;
    return ReadinessRules::evaluate(inputs, today());
}

void FacilityReadinessScreen::message(const QString &text, bool success)
{
    if (success)
        PolicyUi::showSuccess(this, text);
    else
        PolicyUi::showFailure(this, text);
}

// ---- Views ----

void FacilityReadinessScreen::buildLockedView()
{
    m_lockedView = new QWidget(this);
    m_lockedView->setObjectName(QStringLiteral("readinessLockedView"));
    auto *column = new QVBoxLayout(m_lockedView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(PolicyUi::topBar(m_lockedView, QStringLiteral("Facility readiness")));
    auto *centre = new QVBoxLayout;
    centre->setContentsMargins(24, 24, 24, 24);
    centre->addStretch(1);
    QFrame *card = PolicyUi::card(m_lockedView, QStringLiteral("readinessLockedCard"));
    card->setMaximumWidth(460);
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(28, 28, 28, 28);
    inside->setSpacing(12);
    inside->addWidget(ReadinessUi::badge(QStringLiteral("lock"), ReadinessRules::kSetUpAmber, card, 56), 0, Qt::AlignHCenter);
    QLabel *heading = PolicyUi::label(QStringLiteral("Aggregator Registration Required"), 18, 800, 0xFF0F172A, card);
    heading->setAlignment(Qt::AlignHCenter);
    heading->setObjectName(QStringLiteral("readinessLockedTitle"));
    inside->addWidget(heading);
    QLabel *body = PolicyUi::label(QStringLiteral("Please complete your facility registration before configuring readiness settings."),
                                   14, 400, 0xFF64748B, card);
    body->setAlignment(Qt::AlignHCenter);
    inside->addWidget(body);
    auto *status = new QPushButton(buttonCaption(QStringLiteral("View registration status")), card);
    status->setObjectName(QStringLiteral("readinessRegistrationStatus"));
    status->setStyleSheet(PolicyUi::compactButtonStyle(true));
    connect(status, &QPushButton::clicked, this, [this] {
        QCoro::Task<> shown = showAggregatorGateDialog(this, m_state);
        Q_UNUSED(shown);
    });
    inside->addWidget(status);
    centre->addWidget(card, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    column->addLayout(centre, 1);
    m_views->addWidget(m_lockedView);
}

void FacilityReadinessScreen::buildConfiguringView()
{
    m_configuringView = new QWidget(this);
    m_configuringView->setObjectName(QStringLiteral("readinessConfiguringView"));
    auto *column = new QVBoxLayout(m_configuringView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QFrame *bar = PolicyUi::topBar(m_configuringView, QStringLiteral("Facility Readiness"), &m_title);
    m_title->setObjectName(QStringLiteral("readinessTitle"));
    auto *barRow = qobject_cast<QHBoxLayout *>(bar->layout());
    m_spinner = new BusySpinner(20, QColor::fromRgba(kScreenGreen), bar);
    m_spinner->setObjectName(QStringLiteral("readinessLoadingSpinner"));
    m_refresh = new QToolButton(bar);
    m_refresh->setObjectName(QStringLiteral("readinessRefresh"));
    m_refresh->setToolTip(QStringLiteral("Refresh Status"));
    m_refresh->setIcon(AppIcon::icon(QStringLiteral("refresh"), 22, QColor::fromRgba(kScreenGreen)));
    m_refresh->setAutoRaise(true);
    connect(m_refresh, &QToolButton::clicked, this, [this] { loadAllConfig(); });
    if (barRow) {
        barRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
        barRow->addWidget(m_refresh, 0, Qt::AlignVCenter);
    }
    column->addWidget(bar);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("readinessContent"));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 24);
    list->setSpacing(0);
    m_hero = new ReadinessHeroCard(content);
    list->addWidget(m_hero);
    auto *sections = new QVBoxLayout;
    sections->setContentsMargins(20, 8, 20, 0);
    sections->setSpacing(12);
    list->addLayout(sections);

    sections->addWidget(ReadinessUi::sectionHeader(QStringLiteral("EQUIPMENT"), content));
    m_scalePanel = new ScalePanel([this] { togglePanel(m_scaleExpanded); }, [this] { pickExpiryDate(); },
                                  [this] { saveReadiness(); }, content);
    connect(m_scalePanel->scaleIdentifierField(), &QLineEdit::textEdited, this, [this] { render(); });
    sections->addWidget(m_scalePanel);
    m_printerPanel = new PrinterPanel([this] { togglePanel(m_printerExpanded); }, [this](bool on) { setQrLabelPrinterReady(on); },
                                      [this](bool on) { setIntakeReceiptAutoPrint(on); }, content);
    sections->addWidget(m_printerPanel);

    m_financeSection = new QWidget(content);
    auto *finance = new QVBoxLayout(m_financeSection);
    finance->setContentsMargins(0, 0, 0, 0);
    finance->setSpacing(12);
    finance->addWidget(ReadinessUi::sectionHeader(QStringLiteral("FINANCE & DISPLAY"), m_financeSection));
    m_currencyPanel = new OperatingCurrencyPanel([this] { togglePanel(m_currencyExpanded); },
                                                 [this](const QString &code) { chooseCurrency(code); },
                                                 [this] { saveOperatingCurrency(); }, m_financeSection);
    finance->addWidget(m_currencyPanel);
    sections->addWidget(m_financeSection);

    sections->addWidget(ReadinessUi::sectionHeader(QStringLiteral("POLICIES"), content));
    m_qualityPanel = new QualityPolicyPanel([this] { editQualityPolicy(); }, content);
    sections->addWidget(m_qualityPanel);
    m_coffeePanel = new CoffeeFormsPanel([this](const QString &form, bool on) { setCoffeeFormEnabled(form, on); },
                                         [this](const QString &form) { activateCoffeeDefaultIntakePolicy(form); },
                                         [this](const QString &form) { activateCoffeeBuyerApprovedProfile(form); }, content);
    sections->addWidget(m_coffeePanel);
    m_legacyPanel = new LegacyCoffeeReviewPanel([this](const QVariantMap &batch) { correctLegacyCoffeeBatch(batch); }, content);
    sections->addWidget(m_legacyPanel);
    m_lottingPanel = new AutoLottingPanel([this] { editAutoLotting(); }, content);
    sections->addWidget(m_lottingPanel);

    sections->addWidget(ReadinessUi::sectionHeader(QStringLiteral("PACKAGING"), content));
    m_bagTypesPanel = new BagTypesPanel([this] { togglePanel(m_bagTypesExpanded); },
                                        [this](const QVariantMap &row, bool on) { setBagTypeActive(row, on); },
                                        [this](const QVariantMap &row) { editBagTypeWeight(row); }, [this] { addBagType(); },
                                        content);
    sections->addWidget(m_bagTypesPanel);

    sections->addWidget(ReadinessUi::sectionHeader(QStringLiteral("STORAGE"), content));
    m_storagePanel = new StorageLocationsPanel([this] { addLocation(); },
                                               [this](const QVariantMap &row) { configureStorageLocation(row); }, content);
    sections->addWidget(m_storagePanel);
    list->addStretch(1);

    QScrollArea *scroll = PolicyUi::scroller(content, m_configuringView);
    scroll->setObjectName(QStringLiteral("readinessScroll"));
    PullToRefresh::attachInstant(scroll, [this] { loadAllConfig(); });
    scroll->setWidgetResizable(true);
    column->addWidget(scroll, 1);
    m_views->addWidget(m_configuringView);
}

void FacilityReadinessScreen::togglePanel(bool &flag)
{
    flag = !flag;
    render();
}

void FacilityReadinessScreen::render()
{
    if (isLocked()) {
        m_views->setCurrentWidget(m_lockedView);
        return;
    }
    m_views->setCurrentWidget(m_configuringView);
    const bool dryMill = isDryMill();
    m_title->setText(title());
    m_spinner->setVisible(m_loading);
    const ReadinessRules::ReadinessChecks now = checks();
    // At a hub the six checks can all pass while no coffee form takes coffee in: the hero
    // then does not call the facility ready. Until the forms have loaded it says nothing of them.
    const bool formsReceive = dryMill || m_loading || ReadinessRules::anyCoffeeFormReceives(m_coffeeForms);
    m_hero->showValues(now, ReadinessRules::businessNameOrDefault(m_state.enrollmentFor(UserRole::aggregator), dryMill), dryMill,
                       formsReceive);
    m_scalePanel->showValues(now.scale, now.calibration, m_scaleExpanded);
    m_printerPanel->showValues(m_qrLabelPrinterReady, m_intakeReceiptAutoPrint, m_printerExpanded);
    m_financeSection->setVisible(isEntitled());
    m_currencyPanel->showValues(m_operatingCurrency, m_storedCurrency, m_currencyExpanded, m_currencySaving);
    m_qualityPanel->showValues(m_qualityPolicy);
    m_coffeePanel->setVisible(!dryMill);
    m_legacyPanel->setVisible(!dryMill);
    m_lottingPanel->setVisible(!dryMill);
    m_coffeePanel->showValues(m_coffeeForms);
    m_legacyPanel->showValues(m_legacyBatches);
    m_lottingPanel->showValues(m_lottingRule);
    m_bagTypesPanel->showValues(m_bagTypes, m_bagTypeError, m_bagTypesExpanded);
    m_storagePanel->showValues(m_storageLocations);
}

// ---- Full reload ----

void FacilityReadinessScreen::loadAllConfig()
{
    reloadAll();
}

QCoro::Task<> FacilityReadinessScreen::reloadAll()
{
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    const int generation = ++m_reloadGeneration;
    // A later reload supersedes this one: its results are dropped, and only the newest
    // reload clears the loading mark when it ends.
    auto current = [&self, generation] { return self && self->m_reloadGeneration == generation; };
    m_loading = true;
    render();

    try {
        const QVariantMap record = co_await state->loadCollectionHubDashboard();
        if (!current())
            co_return;
        state->applyOperatingCurrencyFromFacilityRecord(record);
        if (!current())
            co_return;
        m_scalePanel->scaleIdentifierField()->setText(ReadinessRules::valueText(record.value(QStringLiteral("scale_identifier"))));
        const std::optional<QDate> calibration =
            ReadinessRules::calibrationDayOfRecord(record.value(QStringLiteral("scale_calibration_expires_at")));
        if (calibration)
            m_scalePanel->calibrationExpiryField()->setText(ReadinessRules::dateText(*calibration));
        m_qrLabelPrinterReady = ReadinessRules::isTrue(record.value(QStringLiteral("qr_label_printer_ready")));
        m_intakeReceiptAutoPrint = ReadinessRules::isTrue(record.value(QStringLiteral("intake_receipt_auto_print")));
        m_storedQrLabelPrinterReady = m_qrLabelPrinterReady;
        m_storedIntakeReceiptAutoPrint = m_intakeReceiptAutoPrint;
        state->applyIntakeReceiptAutoPrintFromFacilityRecord(record);
        if (!current())
            co_return;
        m_operatingCurrency = AppState::normalizeCurrencyCode(record.value(QStringLiteral("operating_currency_code")));
        m_storedCurrency = m_operatingCurrency;
        render();
    } catch (...) {
        // The facility record keeps what it showed.
    }
    if (!current())
        co_return;

    try {
        std::optional<QVariantMap> policy = co_await state->loadActiveGreenCoffeeQualityPolicy();
        if (!current())
            co_return;
        m_qualityPolicy = std::move(policy);
    } catch (...) {
    }
    if (!current())
        co_return;
    try {
        QList<QVariantMap> forms = co_await state->loadFacilityCoffeeFormReadiness();
        if (!current())
            co_return;
        m_coffeeForms = std::move(forms);
    } catch (...) {
    }
    if (!current())
        co_return;
    try {
        QList<QVariantMap> batches = co_await state->loadLegacyCoffeeBatchesForReview();
        if (!current())
            co_return;
        m_legacyBatches = std::move(batches);
    } catch (...) {
    }
    if (!current())
        co_return;
    try {
        QVariantMap rule = co_await state->loadFacilityAutoLottingRule();
        if (!current())
            co_return;
        m_lottingRule = std::move(rule);
    } catch (...) {
    }
    if (!current())
        co_return;
    try {
        QList<QVariantMap> locations = co_await state->loadFacilityStorageLocations();
        if (!current())
            co_return;
        m_storageLocations = std::move(locations);
    } catch (...) {
    }
    if (!current())
        co_return;
    std::exception_ptr bagFailure;
    QList<QVariantMap> bagTypes;
    try {
        bagTypes = co_await state->loadFacilityBagTypeCatalog();
    } catch (...) {
        bagFailure = std::current_exception();
    }
    if (!current())
        co_return;
    if (bagFailure) {
        m_bagTypes.clear();
        m_bagTypeError = UserErrorText::loadMessage(bagFailure, QStringLiteral("Bag type catalogue"));
    } else {
        m_bagTypes = std::move(bagTypes);
        m_bagTypeError.reset();
    }
    m_loading = false;
    render();
}

// ---- Scale and printer ----

void FacilityReadinessScreen::saveReadiness()
{
    runSaveReadiness();
}

QCoro::Task<bool> FacilityReadinessScreen::runSaveReadiness()
{
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    const QString identifier = m_scalePanel->scaleIdentifierField()->text();
    const std::optional<QDate> expiry = ReadinessRules::parseDateText(m_scalePanel->calibrationExpiryField()->text());
    if (!ReadinessRules::scaleIdentifierValid(identifier) || !expiry || *expiry < today()) {
        message(QStringLiteral("Enter a scale ID and a calibration expiry of today or later."));
        co_return false;
    }
    const bool autoPrint = m_intakeReceiptAutoPrint;
    const bool qrReady = m_qrLabelPrinterReady;
    std::function<QCoro::Task<>()> change = [state, expiry, autoPrint, qrReady, identifier] {
        return state->configureFacilityOperationalReadiness(*expiry, autoPrint, qrReady, identifier);
    };
    const ScreenOutcome outcome = co_await screenAttempt(change);
    const std::exception_ptr failure = outcome.failure;
    if (!self)
        co_return false;
    if (failure) {
        message(screenFailureText(failure));
        co_return false;
    }
    m_storedQrLabelPrinterReady = qrReady;
    m_storedIntakeReceiptAutoPrint = autoPrint;
    message(QStringLiteral("Facility readiness saved."), true);
    loadAllConfig();
    co_return true;
}

void FacilityReadinessScreen::setQrLabelPrinterReady(bool ready)
{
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

QCoro::Task<> FacilityReadinessScreen::runPrinterSwitch()
{
    QPointer<FacilityReadinessScreen> self(this);
    const bool saved = co_await runSaveReadiness();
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
    request.lastDate = QDate(first.year() + 20, 1, 1);
    const std::optional<QDate> current = ReadinessRules::parseDateText(m_scalePanel->calibrationExpiryField()->text());
    request.initialDate = current && *current >= first ? *current : first;
    const std::optional<QDate> picked = co_await showDatePicker(this, request);
    if (!self || !picked)
        co_return;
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
    const QString chosen = m_operatingCurrency;
    std::exception_ptr failure;
    QString code;
    try {
        code = co_await state->updateFacilityOperatingCurrency(chosen);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const QString text = screenFullText(failure);
        qCWarning(lcReadiness).noquote() << QStringLiteral("[FacilityCurrency] save from Facility Readiness failed: ") + text;
        qCWarning(lcReadiness).noquote() << QStringLiteral("[FacilityCurrency] Facility Readiness save")
                                         << QStringLiteral("FacilityReadinessScreen::saveOperatingCurrency");
        message(screenFailureText(failure));
    } else {
        m_operatingCurrency = code;
        m_storedCurrency = code;
        message(QStringLiteral("Operating currency set to ") + code + QLatin1Char('.'), true);
    }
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
        policy = co_await state->loadActiveGreenCoffeeQualityPolicy();
    } catch (...) {
        // The form opens with the default limits.
    }
    if (!self)
        co_return;
    std::function<void()> onSaved = [self] {
        if (!self)
            return;
        self->message(QStringLiteral("Facility quality policy activated."), true);
        self->loadAllConfig();
    };
    co_await QualityPolicyDialog::open(this, policy, *state, onSaved);
}

void FacilityReadinessScreen::editAutoLotting()
{
    runEditAutoLotting();
}

QCoro::Task<> FacilityReadinessScreen::runEditAutoLotting()
{
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    std::exception_ptr failure;
    QVariantMap rule;
    try {
        rule = co_await state->loadFacilityAutoLottingRule();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        message(screenFailureText(failure));
        co_return;
    }
    std::function<void()> onSaved = [self] {
        if (!self)
            return;
        self->message(QStringLiteral("Automatic lotting settings saved."), true);
        self->loadAllConfig();
    };
    co_await AutoLottingDialog::open(this, rule, *state, onSaved);
}

// ---- Coffee forms and legacy batches ----

void FacilityReadinessScreen::setCoffeeFormEnabled(const QString &productForm, bool enabled)
{
    runSetCoffeeFormEnabled(productForm, enabled);
}

QCoro::Task<> FacilityReadinessScreen::runSetCoffeeFormEnabled(QString productForm, bool enabled)
{
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    std::function<QCoro::Task<>()> change = [state, enabled, productForm] {
        return state->setFacilityCoffeeFormEnabled(enabled, productForm);
    };
    const ScreenOutcome outcome = co_await screenAttempt(change);
    const std::exception_ptr failure = outcome.failure;
    if (!self)
        co_return;
    if (failure) {
        message(screenFailureText(failure));
        render();
        co_return;
    }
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
    if (ids.isEmpty()) {
        message(QStringLiteral("Add at least one active storage location before activating the intake policy."));
        co_return;
    }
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
    if (ids.size() < 3) {
        message(QStringLiteral("Add three active, segregated storage locations for accepted, hold, and reject Coffee stock."));
        co_return;
    }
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
                correction->form = PolicyUi::choiceCode(choice);
                correction->reason = reason->text();
                correction->evidence = evidence->text();
                guard->confirmClose();
            };
        };
    const bool confirmed = co_await runReadinessForm(this, formTitle, formCaption, build);
    if (!self || !confirmed)
        co_return;
    const ScreenLegacyCorrection typed = *correction;
    std::function<QCoro::Task<>()> change = [state, batchId, typed] {
        return state->correctLegacyCoffeeBatchProductForm(batchId, typed.evidence, typed.form, typed.reason);
    };
    const ScreenOutcome outcome = co_await screenAttempt(change);
    const std::exception_ptr failure = outcome.failure;
    if (self)
        showChangeOutcome(failure, QStringLiteral("Legacy Coffee form corrected."));
}

void FacilityReadinessScreen::showChangeOutcome(const std::exception_ptr &failure, const QString &done)
{
    if (failure) {
        message(screenFailureText(failure));
        return;
    }
    message(done, true);
    loadAllConfig();
}

// ---- Bag types ----

void FacilityReadinessScreen::addBagType()
{
    runAddBagType();
}

QCoro::Task<> FacilityReadinessScreen::runAddBagType()
{
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    const QString formTitle = QStringLiteral("Add facility bag type");
    const QString formCaption = QStringLiteral("Add");
    std::function<void(ReadinessFormDialog *)> build = readinessNamedAmountBuilder(
        {QStringLiteral("readinessBagName"), QStringLiteral("Bag type name"), QStringLiteral("readinessBagWeight"),
         QStringLiteral("Standard carrying weight (kg)"), QStringLiteral("Enter a bag name and a positive carrying weight."),
         &ReadinessRules::newBagTypeWeight},
        [state](QPointer<ReadinessFormDialog> guard, QString typed, double kg) {
            screenRunInForm(
                guard, [state, typed, kg] { return screenDiscardText(state->createFacilityBagType(typed, kg)); },
                QStringLiteral("Adding..."));
        });
    const bool confirmed = co_await runReadinessForm(this, formTitle, formCaption, build);
    if (!self || !confirmed)
        co_return;
    co_await reloadAll();
    if (!self)
        co_return;
    message(QStringLiteral("Facility bag type added."), true);
}

void FacilityReadinessScreen::editBagTypeWeight(const QVariantMap &bagType)
{
    runEditBagTypeWeight(bagType);
}

QCoro::Task<> FacilityReadinessScreen::runEditBagTypeWeight(QVariantMap bagType)
{
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    const QString bagTypeId = ReadinessRules::valueText(bagType.value(QStringLiteral("bag_type_id")));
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
                const std::optional<ReadinessRules::BagWeights> weights = ReadinessRules::bagWeights(standard->text(), tare->text());
                if (!weights) {
                    PolicyUi::showFailure(guard, QStringLiteral("Enter a positive carrying weight and a non-negative tare."));
                    return;
                }
                const ReadinessRules::BagWeights kg = *weights;
                screenRunInForm(
                    guard, [state, bagTypeId, active, kg] { return state->configureFacilityBagType(bagTypeId, active, kg.standard, kg.tare); },
                    QStringLiteral("Saving..."));
            };
        };
    const bool confirmed = co_await runReadinessForm(this, formTitle, formCaption, build);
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
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    const QString bagTypeId = ReadinessRules::valueText(bagType.value(QStringLiteral("bag_type_id")));
    std::function<QCoro::Task<>()> change = [state, bagTypeId, active] {
        return state->configureFacilityBagType(bagTypeId, active);
    };
    const ScreenOutcome outcome = co_await screenAttempt(change);
    const std::exception_ptr failure = outcome.failure;
    if (!self)
        co_return;
    if (failure) {
        message(screenFailureText(failure));
        render();
        co_return;
    }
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
    QPointer<FacilityReadinessScreen> self(this);
    AppState *state = &m_state;
    const QString formTitle = QStringLiteral("Add storage location");
    const QString formCaption = QStringLiteral("Add location");
    std::function<void(ReadinessFormDialog *)> build = readinessNamedAmountBuilder(
        {QStringLiteral("readinessLocationCode"), QStringLiteral("Location code"), QStringLiteral("readinessLocationCapacity"),
         QStringLiteral("Capacity (kg)"), QStringLiteral("Enter a location code and a positive capacity."),
         &ReadinessRules::newLocationCapacity},
        [state](QPointer<ReadinessFormDialog> guard, QString typed, double kg) {
            screenRunInForm(
                guard, [state, typed, kg] { return state->createFacilityStorageLocation(typed, kg); },
                QStringLiteral("Adding..."));
        });
    const bool confirmed = co_await runReadinessForm(this, formTitle, formCaption, build);
    if (!self || !confirmed)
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
                const bool quarantine = PolicyUi::choiceCode(purposeChoice) == QLatin1String("quarantine");
                if (quarantine)
                    gradeChoice->setCurrentIndex(0);
                gradeChoice->setEnabled(!quarantine);
            };
            QObject::connect(purposeChoice, &QComboBox::currentIndexChanged, gradeChoice, followPurpose);
            followPurpose();
            QPointer<ReadinessFormDialog> guard(form);
            form->onConfirm = [guard, state, locationId, methodChoice, purposeChoice, gradeChoice] {
                if (!guard)
                    return;
                const QString chosenPurpose = PolicyUi::choiceCode(purposeChoice);
                const QString picked = PolicyUi::choiceCode(gradeChoice);
                const std::optional<QString> grade =
                    ReadinessRules::gradeToSave(chosenPurpose, picked.isEmpty() ? std::nullopt : std::optional<QString>(picked));
                const QString chosenMethod = PolicyUi::choiceCode(methodChoice);
                auto save = [](QPointer<ReadinessFormDialog> dialog, AppState *appState, QString id, QString storageMethod,
                               QString storagePurpose, std::optional<QString> defaultGrade) -> QCoro::Task<> {
                    std::exception_ptr failure;
                    try {
                        co_await screenSaveStorageSettings(appState, id, storageMethod, storagePurpose, defaultGrade);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (!dialog)
                        co_return;
                    if (failure) {
                        PolicyUi::showFailure(dialog, screenFailureText(failure));
                        co_return;
                    }
                    dialog->confirmClose();
                };
                save(guard, state, locationId, chosenMethod, chosenPurpose, grade);
            };
        };
    const bool confirmed = co_await runReadinessForm(this, formTitle, formCaption, build);
    if (!self || !confirmed)
        co_return;
    loadAllConfig();
    message(QStringLiteral("Storage settings saved."), true);
}
