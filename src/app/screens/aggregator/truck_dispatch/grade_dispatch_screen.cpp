#include "screens/aggregator/truck_dispatch/grade_dispatch_screen.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/lots/lot_form_widgets.h"
#include "screens/aggregator/truck_dispatch/grade_dispatch_badges.h"
#include "screens/aggregator/truck_dispatch/grade_stock_model.h"
#include "screens/aggregator/truck_dispatch/released_grade_output_card.h"
#include "screens/aggregator/truck_dispatch/waybill_success_sheet.h"
#include "screens/kyc/kyc_ui.h"
#include "services/dispatch/coop_dispatch_rules.h"
#include "services/dispatch/dispatch_error_text.h"
#include "utils/state_error.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/line_icons.h"
#include "widgets/scroll_slack.h"
#include "widgets/shell/responsive_content_wrapper.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

Q_LOGGING_CATEGORY(lcGradeDispatch, "kavendu.dispatch.grade")

namespace {

namespace GD = GradeDispatch;

constexpr int kGradeWideFrom = 900;
constexpr int kGradeContentMax = 1440;
// The space between the page's edge and its header, controls and cards.
constexpr int kGradeGutter = 16;

// The failure's own words without a leading "Bad state: ", where a person may read them.
QString gradeFailureText(const std::exception_ptr &failure)
{
    return UserErrorText::quotedOrClassified(failure, CoopDispatch::errorText(DispatchErrorText::message(failure)),
                                             QStringLiteral("Grade dispatch"));
}

// Counts of this screen are English whatever the application's language.
const AppLocalizations *gradeEnglish()
{
    return L10n::forLocale(QStringLiteral("en_KE"));
}

// A failed read in words: never a database's refusal or a client exception.
QString gradeLoadFailureText(const std::exception_ptr &failure)
{
    return UserErrorText::loadMessage(failure, QStringLiteral("Grade dispatch stock"));
}

QFrame *gradeCard(const char *name, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QLatin1String(name));
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid #E2E8F0; border-radius: 18px; }")
                            .arg(QLatin1String(name)));
    return card;
}

QLabel *gradeText(const QString &text, const char *name, QWidget *parent, int px, const char *colour, bool bold = false)
{
    QLabel *label = LotForm::text(text, name, parent, px, colour);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QLabel *gradePill(const char *name, QWidget *parent)
{
    auto *pill = new QLabel(parent);
    pill->setObjectName(QLatin1String(name));
    pill->setTextFormat(Qt::PlainText);
    return pill;
}

void gradeStylePill(QLabel *pill, bool green)
{
    pill->setStyleSheet(green ? QStringLiteral("background: #DCFCE7; color: #166534; border-radius: 12px; padding: 4px 12px;"
                                               " font-size: 12px; font-weight: 700;")
                              : QStringLiteral("background: #F1F5F9; color: #475569; border-radius: 12px; padding: 4px 12px;"
                                               " font-size: 12px; font-weight: 700;"));
}

QComboBox *gradeCombo(const char *name, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setMinimumHeight(42);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    return combo;
}

QLineEdit *gradeField(const QString &caption, const QString &hint, const char *name, QWidget *parent, QVBoxLayout *column)
{
    column->addWidget(LotForm::caption(caption, parent));
    QLineEdit *field = LotForm::line(hint, name, parent);
    column->addWidget(field);
    return field;
}

// Fills `combo` with (label, id) items and shows `current` without emitting a choice.
void gradeFillCombo(QComboBox *combo, const QList<QPair<QString, QString>> &items, const std::optional<QString> &current)
{
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const auto &item : items)
        combo->addItem(item.first, item.second);
    combo->setCurrentIndex(current ? combo->findData(*current) : -1);
}

} // namespace

