/*
 * Drives a two-step truck dispatch: pick stored lots with their amounts, then enter destination
 * and transport and create the waybill. A load fetches warehouses, stock and destinations one
 * after another, and applies rows and destinations together at its end. The stock model holds the
 * selection and typed amounts for both steps; toggling a lot re-queries the destinations, and a
 * changed destination drops the open shipments tied to the old one. The user's choices go into
 * members first and render() then shows them. After a truck is created, the screen goes on with
 * the same shipment, leaves, or starts afresh and reloads.
 */
#include "screens/aggregator/truck_dispatch/grade_dispatch_screen.h"

#include "screens/aggregator/truck_dispatch/grade_dispatch_blocks.h"
#include "theme/palette.h"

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
#include "services/app_state.h"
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

using namespace GradeDispatchBlocks;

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
    setStyleSheet(AppTheme::sheet(QStringLiteral("#GradeDispatchScreen { background: %slate50; }")));
    // The widgets must exist before anything below runs, because the handlers and the first load
    // call render() and use the input fields.
    buildFrame();

    // Start: the initial lots are selected and a given facility is the selected warehouse.
    m_stock->setSelection(m_options.initialLotIds);
    if (!m_options.dispatchingFacilityId.trimmed().isEmpty()) {
        m_warehouseId = m_options.dispatchingFacilityId.trimmed();
        m_warehouseName = m_options.dispatchingFacilityName;
    }
    // Toggling one lot also re-queries the destinations. Replacing the whole selection, as
    // setSelection() does for select-all or a reset, only reopens the editors and redraws.
    connect(m_stock, &GradeStockModel::selectionChanged, this, &GradeDispatchScreen::onSelectionChanged);
    connect(m_stock, &GradeStockModel::selectionReplaced, this, [this] {
        openEditorsOfSelection();
        render();
    });
    connect(m_stock, &GradeStockModel::quantitiesChanged, this, [this] { render(); });
    // A view drops its open editors when the model resets or rows are filtered away, so they are
    // opened again after a reset and whenever the filter or sorting brings rows back or moves
    // them.
    connect(m_stock, &QAbstractItemModel::modelReset, this, [this] { openEditorsOfSelection(); });
    connect(m_shown, &QAbstractItemModel::rowsInserted, this, [this] { openEditorsOfSelection(); });
    connect(m_shown, &QAbstractItemModel::layoutChanged, this, [this] { openEditorsOfSelection(); });

    // The counter is read before the listener is added, so only a later change causes a reload.
    // With 4 seen, a notification that still carries 4 is ignored, while 5 is stored and then
    // starts one load. Storing it before reload() keeps a repeated notification of 5 from starting
    // another.
    m_seenGradeStock = m_state.processingHubCounts.gradeStock;
    m_listener = m_state.addListener([this] {
        const int counter = m_state.processingHubCounts.gradeStock;
        if (counter == m_seenGradeStock)
            return;
        m_seenGradeStock = counter;
        reload();
    });
    // The returned task is not awaited. A QCoro task runs at once up to its first real wait and
    // carries on after its handle is dropped.
    reload();
}

GradeDispatchScreen::~GradeDispatchScreen()
{
    // The listener captures this screen, so it must be gone before the members it reads are
    // destroyed.
    m_state.removeListener(m_listener);
}

// ---- Flow and facility ----

bool GradeDispatchScreen::isMarketingWarehouseDispatchFlow() const
{
    return m_options.exportVariant || m_state.activePrimaryFacilityType == QLatin1String("marketing_warehouse")
           || m_state.isPrimaryCollectionHubFacility();
}

// Resolves in a fixed order: the facility given in the options, nothing for a dry mill, the active
// facility if it is a marketing warehouse, and otherwise the warehouse chosen on this screen. No
// value is normal in the mill flow, where the stock call gets it as it is, but it ends a load in
// the marketing flow. An export variant opened from a dry mill without a given facility therefore
// ends with the "Select a marketing warehouse first" error.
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
    // Worked out anew from the current rows and selection on each call, so it follows every toggle
    // and needs no resetting.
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
    // Taking a new number makes every earlier load stale. If load 3 is still waiting when this one
    // becomes 4, isCurrent(3) is false and load 3 ends without touching the screen or emitting
    // loadFinished().
    const quint64 generation = ++m_generation;
    // A destination re-query started before this load must not overwrite what it finds.
    ++m_destinationQuery;
    m_loading = true;
    m_loadError.reset();
    render();
    co_await loadData(generation);
}

