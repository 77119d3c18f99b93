/*
 * Checks the desktop sidebar in two layers: the list of entries built from the app state, and the
 * view that draws them as rows. Most tests need no widgets: they set state, build the list, look
 * at labels and trailing marks, or run an entry's press action and then read the selected desktop
 * view and gates.events. A built list does not follow later state changes, so it is built again
 * after each one. View, group flags and recorded events carry over within a test, which is why
 * some loops reset them. The later tests show the shell at 1280, where the tree exists, and click
 * real rows.
 */
#include "screens/shell/desktop_workstation.h"
#include "screens/shell/sidebar_tree.h"
#include "shell/shell_fixture.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>

#include <optional>

namespace {

using Kind = SidebarEntry::Kind;
using Trailing = SidebarEntry::Trailing;

class SidebarTreeTest : public ShellFixture
{
protected:
    // Builds a new list from the state as it is now, for the current role. The pending count is
    // passed in separately and is 0 unless a test is about the sync entry.
    QList<SidebarEntry> tree(int pending = 0) { return SidebarTree::build(*state, state->currentRole, pending); }

    // A copy of the entry: the lists are built anew by every tree() call, so a pointer into
    // one would outlive it.
    static std::optional<SidebarEntry> find(const QList<SidebarEntry> &entries, const QString &label)
    {
        // Headings are passed over, so a label that also served as a heading would still give the
        // entry that can be pressed. The first match wins.
        for (const SidebarEntry &entry : entries)
            if (entry.label == label && entry.kind != Kind::sectionHeader && entry.kind != Kind::groupLabel)
                return entry;
        return std::nullopt;
    }

    // Runs an entry's action the way a click would, but without a row, hence the null widget. The
    // tree is built afresh, so the action matches the current state. A missing label fails here,
    // before the optional is dereferenced, but the ASSERT leaves only this helper and the calling
    // test goes on.
    void press(const QString &label)
    {
        const QList<SidebarEntry> entries = tree();
        const std::optional<SidebarEntry> entry = find(entries, label);
        ASSERT_TRUE(entry.has_value()) << label.toStdString();
        entry->onPress(nullptr);
    }

    // Turns the list into plain text in which a prefix shows the kind: "# " for a section, "## "
    // for a group, "- " for a sub-action and nothing for an item. One comparison then pins order
    // and nesting together, as with "Activities" followed by "- Log Harvest".
    static QStringList shape(const QList<SidebarEntry> &entries)
    {
        QStringList out;
        for (const SidebarEntry &entry : entries) {
            // There is no default case, so a compiler can warn about a new kind that is not
            // handled. Such an entry would otherwise be left out of the result.
            switch (entry.kind) {
            case Kind::sectionHeader: out.append(QStringLiteral("# ") + entry.label); break;
            case Kind::groupLabel: out.append(QStringLiteral("## ") + entry.label); break;
            case Kind::item: out.append(entry.label); break;
            case Kind::subAction: out.append(QStringLiteral("- ") + entry.label); break;
            }
        }
        return out;
    }

