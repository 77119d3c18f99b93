// The exporter dashboard: where an unapproved exporter's registration stands, and the
// approved warehouse at a glance with its quick actions.
#include "exporter/exporter_fixture.h"

#include "platform/backend/supabase_auth.h"
#include "screens/alerts/header_alert_button.h"
#include "screens/exporter/exporter_dashboard_body.h"
#include "screens/exporter/exporter_dashboard_cards.h"
#include "screens/exporter/exporter_home_screen.h"
#include "services/auth/auth_support.h"
#include "support/visual_checks.h"
#include "widgets/exporter/header_alert_slot.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/quick_actions.h"

#include <QtGui/QFontMetrics>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

// Drives the whole home screen against prepared backend answers. A test sets the exporter's status
// and the answers first and then calls openHome, because the screen starts loading when it is
// shown. The helpers find tiles by their visible title, as a user would.
class DashboardTest : public ExporterFixture
{
protected:
    // Prepares a complete warehouse: one draft consignment, two approved for dispatch, and
    // pendingReviews more that wait for approval. Zero gives a manager with nothing to review. A
    // test may call answer again for a procedure afterwards to replace one part of this, as the
    // narrow test does.
    void seedWarehouse(int pendingReviews)
    {
        answer(QStringLiteral("list_current_exporter_applications"),
               QJsonArray{QJsonObject{{"legal_name", "Highland Coffee Exporters Ltd"}, {"warehouse_name", "Nairobi Central Depot"},
                                      {"warehouse_code", "NBO-01"}, {"regulatory_jurisdiction_code", "AFA"},
                                      {"submitted_at", "2026-02-27T06:30:00Z"}}});
        answer(QStringLiteral("list_exporter_pending_dispatches"),
               QJsonArray{QJsonObject{{"waybill_number", "WB-1"}, {"origin_facility_name", "Othaya"}, {"expected_weight_kg", 1200}},
                          QJsonObject{{"waybill_number", "WB-2"}, {"expected_weight_kg", 600.5}}});
        // Two available rows and one quarantined. With the sealed staging lot below, the available
        // stock adds up to the "3 Lots" that the desktop test expects.
        answer(QStringLiteral("list_exporter_inventory"),
               QJsonArray{QJsonObject{{"inventory_status", "available"}}, QJsonObject{{"inventory_status", "available"}},
                          QJsonObject{{"inventory_status", "quarantined"}}});
        answer(QStringLiteral("list_exporter_staging_lots"), QJsonArray{QJsonObject{{"status", "sealed"}}});
        answer(QStringLiteral("list_exporter_quarantined_receipts"), QJsonArray{QJsonObject{{"receipt_number", "WR-9"}}});
        QJsonArray consignments{QJsonObject{{"exporter_consignment_id", "c-d"}, {"status", "draft"},
                                            {"buyer_organization_name", "Hamburg Roasters"}, {"consignment_number", "CN-1"},
                                            {"coffee_grade", "AA"}, {"contracted_quantity_kg", 19200}},
                                QJsonObject{{"status", "approved_for_dispatch"}}, QJsonObject{{"status", "approved_for_dispatch"}}};
        // The numbering starts at 0, so five reviews are Buyer 0 to Buyer 4. The tests rely on
        // these names to see which rows are shown.
        for (int i = 0; i < pendingReviews; ++i)
            consignments.append(QJsonObject{{"exporter_consignment_id", QStringLiteral("r%1").arg(i)},
                                            {"status", "ready_for_approval"},
                                            {"buyer_organization_name", QStringLiteral("Buyer %1").arg(i)}});
        answer(QStringLiteral("list_exporter_consignments"), consignments);
        // The manager role matters to the tests that expect the review block and the "Manager
        // review" tile.
        answer(QStringLiteral("list_my_facilities"),
               QJsonArray{QJsonObject{{"facility_type", "export_warehouse"},
                                      {"member_roles", QJsonArray{"exporter_organization_manager"}}}});
        answer(QStringLiteral("get_exporter_warehouse_capabilities"), QJsonObject{{"can_blend_inventory", true}});
    }
    ExporterDashboardBody *openHome(int width)
    {
        auto *home = showScreen<ExporterHomeScreen>(width, 900);
        ExporterDashboardBody *body = home->shell()->body();
        // Waits for the first load, so callers can read counts and rows at once. This is EXPECT
        // and not ASSERT because the function returns a value; after a timeout the test goes on
        // with a body that is still loading.
        EXPECT_TRUE(waitUntil([&] { return !body->isLoading(); }));
        settle();
        return body;
    }
    CircularActionTile *tile(const QString &title) const
    {
        // Hidden tiles are passed over, so a title that exists only in a part not on show gives
        // null. Callers that expect a tile must check for that before using it.
        for (auto *t : host->findChildren<CircularActionTile *>())
            if (t->isVisible() && t->item().title == title)
                return t;
        return nullptr;
    }
    void tap(const QString &title)
    {
        CircularActionTile *t = tile(title);
        // A failed ASSERT leaves only this helper, not the test that called it. The test then
        // continues without the click, and its later checks may fail as a consequence.
        ASSERT_NE(t, nullptr) << title.toStdString();
        QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
        settle();
    }
};