GradeDispatchScreen::GradeDispatchScreen(AppState &state, Options options, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_options(std::move(options))
    , m_stock(new GradeStockModel(this))
    , m_shown(new GradeStockFilterModel(m_stock, this))
    , m_delegate(new ReleasedGradeOutputCardDelegate(this))
{
    setObjectName(QStringLiteral("GradeDispatchScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#GradeDispatchScreen { background: #F8FAFC; }"));
    buildFrame();

    // Start: the initial lots are selected and a given facility is the selected warehouse.
    m_stock->setSelection(m_options.initialLotIds);
    if (!m_options.dispatchingFacilityId.trimmed().isEmpty()) {
        m_warehouseId = m_options.dispatchingFacilityId.trimmed();
        m_warehouseName = m_options.dispatchingFacilityName;
    }
    connect(m_stock, &GradeStockModel::selectionChanged, this, &GradeDispatchScreen::onSelectionChanged);
    connect(m_stock, &GradeStockModel::selectionReplaced, this, [this] {
        openEditorsOfSelection();
        render();
    });
    connect(m_stock, &GradeStockModel::quantitiesChanged, this, [this] { render(); });
    connect(m_stock, &QAbstractItemModel::modelReset, this, [this] { openEditorsOfSelection(); });
    connect(m_shown, &QAbstractItemModel::rowsInserted, this, [this] { openEditorsOfSelection(); });
    connect(m_shown, &QAbstractItemModel::layoutChanged, this, [this] { openEditorsOfSelection(); });

    m_seenGradeStock = m_state.processingHubCounts.gradeStock;
    m_listener = m_state.addListener([this] {
        const int counter = m_state.processingHubCounts.gradeStock;
        if (counter == m_seenGradeStock)
            return;
        m_seenGradeStock = counter;
        reload();
    });
    reload();
}

GradeDispatchScreen::~GradeDispatchScreen()
{
    m_state.removeListener(m_listener);
}

// ---- Flow and facility ----

bool GradeDispatchScreen::isMarketingWarehouseDispatchFlow() const
{
    return m_options.exportVariant || m_state.activePrimaryFacilityType == QLatin1String("marketing_warehouse")
           || m_state.isPrimaryCollectionHubFacility();
}

std::optional<QString> GradeDispatchScreen::effectiveDispatchingFacilityId() const
{
    const QString given = m_options.dispatchingFacilityId.trimmed();
    if (!given.isEmpty())
        return given;
    const QString type = m_state.activePrimaryFacilityType;
    if (type == QLatin1String("dry_mill"))
        return std::nullopt;
    if (type == QLatin1String("marketing_warehouse"))
        return m_state.activePrimaryFacilityId.isEmpty() ? std::nullopt : std::optional<QString>(m_state.activePrimaryFacilityId);
    return m_warehouseId.isEmpty() ? std::nullopt : std::optional<QString>(m_warehouseId);
}

std::optional<QString> GradeDispatchScreen::declaredReturnFacilityId() const
{
    return GD::custodyContextFromRows(m_stock->rows(), m_stock->selection()).declaredReturnFacilityId;
}

bool GradeDispatchScreen::needsCustodyOverride() const
{
    return GD::needsCustodyOverride(isMarketingWarehouseDispatchFlow(), m_destination, declaredReturnFacilityId(),
                                    m_destinations);
}

// ---- Loading ----

QCoro::Task<> GradeDispatchScreen::reload()
{
    const quint64 generation = ++m_generation;
    // A destination re-query started before this load must not overwrite what it finds.
    ++m_destinationQuery;
    m_loading = true;
    m_loadError.reset();
    render();
    co_await loadData(generation);
}

QCoro::Task<> GradeDispatchScreen::loadData(quint64 generation)
{
    QPointer<GradeDispatchScreen> self(this);
    AppState &state = m_state;
    const bool hub = state.isPrimaryCollectionHubFacility() && !m_options.exportVariant;
    const auto endEarly = [this](const QString &error) {
        m_stock->setRows({});
        m_loadError = error;
        m_loading = false;
        render();
        Q_EMIT loadFinished();
    };

    // 1. The hub's marketing warehouses.
    if (hub) {
        QList<QVariantMap> warehouses;
        std::exception_ptr failure;
        try {
            if (!state.dispatchNeighbours.listOrgMarketingWarehouses)
                throw StateError(QStringLiteral("The marketing warehouse list is not available in this build."));
            warehouses = co_await state.dispatchNeighbours.listOrgMarketingWarehouses(QString());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !isCurrent(generation))
            co_return;
        if (failure) {
            // Without the list no warehouse can be chosen: the load ends here with its error.
            qCWarning(lcGradeDispatch).noquote() << QStringLiteral("❌ [GradeDispatch] warehouse list failed: ")
                                                        + DispatchErrorText::full(failure);
            endEarly(gradeLoadFailureText(failure));
            co_return;
        }
        m_warehouses = warehouses;
        if (m_warehouseId.isEmpty() && !warehouses.isEmpty()) {
            m_warehouseId = DispatchFields::text(warehouses.first(), QStringLiteral("facility_id"));
            m_warehouseName = DispatchFields::text(warehouses.first(), QStringLiteral("facility_name"));
        }
    }

    // 2. The facility whose stock goes.
    const std::optional<QString> facility = effectiveDispatchingFacilityId();
    const bool marketingFlow = isMarketingWarehouseDispatchFlow();
    if (marketingFlow && !facility) {
        endEarly(hub ? QStringLiteral("Register a marketing warehouse under your organization to dispatch stored green coffee.")
                     : QStringLiteral("Select a marketing warehouse first (Incoming Green → Green Stock, or Marketing Warehouses)."));
        co_return;
    }

    // 3. The stock.
    QList<QVariantMap> rows;
    std::exception_ptr stockFailure;
    try {
        rows = co_await state.loadDispatchableProcessedInventoryLots(facility);
    } catch (...) {
        stockFailure = std::current_exception();
    }
    if (!self || !isCurrent(generation))
        co_return;
    if (stockFailure) {
        qCWarning(lcGradeDispatch).noquote() << QStringLiteral("❌ [GradeDispatch] stock load failed: ")
                                                    + DispatchErrorText::full(stockFailure);
        qCWarning(lcGradeDispatch).noquote() << QStringLiteral("   [GradeDispatch STOCK] from loadDispatchableProcessedInventoryLots");
        rows.clear();
    }

    // 4. and 5. The custody context and the destinations.
    const GD::CustodyContext context = GD::custodyContextFromRows(rows, m_stock->selection());
    QList<DispatchDestinationRecord> destinations;
    std::exception_ptr destinationFailure;
    try {
        destinations = co_await state.listProcessedGradeDispatchDestinations(context.ownerOrganizationId,
                                                                             context.declaredReturnFacilityId, facility);
    } catch (...) {
        destinationFailure = std::current_exception();
    }
    if (!self || !isCurrent(generation))
        co_return;
    if (destinationFailure) {
        qCWarning(lcGradeDispatch).noquote() << QStringLiteral("❌ [GradeDispatch] destination lookup failed: ")
                                                    + DispatchErrorText::full(destinationFailure);
        qCWarning(lcGradeDispatch).noquote() << QStringLiteral("   [GradeDispatch DEST] from listProcessedGradeDispatchDestinations");
        destinations.clear();
    }
    if (marketingFlow)
        destinations = GD::exporterWarehousesOf(destinations);

    // 6. The name the result shows.
    std::optional<QString> name;
    if (!m_warehouseName.isEmpty())
        name = m_warehouseName;
    else if (!m_options.dispatchingFacilityName.isEmpty())
        name = m_options.dispatchingFacilityName;
    else {
        try {
            name = co_await state.loadCurrentPrimaryFacilityName();
        } catch (...) {
            name.reset();
        }
        if (!self || !isCurrent(generation))
            co_return;
    }

    // 7. Everything applies together.
    if (stockFailure)
        m_loadError = gradeLoadFailureText(stockFailure);
    else if (destinationFailure)
        m_loadError = QStringLiteral("Released stock loaded, but destination facilities could not be loaded. You can retry refresh — "
                                     "if this persists, register a marketing warehouse for your organization.");
    else
        m_loadError.reset();
    m_stock->setRows(rows);
    m_destinations = destinations;
    m_dispatchingFacilityName = name;
    const GD::DestinationChoice choice =
        GD::chooseDestinationAfterLoad(marketingFlow, {m_destination, m_autoDestination}, destinations, context.declaredReturnFacilityId);
    m_autoDestination = choice.automatic;
    setDestination(choice.facilityId);
    m_loading = false;
    render();
    Q_EMIT loadFinished();
    state.refreshProcessingHubCounts();
    if (m_multiTruck && m_destination)
        loadOpenShipments();
}

void GradeDispatchScreen::setDestination(const std::optional<QString> &facilityId)
{
    if (facilityId == m_destination)
        return;
    m_destination = facilityId;
    // Another destination has other open shipments: never keep one of the last.
    ++m_shipmentQuery;
    m_openShipments.clear();
    m_shipmentId.reset();
    m_shipmentsLoading = false;
}

QCoro::Task<> GradeDispatchScreen::syncDestinationsAfterSelectionChange()
{
    if (m_stock->selection().isEmpty())
        co_return;
    const GD::CustodyContext context = GD::custodyContextFromRows(m_stock->rows(), m_stock->selection());
    if (!context.declaredReturnFacilityId)
        co_return;
    const quint64 query = ++m_destinationQuery;
    QPointer<GradeDispatchScreen> self(this);
    AppState &state = m_state;
    QList<DispatchDestinationRecord> destinations;
    std::exception_ptr failure;
    try {
        destinations = co_await state.listProcessedGradeDispatchDestinations(context.ownerOrganizationId,
                                                                             context.declaredReturnFacilityId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || query != m_destinationQuery)
        co_return;
    if (failure) {
        qCWarning(lcGradeDispatch).noquote() << QStringLiteral("❌ [GradeDispatch] destination resync failed: ")
                                                    + DispatchErrorText::full(failure);
        co_return;
    }
    if (isMarketingWarehouseDispatchFlow())
        destinations = GD::exporterWarehousesOf(destinations);
    m_destinations = destinations;
    if (m_autoDestination) {
        setDestination(GD::pickDeclaredReturnDestination(destinations, context.declaredReturnFacilityId));
        m_overrideReason->clear();
    }
    render();
}

QCoro::Task<> GradeDispatchScreen::loadOpenShipments()
{
    if (!m_destination) {
        m_openShipments.clear();
        render();
        co_return;
    }
    const quint64 query = ++m_shipmentQuery;
    m_shipmentsLoading = true;
    render();
    QPointer<GradeDispatchScreen> self(this);
    AppState &state = m_state;
    const QString destination = *m_destination;
    QList<OpenGradeShipmentRecord> shipments;
    std::exception_ptr failure;
    try {
        shipments = co_await state.listOpenGradeDispatchShipments(destination, effectiveDispatchingFacilityId());
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer load (or another destination) owns the list now.
    if (!self || query != m_shipmentQuery)
        co_return;
    if (failure) {
        qCWarning(lcGradeDispatch).noquote() << QStringLiteral("[grade_dispatch] loadOpenShipments: ") + DispatchErrorText::full(failure);
    } else {
        m_openShipments = shipments;
        if (m_shipmentId) {
            bool listed = false;
            for (const OpenGradeShipmentRecord &row : shipments)
                listed = listed || DispatchFields::text(row, QStringLiteral("shipment_id")) == *m_shipmentId;
            if (!listed)
                m_shipmentId = shipments.isEmpty()
                                   ? std::nullopt
                                   : std::optional<QString>(DispatchFields::text(shipments.first(), QStringLiteral("shipment_id")));
        }
    }
    m_shipmentsLoading = false;
    render();
}

// ---- Choices ----

void GradeDispatchScreen::onSelectionChanged(const QString &, bool)
{
    openEditorsOfSelection();
    render();
    syncDestinationsAfterSelectionChange();
}

void GradeDispatchScreen::toggleSelectAll()
{
    const QStringList shown = m_shown->shownLotIds();
    if (shown.isEmpty())
        return;
    QStringList selection = m_stock->selection();
    const bool all = std::all_of(shown.cbegin(), shown.cend(), [&](const QString &id) { return selection.contains(id); });
    for (const QString &id : shown) {
        if (all)
            selection.removeAll(id);
        else if (!selection.contains(id))
            selection.append(id);
    }
    m_stock->setSelection(selection);
}

void GradeDispatchScreen::chooseWarehouse(const QString &facilityId)
{
    m_warehouseId = facilityId;
    m_warehouseName.clear();
    for (const QVariantMap &row : m_warehouses)
        if (DispatchFields::text(row, QStringLiteral("facility_id")) == facilityId)
            m_warehouseName = DispatchFields::text(row, QStringLiteral("facility_name"));
    m_stock->setSelection({});
    reload();
}

void GradeDispatchScreen::chooseDestination(const QString &facilityId)
{
    const std::optional<QString> declared = declaredReturnFacilityId();
    setDestination(facilityId);
    m_autoDestination = declared && *declared == facilityId;
    if (m_autoDestination)
        m_overrideReason->clear();
    m_shipmentId.reset();
    render();
    if (m_multiTruck && m_destination)
        loadOpenShipments();
}

void GradeDispatchScreen::setMultiTruck(bool on)
{
    m_multiTruck = on;
    if (on) {
        render();
        if (m_destination)
            loadOpenShipments();
        return;
    }
    m_newMasterManifest = true;
    m_shipmentId.reset();
    m_openShipments.clear();
    ++m_shipmentQuery;
    m_shipmentsLoading = false;
    render();
}

void GradeDispatchScreen::setNewMasterManifest(bool newMst)
{
    m_newMasterManifest = newMst;
    if (newMst)
        m_shipmentId.reset();
    else if (!m_shipmentId && !m_openShipments.isEmpty())
        m_shipmentId = DispatchFields::text(m_openShipments.first(), QStringLiteral("shipment_id"));
    render();
}

void GradeDispatchScreen::chooseShipment(const QString &shipmentId)
{
    m_shipmentId = shipmentId;
    render();
}

void GradeDispatchScreen::message(const QString &text)
{
    AppSnackBar::showToned(this, text, AppSnackBar::Tone::error);
    Q_EMIT refused(text);
}

void GradeDispatchScreen::validateAndProceedToStep2()
{
    const bool marketingFlow = isMarketingWarehouseDispatchFlow();
    const GD::CustodyContext context = GD::custodyContextFromRows(m_stock->rows(), m_stock->selection());
    if (const std::optional<QString> refusal = GD::selectionRefusal(static_cast<int>(m_stock->selection().size()), marketingFlow,
                                                                    context)) {
        message(*refusal);
        return;
    }
    if (m_autoDestination)
        setDestination(GD::pickDeclaredReturnDestination(m_destinations, context.declaredReturnFacilityId));
    if (const std::optional<QString> refusal = GD::quantityRefusal(m_stock->selectedRows(), m_stock->typed())) {
        render();
        message(*refusal);
        return;
    }
    m_step = 1;
    render();
}

void GradeDispatchScreen::backToLots()
{
    m_step = 0;
    render();
}

// ---- Submission ----

GradeDispatch::TransportEntries GradeDispatchScreen::transportEntries() const
{
    GD::TransportEntries e;
    e.selectedCount = static_cast<int>(m_stock->selectedRows().size());
    e.destination = m_destination;
    e.truck = m_truck->text();
    e.driverName = m_driverName->text();
    e.driverPhone = m_driverPhone->text();
    e.seal = m_seal->text();
    e.overrideNeeded = needsCustodyOverride();
    e.overrideReason = m_overrideReason->toPlainText();
    e.multiTruck = m_multiTruck;
    e.newMasterManifest = m_newMasterManifest;
    e.shipmentId = m_shipmentId;
    return e;
}

QCoro::Task<> GradeDispatchScreen::dispatch()
{
    if (m_submitting)
        co_return;
    const GD::TransportEntries entries = transportEntries();
    if (const std::optional<QString> refusal = GD::transportRefusal(entries)) {
        message(*refusal);
        co_return;
    }
    m_submitting = true;
    render();
    QPointer<GradeDispatchScreen> self(this);
    AppState &state = m_state;
    const QList<QVariantMap> selected = m_stock->selectedRows();
    const GD::LoadTotals totals = m_stock->totals();
    const GradeDispatchRequest request = GD::request(selected, m_stock->typed(), entries, effectiveDispatchingFacilityId());
    DispatchRecord reply;
    std::exception_ptr failure;
    try {
        reply = co_await state.createProcessedGradeDispatch(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        qCWarning(lcGradeDispatch).noquote() << QStringLiteral("❌ [grade_dispatch_screen] Generate waybill dispatch failed: ")
                                                    + DispatchErrorText::full(failure);
        qCWarning(lcGradeDispatch).noquote() << QStringLiteral("   [grade_dispatch_screen STACK] from createProcessedGradeDispatch");
        m_submitting = false;
        render();
        message(gradeFailureText(failure));
        co_return;
    }

    const GD::IssuedWaybill issued = GD::issuedWaybill(reply);
    WaybillSuccessFacts facts;
    facts.waybillNumber = issued.waybillNumber;
    facts.qrToken = issued.qrToken;
    facts.originFacilityName = m_dispatchingFacilityName && !m_dispatchingFacilityName->isEmpty() ? *m_dispatchingFacilityName
                                                                                                  : QStringLiteral("Processing Hub");
    const DispatchDestinationRecord *destination = GD::destinationRow(m_destinations, m_destination);
    facts.destinationFacilityName = destination && DispatchFields::present(*destination, QStringLiteral("facility_name"))
                                        ? DispatchFields::text(*destination, QStringLiteral("facility_name"))
                                        : QStringLiteral("Destination Facility");
    facts.truckNumber = request.truckNumber;
    facts.driverName = request.driverName;
    facts.driverPhone = request.driverPhone;
    facts.sealNumber = request.sealNumber;
    facts.totalWeightKg = totals.weightKg;
    facts.totalBags = totals.bags;
    facts.dispatchTime = Clock::current().now();
    facts.lines = GD::loadedLines(selected, request);
    facts.masterManifestNumber = issued.masterManifestNumber;
    facts.sequence = issued.sequence;
    facts.canAddAnotherTruck = m_multiTruck && issued.shipmentId.has_value();
    Q_EMIT truckIssued(issued.waybillNumber);

    const std::optional<QString> result = co_await WaybillSuccessSheet::show(this, facts, m_options.embedded);
    if (!self)
        co_return;
    if (result == GD::kAnotherTruck && issued.shipmentId) {
        // The next truck of the same master manifest: same destination and reason, new lots.
        m_multiTruck = true;
        m_newMasterManifest = false;
        m_shipmentId = issued.shipmentId;
        m_stock->setSelection({});
        clearTransportFields();
        m_step = 1;
        m_submitting = false;
        render();
        reload();
        loadOpenShipments();
        co_return;
    }
    if (m_options.exportVariant && effectiveDispatchingFacilityId()) {
        Navigator *navigator = SafeNavigation::navigatorOf(this);
        if (navigator && navigator->canPop()) {
            m_submitting = false;
            leave(QVariant(true));
            co_return;
        }
    }
    resetAfterDispatch();
    m_submitting = false;
    render();
    reload();
}

void GradeDispatchScreen::clearTransportFields()
{
    m_truck->clear();
    m_driverName->clear();
    m_driverPhone->clear();
    m_seal->clear();
}

void GradeDispatchScreen::resetAfterDispatch()
{
    m_stock->setSelection({});
    m_overrideReason->clear();
    clearTransportFields();
    m_multiTruck = false;
    m_newMasterManifest = true;
    m_shipmentId.reset();
    m_openShipments.clear();
    ++m_shipmentQuery;
    m_shipmentsLoading = false;
    m_step = 0;
}

// ---- Frame ----

bool GradeDispatchScreen::isWide() const
{
    return m_options.embedded || window()->width() >= kGradeWideFrom;
}

void GradeDispatchScreen::buildFrame()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_options.embedded) {
        QFrame *bar = KycUi::topBar(QString(), true, this, &m_title, &m_back);
        m_back->setObjectName(QStringLiteral("gradeDispatchBack"));
        connect(m_back, &QPushButton::clicked, this, [this] {
            if (m_step == 1)
                backToLots();
            else
                SafeNavigation::popOrReplace(this);
        });
        column->addWidget(bar);
    }
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("gradeDispatchBody"));
    auto *loading = new QWidget(m_body);
    loading->setObjectName(QStringLiteral("gradeDispatchLoading"));
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new BusyIndicator(36, loading), 0, Qt::AlignHCenter);
    loadingColumn->addStretch(2);
    m_body->addWidget(loading);

    auto *content = new QWidget(m_body);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    contentColumn->addWidget(buildStepHeader());
    m_warehouseRow = new QWidget(content);
    auto *warehouseColumn = new QVBoxLayout(m_warehouseRow);
    warehouseColumn->setContentsMargins(16, 8, 16, 0);
    warehouseColumn->addWidget(LotForm::caption(QStringLiteral("Green coffee stock at marketing warehouse"), m_warehouseRow));
    m_warehousePicker = gradeCombo("gradeWarehousePicker", m_warehouseRow);
    connect(m_warehousePicker, &QComboBox::activated, this,
            [this](int index) { chooseWarehouse(m_warehousePicker->itemData(index).toString()); });
    warehouseColumn->addWidget(m_warehousePicker);
    contentColumn->addWidget(new ResponsiveContentWrapper(m_warehouseRow, kGradeContentMax, QMargins(), content));
    m_steps = new QStackedWidget(content);
    m_steps->addWidget(buildStep1LotSelection());
    m_steps->addWidget(buildStep2TransportReview());
    contentColumn->addWidget(m_steps, 1);
    contentColumn->addWidget(buildStickyBottomBar());
    m_body->addWidget(content);
    column->addWidget(m_body, 1);
}

