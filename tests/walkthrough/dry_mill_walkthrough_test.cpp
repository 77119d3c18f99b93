// The dry mill's road: the lot the lot desk dispatched on waybill WB-2026-0101 arrives at
// Karatina Dry Mill, is received through the inward console's weighbridge wizard into a
// silo, issued to the hulling floor and accepted under Milling Handoffs. The fake backend
// keeps the waybill, the stored lot and the handoff between the calls, as the hosted
// procedures do.
#include "dry_mill/dry_mill_fixture.h"
#include "services/app_state.h"

#include "navigation/navigator.h"
#include "screens/aggregator/dry_mill/dry_mill_card_delegate.h"
#include "screens/aggregator/dry_mill/dry_mill_incoming_parchment_screen.h"
#include "screens/aggregator/dry_mill/dry_mill_parchment_reception_flow.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/modal_dialog.h"

#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>

namespace {

// The app state, the facility reply, the policy row and the silo row all take their facility from
// this one id, so they keep naming the same mill.
const QString kWalkMill = QStringLiteral("FAC-MILL");

// Plays one lot's life through state that the fake handlers share. While m_received is empty the
// waybill is in transit. Once it is filled the lot is stored as available_reception, then
// pending_processing_acceptance after the issue, when it shows both in the silo and in the
// transfers, and processing_wip after acceptance, when it leaves both lists. The handlers read
// this state at each call, so a screen sees a change only when it fetches again.
class DryMillWalkthrough : public DryMillFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the rows and handlers below are added on top of what it
        // prepares.
        DryMillFixture::SetUp();
        state->activePrimaryFacilityId = kWalkMill;
        // The reply body is the bare id as a JSON string, not an object or a row.
        m_backend.onRpc(QStringLiteral("trace_current_primary_facility_id"),
                        [](const QJsonObject &) { return FakeReply::json(200, kWalkMill); });
        // Shared by the five measurements the walk leaves blank. Moisture alone is required,
        // between 9 and 13, and the 11.2 typed later falls inside that range.
        const QJsonObject optional{{"requirement", "optional"}};
        m_backend.table("facility_coffee_form_policies")
            .insert(QJsonObject{{"policy_id", "POL-W"},
                                {"facility_id", kWalkMill},
                                {"product_form", "dry_parchment"},
                                {"active", true},
                                {"intake_grades", QJsonArray{QJsonObject{{"code", "P1"}}}},
                                {"measurements", QJsonObject{{"moisture_percent", QJsonObject{{"requirement", "required"}, {"min", 9}, {"max", 13}}},
                                                             {"foreign_matter_percent", optional},
                                                             {"insect_damage_percent", optional},
                                                             {"visible_defects_percent", optional},
                                                             {"colour_condition", optional},
                                                             {"mould_odour_flag", optional}}}});
        // The walk never picks a silo, yet it expects SILO-A in the received line, so the wizard
        // has to fill that in itself. A second active silo here could change what it fills in.
        m_backend.table("facility_storage_location_occupancy")
            .insert(QJsonObject{{"location_id", "S-A"}, {"facility_id", kWalkMill}, {"location_code", "SILO-A"}, {"active", true}});
        // These lists play no part in the walk and are answered with empty arrays.
        for (const char *rpc : {"list_dispatchable_processed_inventory_lots", "list_parchment_dispatchable_aggregate_lots",
                                "list_current_facility_processor_applications"})
            answer(rpc, QJsonArray());
        keepMill();
    }
    void TearDown() override
    {
        // The screen under host was built with a reference to the app state, so the widgets are
        // destroyed before the base tears down what they may still use.
        host.reset();
        DryMillFixture::TearDown();
    }

    // The waybill in transit, the silo and the hulling queue, as the procedures keep them.
    void keepMill()
    {
        // The weight agrees at both levels: 240.5 kg in 4 bags on the waybill, and the same on its
        // single line L-W1. Receiving the full amount therefore leaves no difference to explain.
        m_backend.onRpc("list_incoming_parchment_dispatches", [this](const QJsonObject &) {
            QJsonArray rows;
            if (m_received.isEmpty())
                rows.append(QJsonObject{{"dispatch_id", "D-W1"},          {"waybill_number", "WB-2026-0101"},
                                        {"origin_facility_name", "Ridge Collection Hub"},
                                        {"vehicle_registration", "KDA 123A"}, {"truck_number", "KDA 123A"},
                                        {"driver_name", "Peter Mwangi"},  {"seal_number", "SEAL-0101"},
                                        {"expected_weight_kg", 240.5},    {"bag_count", 4},
                                        {"dispatched_at", "2026-03-06T07:30:00Z"},
                                        {"lines", QJsonArray{QJsonObject{{"origin_aggregate_lot_id", "L-W1"}, {"lot_code", "AGG-GC-0101"},
                                                                         {"expected_weight_kg", 240.5}, {"expected_bags", 4}}}}});
            return FakeReply::json(200, rows);
        });
        m_backend.onRpc("receive_parchment_waybill_at_dry_mill", [this](const QJsonObject &params) {
            // Keeping the parameters does two jobs: the test checks them later, and a non-empty
            // object is what takes the waybill out of transit and puts the lot in the silo.
            m_received = params;
            return FakeReply::json(200, QJsonObject{{"status", "accepted"}, {"reception_number", "DMR-0101"}});
        });
        m_backend.onRpc("list_dry_mill_stored_parchment_lots", [this](const QJsonObject &) {
            QJsonArray rows;
            // A lot waiting for acceptance is still listed here; it drops out only when the
            // hulling floor has taken it over.
            if (!m_received.isEmpty() && m_lotState != QLatin1String("processing_wip")) {
                // The silo and the weight are echoed from what the wizard sent, so the silo shown
                // later proves the sent value. The bag count and moisture are fixed and would not
                // reveal a wrong entry. Reading the first line is enough because the waybill has
                // just one.
                const QJsonObject line = m_received.value("p_received_lines").toArray().first().toObject();
                rows.append(QJsonObject{{"aggregate_lot_id", "L-W1"}, {"lot_code", "AGG-GC-0101"},
                                        {"storage_location", line.value("storage_location")},
                                        {"weight_kg", line.value("received_weight_kg")}, {"bag_count", 4},
                                        {"moisture_percent", 11.2}, {"waybill_number", "WB-2026-0101"},
                                        {"processing_state", m_lotState}});
            }
            return FakeReply::json(200, rows);
        });
        m_backend.onRpc("issue_lot_to_processing", [this](const QJsonObject &params) {
            m_issued = params;
            // This one assignment makes the transfer appear in the handoff list below, whatever
            // lot the parameters name; the test checks p_lot separately.
            m_lotState = QStringLiteral("pending_processing_acceptance");
            return FakeReply::json(200, QJsonObject{{"status", "pending_processing_acceptance"}, {"transfer_id", "T-W1"}});
        });
        m_backend.onRpc("list_scoped_issued_processing_transfers", [this](const QJsonObject &) {
            QJsonArray rows;
            // The transfer exists only between issue and acceptance, and its notes are those sent
            // with the issue.
            if (m_lotState == QLatin1String("pending_processing_acceptance"))
                rows.append(QJsonObject{{"transfer_id", "T-W1"}, {"transfer_number", "TR-2026-0101"},
                                        {"quantity_kg", 240.5}, {"notes", m_issued.value("p_notes")},
                                        {"aggregate_lots", QJsonObject{{"lot_code", "AGG-GC-0101"}, {"storage_location", "SILO-A"}}}});
            return FakeReply::json(200, rows);
        });
        m_backend.onRpc("accept_lot_for_processing", [this](const QJsonObject &params) {
            m_accepted = params;
            // The state moves on without looking at p_accept, so the test's own check of p_accept
            // is what tells an acceptance from a refusal.
            m_lotState = QStringLiteral("processing_wip");
            return FakeReply::json(200, QJsonObject{{"status", "processing_wip"}});
        });
    }

    // Presses button `button` of the card in `list` whose title is `title`.
    static bool pressCardButton(QListView *list, const QString &title, int button)
    {
        // The click position comes from the view's layout, so pending layout work has to finish
        // before any rectangle is read.
        Ui::settle();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data(DryMillCardDelegate::TitleRole).toString() != title)
                continue;
            // The card's buttons are rectangles worked out by the delegate, not widgets that can
            // be found by name. The same geometry call gives the spot to click, in viewport
            // coordinates, so the row must lie within the visible part of the list.
            const auto g = DryMillCardDelegate::geometry(list->visualRect(index), index);
            // A card offering fewer buttons than asked for counts as a failure, the same as a
            // missing card.
            if (button >= g.buttons.size())
                return false;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, g.buttons.at(button).center());
            QCoreApplication::processEvents();
            return true;
        }
        return false;
    }
    static bool hasCard(QListView *list, const QString &title)
    {
        // Reads the model only, so it needs no layout and also finds cards that are scrolled out
        // of view.
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->index(row, 0).data(DryMillCardDelegate::TitleRole).toString() == title)
                return true;
        return false;
    }

    // A member and not a local, so that TearDown still destroys the window when a failed ASSERT
    // leaves the test body early.
    std::unique_ptr<QWidget> host;
    QJsonObject m_received;
    QJsonObject m_issued;
    QJsonObject m_accepted;
    // Has no effect until m_received is filled, because the stored list checks that first.
    QString m_lotState = QStringLiteral("available_reception");
};

} // namespace