    // Sets the aggregator's enrolment status and facility type only. The processor application
    // status is a separate approval, which tests that depend on it set themselves.
    void aggregatorAt(const char *type, const char *status = "approved")
    {
        signIn(UserRole::aggregator, status);
        state->activePrimaryFacilityType = QString::fromLatin1(type);
    }
};

TEST_F(SidebarTreeTest, FarmerTreeOrderAndKycGate)
{
    signIn(UserRole::farmer, "not_a_status_yet");
    // Replaces whatever enrolment signIn() left, so the tree is built for a farmer without any
    // row. No notification is needed, because tree() reads the state directly.
    state->enrollmentsByRole = EnrollmentMap(); // no farmer row: not started
    // The complete tree is listed even for a farmer who has not started: gated entries stay
    // visible, and the gate answers only when one is pressed.
    EXPECT_EQ(shape(tree()),
              (QStringList{"# FARM OPERATIONS", "Overview", "Activities", "- Log Harvest", "- Sealed Batches & QR",
                           "- Coop Dispatch", "- Direct Field Log", "Plots", "# TRADE & INPUT CREDIT",
                           "Input Financing", "- My Credit Ledger", "- Partner Agrovets", "- Settlements & Payouts",
                           "# TRACEABILITY & SAFETY", "Verify Batch (QR)", "EUDR Compliance", "Sync",
                           "Alerts & Weather", "# SETTINGS & PROFILE", "KYC & Land Tenure", "More"}));
    press(QStringLiteral("Plots"));
    EXPECT_EQ(gates.events, QStringList{QStringLiteral("kyc:GIS Plot Mapping")});
    // The stopped press must not move the view, which is still the overview it started from.
    EXPECT_EQ(state->farmerDesktopView, FarmerDesktopView::overview);
    press(QStringLiteral("Sync"));
    EXPECT_EQ(state->farmerDesktopView, FarmerDesktopView::syncCenter);
    // Still one event, the one from Plots: opening Sync added none.
    EXPECT_EQ(gates.events.size(), 1);
    EXPECT_TRUE(find(tree(), QStringLiteral("Sync"))->selected);
    // The pending pill shows the count on the sync entry only when there is something.
    EXPECT_EQ(find(tree(5), QStringLiteral("Sync"))->trailingText, QStringLiteral("5"));
    EXPECT_EQ(find(tree(0), QStringLiteral("Sync"))->trailing, Trailing::none);
}

TEST_F(SidebarTreeTest, UnverifiedAggregatorIsGatedExceptTheOpenEntries)
{
    aggregatorAt("collection_hub", "submitted");
    // These entries include both group heads and plain items. Each must be stopped by the same
    // aggregator gate.
    for (const char *label : {"Batch Management", "Aggregate Lots", "Dispatch History", "Finance Workspace",
                              "Duvevor Directory", "Receive Produce", "Processing Hub", "Walk-in Intake"}) {
        // Cleared for each label, because the check below compares the whole list with a single
        // event.
        gates.events.clear();
        press(QString::fromUtf8(label));
        EXPECT_EQ(gates.events, QStringList{QStringLiteral("aggregator")}) << label;
        EXPECT_EQ(state->aggregatorDesktopView, AggregatorDesktopView::dashboard) << label;
    }
    // The order matters for the last row. The view starts at the dashboard, so Intake Overview
    // proves something only after Facility Settings has moved the view away from it.
    const struct
    {
        const char *label;
        AggregatorDesktopView view;
    } open[] = {{"QR Tag Scanner", AggregatorDesktopView::qrScanner},
                {"Sync Center", AggregatorDesktopView::syncCenter},
                {"Facility Settings", AggregatorDesktopView::facilitySettings},
                {"Intake Overview", AggregatorDesktopView::dashboard}};
    gates.events.clear();
    for (const auto &entry : open) {
        press(QString::fromUtf8(entry.label));
        EXPECT_EQ(state->aggregatorDesktopView, entry.view) << entry.label;
    }
    // The events were cleared once before the loop, so this one check covers all four presses.
    EXPECT_TRUE(gates.events.isEmpty());
}

// The home's status card says operations unlock after approval: until then every entry
// that opens only the reason carries the lock, and the open ones do not.
TEST_F(SidebarTreeTest, AnUnapprovedHomesGatedEntriesCarryTheLock)
{
    aggregatorAt("collection_hub", "under_review");
    // The manager flag adds the management entries, and the two expanded groups add their
    // sub-entries. Without them, labels such as Staff & Duties or Scan QR Ticket would not be in
    // the list to look up.
    state->isFacilityManager = true;
    state->receiveProduceGroupExpanded = true;
    state->processingHubGroupExpanded = true;
    const QList<SidebarEntry> entries = tree();
    for (const char *label : {"Receive Produce", "Walk-in Intake", "Scan QR Ticket", "Processing Hub", "Incoming Produce",
                              "Processing Runs", "Quality & QA Release", "Processed Dispatch", "Master Workbench",
                              "Staff & Duties", "Compliance Docs", "Batch Management", "Aggregate Lots",
                              "Dispatch History", "Finance Workspace", "Duvevor Directory"}) {
        const std::optional<SidebarEntry> entry = find(entries, QString::fromUtf8(label));
        ASSERT_TRUE(entry.has_value()) << label;
        EXPECT_EQ(entry->trailing, Trailing::lock) << label;
    }
    // Only the lock is excluded here, since an open entry may carry another mark, such as the
    // pending pill on Sync Center.
    for (const char *label : {"Intake Overview", "QR Tag Scanner", "Sync Center", "Facility Settings"})
        EXPECT_NE(find(entries, QString::fromUtf8(label))->trailing, Trailing::lock) << label;
    // The snapshot is taken now, while the enrolment is still under review and the locks are
    // drawn. The lines below approve it.
    showShell(1280, 1000);
    saveSnapshot(host.get(), QStringLiteral("sidebar_hub_under_review_1280"));

    // Approved: no entry of the collection hub is locked by the facility's approval.
    enrol(UserRole::aggregator, "approved");
    // Two approvals are involved: the enrolment and the processor application. The processing
    // entries stay locked at a collection hub or wet mill while the second one is missing, even if
    // the first is granted.
    state->processorApplicationStatus = QStringLiteral("approved");
    for (const char *label : {"Receive Produce", "Walk-in Intake", "Scan QR Ticket", "Batch Management", "Aggregate Lots",
                              "Dispatch History", "Staff & Duties", "Compliance Docs"})
        EXPECT_NE(find(tree(), QString::fromUtf8(label))->trailing, Trailing::lock) << label;

    aggregatorAt("dry_mill", "under_review");
    // Set again after the new sign-in, so that Master Workbench, Staff & Duties and Compliance
    // Docs are in the list whatever signIn() leaves in the state. No group has to be expanded, as
    // the dry mill's tree has no sub-entries.
    state->isFacilityManager = true;
    const QList<SidebarEntry> mill = tree();
    for (const char *label : {"Receive Parchment", "Incoming Parchment", "Hulling Runs", "Master Workbench",
                              "Parchment Silos & Stock", "Quality & QA Release", "Grade Dispatch", "Dispatch History",
                              "Client Accounts", "Outturn Statements", "Staff & Duties", "Compliance Docs"})
        EXPECT_EQ(find(mill, QString::fromUtf8(label))->trailing, Trailing::lock) << label;
    for (const char *label : {"QR Tag Scanner", "Sync Center", "Facility Settings"})
        EXPECT_NE(find(mill, QString::fromUtf8(label))->trailing, Trailing::lock) << label;
}

TEST_F(SidebarTreeTest, AnUnapprovedExportersOperationsCarryTheLock)
{
    signIn(UserRole::exporter, "under_review");
    const QList<SidebarEntry> entries = tree();
    for (const char *label : {"Receive coffee", "Export inventory", "Prepare / blend stock", "Quarantine review",
                              "Manager review", "Draft consignment", "Consignments", "Record shipment"})
        EXPECT_EQ(find(entries, QString::fromUtf8(label))->trailing, Trailing::lock) << label;
    // Stricter than the check for the hub: these open entries must carry no mark at all.
    for (const char *label : {"Overview", "Operational alerts", "More"})
        EXPECT_EQ(find(entries, QString::fromUtf8(label))->trailing, Trailing::none) << label;
    showShell(1280, 900);
    saveSnapshot(host.get(), QStringLiteral("sidebar_exporter_under_review_1280"));

    enrol(UserRole::exporter, "verified");
    // Goes through the whole tree instead of a list of labels, so a lock left on an entry not
    // named above is caught too.
    for (const SidebarEntry &entry : tree())
        EXPECT_NE(entry.trailing, Trailing::lock) << entry.label.toStdString();
}

struct ProcessingCase
{
    // Status of the processor application, not of the enrolment, which aggregatorAt() leaves
    // approved.
    const char *status;
    // The message alone. The test puts "snack:" in front of it before comparing it with the
    // recorded event.
    const char *snack;
};

// Derives from SidebarTreeTest to reuse tree(), find() and press(), and adds the parameter that
// TEST_P needs.
class ProcessingGateTreeTest : public SidebarTreeTest, public ::testing::WithParamInterface<ProcessingCase>
{
};

TEST_P(ProcessingGateTreeTest, WetMillWithoutApprovalMovesToTheHub)
{
    // The enrolment is approved by default here, so the aggregator gate lets the press through and
    // only the missing processor approval can hold it back.
    aggregatorAt("wet_mill");
    state->processorApplicationStatus = QString::fromLatin1(GetParam().status);
    const std::optional<SidebarEntry> runs = find(tree(), QStringLiteral("Processing Runs"));
    ASSERT_TRUE(runs.has_value());
    EXPECT_EQ(runs->trailing, Trailing::lock);
    press(QStringLiteral("Processing Runs"));
    // Unlike the aggregator gate, which leaves the view alone, this one moves it to the hub and
    // gives the reason in a message.
    EXPECT_EQ(state->aggregatorDesktopView, AggregatorDesktopView::processingHub);
    EXPECT_EQ(gates.events, QStringList{QStringLiteral("snack:") + QString::fromLatin1(GetParam().snack)});
}

// Four statuses lead to two messages: submitted and under_review are told to wait, while rejected
// and not_started are told to complete the registration. Without a name generator, googletest
// numbers these cases from 0.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ProcessingGateTreeTest,
    ::testing::Values(
        ProcessingCase{"submitted", "Processor registration is pending approval. Processing operations will unlock once approved."},
        ProcessingCase{"under_review", "Processor registration is pending approval. Processing operations will unlock once approved."},
        ProcessingCase{"rejected", "Complete and obtain approval for facility processor registration before accessing processing operations."},
        ProcessingCase{"not_started", "Complete and obtain approval for facility processor registration before accessing processing operations."}));