TEST_F(DashboardTest, AnExporterUnderReviewSeesWhereTheApplicationStands)
{
    setExporterStatus("under_review");
    answer(QStringLiteral("list_current_exporter_applications"),
           QJsonArray{QJsonObject{{"legal_name", "Highland Coffee Exporters Ltd"}, {"submitted_at", "last week"}}});
    // The tests use two widths: 799 gives the narrow page with its overview card, and 1050 gives
    // the desktop layout.
    openHome(799);
    EXPECT_EQ(labelText(QStringLiteral("registrationStatusTitle")), QStringLiteral("Registration under platform review"));
    EXPECT_EQ(labelText(QStringLiteral("registrationStatusBadge")), QStringLiteral("AWAITING APPROVAL"));
    // An unparsable date shows as received.
    EXPECT_EQ(labelText(QStringLiteral("registrationSubmittedAt")), QStringLiteral("Submitted: last week"));
    auto *seal = named<ExporterVerificationSeal>(QStringLiteral("exporterVerificationSeal"));
    ASSERT_NE(seal, nullptr);
    EXPECT_EQ(seal->text(), QStringLiteral("PENDING"));
    QStringList stats;
    // Each figure is read from a property of the stat widget, so the check does not depend on how
    // the number is painted. Before approval the three figures must read as zero.
    for (QWidget *stat : host->findChildren<QWidget *>(QStringLiteral("warehouseOverviewStat")))
        stats << stat->property("value").toString();
    EXPECT_EQ(stats, (QStringList{"(0)", "(0)", "(0)"}));
    QStringList empties;
    for (QLabel *label : host->findChildren<QLabel *>(QStringLiteral("dashboardEmptyText")))
        empties << label->text();
    EXPECT_EQ(empties, (QStringList{"Draft consignments appear after approval", "Incoming deliveries appear after approval"}));
    EXPECT_EQ(labelText(QStringLiteral("exporterHomeGreeting")), QStringLiteral("Good morning,"));
    EXPECT_EQ(named<QAbstractButton>(QStringLiteral("exporterHomeAvatar"))->text(), QStringLiteral("AN"));
    saveSnapshot(host.get(), QStringLiteral("exporter_dashboard_restricted_799"));

    // These seven tiles and the link to the incoming deliveries make eight attempts to open
    // something. Each must be stopped with a message.
    for (const char *title : {"Receive coffee", "Export inventory", "Prepare / blend stock", "Quarantine review",
                              "Draft consignment", "Consignments", "Record shipment"})
        tap(QString::fromLatin1(title));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("viewAllIncoming")));
    EXPECT_EQ(gateSnacks.size(), 8);
    // Putting the messages in a set removes duplicates, so a size of 1 proves that the eight are
    // identical and that checking the first is enough.
    EXPECT_EQ(QSet<QString>(gateSnacks.begin(), gateSnacks.end()).size(), 1);
    EXPECT_EQ(gateSnacks.first(),
              QStringLiteral("Submit and receive approval for your exporter profile before using warehouse operations."));
    EXPECT_EQ(warehouseCalls(), 0) << "no warehouse procedure for an exporter under review";
    EXPECT_TRUE(VisualChecks::pageFaults(host.get()).isEmpty()) << VisualChecks::pageFaults(host.get()).join('\n').toStdString();
}