// Each step depends on the backend state left by the one before, so the steps cannot be reordered.
// ASSERT guards what later steps need, and EXPECT checks values that the walk can continue
// without.
TEST_F(DryMillWalkthrough, TheDispatchedLotIsReceivedStoredIssuedToHullingAndAccepted)
{
    host = std::make_unique<QWidget>();
    host->resize(1280, 900);
    auto *column = new QVBoxLayout(host.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new Navigator(host.get());
    column->addWidget(navigator);
    // A plain pointer that owns nothing, for the route builder to capture; the navigator holding
    // that builder goes with host, ahead of the base tear-down.
    AppState *s = state.get();
    navigator->registerRoute(QStringLiteral("/aggregator/incoming-parchment"), [s](const QVariant &, QWidget *parent) -> QWidget * {
        return new DryMillIncomingParchmentScreen(*s, false, 0, parent);
    });
    // Shown before anything is clicked, since item rectangles and mouse clicks rely on a laid-out
    // window.
    host->show();
    navigator->pushNamed(QStringLiteral("/aggregator/incoming-parchment"));
    auto *console = Ui::waitFor<DryMillIncomingParchmentScreen>(host.get(), QStringLiteral("DryMillIncomingParchmentScreen"));
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console->incoming().isEmpty(); }, 5000));
    // The list lays its cards out on the next turn of the event loop.
    Ui::settle();

    // Weighbridge Intake: the waybill's card opens the reception wizard beside the list.
    auto *intake = Ui::find<QListView>(host.get(), QStringLiteral("consoleList0"));
    ASSERT_NE(intake, nullptr);
    // The first row is enough, as the backend lists a single waybill.
    const QModelIndex card = intake->model()->index(0, 0);
    EXPECT_EQ(card.data(DryMillCardDelegate::TitleRole).toString(), QStringLiteral("WB-2026-0101"));
    QTest::mouseClick(intake->viewport(), Qt::LeftButton, {}, intake->visualRect(card).center());
    // On failure the message adds the card's position and the list's visibility, which helps tell
    // a missed click from a wizard that did not open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->embeddedWizard() != nullptr; }, 3000)) << intake->visualRect(card).x() << "," << intake->visualRect(card).y() << " " << intake->isVisible();
    // The measurement rules come from the facility policy, so the wizard is not driven until that
    // has loaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console->embeddedWizard()->isPolicyLoading(); }, 5000));
    DryMillParchmentReceptionWizard *wizard = console->embeddedWizard();
    saveSnapshot(host.get(), QStringLiteral("walkthrough_dry_mill_wizard"));

    // Seal, weighbridge, moisture, review.
    ASSERT_TRUE(Ui::click(wizard, QStringLiteral("primaryAction")));
    ASSERT_EQ(wizard->step(), DryMillParchmentReceptionWizard::weighbridge);
    auto *total = Ui::find<QLineEdit>(wizard, QStringLiteral("totalReceived"));
    ASSERT_NE(total, nullptr);
    // Cleared first so that the typed text is the whole value, whether or not the field came
    // prefilled.
    total->clear();
    ASSERT_TRUE(Ui::type(wizard, QStringLiteral("totalReceived"), QStringLiteral("240.5")));
    // Fields belonging to a line carry its lot id in their object name, here L-W1 from the
    // dispatch row.
    auto *lineWeight = Ui::find<QLineEdit>(wizard, QStringLiteral("lineWeight:L-W1"));
    ASSERT_NE(lineWeight, nullptr);
    lineWeight->clear();
    ASSERT_TRUE(Ui::type(wizard, QStringLiteral("lineWeight:L-W1"), QStringLiteral("240.5")));
    ASSERT_TRUE(Ui::click(wizard, QStringLiteral("primaryAction")));
    ASSERT_EQ(wizard->step(), DryMillParchmentReceptionWizard::qualityMoisture);
    auto *moisture = Ui::find<QLineEdit>(wizard, QStringLiteral("moisture:L-W1"));
    ASSERT_NE(moisture, nullptr);
    moisture->clear();
    ASSERT_TRUE(Ui::type(wizard, QStringLiteral("moisture:L-W1"), QStringLiteral("11.2")));
    saveSnapshot(host.get(), QStringLiteral("walkthrough_dry_mill_quality"));
    ASSERT_TRUE(Ui::click(wizard, QStringLiteral("primaryAction")));
    ASSERT_EQ(wizard->step(), DryMillParchmentReceptionWizard::reviewAccept);
    ASSERT_TRUE(Ui::click(wizard, QStringLiteral("primaryAction")));
    auto *accepted = Ui::waitFor<ModalDialog>(host.get(), QStringLiteral("parchmentAcceptedDialog"));
    ASSERT_NE(accepted, nullptr);
    saveSnapshot(host.get(), QStringLiteral("walkthrough_dry_mill_parchment_accepted"));
    accepted->accept();
    ASSERT_FALSE(m_received.isEmpty());
    EXPECT_EQ(m_received.value("p_dispatch_id"), "D-W1");
    EXPECT_EQ(m_received.value("p_received_weight_kg").toDouble(), 240.5);
    const QJsonObject receivedLine = m_received.value("p_received_lines").toArray().first().toObject();
    EXPECT_EQ(receivedLine.value("storage_location"), "SILO-A");
    // Only the prefix is fixed, so the rest of the id is free to differ between runs.
    EXPECT_TRUE(m_received.value("p_client_operation_id").toString().startsWith("dm-prc-"));

    // The waybill leaves the intake list and its lot stands in the silo.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->incoming().isEmpty() && !console->storedLots().isEmpty(); }, 5000));
    // Tabs and lists share an index: 0 is intake, 1 the silos and 2 the handoffs.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("consoleTab1")));
    auto *silos = Ui::find<QListView>(host.get(), QStringLiteral("consoleList1"));
    ASSERT_NE(silos, nullptr);
    ASSERT_TRUE(hasCard(silos, QStringLiteral("AGG-GC-0101")));
    EXPECT_EQ(silos->model()->index(0, 0).data(DryMillCardDelegate::ChipRole).toString(), QStringLiteral("SILO-A"));
    // The silo row names no client or sender: the lot is the waybill's, from the hub that sent it.
    EXPECT_EQ(silos->model()->index(0, 0).data(DryMillCardDelegate::LinesRole).toStringList().value(0),
              QStringLiteral("Ridge Collection Hub"));
    saveSnapshot(host.get(), QStringLiteral("walkthrough_dry_mill_silo"));

    // Issue to Hulling Floor from the lot's card.
    ASSERT_TRUE(pressCardButton(silos, QStringLiteral("AGG-GC-0101"), 0));
    auto *issue = Ui::waitFor<ModalDialog>(host.get(), QStringLiteral("issueToHullingDialog"));
    ASSERT_NE(issue, nullptr);
    auto *issueClient = Ui::find<QLabel>(Ui::modalOf(issue), QStringLiteral("issueClient"));
    ASSERT_NE(issueClient, nullptr);
    // The stored row carries the waybill number but no facility name. In this class only the
    // dispatch row names the hub, and that row is no longer listed by now.
    EXPECT_EQ(issueClient->text(), QStringLiteral("Client: Ridge Collection Hub"));
    saveSnapshot(host.get(), QStringLiteral("walkthrough_dry_mill_issue_to_hulling"));
    ASSERT_TRUE(Ui::click(Ui::modalOf(issue), QStringLiteral("confirmIssue")));
    // Waits for three things: the call reached the backend, the console moved to the handoffs tab
    // without a click from the test, and the new transfer was fetched.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_issued.isEmpty() && console->selectedTab() == 2 && !console->transfers().isEmpty(); }, 5000));
    EXPECT_EQ(m_issued.value("p_lot"), "L-W1");
    // The dialog is confirmed as it opened, so this is its default text, with nothing after the
    // dash.
    EXPECT_EQ(m_issued.value("p_notes"), "Hulling Line 1 -");

    // Milling Handoffs: the operator accepts the lot onto the hulling floor.
    auto *handoffs = Ui::find<QListView>(host.get(), QStringLiteral("consoleList2"));
    ASSERT_NE(handoffs, nullptr);
    // The console holding the transfer does not prove that the list's model shows it yet, so the
    // card gets its own wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasCard(handoffs, QStringLiteral("TR-2026-0101")); }, 3000));
    saveSnapshot(host.get(), QStringLiteral("walkthrough_dry_mill_handoff"));
    // Button 1 is the accepting one on this card, as the p_accept check below confirms.
    ASSERT_TRUE(pressCardButton(handoffs, QStringLiteral("TR-2026-0101"), 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_accepted.isEmpty() && console->transfers().isEmpty(); }, 5000));
    EXPECT_EQ(m_accepted.value("p_transfer"), "T-W1");
    EXPECT_EQ(m_accepted.value("p_accept"), true);
    // With the lot at processing_wip the stored list comes back empty, so the silo is clear once
    // the console has fetched it again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->storedLots().isEmpty(); }, 3000));
}