TEST_F(SidebarTreeTest, ApprovedCountsAndColours)
{
    aggregatorAt("wet_mill");
    state->processorApplicationStatus = QStringLiteral("approved");
    state->isFacilityManager = true;
    // The values are matched to entries by position: 150 incoming reads 99+, 0 gives Processing
    // Runs no mark, 7 goes to quality, 12 to processed dispatch and 3 to mill dispatch. All five
    // differ, so a swapped field shows up.
    state->processingHubCounts = {150, 0, 7, 12, 3};
    const QList<SidebarEntry> entries = tree();
    const struct
    {
        const char *label;
        Trailing trailing;
        const char *text;
        // A default QColor is invalid and marks the rows without a count, for which no colour is
        // compared.
        QColor color;
    } cases[] = {{"Incoming Produce", Trailing::count, "99+", SidebarTree::teal()},
                 {"Processing Runs", Trailing::none, "", QColor()},
                 {"Mill Dispatch", Trailing::count, "3", SidebarTree::teal()},
                 {"Quality & QA Release", Trailing::count, "7", SidebarTree::violet()},
                 {"Processed Dispatch", Trailing::count, "12", SidebarTree::blue()},
                 {"Master Workbench", Trailing::none, "", QColor()}};
    for (const auto &c : cases) {
        const std::optional<SidebarEntry> entry = find(entries, QString::fromUtf8(c.label));
        ASSERT_TRUE(entry.has_value()) << c.label;
        EXPECT_EQ(entry->trailing, c.trailing) << c.label;
        EXPECT_EQ(entry->trailingText, QString::fromLatin1(c.text)) << c.label;
        if (c.color.isValid()) {
            EXPECT_EQ(entry->trailingColor, c.color) << c.label;
        }
    }
    EXPECT_TRUE(shape(entries).contains(QStringLiteral("## MANAGEMENT")));
    press(QStringLiteral("Processing Runs"));
    // With the processor approved, the press that otherwise ends at the hub now opens the runs
    // themselves.
    EXPECT_EQ(state->aggregatorDesktopView, AggregatorDesktopView::processingRuns);
}

