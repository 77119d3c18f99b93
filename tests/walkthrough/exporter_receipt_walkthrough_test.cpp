// From one stage to the next: a dry mill sends its released grade to an export warehouse on
// the grade dispatch screen and shares the truck's waybill, the exporter finds the truck
// under "Receive coffee", receives it and finds the coffee as an available inventory line. The fake backend keeps the dispatches and the warehouse stock
// between the two accounts, as the hosted procedures do.
#include "navigation/navigator.h"
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "screens/aggregator/truck_dispatch/grade_dispatch_screen.h"
#include "screens/aggregator/truck_dispatch/grade_stock_model.h"
#include "screens/aggregator/truck_dispatch/waybill_success_sheet.h"
#include "screens/exporter/exporter_dashboard_body.h"
#include "screens/exporter/exporter_home_screen.h"
#include "screens/exporter/exporter_incoming_screen.h"
#include "screens/exporter/exporter_inventory_screen.h"
#include "screens/exporter/receive_dispatch_screen.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_params.h"
#include "services/exporter/exporter_inventory_model.h"
#include "support/backend_fixture.h"
#include "support/recording_document_sink.h"
#include "support/ui_driver.h"
#include "widgets/shell/quick_actions.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <memory>

namespace {

// Drives two signed-in accounts through the real screens against one set of fake procedures. Both
// sides meet in the fixture's JSON arrays: creating a dispatch appends to pending, receiving it
// moves its lines into inventory, and the listing procedures answer with what the arrays hold at
// that moment. SetUp has to sign in both accounts and install the procedures before a screen is
// built. The test walks the mill's window first and the exporter's second, since the exporter has
// nothing to receive until the mill has sent. Waits poll the screens' loading flags, and settle
// delivers events between steps.
class ExporterReceiptWalkthrough : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        mill = signedIn(QStringLiteral("+254711000301"), UserRole::aggregator);
        mill->hasFacilityStaffWorkspaceAccess = true;
        exporter = signedIn(QStringLiteral("+254711000302"), UserRole::exporter);
        // The role name is both the key of the enrolment map and the role field inside the entry,
        // so it is computed once and the two cannot drift apart.
        const QString role = UserRole(UserRole::exporter).name();
        exporter->enrollmentsByRole.insert(role, {{QStringLiteral("role"), role}, {QStringLiteral("status"), QStringLiteral("approved")}});
        keepWarehouse();
        // The exporter pages of this walkthrough are built for the exporter signed in here.
        PageRegistry::add(QStringLiteral("ExporterIncomingScreen"), [this](const QVariantMap &, QWidget *parent) -> QWidget * {
            // The factory dereferences exporter when the page is opened, not when it is
            // registered. The state must therefore exist for as long as this registration can be
            // used, which is why TearDown registers the catalogue's pages again before it drops
            // the state.
            return new ExporterIncomingScreen(*exporter, parent);
        });
        PageRegistry::add(QStringLiteral("ExporterInventoryScreen"), [this](const QVariantMap &, QWidget *parent) -> QWidget * {
            return new ExporterInventoryScreen(*exporter, parent);
        });
    }
    // Order matters here. The screens hold a reference to the exporter's state, so the window goes
    // first. The page factories from SetUp capture this fixture, so the catalogue's exporter pages
    // are registered again before the states are released. The base fixture is taken down last,
    // after everything that talks to its backend.
    void TearDown() override
    {
        host.reset();
        PageCatalogue::registerExporterPages();
        exporter.reset();
        mill.reset();
        BackendFixture::TearDown();
    }

    // Builds a detached state for one account, so the mill and the exporter can be signed in side
    // by side in one process. The session fields are filled in directly, without a sign-in
    // request. Preferences and secure storage are plain pointers into PlatformRegistry: the state
    // does not own them, and the registry's services must outlive it.
    std::unique_ptr<AppState> signedIn(const QString &phone, UserRole role)
    {
        std::unique_ptr<AppState> s = AppState::createDetached();
        s->preferences = &PlatformRegistry::get<Preferences>();
        s->secureStorage = &PlatformRegistry::get<SecureStore>();
        s->sessionPhone = phone;
        s->sessionName = QStringLiteral("Amina Njeri");
        s->isAuthenticated = true;
        s->isOnline = true;
        s->currentRole = role;
        return s;
    }

    // The dispatches in transit and the warehouse lines, as the procedures keep them.
    void keepWarehouse()
    {
        m_backend.onRpc(QStringLiteral("create_processed_grade_dispatch"), [this](const QJsonObject &p) {
            // The number counts the dispatches still pending plus those already received, plus
            // one. The first is D-1; with that one received and none pending, the next is 0 + 1 +
            // 1, so D-2. Counting only the pending ones would hand out D-1 a second time.
            const QString id = QStringLiteral("D-%1").arg(pending.size() + received + 1);
            QJsonArray lines;
            double kg = 0;
            qint64 bags = 0;
            for (const QJsonValue &v : p.value("p_lines").toArray()) {
                const QJsonObject line = v.toObject();
                kg += line.value("loaded_weight_kg").toDouble();
                bags += line.value("loaded_bag_count").toInteger();
                // What the mill loaded becomes what the warehouse expects: loaded_weight_kg turns
                // into expected_weight_kg and the bag count likewise. The receipt form starts from
                // these figures. The lot id is carried over because the receipt later names its
                // lines by it, while lot code and grade are fixed to the one lot of this test.
                lines.append(QJsonObject{{"processed_inventory_lot_id", line.value("processed_inventory_lot_id")},
                                         {"output_lot_code", "GO-AA-0417"}, {"coffee_grade", "AA"},
                                         {"expected_weight_kg", line.value("loaded_weight_kg")},
                                         {"expected_bag_count", line.value("loaded_bag_count")}});
            }
            // The totals stand beside the lines they were summed from. With the single line of
            // 1,200 kg and 20 bags the header shows the same 1,200 and 20.
            const QJsonObject dispatch{{"dispatch_id", id}, {"waybill_number", QStringLiteral("WB-") + id},
                                       {"origin_facility_name", "Othaya Dry Mill"},
                                       {"destination_facility_id", p.value("p_destination_facility_id")},
                                       {"truck_number", p.value("p_truck_number")}, {"seal_number", p.value("p_seal_number")},
                                       {"expected_weight_kg", kg}, {"expected_bag_count", bags}, {"lines", lines}};
            pending.append(dispatch);
            return FakeReply::json(200, QJsonObject{{"dispatch_id", id}, {"waybill_number", dispatch.value("waybill_number")}});
        });
        // The handler captures the fixture and reads pending on each call, so a list loaded after
        // a receipt no longer shows the truck. Capturing a copy of the array would freeze it as
        // empty.
        m_backend.onRpc(QStringLiteral("list_exporter_pending_dispatches"),
                        [this](const QJsonObject &) { return FakeReply::json(200, pending); });
        m_backend.onRpc(QStringLiteral("receive_exporter_dispatch"), [this](const QJsonObject &p) {
            for (int i = 0; i < pending.size(); ++i) {
                const QJsonObject dispatch = pending.at(i).toObject();
                // The dispatch is looked up by its id. Comparing QJsonValue objects also compares
                // their types, so an id sent as a number would not match the stored string.
                if (dispatch.value("dispatch_id") != p.value("p_dispatch_id"))
                    continue;
                // The seal decides the status of the whole truck: each of its lines becomes
                // available or quarantined together. A missing flag reads as false through toBool
                // and so leads to quarantine.
                const bool intact = p.value("p_seal_intact").toBool();
                for (const QJsonValue &v : p.value("p_received_lines").toArray()) {
                    const QJsonObject line = v.toObject();
                    // Inventory takes the received weight and bag count, not the expected ones, so
                    // a correction made on the receipt form would show up here. The line id is the
                    // mill's lot id with a prefix: PIL-7 becomes EXP-PIL-7, which the test looks
                    // for at the end.
                    inventory.append(QJsonObject{
                        {"exporter_inventory_lot_id", QStringLiteral("EXP-") + line.value("processed_inventory_lot_id").toString()},
                        {"inventory_status", intact ? "available" : "quarantined"},
                        {"current_weight_kg", line.value("received_weight_kg")},
                        {"current_bag_count", line.value("received_bag_count")},
                        {"origin_facility_name", dispatch.value("origin_facility_name")}, {"coffee_grade", "AA"},
                        {"source_output_lot_code", "GO-AA-0417"}, {"receipt_number", "WR-1"}});
                }
                // Removing the entry shifts the later indexes, which does no harm because the
                // handler returns without going round the loop again. The counter rises in the
                // same step, so pending plus received stays the same and dispatch numbers are not
                // reused.
                pending.removeAt(i);
                ++received;
                return FakeReply::json(200, QJsonObject{{"status", intact ? "received" : "quarantined"}});
            }
            // Reached when no pending dispatch has the id. That includes a second receipt of the
            // same truck, since the first one took it out of the array; inventory is left
            // untouched.
            return FakeReply::json(400, QJsonObject{{"code", "P0001"}, {"message", "Dispatch not found"}});
        });
        m_backend.onRpc(QStringLiteral("list_exporter_inventory"),
                        [this](const QJsonObject &) { return FakeReply::json(200, inventory); });
        // These lists have no part in the walkthrough, but screens may ask for them while loading.
        // An empty array is a valid answer that adds no rows.
        for (const char *empty : {"list_exporter_staging_lots", "list_exporter_quarantined_receipts",
                                  "list_exporter_consignments", "list_my_facilities"})
            m_backend.onRpc(QString::fromLatin1(empty), [](const QJsonObject &) { return FakeReply::json(200, QJsonArray()); });
        m_backend.onRpc(QStringLiteral("list_current_exporter_applications"), [](const QJsonObject &) {
            return FakeReply::json(200, QJsonArray{QJsonObject{{"legal_name", "Highland Coffee Exporters Ltd"},
                                                               {"warehouse_name", "Nairobi Central Depot"}}});
        });
    }

    // Runs several rounds because handling one event can post another, as when a closing page
    // triggers a reload. Deferred deletions are sent explicitly, since processEvents alone does
    // not deliver a deleteLater made at the same event loop level; without that, closed pages
    // could still be found by name. It does not wait for time to pass, so slower work needs
    // qWaitFor around it.
    static void settle()
    {
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Works on the exporter's window only, so host must be set. The result is taken before the
    // events are delivered, because the click may close the page that holds the button, and
    // callers look up the next widget straight after.
    bool click(const QString &name)
    {
        const bool clicked = Ui::click(host.get(), name);
        settle();
        return clicked;
    }
    template <typename T = QWidget>
    T *visible(const QString &name) const
    {
        return Ui::find<T>(host.get(), name);
    }

    // Members are destroyed in reverse order, so host, declared after the two states, would go
    // before them even without the explicit resets in TearDown.
    std::unique_ptr<AppState> mill;
    std::unique_ptr<AppState> exporter;
    std::unique_ptr<QWidget> host;
    QJsonArray pending;
    QJsonArray inventory;
    int received = 0;
};

} // namespace