TEST_F(DashboardTest, ApprovedWarehouseOnTheDesktop)
{
    seedWarehouse(5);
    // The body is kept here because the layout is asked of it directly; the other checks go
    // through the widgets on show.
    ExporterDashboardBody *body = openHome(1050);
    EXPECT_TRUE(body->desktopLayout());
    EXPECT_EQ(named(QStringLiteral("registrationStatusCard")), nullptr);
    EXPECT_EQ(named(QStringLiteral("warehouseOverviewCard")), nullptr) << "the desktop shows the storage bay card instead";
    EXPECT_EQ(named(QStringLiteral("readyToShipTile"))->property("value").toString(), QStringLiteral("3 Lots"));
    // One receipt is written in the count's own form.
    EXPECT_EQ(named(QStringLiteral("quarantinedTile"))->property("value").toString(), QStringLiteral("1 Receipt"));
    EXPECT_EQ(labelText(QStringLiteral("expectedShipments")), QStringLiteral("2 shipments expected"));
    // A manager with five reviews waiting: three rows and the way to the rest.
    QStringList rows;
    // findChildren returns rows in the order of the widget tree, hidden ones included. Hidden rows
    // are skipped so that the list matches what the page shows.
    for (QWidget *row : host->findChildren<QWidget *>(QStringLiteral("dashboardRow")))
        if (row->isVisible())
            rows << row->property("rowTitle").toString();
    // Three of the five reviews come first, then the draft consignment under its buyer's name,
    // then the two waybills. The two consignments approved for dispatch have no buyer in the seed
    // and get no row.
    EXPECT_EQ(rows, (QStringList{"Buyer 0", "Buyer 1", "Buyer 2", "Hamburg Roasters", "WB-1", "WB-2"}));
    EXPECT_EQ(named<QPushButton>(QStringLiteral("viewAllPendingReviews"))->text(), QStringLiteral("View all 5 pending reviews"));
    ASSERT_NE(tile(QStringLiteral("Manager review")), nullptr);
    // The badge counts the five waiting reviews, not the three that fit in the list.
    EXPECT_EQ(tile(QStringLiteral("Manager review"))->badgeText(), QStringLiteral("5"));
    EXPECT_EQ(tile(QStringLiteral("Record shipment"))->badgeText(), QStringLiteral("2"));
    EXPECT_EQ(tile(QStringLiteral("Quarantine review"))->badgeText(), QStringLiteral("1"));
    EXPECT_EQ(tile(QStringLiteral("Prepare / blend stock"))->item().subtitle, QStringLiteral("Staging lots"));
    saveSnapshot(host.get(), QStringLiteral("exporter_dashboard_verified_1050"));

    tap(QStringLiteral("Receive coffee"));
    EXPECT_EQ(state->exporterDesktopView, ExporterDesktopView::incoming) << "desktop openings switch the workstation view";
    tap(QStringLiteral("Draft consignment"));
    EXPECT_EQ(state->exporterDesktopView, ExporterDesktopView::draftConsignment);
    EXPECT_TRUE(gateSnacks.isEmpty());
    // One request in total: the page loaded the deliveries once, and switching the workstation
    // view twice did not ask for them again.
    EXPECT_EQ(calls.value(QStringLiteral("list_exporter_pending_dispatches")).size(), 1);
}