QWidget *GradeDispatchScreen::buildStepHeader()
{
    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("gradeStepHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#gradeStepHeader { background: white; border-bottom: 1px solid #E2E8F0; }"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    m_stepOneBadge = new StepBadge(1, QStringLiteral("Select Lots"), header);
    m_stepOneBadge->setObjectName(QStringLiteral("gradeStepOne"));
    m_stepOneBadge->setTapHandler([this] { backToLots(); });
    m_stepTwoBadge = new StepBadge(2, QStringLiteral("Transport & Waybill"), header);
    m_stepTwoBadge->setObjectName(QStringLiteral("gradeStepTwo"));
    m_stepTwoBadge->setTapHandler([this] { validateAndProceedToStep2(); });
    row->addWidget(m_stepOneBadge, 1);
    row->addWidget(AppIcon::label(QStringLiteral("chevron_right"), 18, QColor(0x94, 0xA3, 0xB8), header));
    row->addWidget(m_stepTwoBadge, 1);
    return header;
}

QWidget *GradeDispatchScreen::buildStep1LotSelection()
{
    auto *page = new QWidget(this);
    auto *inner = new QWidget(page);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(10);
    // The header, the banner and the controls keep 16 px from either side; the cards below
    // line up with them (layoutColumns).
    auto *top = new QVBoxLayout;
    top->setContentsMargins(kGradeGutter, 0, kGradeGutter, 0);
    top->setSpacing(10);
    column->addLayout(top);

    // Wide: the header card.
    m_wideHeader = gradeCard("gradeWideHeader", inner);
    auto *headerRow = new QHBoxLayout(m_wideHeader);
    headerRow->setContentsMargins(18, 12, 12, 12);
    headerRow->setSpacing(10);
    headerRow->addWidget(gradeText(QStringLiteral("Released Grade Output Dispatch"), "gradeHeaderTitle", m_wideHeader, 17,
                                   "#0F172A", true),
                         1);
    m_stockPill = gradePill("gradeStockPill", m_wideHeader);
    gradeStylePill(m_stockPill, false);
    headerRow->addWidget(m_stockPill);
    m_selectionPill = gradePill("gradeSelectionPill", m_wideHeader);
    headerRow->addWidget(m_selectionPill);
    QToolButton *refresh = LotForm::iconButton(QStringLiteral("refresh"), QStringLiteral("Refresh Stock"), "gradeRefresh", m_wideHeader);
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    headerRow->addWidget(refresh);
    top->addWidget(m_wideHeader);

    // Narrow: the banner.
    m_narrowBanner = new QFrame(inner);
    m_narrowBanner->setObjectName(QStringLiteral("gradeNarrowBanner"));
    m_narrowBanner->setStyleSheet(QStringLiteral("QFrame#gradeNarrowBanner { background: #F0FDFA; border: 1px solid #99F6E4; border-radius: 14px; }"));
    auto *bannerRow = new QHBoxLayout(m_narrowBanner);
    bannerRow->setContentsMargins(14, 10, 14, 10);
    bannerRow->addWidget(AppIcon::label(QStringLiteral("info"), 18, QColor(0x0D, 0x94, 0x88), m_narrowBanner), 0, Qt::AlignTop);
    QLabel *bannerText = gradeText(QStringLiteral("Select verified released lots and specify dispatch quantities. Tap \"Continue to "
                                                  "Transport\" when ready."),
                                   "gradeBannerText", m_narrowBanner, 13, "#115E59");
    bannerText->setWordWrap(true);
    bannerRow->addWidget(bannerText, 1);
    top->addWidget(m_narrowBanner);

    // Search, grade filter and select-all.
    auto *controls = new QWidget(inner);
    m_controls = new QGridLayout(controls);
    m_controls->setContentsMargins(0, 0, 0, 0);
    m_controls->setHorizontalSpacing(10);
    m_controls->setVerticalSpacing(8);
    m_search = new QLineEdit(controls);
    m_search->setObjectName(QStringLiteral("gradeSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search lots by output lot code, source lot, or location..."));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(42);
    m_search->addAction(LineIcons::search(18, QColor(0x64, 0x74, 0x8B)), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_shown->setQuery(text.trimmed());
        openEditorsOfSelection();
        render();
    });
    m_gradeFilter = gradeCombo("gradeFilter", controls);
    connect(m_gradeFilter, &QComboBox::activated, this, [this](int index) {
        m_shown->setGradeFilter(m_gradeFilter->itemData(index).toString());
        openEditorsOfSelection();
        render();
    });
    m_selectAll = LotForm::secondary(QStringLiteral("Select All"), "gradeSelectAll", controls);
    m_selectAll->setMinimumHeight(42);
    connect(m_selectAll, &QPushButton::clicked, this, [this] { toggleSelectAll(); });
    top->addWidget(controls);

    // The cards, or the empty and error state.
    m_listOrEmpty = new QStackedWidget(inner);
    m_list = new QListView(m_listOrEmpty);
    m_list->setObjectName(QStringLiteral("gradeStockList"));
    m_list->setModel(m_shown);
    m_list->setItemDelegate(m_delegate);
    m_delegate->followSelection(m_stock);
    connect(m_delegate, &ReleasedGradeOutputCardDelegate::selectionMotionChanged, m_list->viewport(),
            qOverload<>(&QWidget::update));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar shows only when the cards are taller than the view.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setFlow(QListView::LeftToRight);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->viewport()->installEventFilter(this);
    // Cards that fit the whole view wrap into fewer rows than beside a bar: no bar stays.
    ScrollSlack::dropIdleBar(m_list);
    m_listOrEmpty->addWidget(m_list);
    m_listOrEmpty->addWidget(buildEmptyState());
    m_listRow = new QHBoxLayout;
    m_listRow->setContentsMargins(kGradeGutter, 0, kGradeGutter, 0);
    m_listRow->addWidget(m_listOrEmpty);
    column->addLayout(m_listRow, 1);

    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->addWidget(new ResponsiveContentWrapper(inner, kGradeContentMax, QMargins(), page), 1);
    return page;
}