// Runs as two stages, each in its own window. The dispatch the mill creates is copied into sent,
// so its id and waybill can still be compared once the exporter's receipt has removed it from
// pending.
TEST_F(ExporterReceiptWalkthrough, TheMillsGradeDispatchIsReceivedIntoTheExportInventory)
{
    // The dry mill's released grade: 1,200 kg in 20 bags, declared to return to the owner's
    // marketing warehouse; it goes to the export warehouse instead, which needs no reason.
    mill->activePrimaryFacilityType = QStringLiteral("dry_mill");
    m_backend.onRpc(QStringLiteral("list_dispatchable_processed_inventory_lots"), [this](const QJsonObject &) {
        // Stock and dispatches are tied together: while a dispatch is pending the lot is no longer
        // offered. The check that the mill's stock is empty must therefore come before the
        // exporter receives the truck, when pending becomes empty again.
        if (!pending.isEmpty())
            return FakeReply::json(200, QJsonArray());
        return FakeReply::json(200, QJsonArray{QJsonObject{{"processed_inventory_lot_id", "PIL-7"}, {"output_lot_code", "GO-AA-0417"},
                                                           {"produced_grade", "AA"}, {"available_weight_kg", 1200},
                                                           {"available_bag_count", 20}, {"custody_owner_organization_id", "ORG-1"},
                                                           {"return_custody_facility_id", "FAC-MW-1"}}});
    });
    m_backend.onRpc(QStringLiteral("list_processed_grade_dispatch_destinations"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"facility_id", "FAC-MW-1"}, {"facility_name", "Nyeri Marketing Warehouse"},
                                                           {"facility_type", "marketing_warehouse"},
                                                           {"is_declared_return_custody", true}},
                                               QJsonObject{{"facility_id", "FAC-EXP-1"}, {"facility_name", "Nairobi Central Depot"},
                                                           {"facility_type", "export_warehouse"}}});
    });
    m_backend.onRpc(QStringLiteral("trace_current_primary_facility_id"),
                    [](const QJsonObject &) { return FakeReply::json(200, QStringLiteral("FAC-MILL-7")); });
    m_backend.onRpc(QStringLiteral("list_open_grade_dispatch_shipments"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonArray()); });
    auto millWindow = std::make_unique<QWidget>();
    millWindow->resize(1000, 900);
    auto *millLayout = new QVBoxLayout(millWindow.get());
    millLayout->setContentsMargins(0, 0, 0, 0);
    GradeDispatchScreen::Options options;
    options.dispatchingFacilityName = QStringLiteral("Othaya Dry Mill");
    auto *dispatchScreen = new GradeDispatchScreen(*mill, options, millWindow.get());
    millLayout->addWidget(dispatchScreen);
    millWindow->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !dispatchScreen->isLoading(); }, 5000));
    ASSERT_EQ(dispatchScreen->stockModel()->rows().size(), 1);
    dispatchScreen->stockModel()->setSelected(QStringLiteral("PIL-7"), true);
    settle();
    ASSERT_TRUE(Ui::click(dispatchScreen, QStringLiteral("gradeContinue")));
    ASSERT_EQ(dispatchScreen->step(), 1);
    // The destination flagged is_declared_return_custody is preselected, so the test has to change
    // it actively to reach the export warehouse.
    EXPECT_EQ(dispatchScreen->destination(), QStringLiteral("FAC-MW-1"));
    auto *destination = Ui::find<QComboBox>(dispatchScreen, QStringLiteral("gradeDestination"));
    ASSERT_NE(destination, nullptr);
    const int exportWarehouse = destination->findData(QStringLiteral("FAC-EXP-1"));
    destination->setCurrentIndex(exportWarehouse);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex. It is emitted
    // by hand so that the screen reacts as it would to a real pick.
    Q_EMIT destination->activated(exportWarehouse);
    settle();
    EXPECT_FALSE(dispatchScreen->needsCustodyOverride());
    Ui::find<QCheckBox>(dispatchScreen, QStringLiteral("gradeMultiTruck"))->click();
    settle();
    Ui::find<QLineEdit>(dispatchScreen, QStringLiteral("gradeTruck"))->setText(QStringLiteral("KDA 417Q"));
    Ui::find<QLineEdit>(dispatchScreen, QStringLiteral("gradeDriverName"))->setText(QStringLiteral("Peter Mwangi"));
    Ui::find<QLineEdit>(dispatchScreen, QStringLiteral("gradeDriverPhone"))->setText(QStringLiteral("0712 345 678"));
    Ui::find<QLineEdit>(dispatchScreen, QStringLiteral("gradeSeal"))->setText(QStringLiteral("SEAL-0417"));
    ASSERT_TRUE(Ui::click(dispatchScreen, QStringLiteral("gradeGenerate")));
    auto *sheet = Ui::waitFor<WaybillSuccessSheet>(millWindow.get(), QStringLiteral("waybillSuccessSheet"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(pending.size(), 1);
    // The first dispatch of the test, so the id is D-1 and the waybill number WB-D-1.
    const QJsonObject sent = pending.first().toObject();
    const QString waybill = sent.value(QStringLiteral("waybill_number")).toString();
    ASSERT_FALSE(waybill.isEmpty());
    EXPECT_EQ(sent.value(QStringLiteral("destination_facility_id")), QJsonValue("FAC-EXP-1"));
    EXPECT_DOUBLE_EQ(sent.value(QStringLiteral("expected_weight_kg")).toDouble(), 1200);
    // The truck's waybill reaches the share sheet under its number.
    RecordingDocumentSink &sink = RecordingDocumentSink::installed();
    // The count is taken before the tap and the wait is for one more, so documents already in the
    // sink cannot satisfy it. The longer limit leaves time for the PDF to be produced.
    const qsizetype shared = sink.shared().size();
    ASSERT_TRUE(Ui::click(sheet, QStringLiteral("sheetPdf")));
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return sink.shared().size() == shared + 1; }, 10000));
    EXPECT_EQ(sink.shared().last().fileName, QStringLiteral("Kavendu_Waybill_") + waybill + QStringLiteral(".pdf"));
    saveSnapshot(millWindow.get(), QStringLiteral("walkthrough_grade_dispatch_waybill"));
    ASSERT_TRUE(Ui::click(sheet, QStringLiteral("sheetDone")));
    // Done brings the screen back to its first step and reloads the stock. Both conditions are
    // needed: the step alone could be reached while the old rows are still shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !dispatchScreen->isLoading() && dispatchScreen->step() == 0; }, 5000));
    EXPECT_TRUE(dispatchScreen->stockModel()->rows().isEmpty()) << "the dispatched grade leaves the stock";
    // Closing the window destroys the dispatch screen and what was found inside it, so those
    // pointers must not be used below. The mill's state itself stays until TearDown.
    millWindow.reset();

    // The exporter's dashboard on a phone-width window.
    host = std::make_unique<QWidget>();
    host->resize(799, 900);
    auto *layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new Navigator(host.get());
    layout->addWidget(navigator);
    ExporterHomeScreen *home = nullptr;
    AppState *s = exporter.get();
    // The factory hands the home screen back through the captured local, so the page must be built
    // before the wait below dereferences home.
    navigator->pushPage(QStringLiteral("root"), [&home, s](QWidget *parent) {
        home = new ExporterHomeScreen(*s, parent);
        return home;
    });
    host->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home->shell()->body()->isLoading(); }, 5000));
    settle();

    CircularActionTile *receive = nullptr;
    // Tiles are matched by their title among the visible ones only, because pages can keep hidden
    // tiles that a mouse click would not reach.
    for (auto *tile : host->findChildren<CircularActionTile *>())
        if (tile->isVisible() && tile->item().title == QLatin1String("Receive coffee"))
            receive = tile;
    ASSERT_NE(receive, nullptr);
    QTest::mouseClick(receive, Qt::LeftButton, {}, receive->rect().center());
    settle();

    // The truck stands under the incoming dispatches with its waybill.
    auto *incoming = Ui::waitFor<ExporterIncomingScreen>(host.get(), QStringLiteral("exporterIncomingScreen"));
    ASSERT_NE(incoming, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !incoming->isLoading(); }, 5000));
    settle();
    QWidget *card = visible(QStringLiteral("dispatchCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->property("dispatchId").toString(), sent.value(QStringLiteral("dispatch_id")).toString());

    // Received with the seal intact and the figures the mill loaded.
    ASSERT_TRUE(click(QStringLiteral("startReceiptButton")));
    auto *receipt = Ui::waitFor<ReceiveDispatchScreen>(host.get(), QStringLiteral("receiveDispatchScreen"));
    ASSERT_NE(receipt, nullptr);
    // The same button leads through the whole receipt: the first press accepts the seal step, the
    // second the measured figures, and the third sends the receipt. Checking the step in between
    // shows which page each press acted on.
    ASSERT_TRUE(click(QStringLiteral("receiptPrimaryButton")));
    ASSERT_EQ(receipt->step(), ReceiveDispatchScreen::measure);
    // The field names end in the mill's lot id. Their text comes from the expected figures of the
    // dispatch line, 1200 and 20, and is accepted unchanged.
    EXPECT_EQ(visible<QLineEdit>(QStringLiteral("measuredKg_PIL-7"))->text(), QStringLiteral("1200"));
    EXPECT_EQ(visible<QLineEdit>(QStringLiteral("countedBags_PIL-7"))->text(), QStringLiteral("20"));
    ASSERT_TRUE(click(QStringLiteral("receiptPrimaryButton")));
    ASSERT_EQ(receipt->step(), ReceiveDispatchScreen::confirmation);
    ASSERT_TRUE(click(QStringLiteral("receiptPrimaryButton")));
    ASSERT_TRUE(Ui::waitFor<QWidget>(host.get(), QStringLiteral("receiptResultDialog")) != nullptr);
    ASSERT_TRUE(click(QStringLiteral("receiptResultDone")));
    // The receipt page has to be gone before the incoming list is judged, and the list then needs
    // its own wait because it reloads after the receipt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(QStringLiteral("receiveDispatchScreen")) == nullptr; }, 5000));
    EXPECT_EQ(received, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(QStringLiteral("incomingEmptyState")) != nullptr; }, 5000))
        << "the received truck leaves the incoming list";
    saveSnapshot(host.get(), QStringLiteral("walkthrough_exporter_received"));

    // The export inventory holds the coffee as one available line of the mill's weight.
    while (navigator->canPop())
        navigator->pop();
    settle();
    // The home page comes back after the pops: wait for its tile before tapping it.
    CircularActionTile *inventoryTile = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto *tile : host->findChildren<CircularActionTile *>()) {
                if (tile->isVisible() && tile->item().title == QLatin1String("Export inventory"))
                    inventoryTile = tile;
            }
            return inventoryTile != nullptr;
        },
        5000));
    QTest::mouseClick(inventoryTile, Qt::LeftButton, {}, inventoryTile->rect().center());
    settle();
    auto *stock = Ui::waitFor<ExporterInventoryScreen>(host.get(), QStringLiteral("exporterInventoryScreen"));
    ASSERT_NE(stock, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stock->isLoading(); }, 5000));
    settle();
    ExporterInventoryFilterModel *lines = stock->visibleLines();
    ASSERT_EQ(lines->rowCount(), 1);
    // A single row is expected because the truck carried one line. Its id traces back to the
    // mill's PIL-7, and its status is available because the receipt was sent with the seal intact.
    const QModelIndex line = lines->index(0, 0);
    EXPECT_EQ(line.data(ExporterInventoryModel::LineIdRole).toString(), QStringLiteral("EXP-PIL-7"));
    EXPECT_EQ(line.data(ExporterInventoryModel::StatusRole).toString(), QStringLiteral("available"));
    saveSnapshot(host.get(), QStringLiteral("walkthrough_exporter_inventory"));
}