TEST_F(SidebarTreeTest, MarketingWarehouseIncomingGreenOpensWithoutApproval)
{
    aggregatorAt("marketing_warehouse");
    // Only the incoming count is set. The processor application is left alone, because this entry
    // has to open without it.
    state->processingHubCounts.incoming = 4;
    const std::optional<SidebarEntry> incoming = find(tree(), QStringLiteral("Incoming Green"));
    ASSERT_TRUE(incoming.has_value());
    EXPECT_EQ(incoming->trailingText, QStringLiteral("4"));
    // Incoming Green takes the place of Incoming Produce at this facility type, so the two must
    // not appear together.
    EXPECT_FALSE(find(tree(), QStringLiteral("Incoming Produce")).has_value());
    press(QStringLiteral("Incoming Green"));
    EXPECT_EQ(state->aggregatorDesktopView, AggregatorDesktopView::incomingGreen);
    EXPECT_TRUE(gates.events.isEmpty());
    // Highlighted as the incoming entry, but not as the processing hub.
    const QList<SidebarEntry> after = tree();
    EXPECT_TRUE(find(after, QStringLiteral("Incoming Green"))->selected);
    EXPECT_FALSE(find(after, QStringLiteral("Processing Hub"))->selected);
}

// Processor registration does not apply at a marketing warehouse: its locked processing
// entries open the hub (its warehouse workspace says why) and no message asks for one.
TEST_F(SidebarTreeTest, AMarketingWarehousesLockedProcessingEntriesOpenTheHubWithoutARegistrationMessage)
{
    aggregatorAt("marketing_warehouse");
    for (const char *status : {"not_started", "submitted", "rejected"}) {
        state->processorApplicationStatus = QString::fromLatin1(status);
        for (const char *label : {"Processing Runs", "Quality & QA Release", "Processed Dispatch"}) {
            // The previous press left the view at the hub. Without this reset the check below
            // would pass even if the next press did nothing.
            state->setAggregatorDesktopView(AggregatorDesktopView::dashboard);
            const std::optional<SidebarEntry> entry = find(tree(), QString::fromUtf8(label));
            ASSERT_TRUE(entry.has_value()) << label;
            EXPECT_EQ(entry->trailing, Trailing::lock) << label;
            press(QString::fromUtf8(label));
            EXPECT_EQ(state->aggregatorDesktopView, AggregatorDesktopView::processingHub) << label;
            // The events are not cleared inside the loops, so a message raised by one press also
            // fails the rounds after it. The first failure names the status and label responsible.
            EXPECT_TRUE(gates.events.isEmpty()) << status << " " << label << ": " << gates.events.join(QStringLiteral("; ")).toStdString();
        }
    }
}