QWidget *GradeDispatchScreen::buildEmptyState()
{
    auto *empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("gradeEmptyState"));
    m_emptyColumn = new QVBoxLayout(empty);
    m_emptyColumn->setContentsMargins(16, 24, 16, 24);
    m_emptyColumn->setSpacing(10);
    return empty;
}

QWidget *GradeDispatchScreen::buildStep2TransportReview()
{
    auto *content = new QWidget;
    m_reviewLayout = new QBoxLayout(QBoxLayout::LeftToRight, content);
    m_reviewLayout->setContentsMargins(16, 12, 16, 16);
    m_reviewLayout->setSpacing(16);
    m_reviewLayout->addWidget(buildShipmentSummaryCard(), 5, Qt::AlignTop);
    m_reviewLayout->addWidget(buildTransportLogisticsCard(), 6, Qt::AlignTop);
    auto *wrapper = new ResponsiveContentWrapper(content, kGradeContentMax, QMargins());
    return LotForm::scrolling(wrapper, this);
}

QWidget *GradeDispatchScreen::buildShipmentSummaryCard()
{
    QFrame *card = gradeCard("gradeSummaryCard", this);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->addWidget(gradeText(QStringLiteral("Shipment Manifest Summary"), "gradeSummaryTitle", card, 16, "#0F172A", true), 1);
    QPushButton *edit = LotForm::secondary(QStringLiteral("Edit Lots"), "gradeEditLots", card);
    edit->setMinimumHeight(34);
    connect(edit, &QPushButton::clicked, this, [this] { backToLots(); });
    head->addWidget(edit);
    column->addLayout(head);
    auto *stats = new QHBoxLayout;
    m_statLots = new ManifestStat(QStringLiteral("Total Lots"), QStringLiteral("inventory"), card);
    m_statWeight = new ManifestStat(QStringLiteral("Total Weight"), QStringLiteral("scale"), card);
    m_statBags = new ManifestStat(QStringLiteral("Total Bags"), QStringLiteral("inventory_box"), card);
    for (ManifestStat *stat : {m_statLots, m_statWeight, m_statBags})
        stats->addWidget(stat, 1);
    column->addLayout(stats);
    m_summaryLines = new QVBoxLayout;
    m_summaryLines->setSpacing(6);
    column->addLayout(m_summaryLines);
    return card;
}

