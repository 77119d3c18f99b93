// A harvest's first road, through the real screens against the fake backend: a farmer
// whose verified plot comes back with the restore seals a harvest while offline; on
// reconnect the push hands the queued payload to the backend unchanged; an aggregator
// scans the label, sees it verified and hands it to cooperative intake, where the batch is
// inspected, weighed, taken into custody, allocated to a lot and listed as received.
#include "navigation/navigator.h"
#include "platform/geolocation.h"
#include "screens/farmer/gis_plot_mapping_screen.h"
#include "support/fake_backend/fake_realtime.h"
#include "support/fake_geolocation.h"
#include "widgets/map/tile_map_view.h"
#include "platform/backend/supabase_auth.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "screens/aggregator/coop_intake_screen.h"
#include "screens/aggregator/readiness/facility_readiness_screen.h"
#include "screens/aggregator/readiness/readiness_panels.h"
#include "screens/aggregator/receive_produce_screen.h"
#include "screens/farmer/harvest_ledger_screen.h"
#include "screens/farmer/qr_scanner_screen.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "services/sync/outbox.h"
#include "support/backend_fixture.h"
#include "support/ui_driver.h"
#include "widgets/wedge_entry_field.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace {

// Carries a harvest through farmer, outbox, backend and collection hub, and separately a plot from
// a drawing on the map to a sealed harvest. The fixture owns a local store, one AppState and a
// window with a Navigator, while fake procedures write to tables and fixture fields that later
// screens read back. The order is binding: the batch must reach the backend before its label can
// be verified, and the hub must be set up before the intake opens. The tests act through widgets
// and then compare the requests that arrived with what the screens showed.
const QString kRoadFarmerPhone = QStringLiteral("+254711000333");
// One id for the hub. The procedure that names the current facility answers with it, and the
// facility, policy, storage and receipt rows carry the same value; a row with another id would not
// belong to the hub the screens ask about.
const QString kRoadFacility = QStringLiteral("FAC-HUB-7");