TEST_F(SidebarTreeTest, ManagementGroupOnlyForManagersMillDispatchByAccess)
{
    aggregatorAt("collection_hub");
    // Staff access alone is not enough: it brings neither the management group nor Mill Dispatch.
    // The dispatcher role below adds the dispatch entry, and the manager flag adds the group.
    state->hasFacilityStaffWorkspaceAccess = true;
    QStringList entries = shape(tree());
    EXPECT_FALSE(entries.contains(QStringLiteral("## MANAGEMENT")));
    EXPECT_FALSE(entries.contains(QStringLiteral("- Mill Dispatch")));
    EXPECT_FALSE(entries.contains(QStringLiteral("- Staff & Duties")));
    state->facilityRoles = {QStringLiteral("dispatcher")};
    EXPECT_TRUE(shape(tree()).contains(QStringLiteral("- Mill Dispatch")));
    state->isFacilityManager = true;
    entries = shape(tree());
    // indexOf() gives -1 when the heading is absent, and the ASSERT stops the test then, before
    // the position is used as the start of a slice.
    const int management = int(entries.indexOf(QStringLiteral("## MANAGEMENT")));
    ASSERT_GE(management, 0);
    // Taking four consecutive lines proves that the three entries stand directly under their
    // heading, in this order, and not merely somewhere in the tree.
    EXPECT_EQ(entries.mid(management, 4),
              (QStringList{"## MANAGEMENT", "- Master Workbench", "- Staff & Duties", "- Compliance Docs"}));
}