QWidget *GradeDispatchScreen::buildTransportLogisticsCard()
{
    QFrame *card = gradeCard("gradeTransportCard", this);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(8);
    column->addWidget(gradeText(QStringLiteral("Transport & Logistics Details"), "gradeTransportTitle", card, 16, "#0F172A", true));
    column->addWidget(LotForm::caption(isMarketingWarehouseDispatchFlow() ? QStringLiteral("Destination exporter warehouse *")
                                                                           : QStringLiteral("Destination marketing warehouse or exporter *"),
                                       card));
    m_destinationPicker = gradeCombo("gradeDestination", card);
    connect(m_destinationPicker, &QComboBox::activated, this,
            [this](int index) { chooseDestination(m_destinationPicker->itemData(index).toString()); });
    column->addWidget(m_destinationPicker);

    m_multiTruckSwitch = new QCheckBox(QStringLiteral("Multi-truck shipment"), card);
    m_multiTruckSwitch->setObjectName(QStringLiteral("gradeMultiTruck"));
    m_multiTruckSwitch->setStyleSheet(QStringLiteral("QCheckBox { font-weight: 600; color: #0F172A; }"));
    connect(m_multiTruckSwitch, &QCheckBox::clicked, this, [this](bool on) { setMultiTruck(on); });
    column->addWidget(m_multiTruckSwitch);
    QLabel *multiLine = gradeText(QStringLiteral("One master manifest (MST) with a separate waybill per truck. Receivers group inbound "
                                                 "trucks under the same MST."),
                                  "gradeMultiTruckLine", card, 12, "#64748B");
    multiLine->setWordWrap(true);
    column->addWidget(multiLine);

    m_mstChoice = new QWidget(card);
    auto *choiceRow = new QHBoxLayout(m_mstChoice);
    choiceRow->setContentsMargins(0, 0, 0, 0);
    choiceRow->setSpacing(8);
    const QString segment = QStringLiteral(
        "QPushButton { background: white; color: #334155; border: 1px solid #CBD5E1; border-radius: 10px; padding: 0 14px;"
        " font-weight: 600; } QPushButton:checked { background: #CCFBF1; color: #0F766E; border-color: #0D9488; }");
    m_newMstButton = new QPushButton(QStringLiteral("New MST"), m_mstChoice);
    m_newMstButton->setObjectName(QStringLiteral("gradeNewMst"));
    m_addTruckButton = new QPushButton(QStringLiteral("Add truck"), m_mstChoice);
    m_addTruckButton->setObjectName(QStringLiteral("gradeAddTruck"));
    auto *group = new QButtonGroup(m_mstChoice);
    for (QPushButton *b : {m_newMstButton, m_addTruckButton}) {
        b->setCheckable(true);
        b->setStyleSheet(segment);
        b->setCursor(Qt::PointingHandCursor);
        group->addButton(b);
        choiceRow->addWidget(b, 1);
    }
    connect(m_newMstButton, &QPushButton::clicked, this, [this] { setNewMasterManifest(true); });
    connect(m_addTruckButton, &QPushButton::clicked, this, [this] { setNewMasterManifest(false); });
    column->addWidget(m_mstChoice);

    m_shipmentProgress = new QProgressBar(card);
    m_shipmentProgress->setRange(0, 0);
    m_shipmentProgress->setFixedHeight(3);
    m_shipmentProgress->setTextVisible(false);
    column->addWidget(m_shipmentProgress);
    m_noShipments = gradeText(QStringLiteral("No open master manifests for this destination yet. Issue the first truck under “New MST”."),
                              "gradeNoShipments", card, 12, "#64748B");
    m_noShipments->setWordWrap(true);
    column->addWidget(m_noShipments);
    m_shipmentRow = new QWidget(card);
    auto *shipmentColumn = new QVBoxLayout(m_shipmentRow);
    shipmentColumn->setContentsMargins(0, 0, 0, 0);
    shipmentColumn->addWidget(LotForm::caption(QStringLiteral("Continue master manifest *"), m_shipmentRow));
    m_shipmentPicker = gradeCombo("gradeShipment", m_shipmentRow);
    connect(m_shipmentPicker, &QComboBox::activated, this,
            [this](int index) { chooseShipment(m_shipmentPicker->itemData(index).toString()); });
    shipmentColumn->addWidget(m_shipmentPicker);
    column->addWidget(m_shipmentRow);

    m_defaultNote = gradeText(QStringLiteral("Default: owner marketing warehouse declared on the origin hub parchment waybill."),
                              "gradeDefaultNote", card, 12, "#0F766E");
    m_defaultNote->setWordWrap(true);
    column->addWidget(m_defaultNote);
    m_overrideRow = new QWidget(card);
    auto *overrideColumn = new QVBoxLayout(m_overrideRow);
    overrideColumn->setContentsMargins(0, 0, 0, 0);
    overrideColumn->addWidget(LotForm::caption(QStringLiteral("Custody override reason *"), m_overrideRow));
    m_overrideReason = LotForm::lines(QStringLiteral("Why is green going to a different warehouse than declared on the parchment waybill?"),
                                      "gradeOverrideReason", 2, m_overrideRow);
    overrideColumn->addWidget(m_overrideReason);
    column->addWidget(m_overrideRow);
    m_exporterNote = gradeText(QStringLiteral("The exporter will confirm the seal and measured quantities online. A broken seal or a "
                                              "difference above 1% is quarantined for review."),
                               "gradeExporterNote", card, 12, "#92400E");
    m_exporterNote->setWordWrap(true);
    column->addWidget(m_exporterNote);

    m_truck = gradeField(QStringLiteral("Truck / Vehicle registration *"), QStringLiteral("e.g. KDA 482B"), "gradeTruck", card, column);
    m_driverName = gradeField(QStringLiteral("Driver full name *"), QStringLiteral("e.g. Oren Kasuvi"), "gradeDriverName", card, column);
    m_driverPhone = gradeField(QStringLiteral("Driver phone number *"), QStringLiteral("e.g. 0712 345 678"), "gradeDriverPhone", card,
                               column);
    m_driverPhone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_seal = gradeField(QStringLiteral("Security seal number *"), QStringLiteral("e.g. SL-994821"), "gradeSeal", card, column);
    return card;
}