TEST_F(DashboardTest, NarrowApprovedWarehouseAndItsRules)
{
    seedWarehouse(0);
    // These answers replace parts of the seed with near misses. "Available" with a capital is not
    // the status the page counts, and a closed staging lot is no stock either, so the draft tile
    // below is refused for want of accepted stock.
    answer(QStringLiteral("list_exporter_inventory"), QJsonArray{QJsonObject{{"inventory_status", "Available"}}});
    answer(QStringLiteral("list_exporter_staging_lots"), QJsonArray{QJsonObject{{"status", "closed"}}});
    // The capability is the text "true" and not the boolean. The page must take that as not
    // enabled, as the tile's subtitle and the refusal below show.
    answer(QStringLiteral("get_exporter_warehouse_capabilities"), QJsonObject{{"can_blend_inventory", "true"}});
    openHome(799);
    EXPECT_EQ(labelText(QStringLiteral("overviewOrganisation")), QStringLiteral("Highland Coffee Exporters Ltd"));
    EXPECT_EQ(labelText(QStringLiteral("overviewDetail")), QStringLiteral("Nairobi Central Depot \u00B7 NBO-01 \u00B7 AFA"));
    EXPECT_EQ(named<ExporterVerificationSeal>(QStringLiteral("exporterVerificationSeal"))->text(), QStringLiteral("APPROVED"));
    // A manager without pending reviews still sees the block on a narrow window.
    QStringList empties;
    for (QLabel *label : host->findChildren<QLabel *>(QStringLiteral("dashboardEmptyText")))
        if (label->isVisible())
            empties << label->text();
    EXPECT_TRUE(empties.contains(QStringLiteral("No consignments are waiting for your review.")));
    EXPECT_EQ(tile(QStringLiteral("Prepare / blend stock"))->item().subtitle, QStringLiteral("Not enabled for warehouse"));
    // The verified badge follows the name, not the far end of the header.
    settle();
    auto *name = named<QLabel>(QStringLiteral("exporterHomeName"));
    QWidget *badge = named(QStringLiteral("exporterHomeVerified"));
    // Both pointers are used straight away below, so a missing widget must end the test here.
    ASSERT_TRUE(name && badge);
    ASSERT_TRUE(badge->isVisible());
    // The label can be wider than its text, so the end of the name is its left edge plus the
    // measured width of the words. The badge must then start between 0 and 16 pixels after that
    // point, in the host's coordinates.
    const int nameEnd = name->mapTo(host.get(), QPoint(0, 0)).x() + QFontMetrics(name->font()).horizontalAdvance(name->text());
    EXPECT_LE(badge->mapTo(host.get(), QPoint(0, 0)).x() - nameEnd, 16);
    EXPECT_GE(badge->mapTo(host.get(), QPoint(0, 0)).x(), nameEnd);
    saveSnapshot(host.get(), QStringLiteral("exporter_dashboard_verified_799"));
    tap(QStringLiteral("Prepare / blend stock"));
    tap(QStringLiteral("Draft consignment"));
    // The messages are compared as a list, so they must come in the order of the two taps, with
    // nothing else between them.
    EXPECT_EQ(gateSnacks, (QStringList{"Blending is not enabled for this export warehouse.",
                                       "Receive accepted stock before creating a draft consignment."}));
    // On a narrow window an opening pushes the page over the tabs.
    tap(QStringLiteral("Export inventory"));
    // The count of 2 is the home page with the inventory page on top. The desktop test sees no
    // such push; there the same kind of tap changes the workstation view in the state.
    EXPECT_EQ(navigator->count(), 2);
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("ExporterInventoryScreen"));
}

TEST_F(DashboardTest, FailuresKeepTheListsAndTheRefreshTickReloads)
{
    seedWarehouse(0);
    // The first load must succeed before anything is refused, since the test is about what the
    // page keeps from it.
    ExporterDashboardBody *body = openHome(1050);
    refuse(QStringLiteral("get_exporter_warehouse_capabilities"), QStringLiteral("no"), 500);
    // The spy is connected before the refresh, so the signal of this load cannot be missed. It is
    // reused for the second refresh, where wait needs a fresh signal and does not count the
    // earlier one.
    QSignalSpy loaded(body, &ExporterDashboardBody::loaded);
    ExporterWorkflowRefresh::instance().refresh();
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_TRUE(body->blendingEnabled()) << "a failing capability check leaves blending on";
    refuse(QStringLiteral("list_exporter_inventory"), QStringLiteral("down"), 503);
    ExporterWorkflowRefresh::instance().refresh();
    // The signal comes even when a list is refused, so it marks the end of a load and not its
    // success.
    ASSERT_TRUE(loaded.wait(5000));
    // Three is the number of inventory rows in the seed; an empty list here would mean that the
    // refused load had overwritten them.
    EXPECT_EQ(body->lists().inventory.size(), 3) << "the previous lists stay";
    EXPECT_EQ(snackText(), QString()) << "no message";
}