// Keeps one state for both the farmer and the aggregator and records what reaches the backend, so
// a test can compare the two ends. Screens hold references to the state, and the state holds a
// plain pointer to the store, which fixes the order in which they are built and released.
class HarvestRoadWalkthrough : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        // A fixed clock keeps everything derived from the fixture's time the same on each run,
        // such as the receipt's received_at and the calibration date chosen later.
        clock().setNow(QDateTime(QDate(2026, 3, 4), QTime(9, 5)));
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        runTask(store->init());
        // A fatal failure here ends SetUp and keeps GoogleTest from running the test body, so no
        // screen is opened on a store that did not start. TearDown still runs, and resetting an
        // empty pointer is harmless.
        ASSERT_TRUE(store->isReady());
        state = AppState::createDetached();
        // The state borrows the store and does not own it, so the store has to be released after
        // the state.
        state->localStore = store.get();
        state->preferences = &PlatformRegistry::get<Preferences>();
        state->secureStorage = &PlatformRegistry::get<SecureStore>();
        state->sessionPhone = kRoadFarmerPhone;
        state->sessionName = QStringLiteral("Amina Wanjiru");
        state->isAuthenticated = true;
        state->isOnline = true;
        state->currentRole = UserRole::farmer;
        state->evidenceRootDirectory = tempPath(QStringLiteral("documents"));
        // The tables are named before the first request is made; the references returned are
        // dropped because no rows are needed yet.
        for (const char *name : {"profiles", "farmer_kyc_profiles", "plots", "harvest_batches", "activity_items",
                                 "activity_evidence", "harvest_bag_types"})
            m_backend.table(QLatin1String(name));
        m_backend.table(QStringLiteral("plots")).setKey({QStringLiteral("plot_id")});
        m_backend.onRpc(QStringLiteral("create_harvest_batch"), [this](const QJsonObject &p) {
            const QJsonObject payload = p.value(QStringLiteral("p_payload")).toObject();
            // The payload is recorded exactly as it arrived, before the status is added.
            // QJsonObject has value semantics, so inserting batch_status into row leaves the
            // recorded copy alone, and the test can compare it with the queued payload field for
            // field.
            created.append(payload);
            QJsonObject row = payload;
            row.insert(QStringLiteral("batch_status"), QStringLiteral("sealed"));
            // The stored row is what the hub works on later: the receipt procedure finds it by
            // batch_id and changes its status from sealed to received.
            m_backend.table(QStringLiteral("harvest_batches")).insert(row);
            return FakeReply::json(200, QJsonValue());
        });
        SupabaseAuth &auth = client().auth();
        // The code has to be requested before it can be verified, and it is read from the fake
        // backend instead of a message. The phone is the one in the session, so the backend and
        // the state agree on who is signed in.
        runTask(auth.signInWithOtp(kRoadFarmerPhone));
        runTask(auth.verifyOtp(QStringLiteral("sms"), kRoadFarmerPhone, m_backend.otpCode()));
    }
    // Released from the outside in: the screens refer to the state and the state points to the
    // store. Resetting the store first would leave both with a pointer to a destroyed object.
    void TearDown() override
    {
        host.reset();
        state.reset();
        store.reset();
        // An environment variable belongs to the process and outlives the fixture. The map test
        // sets it to its own tile address, so it is emptied for the tests that follow.
        qputenv("KAVENDU_TILE_SATELLITE_TEMPLATE", QByteArray());
        BackendFixture::TearDown();
    }

    // A navigator in a window, with the scanner and the cooperative intake route.
    void openWindow()
    {
        host = std::make_unique<QWidget>();
        host->resize(1100, 860);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window owns the navigator, and this member is only a plain pointer to it. It is
        // valid from openWindow until host is reset.
        navigator = new Navigator(host.get());
        layout->addWidget(navigator);
        // The route factories run later, when a route is pushed, so they capture the state's
        // address and not a local reference. The state must stay alive as long as the window.
        AppState *s = state.get();
        navigator->registerRoute(QStringLiteral("/harvest"), [s](const QVariant &, QWidget *parent) {
            return new HarvestLedgerScreen(*s, false, parent);
        });
        navigator->registerRoute(QStringLiteral("/scanner"), [s](const QVariant &, QWidget *parent) {
            return new QrScannerScreen(*s, false, true, parent);
        });
        navigator->registerRoute(QStringLiteral("/aggregator/coop-intake"), [this, s](const QVariant &argument, QWidget *parent) {
            // Keeps the argument that the previous screen passed along, so the test can check the
            // handover itself and not only what the intake makes of it.
            intakeArgument = argument;
            return new CoopIntakeScreen(*s, argument.toMap(), parent);
        });
        navigator->registerRoute(QStringLiteral("/aggregator/readiness"), [s](const QVariant &, QWidget *parent) {
            return new FacilityReadinessScreen(*s, parent);
        });
        navigator->registerRoute(QStringLiteral("/aggregator/receive-produce"), [s](const QVariant &, QWidget *parent) {
            return new ReceiveProduceScreen(*s, false, ReceiveProduceMode::scan, parent);
        });
        host->show();
    }

    // Filters the outbox down to harvest events, because other work may queue events of its own.
    // An empty result therefore means that no harvest is waiting, not that the outbox is empty.
    QList<OutboxEvent> harvestEvents()
    {
        QList<OutboxEvent> out;
        for (const OutboxEvent &e : Outbox::allEvents(*store))
            if (e.tableName.value() == QLatin1String("HarvestBatch"))
                out.append(e);
        return out;
    }

    // The collection hub the aggregator works at, before its manager sets it up: its QR label
    // printer ready, the hub's sisal bag offered but not active, an active dry-parchment
    // reception policy with the form's full list of grades, and no scale, intake quality
    // policy or storage yet. The set-up procedures write what the intake reads, as the
    // backend does.
    // The coffee receipt records the custody row and marks the harvest batch received, as
    // the backend does.
    void openCollectionHub()
    {
        // Call this after the farmer's part is done. It keeps the same state and changes only its
        // enrolment and current role; the session phone stays the farmer's.
        const QString aggregator = UserRole(UserRole::aggregator).name();
        state->enrollmentsByRole.insert(aggregator, {{QStringLiteral("role"), aggregator},
                                                     {QStringLiteral("status"), QStringLiteral("verified")}});
        state->currentRole = UserRole::aggregator;
        m_backend.onRpc(QStringLiteral("trace_current_primary_facility_id"),
                        [](const QJsonObject &) { return FakeReply::json(200, kRoadFacility); });
        m_backend.onRpc(QStringLiteral("ensure_current_collection_hub_membership"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
        m_backend.table(QStringLiteral("trace_facilities")).setKey({QStringLiteral("facility_id")});
        // The row has no scale identifier or calibration date. Their absence is part of what keeps
        // the readiness score below 1 until the manager saves them.
        m_backend.table(QStringLiteral("trace_facilities"))
            .insert(QJsonObject{{"facility_id", kRoadFacility}, {"facility_name", "Githunguri Collection Hub"},
                                {"facility_type", "collection_hub"}, {"active", true}, {"qr_label_printer_ready", true},
                                {"intake_receipt_auto_print", false}});
        keepHubSetUp();
        for (const char *name : {"facility_inventory_summary", "aggregate_lots", "aggregator_facilities", "facility_receipts",
                                 "facility_storage_location_occupancy", "facility_enabled_coffee_forms",
                                 "facility_auto_lotting_rules"})
            m_backend.table(QLatin1String(name));
        // Batches are identified by batch_id, and receipts refer to them by the same field. The
        // relation lets a query that starts from a receipt reach its batch.
        m_backend.table(QStringLiteral("harvest_batches")).setKey({QStringLiteral("batch_id")});
        m_backend.relateManyToOne(QStringLiteral("facility_receipts"), QStringLiteral("harvest_batches"),
                                  QStringLiteral("batch_id"));
        // Shared by moisture and foreign matter: a reading is required and lies between 0 and 100.
        // The test enters 11.8 and 0.5, both inside. The mould flag is optional, and the test
        // leaves it alone.
        const QJsonObject bounded{{"requirement", "required"}, {"min", 0}, {"max", 100}};
        m_backend.table(QStringLiteral("facility_coffee_form_policies"))
            .insert(QJsonObject{{"policy_id", "CFP-1"}, {"facility_id", kRoadFacility}, {"product_form", "dry_parchment"},
                                {"active", true}, {"version", 1},
                                {"intake_grades", QJsonArray{QJsonObject{{"code", "DP_A"}}, QJsonObject{{"code", "DP_B"}},
                                                             QJsonObject{{"code", "DP_C"}}, QJsonObject{{"code", "DP_HOLD"}},
                                                             QJsonObject{{"code", "DP_REJECT"}}}},
                                {"measurements", QJsonObject{{"moisture_percent", bounded},
                                                             {"foreign_matter_percent", bounded},
                                                             {"mould_odour_flag", QJsonObject{{"requirement", "optional"}}}}}});

        // No earlier inspection exists for the batch, so the wizard has nothing to resume and
        // takes its readings from the test.
        m_backend.onRpc(QStringLiteral("load_current_facility_inspection"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonArray{}); });

        // The inspection is not stored in a table. The test checks it through the recorded
        // request, which rpcCallsTo reads back.
        m_backend.onRpc(QStringLiteral("record_coffee_form_batch_inspection"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"inspection_id", "I-1"}}); });
        m_backend.onRpc(QStringLiteral("record_coffee_form_facility_receipt_and_auto_allocate"), [this](const QJsonObject &p) {
            const QJsonValue batchId = p.value(QStringLiteral("p_batch_id"));
            // The loop variable must stay a reference, since the status is changed in the table's
            // own row. With a copy, the batch would remain sealed and the recent deliveries could
            // not show it as received.
            for (QJsonObject &row : m_backend.table(QStringLiteral("harvest_batches")).rows())
                if (row.value(QStringLiteral("batch_id")) == batchId)
                    row.insert(QStringLiteral("batch_status"), QStringLiteral("received"));
            // Weight, bags and location are taken from the request, so the row shows what the
            // wizard sent. The time comes from the fake clock in UTC.
            m_backend.table(QStringLiteral("facility_receipts"))
                .insert(QJsonObject{{"receipt_id", "R-1"}, {"facility_id", kRoadFacility}, {"batch_id", batchId},
                                    {"received_weight_kg", p.value(QStringLiteral("p_received_weight_kg"))},
                                    {"received_bags", p.value(QStringLiteral("p_received_bags"))},
                                    {"storage_location", p.value(QStringLiteral("p_storage_location"))},
                                    {"received_at", clock().now().toUTC().toString(Qt::ISODateWithMs)}});
            return FakeReply::json(200, QJsonObject{{"batch_id", batchId}, {"lot_code", "LOT-DP-1"}, {"lot_created", true},
                                                    {"auto_allocated", true}, {"replayed", false}});
        });
    }

    // The set-up procedures of the readiness screen against the hub's rows.
    void keepHubSetUp()
    {
        m_backend.onRpc(QStringLiteral("configure_facility_operational_readiness"), [this](const QJsonObject &p) {
            // Taken by reference so that the changes land in the table. The hub's row must already
            // exist when the procedure is called, and it must be the first one; openCollectionHub
            // inserts it.
            QJsonObject &row = m_backend.table(QStringLiteral("trace_facilities")).rows().first();
            row.insert(QStringLiteral("scale_identifier"), p.value(QStringLiteral("p_scale_identifier")));
            row.insert(QStringLiteral("scale_calibration_expires_at"), p.value(QStringLiteral("p_calibration_expires_at")));
            // All four fields are written on each call. Inserting an undefined QJsonValue removes
            // the key, so a request that left out this parameter would take away the printer the
            // hub already had.
            row.insert(QStringLiteral("qr_label_printer_ready"), p.value(QStringLiteral("p_qr_label_printer_ready")));
            row.insert(QStringLiteral("intake_receipt_auto_print"), p.value(QStringLiteral("p_intake_receipt_auto_print")));
            return FakeReply::json(200, QJsonValue());
        });
        // Answers with null until a policy has been saved, which is how the screens learn that
        // none is active. Afterwards the saved object is returned by both procedures.
        m_backend.onRpc(QStringLiteral("load_active_facility_intake_policy"),
                        [this](const QJsonObject &) { return FakeReply::json(200, hubPolicy); });
        m_backend.onRpc(QStringLiteral("configure_facility_intake_policy"), [this](const QJsonObject &p) {
            hubPolicy = QJsonObject{{"policy_id", "QP-1"},
                                    {"min_moisture_percent", p.value(QStringLiteral("p_min_moisture_percent"))},
                                    {"max_moisture_percent", p.value(QStringLiteral("p_max_moisture_percent"))},
                                    {"max_foreign_matter_percent", p.value(QStringLiteral("p_max_foreign_matter_percent"))},
                                    {"max_weight_variance_percent", p.value(QStringLiteral("p_max_weight_variance_percent"))}};
            return FakeReply::json(200, hubPolicy);
        });
        m_backend.onRpc(QStringLiteral("create_facility_storage_location"), [this](const QJsonObject &p) {
            FakeTable &storage = m_backend.table(QStringLiteral("facility_storage_location_occupancy"));
            // The id follows the number of stored rows, so the first location is L-1. The ids stay
            // unique because no row is removed here. The code typed by the manager, S-2, is a
            // separate field, and it is the one the intake form shows.
            const QString id = QStringLiteral("L-%1").arg(storage.rows().size() + 1);
            storage.insert(QJsonObject{{"location_id", id}, {"facility_id", kRoadFacility},
                                       {"location_code", p.value(QStringLiteral("p_location_code"))},
                                       {"capacity_kg", p.value(QStringLiteral("p_capacity_kg"))}, {"current_occupancy_kg", 0},
                                       {"active", true}, {"storage_method", "bagged_packaged"}, {"storage_purpose", "standard"}});
            return FakeReply::json(200, id);
        });
        // The catalogue lists the bag whether or not it is active and reports the state in
        // active_at_facility. The manager needs to see an inactive bag in order to switch it on.
        m_backend.onRpc(QStringLiteral("list_facility_bag_type_catalog"), [this](const QJsonObject &) {
            return FakeReply::json(200, QJsonArray{QJsonObject{{"bag_type_id", "HUB-SISAL-60"}, {"display_name", "Sisal bag 60 kg"},
                                                               {"standard_weight_kg", 60}, {"active_at_facility", sisalActive}}});
        });
        m_backend.onRpc(QStringLiteral("configure_facility_bag_type"), [this](const QJsonObject &p) {
            // Only the one known bag can change the flag. Another id is answered with success but
            // has no effect.
            if (p.value(QStringLiteral("p_bag_type_id")).toString() == QLatin1String("HUB-SISAL-60"))
                sisalActive = p.value(QStringLiteral("p_active")).toBool();
            return FakeReply::json(200, QJsonValue());
        });
        // The intake offers the active bag types only.
        m_backend.onRpc(QStringLiteral("list_facility_bag_types"), [this](const QJsonObject &) {
            QJsonArray active;
            if (sisalActive)
                active.append(QJsonObject{{"bag_type_id", "HUB-SISAL-60"}, {"display_name", "Sisal bag 60 kg"}, {"standard_weight_kg", 60}});
            return FakeReply::json(200, active);
        });
    }

    // The manager sets the hub up on the readiness screen until every check passes.
    void setUpHubOnReadinessScreen()
    {
        // Fills the gaps one by one and waits after each until the screen has reloaded what was
        // saved. The checks are read from the screen, not from the fixture, so they also prove
        // that the backend's rows came back. A failed ASSERT leaves only this helper; the caller
        // has to look for it.
        navigator->pushNamed(QStringLiteral("/aggregator/readiness"));
        auto *screen = Ui::waitFor<FacilityReadinessScreen>(host.get(), QStringLiteral("facilityReadinessScreen"));
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
        EXPECT_LT(screen->readinessScore(), 1.0);

        // Scale and calibration: the identifier, then a day picked on the calendar saves both.
        screen->scalePanel()->header()->tap();
        ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("readinessScaleIdField"), QStringLiteral("SCALE-001")));
        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("readinessCalendarButton")));
        QCalendarWidget *calendar = nullptr;
        // The calendar appears only after the button's click has been handled, so it is polled
        // for. The assignment inside the condition keeps the pointer for the next step.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (calendar = host->findChild<QCalendarWidget *>()) != nullptr; }, 5000));
        // Counted from the fake clock, not the real one, so the date lies 180 days ahead in the
        // time the screens work with.
        calendar->setSelectedDate(clock().now().date().addDays(180));
        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("datePickerOk")));
        // Waiting for the request first matters: isLoading can still be false just after the
        // click, before the save has begun. The second wait then covers the reload that turns both
        // checks on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rpcCallsTo(QStringLiteral("configure_facility_operational_readiness")).isEmpty(); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading() && screen->checks().scale && screen->checks().calibration; }, 10000));

        // The intake quality policy with its default limits.
        screen->editQualityPolicy();
        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("qualityPolicyActivate")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading() && screen->qualityPolicy().has_value(); }, 10000));

        // One storage location.
        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("readinessAddLocation")));
        ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("readinessLocationCode"), QStringLiteral("S-2")));
        ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("readinessLocationCapacity"), QStringLiteral("5000")));
        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("readinessDialogConfirm")));
        // Exactly one location is expected, the one just added, since the hub started with none.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading() && screen->storageLocations().size() == 1; }, 10000));

        // The hub's sisal bag made active.
        auto *bags = Ui::find<BagTypesPanel>(host.get(), QStringLiteral("readinessBagTypesPanel"));
        ASSERT_NE(bags, nullptr);
        bags->header()->tap();
        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("readinessBagTypeSwitch")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->checks().packaging; }, 5000));

        // Scale, calibration, quality policy, storage and packaging were the open points. With
        // these saved the score reaches 1.0, shown as 100%.
        EXPECT_DOUBLE_EQ(screen->readinessScore(), 1.0);
        EXPECT_EQ(screen->heroCard()->indicator()->percentText(), QStringLiteral("100%"));
        // A short wait lets pending paint events run, so the picture shows the final state.
        QTest::qWait(20);
        saveSnapshot(host.get(), QStringLiteral("walkthrough_hub_readiness"));
    }

    // Picks an option by its stored value, which must match exactly, and returns false without
    // changing anything if the combo or the option is missing. As setCurrentIndex does not emit
    // activated, the signal is sent by hand.
    bool chooseValue(const QString &comboName, const QString &value)
    {
        auto *combo = Ui::find<QComboBox>(host.get(), comboName);
        if (!combo)
            return false;
        const int at = combo->findData(value);
        if (at < 0)
            return false;
        combo->setCurrentIndex(at);
        Q_EMIT combo->activated(at);
        QCoreApplication::processEvents();
        return true;
    }

    // Returns the decoded bodies of the recorded calls to one procedure. Tests use the size to
    // wait for a call or to make sure it was made once, and the bodies to check its parameters.
    QList<QJsonObject> rpcCallsTo(const QString &name) const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/") + name))
            out.append(r.json());
        return out;
    }

    bool chooseText(const QString &comboName, const QString &text)
    {
        auto *combo = Ui::find<QComboBox>(host.get(), comboName);
        // Returning false instead of failing lets this serve as the condition of a wait: it is
        // retried until the options have loaded, and a failed attempt leaves the selection as it
        // was.
        if (!combo)
            return false;
        // The option whose text starts with `text` ("Ridge block (1.40 ha)"), picked as a user
        // picks it: the screen listens to activations.
        const int at = combo->findText(text, Qt::MatchStartsWith);
        if (at < 0)
            return false;
        combo->setCurrentIndex(at);
        Q_EMIT combo->activated(at);
        QCoreApplication::processEvents();
        return true;
    }

    // Declared in the order of dependence. Members are destroyed in reverse, so window, state and
    // store go in the same order as in TearDown.
    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> host;
    Navigator *navigator = nullptr;
    QList<QJsonObject> created;
    QVariant intakeArgument;
    // Null stands for a hub without a quality policy; the first save replaces it with an object.
    QJsonValue hubPolicy = QJsonValue(QJsonValue::Null);
    bool sisalActive = false;
};