QWidget *GradeDispatchScreen::buildStickyBottomBar()
{
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("gradeBottomBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#gradeBottomBar { background: white; border-top: 1px solid #E2E8F0; }"));
    auto *barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(0, 0, 0, 0);
    m_bars = new QStackedWidget(bar);

    auto *lots = new QWidget(m_bars);
    auto *lotsRow = new QHBoxLayout(lots);
    lotsRow->setContentsMargins(16, 10, 16, 10);
    auto *counts = new QVBoxLayout;
    counts->setSpacing(0);
    m_barCount = gradeText(QString(), "gradeBarCount", lots, 15, "#0F172A", true);
    m_barTotals = gradeText(QString(), "gradeBarTotals", lots, 12, "#64748B");
    counts->addWidget(m_barCount);
    counts->addWidget(m_barTotals);
    lotsRow->addLayout(counts, 1);
    m_continue = LotForm::primary(QStringLiteral("Continue to Transport"), "gradeContinue", lots);
    m_continue->setMinimumWidth(220);
    connect(m_continue, &QPushButton::clicked, this, [this] { validateAndProceedToStep2(); });
    lotsRow->addWidget(m_continue);
    m_bars->addWidget(lots);

    auto *transport = new QWidget(m_bars);
    auto *transportRow = new QHBoxLayout(transport);
    transportRow->setContentsMargins(16, 10, 16, 10);
    transportRow->setSpacing(10);
    QPushButton *back = LotForm::secondary(QStringLiteral("Back to Lots"), "gradeBackToLots", transport);
    connect(back, &QPushButton::clicked, this, [this] { backToLots(); });
    transportRow->addWidget(back, 1);
    m_generate = LotForm::primary(QStringLiteral("Generate Waybill"), "gradeGenerate", transport);
    m_generate->setIcon(AppIcon::icon(QStringLiteral("local_shipping"), 18, Qt::white));
    connect(m_generate, &QPushButton::clicked, this, [this] { dispatch(); });
    transportRow->addWidget(m_generate, 2);
    m_bars->addWidget(transport);
    barColumn->addWidget(m_bars);
    return bar;
}

