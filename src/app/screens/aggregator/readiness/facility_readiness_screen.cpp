/*
 * Builds the facility readiness page and keeps it drawn from member fields, which one reload
 * coroutine fills from the application state. Two views share a stacked layout, and every redraw
 * picks the locked or the configuring one before handing the fields to the panels. Data flows from
 * the backend reads into the fields and on to the panels, while panel callbacks go back to the
 * screen's handlers. The score is worked out afresh at each redraw, partly from text still being
 * typed. Because the screen can close or a newer reload can start during a wait, the reload checks
 * that it is still the current one before touching any field.
 */
#include "screens/aggregator/readiness/facility_readiness_screen.h"

#include "screens/aggregator/readiness/facility_readiness_blocks.h"
#include "theme/palette.h"

#include "navigation/page_flow.h"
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

namespace {

// Awaits `load` and, while `current()` holds, keeps its value in `target`; a failed read
// leaves `target` as it was. False once `current()` no longer holds.
template <typename Target, typename T, typename Current>
QCoro::Task<bool> keepReadinessRead(Target &target, QCoro::Task<T> load, Current current)
{
    // T must be default-constructible and movable: the awaited result lands in this local first,
    // so target is not touched while the read is pending.
    T value;
    const std::exception_ptr failure = co_await Awaited::failureOf(std::move(load), value);
    // This check has to come before any use of target, which refers to a field of the screen and
    // dangles once the screen is gone.
    if (!current())
        co_return false;
    if (!failure)
        target = std::move(value);
    // A failed read also ends in true, so the caller goes on to its next read; false means only
    // that the caller must stop.
    co_return true;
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
    // Both views are built before the listener is added, because a redraw dereferences their
    // widgets.
    m_views = new QStackedLayout(this);
    buildLockedView();
    buildConfiguringView();
    // The listener holds a guarded pointer, so a notification that finds the screen gone does
    // nothing. It only redraws and does not load anything.
    QPointer<FacilityReadinessScreen> self(this);
    m_listener = m_state.addListener([self] {
        if (self)
            self->render();
    });
    // Draws once from the field defaults, so a page exists before any data arrives. An operator
    // who is not entitled gets no automatic load here, even at a dry mill, where the page is
    // unlocked.
    render();
    if (isEntitled())
        loadAllConfig();
}

FacilityReadinessScreen::~FacilityReadinessScreen()
{
    // The state outlives the screen, so the registration is given back here rather than left
    // behind in its listener list.
    m_state.removeListener(m_listener);
}

// ---- Access ----

bool FacilityReadinessScreen::isEntitled() const
{
    return m_state.aggregatorAccessState() == AggregatorAccessState::verified || m_state.hasFacilityStaffWorkspaceAccess;
}

bool FacilityReadinessScreen::isDryMill() const
{
    // An exact, case-sensitive match: an empty or unknown facility type counts as not a dry mill.
    return m_state.activePrimaryFacilityType == QLatin1String("dry_mill");
}

bool FacilityReadinessScreen::isLocked() const
{
    return !isDryMill() && !isEntitled();
}

QString FacilityReadinessScreen::title() const
{
    // The locked case is tested first. A dry mill is never locked, so it gets its own title even
    // without entitlement.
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
    // The scale values come from the live text fields and not from the last saved record, so the
    // score moves as the operator types. The rest comes from the loaded fields, and the expiry
    // date is judged against the application clock's day.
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
        Kit::colouredNotice(this, text, AppTheme::Color::successText);
    else
        Kit::colouredNotice(this, text, AppTheme::Color::dangerText);
}

// ---- Views ----

void FacilityReadinessScreen::buildLockedView()
{
    m_lockedView = new QWidget(this);
    m_lockedView->setObjectName(QStringLiteral("readinessLockedView"));
    auto *column = Kit::column(m_lockedView, {0, 0, 0, 0}, 0);
    column->addWidget(PageFlow::topBar(m_lockedView, QStringLiteral("Facility readiness")));
    // This layout starts without a parent and gets one when it is added to the column below. The
    // equal stretches above and below keep the card vertically centred.
    auto *centre = Kit::column(nullptr, {24, 24, 24, 24});
    centre->addStretch(1);
    QFrame *card = Kit::card(m_lockedView, QStringLiteral("readinessLockedCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    card->setMaximumWidth(460);
    auto *inside = Kit::column(card, {28, 28, 28, 28}, 12);
    inside->addWidget(ReadinessUi::badge(QStringLiteral("lock"), ReadinessRules::kSetUpAmber, card, 56), 0, Qt::AlignHCenter);
    QLabel *heading = Kit::text(QStringLiteral("Aggregator Registration Required"),
                                {18, 800, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
    heading->setAlignment(Qt::AlignHCenter);
    heading->setObjectName(QStringLiteral("readinessLockedTitle"));
    inside->addWidget(heading);
    QLabel *body = Kit::text(QStringLiteral("Please complete your facility registration before configuring readiness settings."),
                             {14, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
    body->setAlignment(Qt::AlignHCenter);
    inside->addWidget(body);
    auto *status = new QPushButton(buttonCaption(QStringLiteral("View registration status")), card);
    status->setObjectName(QStringLiteral("readinessRegistrationStatus"));
    status->setStyleSheet(Kit::compactButtonStyle(true));
    connect(status, &QPushButton::clicked, this, [this] {
        // The dialog runs as a coroutine that carries on after this click handler returns; the
        // local merely receives the task.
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
    auto *column = Kit::column(m_configuringView, {0, 0, 0, 0}, 0);
    QFrame *bar = PageFlow::topBar(m_configuringView, QStringLiteral("Facility Readiness"), &m_title);
    m_title->setObjectName(QStringLiteral("readinessTitle"));
    // The cast gives null if the bar has another kind of layout. The spinner and refresh button
    // are still created as children of the bar, since a redraw uses the spinner regardless.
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
    auto *list = Kit::column(content, {0, 0, 0, 24}, 0);
    m_hero = new ReadinessHeroCard(content);
    list->addWidget(m_hero);
    auto *sections = Kit::column(nullptr, {20, 8, 20, 0}, 12);
    list->addLayout(sections);

    sections->addWidget(ReadinessUi::sectionHeader(QStringLiteral("EQUIPMENT"), content));
    // The callback passes the panel's own expansion flag by reference, so one toggle method serves
    // all the folding panels.
    m_scalePanel = new ScalePanel([this] { togglePanel(m_scaleExpanded); }, [this] { pickExpiryDate(); },
                                  [this] { saveReadiness(); }, content);
    // textEdited fires for typing but not for setText, so a reload that fills this field does not
    // trigger a redraw through here.
    connect(m_scalePanel->scaleIdentifierField(), &QLineEdit::textEdited, this, [this] { render(); });
    sections->addWidget(m_scalePanel);
    m_printerPanel = new PrinterPanel([this] { togglePanel(m_printerExpanded); }, [this](bool on) { setQrLabelPrinterReady(on); },
                                      [this](bool on) { setIntakeReceiptAutoPrint(on); }, content);
    sections->addWidget(m_printerPanel);

    // Heading and panel sit in one widget so that a redraw can show or hide the whole section with
    // a single call.
    m_financeSection = new QWidget(content);
    auto *finance = Kit::column(m_financeSection, {0, 0, 0, 0}, 12);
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
    // Spare height gathers below the last section instead of spreading the panels apart.
    list->addStretch(1);

    QScrollArea *scroll = Kit::verticalScroller(content, m_configuringView, QStringLiteral("policyScrollViewport"));
    scroll->setObjectName(QStringLiteral("readinessScroll"));
    // Pulling down starts the same reload as the refresh button. Starting one while another is
    // running is fine, as the newer one takes over.
    PullToRefresh::attachInstant(scroll, [this] { loadAllConfig(); });
    scroll->setWidgetResizable(true);
    column->addWidget(scroll, 1);
    m_views->addWidget(m_configuringView);
}

void FacilityReadinessScreen::togglePanel(bool &flag)
{
    // The flag must be a field of the screen, as the redraw reads it from there. A reload leaves
    // these flags alone, so open panels stay open.
    flag = !flag;
    render();
}

void FacilityReadinessScreen::render()
{
    // A locked page returns before the panels are updated. Since state changes also lead here, the
    // view can switch either way while the screen is open.
    if (isLocked()) {
        m_views->setCurrentWidget(m_lockedView);
        return;
    }
    m_views->setCurrentWidget(m_configuringView);
    const bool dryMill = isDryMill();
    m_title->setText(title());
    m_spinner->setVisible(m_loading);
    // Evaluated once per redraw, so the hero card and the scale panel show the same verdicts.
    const ReadinessRules::ReadinessChecks now = checks();
    // At a hub the six checks can all pass while no coffee form takes coffee in: the hero
    // then does not call the facility ready. Until the forms have loaded it says nothing of them.
    const bool formsReceive = dryMill || m_loading || ReadinessRules::anyCoffeeFormReceives(m_coffeeForms);
    // For example, a hub with no receiving form passes true while loading and false once the
    // reload has ended; a dry mill passes true in both cases.
    m_hero->showValues(now, ReadinessRules::businessNameOrDefault(m_state.enrollmentFor(UserRole::aggregator), dryMill), dryMill,
                       formsReceive);
    m_scalePanel->showValues(now.scale, now.calibration, m_scaleExpanded);
    m_printerPanel->showValues(m_qrLabelPrinterReady, m_intakeReceiptAutoPrint, m_printerExpanded);
    // Depends on entitlement rather than on the lock: a dry mill operator who is not entitled sees
    // the page without this section.
    m_financeSection->setVisible(isEntitled());
    // The chosen and the stored code are passed separately, as they differ between a choice and
    // its save.
    m_currencyPanel->showValues(m_operatingCurrency, m_storedCurrency, m_currencyExpanded, m_currencySaving);
    m_qualityPanel->showValues(m_qualityPolicy);
    m_coffeePanel->setVisible(!dryMill);
    m_legacyPanel->setVisible(!dryMill);
    m_lottingPanel->setVisible(!dryMill);
    // Hidden panels are given their values too, so they are up to date if the facility type
    // changes and they appear.
    m_coffeePanel->showValues(m_coffeeForms);
    m_legacyPanel->showValues(m_legacyBatches);
    m_lottingPanel->showValues(m_lottingRule);
    m_bagTypesPanel->showValues(m_bagTypes, m_bagTypeError, m_bagTypesExpanded);
    m_storagePanel->showValues(m_storageLocations);
}

// ---- Full reload ----

void FacilityReadinessScreen::loadAllConfig()
{
    // The returned task is dropped on purpose: the coroutine starts at once, runs to its first
    // wait and then continues by itself.
    reloadAll();
}

QCoro::Task<> FacilityReadinessScreen::reloadAll()
{
    QPointer<FacilityReadinessScreen> self(this);
    // Held in the coroutine's own frame, so reaching the state after a wait does not go through
    // the screen.
    AppState *state = &m_state;
    // If this reload takes number 4 and a second one starts during a wait, the field becomes 5.
    // The first then finds 4 unequal to 5 and stops at its next check.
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
        // Checked again after a call into the state, in case something it set off has closed the
        // screen or started another reload.
        if (!current())
            co_return;
        // Replaces whatever is in the field, including text typed but not yet saved.
        m_scalePanel->scaleIdentifierField()->setText(ReadinessRules::valueText(record.value(QStringLiteral("scale_identifier"))));
        const std::optional<QDate> calibration =
            ReadinessRules::calibrationDayOfRecord(record.value(QStringLiteral("scale_calibration_expires_at")));
        if (calibration)
            m_scalePanel->calibrationExpiryField()->setText(ReadinessRules::dateText(*calibration));
        m_qrLabelPrinterReady = ReadinessRules::isTrue(record.value(QStringLiteral("qr_label_printer_ready")));
        m_intakeReceiptAutoPrint = ReadinessRules::isTrue(record.value(QStringLiteral("intake_receipt_auto_print")));
        // The facility's own values are recorded next to the shown ones, giving a refused switch
        // something to return to.
        m_storedQrLabelPrinterReady = m_qrLabelPrinterReady;
        m_storedIntakeReceiptAutoPrint = m_intakeReceiptAutoPrint;
        state->applyIntakeReceiptAutoPrintFromFacilityRecord(record);
        if (!current())
            co_return;
        m_operatingCurrency = AppState::normalizeCurrencyCode(record.value(QStringLiteral("operating_currency_code")));
        // Chosen and stored code are made equal, so a currency picked but not saved is dropped by
        // a reload.
        m_storedCurrency = m_operatingCurrency;
        // Shows the facility record without waiting for the slower rest. The loading mark is still
        // set, so the spinner stays.
        render();
    } catch (...) {
        // The facility record keeps what it showed.
    }
    // Needed after the handler as well: a read that throws skips the checks inside the try block,
    // and the screen may have gone in the meantime.
    if (!current())
        co_return;

    // These reads keep what their panels showed when they fail.
    if (!co_await keepReadinessRead(m_qualityPolicy, state->loadActiveGreenCoffeeQualityPolicy(), current))
        co_return;
    // The reads run one after another, each starting only when the previous one has ended with
    // this reload still current. That also makes it valid to name the next field here.
    if (!co_await keepReadinessRead(m_coffeeForms, state->loadFacilityCoffeeFormReadiness(), current))
        co_return;
    if (!co_await keepReadinessRead(m_legacyBatches, state->loadLegacyCoffeeBatchesForReview(), current))
        co_return;
    if (!co_await keepReadinessRead(m_lottingRule, state->loadFacilityAutoLottingRule(), current))
        co_return;
    if (!co_await keepReadinessRead(m_storageLocations, state->loadFacilityStorageLocations(), current))
        co_return;
    // The failure is kept and dealt with after the check below, so no field is written until the
    // screen is known to be there.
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
        // Unlike the reads above, a failed catalogue read empties the list and shows a message in
        // its place, so the readiness checks then see no bag types.
        m_bagTypes.clear();
        m_bagTypeError = UserErrorText::loadMessage(bagFailure, QStringLiteral("Bag type catalogue"));
    } else {
        m_bagTypes = std::move(bagTypes);
        // Clears the message of an earlier failure, so list and error are not shown together.
        m_bagTypeError.reset();
    }
    // Reached only by the newest reload. A superseded one returns earlier and leaves the mark to
    // its successor.
    m_loading = false;
    render();
}