TEST_F(SidebarTreeTest, ReceiveAndProcessingGroups)
{
    aggregatorAt("collection_hub");
    // The first press opens the group and moves the view to the walk-in page. The second press
    // only closes the group and must leave the view where it is.
    press(QStringLiteral("Receive Produce"));
    EXPECT_EQ(state->aggregatorDesktopView, AggregatorDesktopView::receiveProduceWalkin);
    EXPECT_TRUE(state->receiveProduceGroupExpanded);
    EXPECT_EQ(find(tree(), QStringLiteral("Receive Produce"))->trailing, Trailing::chevronOpen);
    press(QStringLiteral("Receive Produce"));
    EXPECT_FALSE(state->receiveProduceGroupExpanded);
    EXPECT_EQ(state->aggregatorDesktopView, AggregatorDesktopView::receiveProduceWalkin);
    EXPECT_EQ(find(tree(), QStringLiteral("Receive Produce"))->trailing, Trailing::chevronClosed);
    // A closed group leaves its sub-entries out of the list altogether; they are not kept as
    // hidden entries.
    EXPECT_FALSE(find(tree(), QStringLiteral("Scan QR Ticket")).has_value());

    // The next check means something only if the group is open beforehand. Pressing its head from
    // another view must then open the hub without closing the group, unlike the second press on
    // Receive Produce above.
    ASSERT_TRUE(state->processingHubGroupExpanded);
    press(QStringLiteral("Processing Hub"));
    EXPECT_TRUE(state->processingHubGroupExpanded);
    EXPECT_EQ(state->aggregatorDesktopView, AggregatorDesktopView::processingHub);
    EXPECT_TRUE(find(tree(), QStringLiteral("Processing Hub"))->selected);
}

TEST_F(SidebarTreeTest, DryMillTree)
{
    aggregatorAt("dry_mill");
    state->processorApplicationStatus = QStringLiteral("submitted");
    // Five different numbers, so each entry reveals which one it reads: Incoming Parchment shows
    // the first, 5, and Grade Dispatch the fourth, 8.
    state->processingHubCounts = {5, 2, 1, 8, 9};
    const QList<SidebarEntry> entries = tree(4);
    EXPECT_EQ(shape(entries),
              (QStringList{"# INWARD LOGISTICS", "Receive Parchment", "Incoming Parchment", "# MILLING OPERATIONS",
                           "Hulling Runs", "Parchment Silos & Stock", "# QUALITY & RELEASES", "Quality & QA Release",
                           "QR Tag Scanner", "# LOGISTICS & DISPATCH", "Grade Dispatch", "Dispatch History",
                           "# COMMERCIAL & CLIENTS", "Client Accounts", "Outturn Statements", "# FACILITY ADMIN",
                           "Sync Center", "Facility Settings"}));
    EXPECT_EQ(find(entries, QStringLiteral("Hulling Runs"))->trailing, Trailing::lock);
    EXPECT_EQ(find(entries, QStringLiteral("Incoming Parchment"))->trailingText, QStringLiteral("5"));
    EXPECT_EQ(find(entries, QStringLiteral("Grade Dispatch"))->trailingText, QStringLiteral("8"));
    const std::optional<SidebarEntry> sync = find(entries, QStringLiteral("Sync Center"));
    // Four writes are pending, yet the text is empty: in the dry mill's tree the entry shows the
    // pill as a mark without a number.
    EXPECT_EQ(sync->trailing, Trailing::pendingPill);
    EXPECT_TRUE(sync->trailingText.isEmpty());
    // Without approval the hulling runs still open: at a dry mill no view asks for it.
    press(QStringLiteral("Hulling Runs"));
    EXPECT_EQ(state->aggregatorDesktopView, AggregatorDesktopView::processingRuns);
    EXPECT_TRUE(gates.events.isEmpty());
    state->isFacilityManager = true;
    const QStringList managed = shape(tree());
    EXPECT_TRUE(managed.contains(QStringLiteral("Master Workbench")));
    // In this tree the management entries are plain items directly below the FACILITY ADMIN
    // heading, with no MANAGEMENT group label and no "- " prefix.
    EXPECT_EQ(managed.mid(managed.indexOf(QStringLiteral("# FACILITY ADMIN")), 3),
              (QStringList{"# FACILITY ADMIN", "Staff & Duties", "Compliance Docs"}));
}