// ---- Rendering ----

void GradeDispatchScreen::render()
{
    const bool marketingFlow = isMarketingWarehouseDispatchFlow();
    if (m_title) {
        m_title->setText(marketingFlow ? (m_step == 0 ? QStringLiteral("Grade dispatch (export green)")
                                                      : QStringLiteral("Export transport details"))
                                       : (m_step == 0 ? QStringLiteral("Dispatch Released Grades")
                                                      : QStringLiteral("Transport & Logistics")));
        m_back->setToolTip(m_step == 1 ? QStringLiteral("Back to lot selection") : QString());
        // As a tab of the shell there is nothing to go back to from the lots.
        const Navigator *navigator = SafeNavigation::navigatorOf(this);
        m_back->setVisible(m_step == 1 || (navigator && navigator->canPop()));
    }
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    const int selected = static_cast<int>(m_stock->selection().size());
    m_stepOneBadge->setState(QString::number(selected) + QStringLiteral(" lots"), m_step == 0, m_step == 1 && selected > 0);
    m_stepTwoBadge->setState(m_destination ? QStringLiteral("Ready") : QStringLiteral("Assign details"), m_step == 1, false);
    m_stepTwoBadge->setEnabled(selected > 0);

    const bool hubPicker = m_state.isPrimaryCollectionHubFacility() && !m_warehouses.isEmpty();
    m_warehouseRow->parentWidget()->setVisible(hubPicker);
    if (hubPicker) {
        QList<QPair<QString, QString>> items;
        for (const QVariantMap &row : m_warehouses) {
            const QString name = DispatchFields::text(row, QStringLiteral("facility_name"));
            items.append({name.isEmpty() ? QStringLiteral("Marketing warehouse") : name,
                          DispatchFields::text(row, QStringLiteral("facility_id"))});
        }
        gradeFillCombo(m_warehousePicker, items, m_warehouseId);
    }
    m_steps->setCurrentIndex(m_step);
    m_bars->setCurrentIndex(m_step);
    if (m_step == 0)
        renderStep0();
    else
        renderStep1();
}

void GradeDispatchScreen::renderStep0()
{
    const bool wide = isWide();
    m_wideHeader->setVisible(wide);
    m_narrowBanner->setVisible(!wide);
    m_stockPill->setText(GD::stockPill(m_stock->rows()));
    const GD::LoadTotals totals = m_stock->totals();
    const int selected = static_cast<int>(m_stock->selection().size());
    m_selectionPill->setText(GD::selectionPill(selected, totals.weightKg));
    gradeStylePill(m_selectionPill, selected > 0);

    // The controls in one row (wide) or the search over the filter and button (narrow).
    m_controls->removeWidget(m_search);
    m_controls->removeWidget(m_gradeFilter);
    m_controls->removeWidget(m_selectAll);
    if (wide) {
        m_controls->addWidget(m_search, 0, 0);
        m_controls->addWidget(m_gradeFilter, 0, 1);
        m_controls->addWidget(m_selectAll, 0, 2);
        m_controls->setColumnStretch(0, 1);
        m_controls->setColumnStretch(1, 0);
    } else {
        m_controls->addWidget(m_search, 0, 0, 1, 2);
        m_controls->addWidget(m_gradeFilter, 1, 0);
        m_controls->addWidget(m_selectAll, 1, 1);
        m_controls->setColumnStretch(0, 1);
        m_controls->setColumnStretch(1, 0);
    }

    QList<QPair<QString, QString>> grades;
    for (const QString &grade : GD::gradeChoices(m_stock->rows()))
        grades.append({grade == GD::kAllGrades ? QStringLiteral("All Grades") : QStringLiteral("Grade ") + grade, grade});
    gradeFillCombo(m_gradeFilter, grades, m_shown->gradeFilter());
    if (m_gradeFilter->currentIndex() < 0) {
        // The chosen grade is no longer listed.
        m_shown->setGradeFilter(GD::kAllGrades);
        m_gradeFilter->setCurrentIndex(0);
    }

    const QStringList shown = m_shown->shownLotIds();
    const bool allShownSelected =
        !shown.isEmpty() && std::all_of(shown.cbegin(), shown.cend(), [this](const QString &id) { return m_stock->isSelected(id); });
    m_selectAll->setText(allShownSelected ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
    m_selectAll->setEnabled(!shown.isEmpty());
    m_listOrEmpty->setCurrentIndex(shown.isEmpty() ? 1 : 0);
    if (shown.isEmpty())
        renderEmptyState();
    else
        layoutColumns();

    m_barCount->setText(GD::bottomBarCount(selected));
    m_barTotals->setText(QString::number(totals.weightKg, 'f', 1) + QStringLiteral(" kg • ")
                         + L10n::countOf(gradeEnglish(), totals.bags, L10n::Noun::bag));
    m_continue->setEnabled(selected > 0);
}

void GradeDispatchScreen::renderEmptyState()
{
    KycUi::clearLayout(m_emptyColumn);
    QWidget *host = m_emptyColumn->parentWidget();
    m_emptyColumn->addStretch(1);
    if (m_loadError) {
        QLabel *error = gradeText(*m_loadError, "gradeLoadError", host, 14, "#DC2626", true);
        error->setWordWrap(true);
        error->setAlignment(Qt::AlignCenter);
        m_emptyColumn->addWidget(error);
    }
    auto *icon = AppIcon::label(QStringLiteral("inventory"), 48, QColor(0x94, 0xA3, 0xB8), host);
    m_emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
    QString text;
    bool offerRefresh = false;
    if (m_stock->rows().isEmpty()) {
        if (m_loadError) {
            text = QStringLiteral("Could not load released grade stock.");
        } else if (m_state.processingHubCounts.gradeStock > 0) {
            text = GD::emptyStateHint(m_state.processingHubCounts.gradeStock);
            offerRefresh = true;
        } else {
            text = QStringLiteral("No released grade stock available for dispatch.");
        }
    } else {
        text = GD::noMatchText(m_shown->query(), m_shown->gradeFilter());
    }
    QLabel *line = gradeText(text, "gradeEmptyText", host, 14, "#334155");
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    m_emptyColumn->addWidget(line);
    if (offerRefresh) {
        QPushButton *refresh = LotForm::secondary(QStringLiteral("Refresh stock"), "gradeEmptyRefresh", host);
        connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
        m_emptyColumn->addWidget(refresh, 0, Qt::AlignHCenter);
    }
    if (!m_shown->query().isEmpty()) {
        QPushButton *clear = LotForm::secondary(QStringLiteral("Clear Search Filter"), "gradeClearSearch", host);
        connect(clear, &QPushButton::clicked, this, [this] { m_search->clear(); });
        m_emptyColumn->addWidget(clear, 0, Qt::AlignHCenter);
    }
    m_emptyColumn->addStretch(2);
}

void GradeDispatchScreen::layoutColumns()
{
    // The list's width, whether its scroll bar shows or not: the columns follow the list's
    // width, never the bar's coming and going.
    const int available = m_list->contentsRect().width();
    int columns = 1;
    if (isWide())
        columns = available >= 1350 ? 3 : available >= 750 ? 2 : 1;
    // A view that flows its cards left to right lays them out in its width less a scroll
    // bar's, whether the bar shows or not: cards as wide as the bare viewport wrapped each
    // row onto one card while the bar was hidden.
    const QScrollBar *bar = m_list->verticalScrollBar();
    const int barExtent = m_list->style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, bar)
        ? 0
        : m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    // The cards' outer edges keep the gutter of the controls above on both sides: the list
    // reaches past it by the room around each card on the left, and on the right by that
    // room less what the view keeps for its scroll bar (the bar stands in the gutter).
    const int margin = ReleasedGradeOutputCardDelegate::kCardMargin;
    const QMargins listMargins(kGradeGutter - margin, 0, std::max(0, kGradeGutter - margin - barExtent - 2), 0);
    if (m_listRow->contentsMargins() != listMargins) {
        m_listRow->setContentsMargins(listMargins);
        return; // the viewport's new width lays the columns out again
    }
    // One pixel short of the full width each: the view wraps a row that reaches its edge.
    const int width = std::max(200, (available - barExtent - 2) / columns);
    if (width != m_delegate->itemWidth()) {
        m_delegate->setItemWidth(width);
        m_list->doItemsLayout();
    }
}