// Runs the numbered steps below. After each wait it first checks that the screen still exists and
// then that its number is still the newest; a new co_await here needs the same check before any
// member is used. Apart from the warehouse list and default warehouse, results stay in local
// variables until step 7, so a load that is overtaken leaves no half-applied state.
QCoro::Task<> GradeDispatchScreen::loadData(quint64 generation)
{
    // Becomes null if the screen is destroyed during a wait. It has to be tested before
    // isCurrent(), which reads a member.
    QPointer<GradeDispatchScreen> self(this);
    AppState &state = m_state;
    const bool hub = state.isPrimaryCollectionHubFacility() && !m_options.exportVariant;
    // Ends a load that cannot go on: it empties the stock, shows the error and still emits
    // loadFinished(), so whoever waits for that signal is not left hanging. Call it only after the
    // stale check, because it writes members.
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
        // The exception is kept rather than handled in the catch block, so the stale check comes
        // first and an overtaken load neither logs nor shows its failure. The other waits follow
        // the same pattern.
        std::exception_ptr failure;
        try {
            // The callback can be unset. Throwing here sends that case down the same path as a
            // failed call.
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
        // The first warehouse is only a default: an id that is already set survives reloads. With
        // an empty list the id stays empty and step 2 ends the load with the "Register a marketing
        // warehouse" text.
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
    // Unlike a failed warehouse list, a stock failure does not end the load. It goes on with no
    // rows, so the destinations are still fetched, and the error is shown in step 7.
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
    // The chosen warehouse's name wins over the one from the options, and the service is asked
    // only when both are empty. A failure there is not reported: the name stays unset and
    // dispatch() falls back to "Processing Hub".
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
    // There is no wait between here and render(), so new rows are not drawn beside the old
    // destinations. The stock error was tested first above, because the other message claims that
    // the stock did load.
    m_stock->setRows(rows);
    m_destinations = destinations;
    m_dispatchingFacilityName = name;
    // The previous destination and its automatic flag go in, so the rule can take an earlier
    // choice into account. The result goes through setDestination(), which keeps the chosen
    // shipment if the destination is unchanged.
    const GD::DestinationChoice choice =
        GD::chooseDestinationAfterLoad(marketingFlow, {m_destination, m_autoDestination}, destinations, context.declaredReturnFacilityId);
    m_autoDestination = choice.automatic;
    setDestination(choice.facilityId);
    m_loading = false;
    render();
    Q_EMIT loadFinished();
    // The refreshed counts can reach the listener from the constructor. A reload follows only if
    // the grade stock counter differs from the one last seen, so an unchanged count ends the
    // cycle.
    state.refreshProcessingHubCounts();
    if (m_multiTruck && m_destination)
        loadOpenShipments();
}

// Every change of destination must go through here, because the shipment list and choice belong to
// it. Setting the same value again returns early and keeps both, which lets a reload preserve the
// chosen shipment. Raising the query number makes a running shipment load stale; that load then no
// longer clears the loading flag, so it is cleared here.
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
    // With nothing selected, or no declared return facility in the selection, there is nothing to
    // narrow by and the present destinations stay.
    if (m_stock->selection().isEmpty())
        co_return;
    const GD::CustodyContext context = GD::custodyContextFromRows(m_stock->rows(), m_stock->selection());
    if (!context.declaredReturnFacilityId)
        co_return;
    // Of several quick toggles only the last one counts: if queries 7 and 8 are both running, the
    // answer to 7 is dropped even if it arrives last. reload() raises this number too.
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
    // A failed re-query is only logged. The destinations already on screen stay usable, whereas a
    // failed load replaces them with an empty list.
    if (failure) {
        qCWarning(lcGradeDispatch).noquote() << QStringLiteral("❌ [GradeDispatch] destination resync failed: ")
                                                    + DispatchErrorText::full(failure);
        co_return;
    }
    if (isMarketingWarehouseDispatchFlow())
        destinations = GD::exporterWarehousesOf(destinations);
    m_destinations = destinations;
    // The destination follows the lots only while it is automatic; one the user picked stays. The
    // reason is cleared because it was written for an override, and the declared return warehouse
    // needs none.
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
    // Copied because m_destination can change while the call is waiting.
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
        // Keeps the chosen shipment while it is still listed and otherwise takes the first one.
        // With S2 chosen and S1 and S3 returned, S1 is chosen; with an empty list, none. If
        // nothing was chosen before, nothing is chosen here.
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
    // Draws at once with the destinations at hand; the re-query draws again when its answer
    // arrives.
    openEditorsOfSelection();
    render();
    syncDestinationsAfterSelectionChange();
}