TEST_F(SidebarTreeTest, AgrovetCreditPillAndPickup)
{
    signIn(UserRole::agrovet, "under_review");
    // The larger number shows that this pill is not shortened: 120 pending requests read 120,
    // whereas the processing counts turn into 99+.
    for (const int pending : {3, 120}) {
        // Without this the second round would add to the first one's requests and the pill would
        // count 123.
        state->operatorCreditRequests.clear();
        // Odd rows carry a pending_approval status and even rows an empty one, with status pending
        // in both. Both shapes must be counted.
        for (int i = 0; i < pending; ++i)
            state->operatorCreditRequests.append(
                QVariantMap{{QStringLiteral("approval_status"), i % 2 ? QStringLiteral("pending_approval") : QString()},
                            {QStringLiteral("status"), QStringLiteral("pending")}});
        // One approved request is added that must not count: in the first round the list holds
        // four and the pill says 3.
        state->operatorCreditRequests.append(QVariantMap{{QStringLiteral("status"), QStringLiteral("approved")}});
        const std::optional<SidebarEntry> credits = find(tree(), QStringLiteral("Credit Requests"));
        EXPECT_EQ(credits->trailing, Trailing::creditPill);
        EXPECT_EQ(credits->trailingText, QString::number(pending));
    }
    // No agrovet entry is gated, even under review.
    press(QStringLiteral("Catalog & Stock"));
    EXPECT_EQ(state->agrovetDesktopView, AgrovetDesktopView::catalog);
    press(QStringLiteral("Verify Pickup OTP"));
    EXPECT_EQ(gates.events, QStringList{QStringLiteral("pickup")});
    // Verifying a pickup is an action and not a view, so the entry must not be highlighted after
    // the press.
    EXPECT_FALSE(find(tree(), QStringLiteral("Verify Pickup OTP"))->selected);
}

TEST_F(SidebarTreeTest, ExporterGate)
{
    signIn(UserRole::exporter, "under_review");
    press(QStringLiteral("Consignments"));
    EXPECT_EQ(state->exporterDesktopView, ExporterDesktopView::dashboard);
    EXPECT_EQ(gates.events.size(), 1);
    // Only the start of the message is compared here, enough to show which gate answered.
    EXPECT_TRUE(gates.events.first().startsWith(QStringLiteral("snack:Submit and receive approval")));
    // Overview comes last because the view is already the dashboard at this point. Coming from the
    // settings, the press has to move it.
    for (const auto &[label, view] : {std::pair{"Operational alerts", ExporterDesktopView::alerts},
                                      std::pair{"More", ExporterDesktopView::settings},
                                      std::pair{"Overview", ExporterDesktopView::dashboard}}) {
        press(QString::fromUtf8(label));
        EXPECT_EQ(state->exporterDesktopView, view) << label;
    }
    // Still the single event from Consignments, so none of the three open entries raised a
    // message.
    EXPECT_EQ(gates.events.size(), 1);
}

TEST_F(SidebarTreeTest, TreeViewRendersEntriesAndPressesThem)
{
    signIn(UserRole::farmer, "verified");
    showShell(1280);
    SidebarTreeView *view = shell->tree();
    ASSERT_NE(view, nullptr);
    QFrame *target = nullptr;
    // Rows share one object name, so the wanted one is picked by its entryLabel property.
    for (QFrame *row : view->findChildren<QFrame *>(QStringLiteral("treeEntry")))
        if (row->property("entryLabel").toString() == QLatin1String("Partner Agrovets"))
            target = row;
    ASSERT_NE(target, nullptr);
    // A real mouse click on the row, which covers the path from the widget to the entry's action
    // that press() skips.
    QTest::mouseClick(target, Qt::LeftButton);
    settle();
    EXPECT_EQ(state->farmerDesktopView, FarmerDesktopView::agrovetDirectory);
    // The state alone would not prove that the screen followed, so the label of the displayed view
    // is read as well.
    EXPECT_EQ(shell->workstation()->findChild<QLabel *>(QStringLiteral("workstationViewLabel"))->text(),
              QStringLiteral("Partner Agrovets"));
}

} // namespace