void GradeDispatchScreen::openEditorsOfSelection()
{
    for (int r = 0; r < m_shown->rowCount(); ++r) {
        const QModelIndex index = m_shown->index(r, 0);
        const bool selected = index.data(GradeStockModel::SelectedRole).toBool();
        const bool open = m_list->isPersistentEditorOpen(index);
        if (selected && !open)
            m_list->openPersistentEditor(index);
        else if (!selected && open)
            m_list->closePersistentEditor(index);
    }
    // Selected cards are taller: lay the cards out again.
    m_list->doItemsLayout();
}

void GradeDispatchScreen::renderStep1()
{
    m_reviewLayout->setDirection(m_reviewLayout->parentWidget()->width() >= kGradeWideFrom ? QBoxLayout::LeftToRight
                                                                                          : QBoxLayout::TopToBottom);
    renderSummary();
    renderTransport();
}

void GradeDispatchScreen::renderSummary()
{
    const QList<QVariantMap> rows = m_stock->selectedRows();
    const GD::LoadTotals totals = m_stock->totals();
    m_statLots->setValue(QString::number(rows.size()));
    m_statWeight->setValue(QString::number(totals.weightKg, 'f', 1) + QStringLiteral(" kg"));
    m_statBags->setValue(L10n::countOf(gradeEnglish(), totals.bags, L10n::Noun::bag));
    KycUi::clearLayout(m_summaryLines);
    QWidget *host = m_summaryLines->parentWidget();
    for (const QVariantMap &row : rows) {
        const QString id = GD::lotId(row);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        QLabel *grade = gradePill("gradeSummaryGrade", host);
        grade->setText(DispatchFields::text(row, QStringLiteral("produced_grade")));
        gradeStylePill(grade, true);
        line->addWidget(grade);
        line->addWidget(gradeText(DispatchFields::text(row, QStringLiteral("output_lot_code")), "gradeSummaryCode", host, 13, "#0F172A",
                                  true),
                        1);
        QString amount = m_stock->weightFor(id).trimmed() + QStringLiteral(" kg");
        const QString bags = m_stock->bagsFor(id).trimmed();
        if (!bags.isEmpty())
            amount += QStringLiteral(" • ") + L10n::countOfText(gradeEnglish(), bags, L10n::Noun::bag);
        line->addWidget(gradeText(amount, "gradeSummaryAmount", host, 13, "#334155"));
        m_summaryLines->addLayout(line);
    }
}

void GradeDispatchScreen::renderTransport()
{
    QList<QPair<QString, QString>> destinations;
    for (const DispatchDestinationRecord &row : m_destinations)
        destinations.append({GD::destinationLabel(row), DispatchFields::text(row, QStringLiteral("facility_id"))});
    gradeFillCombo(m_destinationPicker, destinations, m_destination);

    {
        const QSignalBlocker blocker(m_multiTruckSwitch);
        m_multiTruckSwitch->setChecked(m_multiTruck);
    }
    m_mstChoice->setVisible(m_multiTruck);
    m_newMstButton->setChecked(m_newMasterManifest);
    m_addTruckButton->setChecked(!m_newMasterManifest);
    const bool addTruck = m_multiTruck && !m_newMasterManifest;
    m_shipmentProgress->setVisible(addTruck && m_shipmentsLoading);
    m_noShipments->setVisible(addTruck && !m_shipmentsLoading && m_openShipments.isEmpty());
    m_shipmentRow->setVisible(addTruck && !m_openShipments.isEmpty());
    QList<QPair<QString, QString>> shipments;
    for (const OpenGradeShipmentRecord &row : m_openShipments)
        shipments.append({GD::shipmentLabel(row), DispatchFields::text(row, QStringLiteral("shipment_id"))});
    gradeFillCombo(m_shipmentPicker, shipments, m_shipmentId);

    const std::optional<QString> declared = declaredReturnFacilityId();
    m_defaultNote->setVisible(declared && declared == m_destination);
    m_overrideRow->setVisible(needsCustodyOverride());
    m_exporterNote->setVisible(GD::isExporterWarehouse(m_destinations, m_destination));

    m_generate->setEnabled(!m_submitting);
    m_generate->setText(m_submitting ? QStringLiteral("Creating Waybill...") : QStringLiteral("Generate Waybill"));
    LotForm::setWorking(m_generate, m_submitting);
}

void GradeDispatchScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_loading)
        render();
}

void GradeDispatchScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    render();
}

bool GradeDispatchScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        layoutColumns();
    return QWidget::eventFilter(watched, event);
}

void GradeDispatchScreen::keyPressEvent(QKeyEvent *event)
{
    if (m_step == 1 && (event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape)) {
        backToLots();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Back) {
        SafeNavigation::popOrReplace(this);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GradeDispatchScreen::leave(const std::optional<QVariant> &result)
{
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    if (!navigator)
        return;
    if (result)
        navigator->popWithResult(*result);
    else
        navigator->pop();
}