// Acts only on the lots the filter shows and leaves hidden selected ones alone. With A and B shown
// and A and C selected, the first call gives A, C, B, and the second finds all shown lots selected
// and leaves C. The model gets the finished list in one call.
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
    // Cleared first, so that an id missing from the list does not keep the previous warehouse's
    // name on the waybill.
    m_warehouseName.clear();
    for (const QVariantMap &row : m_warehouses)
        if (DispatchFields::text(row, QStringLiteral("facility_id")) == facilityId)
            m_warehouseName = DispatchFields::text(row, QStringLiteral("facility_name"));
    // The selected lots belong to the previous warehouse's stock, so they go before the new stock
    // is loaded.
    m_stock->setSelection({});
    reload();
}

void GradeDispatchScreen::chooseDestination(const QString &facilityId)
{
    const std::optional<QString> declared = declaredReturnFacilityId();
    setDestination(facilityId);
    // Picking the declared return warehouse by hand counts as automatic again, so later lot
    // changes move the destination along. Any other pick turns that off.
    m_autoDestination = declared && *declared == facilityId;
    if (m_autoDestination)
        m_overrideReason->clear();
    // Needed even after setDestination(), which returns early and keeps the shipment when the same
    // destination is picked again.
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
    // Switching off returns to the single-truck defaults. The raised query number keeps a shipment
    // load that is still running from filling the list again.
    m_newMasterManifest = true;
    m_shipmentId.reset();
    m_openShipments.clear();
    ++m_shipmentQuery;
    m_shipmentsLoading = false;
    render();
}

void GradeDispatchScreen::setNewMasterManifest(bool newMst)
{
    // A shipment is chosen only when adding to an existing master manifest. Going back to that
    // mode preselects the first open shipment, if the list has one.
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

// Checks the selection and its custody first and the typed amounts second, and shows only the
// first refusal. Step 1 is reached only when both pass.
void GradeDispatchScreen::validateAndProceedToStep2()
{
    const bool marketingFlow = isMarketingWarehouseDispatchFlow();
    const GD::CustodyContext context = GD::custodyContextFromRows(m_stock->rows(), m_stock->selection());
    if (const std::optional<QString> refusal = GD::selectionRefusal(static_cast<int>(m_stock->selection().size()), marketingFlow,
                                                                    context)) {
        message(*refusal);
        return;
    }
    // The re-query started by the last toggle may still be running or may have failed, so an
    // automatic destination is picked again from the current list for the current lots.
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
    // One snapshot of the form serves both the refusal check and the request, so what was checked
    // is what is sent.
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
    // Stops a second press from creating a second truck. The flag stays set while the success
    // sheet is open, so each way out below has to clear it.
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
    // Lots, totals and request are taken before the wait. A counter change can reload the stock
    // meanwhile, and the waybill must show what was actually sent.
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
    // Only the screen's existence is checked, not the load number: a reload in the meantime does
    // not undo a truck that has been created.
    if (!self)
        co_return;
    if (failure) {
        qCWarning(lcGradeDispatch).noquote() << QStringLiteral("❌ [grade_dispatch_screen] Generate waybill dispatch failed: ")
                                                    + DispatchErrorText::full(failure);
        qCWarning(lcGradeDispatch).noquote() << QStringLiteral("   [grade_dispatch_screen STACK] from createProcessedGradeDispatch");
        // Selection and transport entries stay as they are, so the user can correct them and try
        // again.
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
    // Another truck can only be offered if the reply names the shipment it would join.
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
        // Starts without waiting for the reload. If the reload later starts its own shipment load,
        // that one takes a higher query number and a late answer to this one is ignored.
        loadOpenShipments();
        co_return;
    }
    // The export variant hands control back with true as its result, but only if there is a page
    // to return to. Otherwise it resets and reloads like the other flows.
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

// Leaves the override reason alone, because the next truck of the same manifest keeps it;
// resetAfterDispatch() clears it separately.
void GradeDispatchScreen::clearTransportFields()
{
    m_truck->clear();
    m_driverName->clear();
    m_driverPhone->clear();
    m_seal->clear();
}

// Leaves the destination and its automatic flag untouched; the reload that follows settles them.
// The caller has to render and reload, since nothing is drawn here.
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