namespace {

// A locked processing entry changes the view and tells why in a snack bar; the change
// rebuilds the tree, and with it the row that was pressed.
TEST_F(SidebarTreeTest, ALockedProcessingEntryTellsWhyAfterTheTreeIsRebuilt)
{
    ShellGates::resetHandlers(); // the application's own snack bar, shown over the window
    // The enrolment is approved and the processor application is not set up here, so the press
    // goes past the aggregator gate and meets the processing lock.
    aggregatorAt("collection_hub");
    showShell(1280);
    QFrame *target = nullptr;
    for (QFrame *row : shell->tree()->findChildren<QFrame *>(QStringLiteral("treeEntry")))
        if (row->property("entryLabel").toString() == QLatin1String("Processing Runs"))
            target = row;
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton);
    // The row that was clicked may be gone once this has run, so target is not used again below.
    settle();
    EXPECT_EQ(state->aggregatorDesktopView, AggregatorDesktopView::processingHub);
    QWidget *snack = nullptr;
    // A hidden snack bar does not count: the message has to be visible after the row that caused
    // it has been replaced.
    for (QWidget *w : host->findChildren<QWidget *>(QStringLiteral("appSnackBar")))
        if (w->isVisible())
            snack = w;
    EXPECT_NE(snack, nullptr) << "the reason is shown";
}

} // namespace

namespace {

// Finds the row drawn for a label, or null if there is none. The pointer is good only until the
// tree is rebuilt, so it has to be looked up again after a change that shows.
QFrame *treeRow(SidebarTreeView *view, const QString &label)
{
    for (QFrame *row : view->findChildren<QFrame *>(QStringLiteral("treeEntry")))
        if (row->property("entryLabel").toString() == label)
            return row;
    return nullptr;
}

// A notification that changes nothing the tree shows keeps its rows (no rebuild, no
// restyling); a change it shows builds them again, and a kept row presses the newest entry.
TEST_F(SidebarTreeTest, ANotificationThatChangesNothingShownKeepsTheRows)
{
    signIn(UserRole::farmer, "verified");
    showShell(1280);
    SidebarTreeView *view = shell->tree();
    ASSERT_NE(view, nullptr);
    // A QPointer turns null when its widget is deleted. That lets the end of the test prove that
    // the row was really replaced, which a raw pointer could not show.
    QPointer<QFrame> partners = treeRow(view, QStringLiteral("Partner Agrovets"));
    ASSERT_NE(partners, nullptr);

    state->notifyListeners();
    settle();
    EXPECT_EQ(treeRow(view, QStringLiteral("Partner Agrovets")), partners.data()) << "the same row";

    int pressed = 0;
    // A copy of the view's list in which only one press action is changed. Nothing that is drawn
    // differs, so setEntries() must keep the rows and still take over the new action.
    QList<SidebarEntry> entries = view->entries();
    for (SidebarEntry &entry : entries)
        if (entry.label == QLatin1String("Partner Agrovets"))
            entry.onPress = [&pressed](QWidget *) { ++pressed; };
    view->setEntries(entries);
    EXPECT_EQ(treeRow(view, QStringLiteral("Partner Agrovets")), partners.data());
    QTest::mouseClick(partners, Qt::LeftButton);
    settle();
    // Exactly one call shows that the kept row looks up its action at the time of the click and is
    // not tied to the one it was built with.
    EXPECT_EQ(pressed, 1) << "the kept row presses the newest entry";

    // Selecting another view changes what the tree shows: new rows, the selection on them.
    state->setFarmerDesktopView(FarmerDesktopView::agrovetDirectory);
    // No notifyListeners() is called here, so changing the view through the setter must be enough
    // to refresh the tree.
    settle();
    EXPECT_TRUE(partners.isNull()) << "rebuilt";
    QFrame *selected = treeRow(view, QStringLiteral("Partner Agrovets"));
    ASSERT_NE(selected, nullptr);
    // The highlight is read from the new row, so it must be applied as part of the rebuild and not
    // left behind on the old one.
    EXPECT_TRUE(selected->property("selected").toBool());
}

} // namespace