// The batch copied from the state after sealing is the reference for the rest of the test: its id
// and label are compared with the queue, the scan, the intake, the receipt and the final list.
TEST_F(HarvestRoadWalkthrough, ARestoredVerifiedPlotSealsOfflineReachesTheBackendPassesTheScanAndIsReceived)
{
    // The farmer's plot lives on the backend only: the restore brings it back verified.
    m_backend.table(QStringLiteral("plots")).insert(QJsonObject{
        {"plot_id", "PLOT-1740000000000-ab12cd"},
        {"farmer_phone", kRoadFarmerPhone},
        {"name", "Ridge block"},
        {"tenure_type", "Owner"},
        {"area", 1.4},
        {"verification_status", "VERIFIED_DEFORESTATION_FREE"},
        {"boundary_points", QJsonArray{QJsonObject{{"lat", -0.41}, {"lng", 36.95}}, QJsonObject{{"lat", -0.42}, {"lng", 36.95}},
                                       QJsonObject{{"lat", -0.42}, {"lng", 36.96}}}},
    });
    // Must run while the state is still online, because the plot exists only in the backend's
    // table. After it, the plot is held by the state and can be chosen without a connection.
    runTask(state->restoreUserDataFromCloud(kRoadFarmerPhone));
    ASSERT_EQ(state->plots().size(), 1);
    ASSERT_TRUE(state->plots().first().isVerified());

    // Offline, the farmer seals the harvest on the harvest screen.
    state->isOnline = false;
    openWindow();
    navigator->pushNamed(QStringLiteral("/harvest"));
    ASSERT_NE(Ui::waitFor<QWidget>(host.get(), QStringLiteral("harvestForm")), nullptr);
    ASSERT_TRUE(chooseText(QStringLiteral("harvestPlotCombo"), QStringLiteral("Ridge block")));
    ASSERT_TRUE(chooseText(QStringLiteral("harvestCommodityCombo"), QStringLiteral("Coffee")));
    ASSERT_TRUE(chooseText(QStringLiteral("harvestCoffeeFormCombo"), QStringLiteral("Dry parchment")));
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("harvestWeightField"), QStringLiteral("130")));
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("harvestMoistureField"), QStringLiteral("11.5")));
    // Offline, the bag list is the platform's own bag.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooseText(QStringLiteral("harvestBagTypeCombo"), QStringLiteral("Standard 60 kg sisal bag")); }, 5000));
    QTest::qWait(20);
    saveSnapshot(host.get(), QStringLiteral("walkthrough_harvest_form"));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("harvestSealButton")));
    // Sealing takes two taps: the first asks for confirmation and the second carries it out. The
    // certificate shows that the seal succeeded.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("harvestConfirmSeal")));
    ASSERT_NE(Ui::waitFor<QWidget>(host.get(), QStringLiteral("harvestCertificate")), nullptr);
    QTest::qWait(20);
    saveSnapshot(host.get(), QStringLiteral("walkthrough_harvest_certificate"));

    ASSERT_EQ(state->batches().size(), 1);
    const BatchItem batch = state->batches().first();
    EXPECT_EQ(batch.plotName, QStringLiteral("Ridge block"));
    EXPECT_EQ(batch.bags, 3) << "130 kg in 60 kg bags: two full and one partial";
    EXPECT_TRUE(created.isEmpty()) << "nothing reaches the backend while offline";
    const QList<OutboxEvent> events = harvestEvents();
    ASSERT_EQ(events.size(), 1);
    // The outbox keeps the payload as JSON text. It is parsed once here and kept, since the event
    // is gone from the outbox after the push.
    const QJsonObject queued = QJsonDocument::fromJson(events.first().serializedData.value().toUtf8()).object();
    EXPECT_EQ(queued.value("batch_id").toString(), batch.batchId);
    EXPECT_EQ(queued.value("qr_code_data").toString(), batch.qrCodeData);
    EXPECT_EQ(queued.value("product_form").toString(), QStringLiteral("dry_parchment"));
    // The moisture was typed into the form, yet the payload has no key of that name.
    EXPECT_FALSE(queued.contains(QStringLiteral("moisture")));

    // Reconnected, the push sends the queued payload as it stands.
    state->isOnline = true;
    // A QCoro task starts running as soon as it is created, so the push is already under way when
    // the fake clock moves on by a second. Running it to the end first would leave no chance to
    // advance the clock it may be waiting on.
    QCoro::Task<> push = state->syncPendingActivities();
    clock().advance(std::chrono::seconds(1));
    runTask(std::move(push));
    ASSERT_EQ(created.size(), 1);
    // Compares the whole object, so a field added, dropped or rewritten on the way would fail
    // here, not only a changed id.
    EXPECT_EQ(created.first(), queued);
    EXPECT_TRUE(harvestEvents().isEmpty()) << "the pushed event leaves the outbox";

    // At the collection point an aggregator scans the label.
    const QString label = batch.qrCodeData;
    m_backend.onRpc(QStringLiteral("verify_harvest_qr_token"), [this, label](const QJsonObject &p) {
        // The printed label is a prefix followed by the token, and the procedure receives only the
        // token. Putting the prefix back must give the label again. A mismatch is reported from
        // inside the handler without stopping the scan.
        EXPECT_EQ(QStringLiteral("KV1:H:") + p.value("p_token").toString(), label);
        const QJsonObject row = created.isEmpty() ? QJsonObject() : created.first();
        return FakeReply::json(200, QJsonObject{{"batch_id", row.value("batch_id")},
                                                {"commodity", row.value("commodity")},
                                                {"weight", row.value("weight")},
                                                {"batch_status", "sealed"}});
    });
    // A coffee label is checked a second time for its coffee record, which names the form.
    m_backend.onRpc(QStringLiteral("verify_coffee_harvest_qr_token"), [this](const QJsonObject &) {
        // The reply is built from the payload that was pushed, so the form shown at the hub is the
        // one the farmer sealed. This second answer adds product_form, which the first one lacks.
        const QJsonObject row = created.isEmpty() ? QJsonObject() : created.first();
        return FakeReply::json(200, QJsonObject{{"batch_id", row.value("batch_id")},
                                                {"commodity", row.value("commodity")},
                                                {"product_form", row.value("product_form")},
                                                {"weight", row.value("weight")},
                                                {"batch_status", "sealed"}});
    });
    m_backend.onRpc(QStringLiteral("record_trace_scan_attempt"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    openCollectionHub();
    // The hub's manager sets up reception on the readiness screen; the intake reads it.
    setUpHubOnReadinessScreen();
    // An ASSERT that fails in a helper returns from that helper alone. Without this check the test
    // would go on with a hub that is not ready and fail further away from the cause.
    if (HasFatalFailure())
        return;
    navigator->pushNamed(QStringLiteral("/scanner"));
    auto *scanner = Ui::waitFor<QrScannerScreen>(host.get(), QStringLiteral("QrScannerScreen"));
    ASSERT_NE(scanner, nullptr);
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("scannerEntryField"), label));
    // Return ends the entry, as a scanner that works like a keyboard does after the code.
    QTest::keyClick(scanner->entry(), Qt::Key_Return);
    auto *title = Ui::waitFor<QLabel>(host.get(), QStringLiteral("scanResultTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Traceability Verified"));
    QTest::qWait(20);
    saveSnapshot(host.get(), QStringLiteral("walkthrough_aggregator_scan"));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("scanResultReceive")));
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/aggregator/coop-intake"));
    EXPECT_EQ(intakeArgument.toMap().value("batch_id").toString(), batch.batchId);

    // The intake wizard opens on the handed-over batch and finds the hub ready.
    auto *wizard = Ui::waitFor<CoopIntakeScreen>(host.get(), QStringLiteral("CoopIntakeScreen"));
    ASSERT_NE(wizard, nullptr);
    // Policy, storage location and bag types are loaded by separate requests and may arrive in any
    // order, so the wait asks for all of them. The product form and the readiness issues have
    // their own wait, because an empty issue list means little until the form is known.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return wizard->form().policy.has_value() && wizard->form().storageLocation.has_value()
            && !rpcCallsTo(QStringLiteral("list_facility_bag_types")).isEmpty();
    }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->form().productForm.has_value() && wizard->form().readinessIssues.isEmpty(); }, 5000));
    EXPECT_EQ(wizard->form().batchId, batch.batchId);
    EXPECT_EQ(wizard->form().productForm, std::optional<QString>(QStringLiteral("dry_parchment")));
    EXPECT_TRUE(wizard->form().readinessIssues.isEmpty()) << wizard->form().readinessIssues.join('|').toStdString();
    // Inside a lambda an ASSERT would leave only the lambda, so the click is an EXPECT and the
    // test itself checks the step after each call. Steps count from zero: 1 is quality, 2 scaling
    // and 3 custody.
    const auto next = [&] {
        EXPECT_TRUE(Ui::click(host.get(), QStringLiteral("coopIntakeNext")));
        QCoreApplication::processEvents();
    };
    next();
    ASSERT_EQ(wizard->currentStep(), 1);

    // Quality: the hub's own readings and one of the policy's grades.
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("coopMoistureInput"), QStringLiteral("11.8")));
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("coopForeignMatterInput"), QStringLiteral("0.5")));
    ASSERT_TRUE(chooseValue(QStringLiteral("coopAssessmentGrade"), QStringLiteral("DP_A")));
    next();
    ASSERT_EQ(wizard->currentStep(), 2);

    // Scaling: 130.4 kg on the scale less 0.4 kg tare, in the hub's 60 kg bags.
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("coopGrossInput"), QStringLiteral("130.4")));
    auto *tare = Ui::find<QLineEdit>(host.get(), QStringLiteral("coopTareInput"));
    ASSERT_NE(tare, nullptr);
    // The tare field may already hold a value, so it is cleared first; otherwise the typed 0.4
    // could be appended to it and change the net weight.
    tare->selectAll();
    QTest::keyClick(tare, Qt::Key_Backspace);
    QTest::keyClicks(tare, QStringLiteral("0.4"));
    // The wizard may have chosen the only active bag by itself. The test picks it only if nothing
    // is selected, and then requires a selection either way.
    if (!wizard->form().selectedBagType)
        ASSERT_TRUE(chooseValue(QStringLiteral("coopBagType"), QStringLiteral("HUB-SISAL-60")));
    ASSERT_TRUE(wizard->form().selectedBagType.has_value());
    next();
    ASSERT_EQ(wizard->currentStep(), 3);
    // The test did not choose a location. The form already holds the one the manager created.
    EXPECT_EQ(wizard->form().storageLocation, std::optional<QString>(QStringLiteral("S-2")));
    QTest::qWait(20);
    saveSnapshot(host.get(), QStringLiteral("walkthrough_intake_custody"));

    // Custody: one confirmation records the inspection and the receipt with its lot.
    next();
    ASSERT_NE(Ui::waitFor(host.get(), QStringLiteral("coopIntakeResult"), 10000), nullptr);
    auto *message = Ui::find<QLabel>(host.get(), QStringLiteral("coopIntakeResultMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("The delivery has been accepted into facility custody."));
    QTest::qWait(20);
    saveSnapshot(host.get(), QStringLiteral("walkthrough_intake_result"));
    const QList<QJsonObject> inspections = rpcCallsTo(QStringLiteral("record_coffee_form_batch_inspection"));
    // Exactly one inspection and one receipt: a second request from the same confirmation would be
    // caught by the counts.
    ASSERT_EQ(inspections.size(), 1);
    EXPECT_EQ(inspections.first().value("p_batch_id").toString(), batch.batchId);
    EXPECT_EQ(inspections.first().value("p_intake_grade").toString(), QStringLiteral("DP_A"));
    const QList<QJsonObject> receipts = rpcCallsTo(QStringLiteral("record_coffee_form_facility_receipt_and_auto_allocate"));
    ASSERT_EQ(receipts.size(), 1);
    EXPECT_EQ(receipts.first().value("p_batch_id").toString(), batch.batchId);
    // The net weight is sent, not the gross: 130.4 less 0.4 gives 130.0.
    EXPECT_DOUBLE_EQ(receipts.first().value("p_received_weight_kg").toDouble(), 130.0);
    EXPECT_EQ(receipts.first().value("p_received_bags").toInt(), 3) << "130 kg in 60 kg bags";
    // The operation id is made of the batch, the net weight with three decimals, the bag count and
    // the location. It holds no time or random part, so the same receipt sent again would carry
    // the same id.
    EXPECT_EQ(receipts.first().value("p_client_operation_id").toString(),
              QStringLiteral("receipt-") + batch.batchId + QStringLiteral("-130.000-3-S-2"));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("coopIntakeDone")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->currentRoute() != QLatin1String("/aggregator/coop-intake"); }, 8000));

    // The hub's workstation lists the batch among its recent deliveries, received.
    navigator->pushNamed(QStringLiteral("/aggregator/receive-produce"));
    QWidget *received = nullptr;
    // Only visible rows count, and the row is recognised by its batch id, not by its position in
    // the list. The status label is then searched inside that row, so another delivery's label
    // cannot be read by mistake.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *row : host->findChildren<QWidget *>(QStringLiteral("receiveRecentRow")))
            if (row->isVisible() && row->property("batchId").toString() == batch.batchId)
                received = row;
        return received != nullptr;
    }, 8000));
    auto *status = received->findChild<QLabel *>(QStringLiteral("receiveRecentStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("RECEIVED"));
    QTest::qWait(20);
    saveSnapshot(host.get(), QStringLiteral("walkthrough_intake_recent"));
}

// Unlike the first test, this one stays online throughout, so the plot, its verification and the
// sealed harvest pass without a manual push. The plot's id links the stages: it is compared in the
// backend's row and in the harvest payload.
TEST_F(HarvestRoadWalkthrough, APlotDrawnOnTheMapIsVerifiedOverRealtimeAndTheHarvestIsSealedOnIt)
{
    // The mapping screen stands over the fixture tiles of the plot tests and a scripted
    // location layer; the backend's verification decisions come over realtime.
    PlatformRegistry::install<Geolocation>(std::make_unique<ScriptedGeolocation>());
    // The tiles are found relative to this source file, so the source tree has to be present where
    // the test runs.
    m_backend.serveTiles(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../plots/fixtures/tiles")));
    // Set before the mapping screen is built, so the map takes its tiles from the fake backend.
    qputenv("KAVENDU_TILE_SATELLITE_TEMPLATE", m_backend.tilesUrl(QStringLiteral("satellite")).toUtf8());
    m_backend.onRpc(QStringLiteral("ensure_plot_commodities"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    state->startPlotVerificationMonitoring();
    // The decision is pushed only once, later in the test. Waiting for the subscription here makes
    // sure that somebody is listening when it comes.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_backend.realtime().joinedTopics().contains(QStringLiteral("realtime:public:plots_verification")); }, 5000));

    openWindow();
    AppState *s = state.get();
    navigator->registerRoute(QStringLiteral("/gis_mapping"), [s](const QVariant &, QWidget *parent) {
        return new GisPlotMappingScreen(*s, true, true, parent);
    });
    navigator->pushNamed(QStringLiteral("/gis_mapping"));
    auto *mapping = Ui::waitFor<GisPlotMappingScreen>(host.get(), QStringLiteral("GisPlotMappingScreen"));
    ASSERT_NE(mapping, nullptr);
    TileMapView *map = mapping->map();
    // The first condition is needed because zero loaded tiles equal zero requested ones; without
    // it the wait could end before the map had asked for anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->tileRequests() > 0 && map->loadedTiles() == map->tileRequests(); }, 5000));

    // The farmer taps the four corners of a square, closes it and saves it by name.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("gisDrawButton")));
    // The points go round the square in order, 220 pixels a side, so the edges do not cross. The
    // first corner is not clicked again: the button below closes the shape.
    for (const QPoint &p : {QPoint(250, 180), QPoint(470, 180), QPoint(470, 400), QPoint(250, 400)})
        QTest::mouseClick(map, Qt::LeftButton, {}, p);
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("gisCloseShapeButton")));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("gisPanelSave")));
    QWidget *dialog = Ui::waitFor(host.get(), QStringLiteral("savePlotDialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Ui::type(dialog, QStringLiteral("savePlotName"), QStringLiteral("Hill Block")));
    QTest::qWait(20);
    saveSnapshot(host.get(), QStringLiteral("walkthrough_plot_save_dialog"));
    ASSERT_TRUE(Ui::click(dialog, QStringLiteral("savePlotSubmit")));
    // The row reaching the backend and the screen leaving its drawing mode are separate results of
    // the save, so each has its own wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_backend.table(QStringLiteral("plots")).rows().size() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mapping->isDrawing(); }, 5000));
    ASSERT_EQ(state->plots().size(), 1);
    // A copy, taken while the plot is still pending. The state's own entry changes when the
    // decision arrives, whereas this one keeps the id and name for the later comparisons.
    const PlotItem drawn = state->plots().first();
    EXPECT_EQ(drawn.name, QStringLiteral("Hill Block"));
    EXPECT_TRUE(drawn.isPendingVerification()) << "a new plot waits for the backend's decision";
    EXPECT_GT(drawn.area, 0);
    QTest::qWait(20);
    saveSnapshot(host.get(), QStringLiteral("walkthrough_plot_saved"));

    // The backend verifies the plot; the decision reaches it over realtime.
    QJsonObject row = m_backend.table(QStringLiteral("plots")).rows().first();
    EXPECT_EQ(row.value("plot_id").toString(), drawn.id);
    row.insert(QStringLiteral("verification_status"), QStringLiteral("VERIFIED_DEFORESTATION_FREE"));
    m_backend.realtime().pushChange(QStringLiteral("plots"), QStringLiteral("UPDATE"), row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->plots().first().isVerified(); }, 5000));

    // The harvest stage seals on that plot, through the harvest screen.
    navigator->pushNamed(QStringLiteral("/harvest"));
    ASSERT_NE(Ui::waitFor<QWidget>(host.get(), QStringLiteral("harvestForm")), nullptr);
    ASSERT_TRUE(chooseText(QStringLiteral("harvestPlotCombo"), QStringLiteral("Hill Block")));
    ASSERT_TRUE(chooseText(QStringLiteral("harvestCommodityCombo"), QStringLiteral("Coffee")));
    ASSERT_TRUE(chooseText(QStringLiteral("harvestCoffeeFormCombo"), QStringLiteral("Dry parchment")));
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("harvestWeightField"), QStringLiteral("130")));
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("harvestMoistureField"), QStringLiteral("11.5")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooseText(QStringLiteral("harvestBagTypeCombo"), QStringLiteral("Standard 60 kg sisal bag")); }, 5000));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("harvestSealButton")));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("harvestConfirmSeal")));
    ASSERT_NE(Ui::waitFor<QWidget>(host.get(), QStringLiteral("harvestCertificate")), nullptr);
    // No call to syncPendingActivities is made here, in contrast to the offline harvest. The wait
    // allows for the request to complete, and the empty outbox below shows that nothing was left
    // to push.
    ASSERT_TRUE(QTest::qWaitFor([&] { return created.size() == 1; }, 5000)) << "online, the seal reaches the backend at once";
    EXPECT_EQ(created.first().value("plot_id").toString(), drawn.id);
    EXPECT_EQ(created.first().value("plot_name").toString(), QStringLiteral("Hill Block"));
    EXPECT_TRUE(harvestEvents().isEmpty());
}

} // namespace