TEST_F(DashboardTest, StatusCheckReportsTheStateNowInForce)
{
    setExporterStatus("suspended");
    openHome(1050);
    EXPECT_EQ(labelText(QStringLiteral("registrationStatusTitle")), QStringLiteral("Exporter access unavailable"));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("registrationStatusButton")));
    // The message arrives only after the status check has finished, so it is awaited and not read
    // straight after the click.
    ASSERT_TRUE(waitUntil([&] { return !gateSnacks.isEmpty(); }));
    EXPECT_EQ(gateSnacks.last(), QStringLiteral("Your exporter approval is not active. Contact the platform administrator."));
    // The enrolments reload before the message: an approval that arrived meanwhile counts.
    // The account is signed in, and the backend now holds its approved enrolment; a reload
    // reads the enrolments, and with the facility access refreshed asks for that access.
    runTask(client().auth().signInWithOtp(kExporterPhone));
    runTask(client().auth().verifyOtp(QStringLiteral("sms"), kExporterPhone, m_backend.otpCode()));
    // The row needs the account id of the session, so it can be added only after the code has been
    // verified. It goes directly into the backend's table, and the page learns of it only by
    // reading the enrolments again.
    m_backend.table(QStringLiteral("user_role_enrollments"))
        .insert(QJsonObject{{"account_id", AuthSupport::sessionUserId()}, {"role", "exporter"}, {"status", "approved"}});
    // Counts the reads alone: requests to the same path with another method are left out.
    const auto reloadsSent = [this] {
        int sent = 0;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/user_role_enrollments")))
            sent += r.method == "GET" ? 1 : 0;
        return sent;
    };
    // The answers must be in place before the click, because the approval found by that click
    // makes the page load the warehouse.
    seedWarehouse(0);
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("registrationStatusButton")));
    // The first refusal is still in the list, so the second message brings the size to 2.
    ASSERT_TRUE(waitUntil([&] { return gateSnacks.size() == 2; }));
    const bool refresh = !m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/has_active_facility_staff_workspace_access")).isEmpty();
    EXPECT_TRUE(refresh);
    const int reloads = reloadsSent();
    // A single read is expected although the button has been clicked twice: one check before the
    // account signed in, and one after it.
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(gateSnacks.last(), QStringLiteral("Your exporter profile has been approved. Warehouse operations are now available."));
    // The inventory was asked for without opening the screen again, so the new approval took
    // effect on the page already on show.
    EXPECT_GT(calls.value(QStringLiteral("list_exporter_inventory")).size(), 0);
}

TEST_F(DashboardTest, TheNarrowHomeHeaderCarriesTheLightBell)
{
    // The factory must be set before the screen is opened, because the header takes its bell from
    // it while it is being built.
    HeaderAlertSlot::factory() = HeaderAlertButton::slotFactory(*state);
    seedWarehouse(0);
    openHome(799);
    // The factory is shared by the whole program and was made from this test's state. It is
    // cleared once the header has its bell, so that later tests do not build one from a state that
    // is gone.
    HeaderAlertSlot::factory() = {};
    // The cast gives null both when the slot is missing and when it holds some other widget, so
    // the next check covers either case.
    auto *bell = qobject_cast<HeaderAlertButton *>(named(QStringLiteral("headerAlertSlot")));
    ASSERT_NE(bell, nullptr);
    EXPECT_TRUE(bell->isVisible());
    // Light on the green header, unlike the slate bell of the white workstation bar.
    EXPECT_EQ(bell->colors().icon, HeaderIconButton::Colors{}.icon);
    auto *pill = named(QStringLiteral("exporterHomeOnlinePill"));
    ASSERT_NE(pill, nullptr);
    // Both rectangles are moved into the host's coordinates first. Positions relative to different
    // parents could not be compared.
    EXPECT_FALSE(QRect(bell->mapTo(host.get(), QPoint(0, 0)), bell->size())
                     .intersects(QRect(pill->mapTo(host.get(), QPoint(0, 0)), pill->size())));
    saveSnapshot(host.get(), QStringLiteral("exporter_home_bell_799"));

    // The avatar's lock dialog is a dialog on this narrow window too, closed by its Cancel.
    auto *avatar = named<QAbstractButton>(QStringLiteral("exporterHomeAvatar"));
    ASSERT_NE(avatar, nullptr);
    avatar->click();
    QWidget *lock = Ui::waitFor<QWidget>(host.get(), QStringLiteral("exporterLockDialog"));
    ASSERT_NE(lock, nullptr);
    ResponsiveModal *modal = ResponsiveModal::of(lock);
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->form(), ResponsiveModal::Form::dialog);
    // The dialog has no close button of its own, which leaves Cancel as the way out that is tried
    // next.
    EXPECT_EQ(modal->findChild<QToolButton *>(QStringLiteral("modalCloseButton")), nullptr);
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("exporterLockCancel")));
    // The dialog may go away only after the event loop has run, so its absence is awaited.
    EXPECT_TRUE(waitUntil([&] { return named(QStringLiteral("exporterLockDialog")) == nullptr; }));
}

} // namespace
