// The pending roster plots page against the fake backend: the first 100 plots, selecting
// and approving in one call, refusals that keep the selection, the empty state and the grid
// at three widths.
#include "roster_screens_fixture.h"

#include "screens/imports/pending_roster_plots_screen.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/imports/column_stack_grid.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// Serves the page a list of plots held in `pending`: the listing call returns a slice of it and
// the approval call takes the approved ids out, so a reload after an approval shows what is left.
// The tests fill the list with addPlots and set the failure texts before the page makes the call
// concerned, because the handlers look at these members on each call. openLoaded opens the page
// and waits out its first load; taps, button clicks and directly run tasks then drive it. The
// checks compare the page's own state, its widgets and the recorded calls.
class PendingRosterPlotsScreenTest : public RosterScreensFixture
{
protected:
    // The handlers must be in place before a test opens the page, as opening it starts the first
    // load. They capture `this` and read the members when a call arrives, so a test can change the
    // list or a failure text between two calls.
    void SetUp() override
    {
        RosterScreensFixture::SetUp();
        // The backend's pending list, paged as the procedure pages it.
        m_backend.onRpc(QStringLiteral("list_pending_roster_plots"), [this](const QJsonObject &params) {
            // A failure text answers before the list is read; once the test clears it, the same
            // call succeeds with the plots added earlier.
            if (!loadFailure.isEmpty())
                return FakeReply::json(400, QJsonObject{{"code", "P0001"}, {"message", loadFailure}});
            const int offset = params.value("p_offset").toInt();
            // A call without a limit gets up to 1000 plots, and a missing offset counts as 0.
            const int limit = params.value("p_limit").toInt(1000);
            QJsonArray page;
            // Stops at the end of the list or of the page, whichever comes first: 150 plots with
            // offset 0 and limit 100 give indexes 0 to 99. An offset past the end gives an empty
            // page, not an error.
            for (int i = offset; i < pending.size() && i < offset + limit; ++i)
                page.append(pending.at(i));
            return FakeReply::json(200, page);
        });
        m_backend.onRpc(QStringLiteral("approve_legacy_roster_plots_bulk"), [this](const QJsonObject &params) {
            // The refusal returns before `pending` is touched, so a refused plot is still there
            // for a later load.
            if (!approvalFailure.isEmpty())
                return FakeReply::json(400, QJsonObject{{"code", "42501"}, {"message", approvalFailure}});
            // Keeps each plot whose id was not sent. Ids that match no plot change nothing here,
            // yet the reply counts them, since it gives the number of ids received.
            const QJsonArray ids = params.value("p_plot_ids").toArray();
            QJsonArray left;
            for (const QJsonValue &plot : std::as_const(pending))
                if (!ids.contains(plot.toObject().value("plot_id")))
                    left.append(plot);
            pending = left;
            return FakeReply::json(200, QJsonObject{{"approved", ids.size()}});
        });
    }
    // Appends plots numbered on from the current size of the list: after three plots the next is
    // PLOT-4. Approved plots shrink the list, so ids are certain to be unique only while none has
    // been taken out.
    void addPlots(int count)
    {
        static const char *sources[] = {"reception_desk", "roster_import", "legacy", nullptr};
        for (int i = 0; i < count; ++i) {
            const int n = pending.size() + 1;
            QJsonObject plot{{"plot_id", QStringLiteral("PLOT-%1").arg(n)},
                             {"plot_name", QStringLiteral("Ridge block %1").arg(n)},
                             {"farmer_name", QStringLiteral("Farmer %1").arg(n)},
                             {"coop_member_no", QStringLiteral("KV-%1").arg(n, 3, 10, QLatin1Char('0'))},
                             {"area_ha", 0.5 + n / 4.0},
                             {"commodities", QJsonArray{"coffee", "macadamia"}}};
            // The number modulo 4 picks the source: PLOT-1 is "roster_import", PLOT-2 "legacy",
            // PLOT-4 "reception_desk". PLOT-3 meets the null entry and gets no source key at all.
            if (const char *source = sources[n % 4])
                plot.insert("roster_creation_source", source);
            // Every fifth plot loses its details and keeps its id and source; PLOT-5 is the first.
            // The keys are removed rather than set to null, so the page has to cope with fields
            // that are absent.
            if (n % 5 == 0) {
                plot.remove("plot_name");
                plot.remove("farmer_name");
                plot.remove("coop_member_no");
                plot.remove("area_ha");
                plot.remove("commodities");
            }
            pending.append(plot);
        }
    }
    // Waits for the phase to leave `loading`, which a failed load does too, so a test that expects
    // a failure can use it as well. The wait is an EXPECT because the ASSERT macros need a
    // function returning void; after a timeout the test goes on.
    PendingRosterPlotsScreen *openLoaded(int width)
    {
        auto *screen = open<PendingRosterPlotsScreen>(width);
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->phase() != PendingRosterPlotsScreen::Phase::loading; }, 8000));
        settle();
        return screen;
    }
    // The approval bar is built once; these find its parts also while they are hidden.
    QPushButton *approve() const { return window->findChild<QPushButton *>(QStringLiteral("pendingPlotsApprove")); }
    QPushButton *toggle() const { return window->findChild<QPushButton *>(QStringLiteral("pendingPlotsToggle")); }
    QLineEdit *reference() const { return window->findChild<QLineEdit *>(QStringLiteral("pendingPlotsReference")); }
    // Looks the card up by its id property on each call, so a test need not hold a pointer across
    // a reload. Gives null when the plot is not shown.
    QWidget *card(const QString &plotId) const
    {
        for (QWidget *c : window->findChildren<QWidget *>(QStringLiteral("pendingPlotCard")))
            if (c->property("plotId").toString() == plotId)
                return c;
        return nullptr;
    }
    // Clicks 6 px inside the card's right edge at half its height, computed from its present size.
    // A missing card fails the test but ends only this helper, not the test that called it.
    void tap(const QString &plotId)
    {
        QWidget *target = card(plotId);
        ASSERT_NE(target, nullptr) << plotId.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() - 6, target->height() / 2));
        settle();
    }

    // The plots the backend still counts as pending, in the order the page receives them.
    QJsonArray pending;
    // While not empty, each listing call fails with this text as the server's message.
    QString loadFailure;
    // While not empty, each approval call fails with this text under code 42501.
    QString approvalFailure;
};

} // namespace

TEST_F(PendingRosterPlotsScreenTest, SelectAllApprovesEveryListedPlotInOneCallAndTheEmptyStateFollows)
{
    // More than one page of 100, so that selecting all is seen to cover the listed plots and not
    // the 50 beyond them.
    addPlots(150);
    auto *screen = openLoaded(1000);
    EXPECT_EQ(rpcCalls("list_pending_roster_plots").first(), obj(R"({"p_limit": 100, "p_offset": 0})"));
    ASSERT_EQ(screen->plots().size(), 100) << "the first page only";
    EXPECT_EQ(window->findChildren<QWidget *>(QStringLiteral("pendingPlotCard")).size(), 100);
    EXPECT_FALSE(approve()->isEnabled());
    EXPECT_EQ(toggle()->text(), "Select all");

    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("pendingPlotsToggle")));
    EXPECT_EQ(toggle()->text(), "Deselect all");
    EXPECT_EQ(approve()->text(), "Approve selected (100)");
    EXPECT_TRUE(approve()->isEnabled());
    // The spaces are deliberate: the call must carry the trimmed reference while the field keeps
    // what was typed.
    reference()->setText(QStringLiteral("  COOP-ATTEST-2026-08 "));
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("pendingPlotsApprove")));
    // The click returns before the approval is done. The second listing call alone would not be
    // enough, as its reply may still be on the way, so the page must also be idle and loaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rpcCalls("list_pending_roster_plots").size() == 2 && !screen->isBusy()
                                             && screen->phase() == PendingRosterPlotsScreen::Phase::loaded; }, 8000));
    settle();
    const QList<QJsonObject> approvals = rpcCalls("approve_legacy_roster_plots_bulk");
    ASSERT_EQ(approvals.size(), 1);
    // The ids are expected in list order, PLOT-1 to PLOT-100, because array comparison depends on
    // order.
    QJsonArray expectedIds;
    for (int i = 1; i <= 100; ++i)
        expectedIds.append(QStringLiteral("PLOT-%1").arg(i));
    EXPECT_EQ(approvals.first(), (QJsonObject{{"p_plot_ids", expectedIds}, {"p_resolution_reference", "COOP-ATTEST-2026-08"},
                                              {"p_evidence_json", QJsonObject()}}));
    EXPECT_EQ(notice().text, "Plots approved for reception intake.");
    EXPECT_EQ(notice().colour, kRosterGreen);
    EXPECT_TRUE(screen->selectedIds().isEmpty());
    EXPECT_EQ(screen->plots().size(), 50) << "the approved plots are gone";
    EXPECT_EQ(reference()->text(), "  COOP-ATTEST-2026-08 ") << "the field keeps its text";

    // Approve the rest: the empty state, no toggle and a disabled button.
    screen->toggleSelectAll();
    // The reference typed for the first approval is still in the field, so this second one passes
    // the reference check without new text.
    runTask(screen->approveSelected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->phase() == PendingRosterPlotsScreen::Phase::loaded && screen->plots().isEmpty(); }, 8000));
    settle();
    auto *empty = window->findChild<QLabel *>(QStringLiteral("pendingPlotsEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(toggle()->isVisible());
    EXPECT_FALSE(approve()->isEnabled());
    EXPECT_EQ(approve()->text(), "Approve selected (0)");
    saveSnapshot(window.get(), QStringLiteral("pending_roster_plots_empty_1000"));
}

TEST_F(PendingRosterPlotsScreenTest, TapsAndTicksSelectInOrderAndShortReferencesAreRefused)
{
    addPlots(4);
    auto *screen = openLoaded(900);
    // The ids are kept in the order of selection, not of the list, and a second tap on the same
    // card takes it out again.
    tap(QStringLiteral("PLOT-3"));
    tap(QStringLiteral("PLOT-1"));
    EXPECT_EQ(screen->selectedIds(), (QStringList{"PLOT-3", "PLOT-1"}));
    EXPECT_TRUE(card(QStringLiteral("PLOT-3"))->property("selected").toBool());
    tap(QStringLiteral("PLOT-3"));
    EXPECT_EQ(screen->selectedIds(), (QStringList{"PLOT-1"}));
    EXPECT_FALSE(card(QStringLiteral("PLOT-3"))->property("selected").toBool());
    // The tick box changes the same selection as a tap on the card. The pointer is used for two
    // clicks, so the card has to survive a change of selection.
    auto *check = card(QStringLiteral("PLOT-4"))->findChild<QCheckBox *>(QStringLiteral("pendingPlotCheck"));
    check->click();
    EXPECT_EQ(screen->selectedIds(), (QStringList{"PLOT-1", "PLOT-4"}));
    EXPECT_EQ(approve()->text(), "Approve selected (2)");
    check->click();
    EXPECT_EQ(screen->selectedIds(), (QStringList{"PLOT-1"}));
    // Select all adds the rest after what was chosen; only the counts decide the toggle's text.
    screen->toggleSelectAll();
    EXPECT_EQ(screen->selectedIds(), (QStringList{"PLOT-1", "PLOT-2", "PLOT-3", "PLOT-4"}));
    EXPECT_EQ(toggle()->text(), "Deselect all");
    screen->toggleSelectAll();
    EXPECT_TRUE(screen->selectedIds().isEmpty());
    EXPECT_FALSE(approve()->isEnabled());

    tap(QStringLiteral("PLOT-2"));
    // Trimmed, these have 0, 0, 2 and 1 characters, and each is refused. " OK1 " below trims to
    // three and passes, which sets the shortest accepted reference at three.
    for (const char *refused : {"", "  ", "OK", " O "}) {
        reference()->setText(QString::fromLatin1(refused));
        runTask(screen->approveSelected());
        EXPECT_EQ(notice().text, "Enter a resolution reference.") << refused;
        EXPECT_EQ(notice().colour, kRosterRed);
    }
    // The check on the reference comes before the request: four refused attempts have sent
    // nothing.
    EXPECT_TRUE(rpcCalls("approve_legacy_roster_plots_bulk").isEmpty());
    reference()->setText(QStringLiteral(" OK1 "));
    runTask(screen->approveSelected());
    ASSERT_EQ(rpcCalls("approve_legacy_roster_plots_bulk").size(), 1);
    EXPECT_EQ(rpcCalls("approve_legacy_roster_plots_bulk").first().value("p_resolution_reference").toString(), "OK1");
    EXPECT_EQ(rpcCalls("approve_legacy_roster_plots_bulk").first().value("p_plot_ids").toArray(), QJsonArray{"PLOT-2"});
}

TEST_F(PendingRosterPlotsScreenTest, RefusalsKeepTheSelectionAndTryAgainLoadsAnew)
{
    addPlots(3);
    // Set before the page opens, so that its very first load fails.
    loadFailure = QStringLiteral("facility scope missing");
    auto *screen = openLoaded(900);
    ASSERT_EQ(screen->phase(), PendingRosterPlotsScreen::Phase::failed);
    const QString error = Ui::find<QLabel>(window.get(), QStringLiteral("pendingPlotsError"))->text();
    EXPECT_TRUE(error.startsWith("Could not load plots: ")) << error.toStdString();
    // The server's own words stay off the screen; the classification says what went wrong.
    EXPECT_EQ(error, QStringLiteral("Could not load plots: The server could not send these records right now."));
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("pendingPlotsApprovalBar"))->isVisible());

    // Cleared before the click, since the retry sends its request with whatever the handler then
    // finds.
    loadFailure.clear();
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("pendingPlotsRetry")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->phase() == PendingRosterPlotsScreen::Phase::loaded; }, 8000));
    settle();
    EXPECT_EQ(screen->plots().size(), 3);

    approvalFailure = QStringLiteral("manager attestation required");
    tap(QStringLiteral("PLOT-2"));
    reference()->setText(QStringLiteral("ATTEST-9"));
    runTask(screen->approveSelected());
    settle();
    // The database's own refusal (42501) is said in the application's words for a failed
    // change, never its own text, code included.
    EXPECT_EQ(notice().text, QStringLiteral("Could not update server records right now."));
    EXPECT_EQ(notice().colour, kRosterRed);
    EXPECT_EQ(screen->selectedIds(), QStringList{"PLOT-2"});
    EXPECT_EQ(reference()->text(), "ATTEST-9");
    EXPECT_FALSE(screen->isBusy());
    EXPECT_TRUE(approve()->isEnabled());
    // The two calls are the failed first load and the retry; a reload after the refused approval
    // would make a third.
    EXPECT_EQ(rpcCalls("list_pending_roster_plots").size(), 2) << "no reload after a refusal";
}

TEST_F(PendingRosterPlotsScreenTest, TheGridHasOneTwoOrThreeColumnsByItsWidth)
{
    EXPECT_EQ(PendingRosterPlotsScreen::sourceLabel(QStringLiteral("reception_desk")), "Desk");
    EXPECT_EQ(PendingRosterPlotsScreen::sourceLabel(QStringLiteral("roster_import")), "Import");
    // A source the page does not know and a missing one share the same label.
    EXPECT_EQ(PendingRosterPlotsScreen::sourceLabel(QStringLiteral("walk_in")), "Other");
    EXPECT_EQ(PendingRosterPlotsScreen::sourceLabel(QVariant()), "Other");

    addPlots(7);
    const struct {
        int gridWidth;
        int columns;
    } cases[] = {{600, 1}, {900, 2}, {1100, 3}};
    auto *screen = openLoaded(640);
    // Selected before the widths are tried, so that the snapshots show a chosen card beside the
    // others.
    tap(QStringLiteral("PLOT-2"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gridWidth);
        // The window is sized so that the grid, inside the page's margins, gets the width.
        auto *grid = Ui::find<ColumnStackGrid>(window.get(), QStringLiteral("pendingPlotsGrid"));
        ASSERT_NE(grid, nullptr);
        int windowWidth = c.gridWidth + 64;
        // Starts with 64 px for the margins and corrects by the remaining difference: a grid 10 px
        // too narrow makes the next window 10 px wider. Three attempts are allowed, and the ASSERT
        // below stops the test if the width is still off, as the column count would then mean
        // nothing.
        for (int attempt = 0; attempt < 3 && grid->width() != c.gridWidth; ++attempt) {
            window->resize(windowWidth, 900);
            settle(10);
            windowWidth += c.gridWidth - grid->width();
        }
        ASSERT_EQ(grid->width(), c.gridWidth);
        EXPECT_EQ(grid->columnCount(), c.columns);
        // Cards are dealt out in turn: with three columns PLOT-1, PLOT-4 and PLOT-7 stand in the
        // first and PLOT-2 and PLOT-5 in the second.
        for (int i = 0; i < screen->plots().size(); ++i)
            EXPECT_EQ(grid->columnOf(card(QStringLiteral("PLOT-%1").arg(i + 1))), i % c.columns);
        EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty()) << VisualChecks::pageFaults(window.get()).join("\n").toStdString();
        saveSnapshot(window.get(), QStringLiteral("pending_roster_plots_%1").arg(c.gridWidth));

    }
    // A plot without its details reads with its id, "Unknown Farmer", no member chip and "—".
    QWidget *bare = card(QStringLiteral("PLOT-5"));
    EXPECT_EQ(bare->findChild<QLabel *>(QStringLiteral("pendingPlotTitle"))->text(), "PLOT-5");
    EXPECT_EQ(bare->findChild<QLabel *>(QStringLiteral("pendingPlotFarmer"))->text(), "Unknown Farmer");
    // The chip is not created at all for such a plot; a hidden one would still be found here.
    EXPECT_EQ(bare->findChild<QWidget *>(QStringLiteral("pendingPlotMember")), nullptr);
    EXPECT_EQ(bare->findChild<QLabel *>(QStringLiteral("pendingPlotAreaText"))->text(), "— ha");
    EXPECT_EQ(card(QStringLiteral("PLOT-1"))->findChild<QLabel *>(QStringLiteral("pendingPlotSourceText"))->text(), "Import");
    // Crops in words, never their stored keys.
    QStringList crops;
    for (QLabel *crop : card(QStringLiteral("PLOT-1"))->findChildren<QLabel *>(QStringLiteral("pendingPlotCommodityText")))
        crops.append(crop->text());
    EXPECT_EQ(crops, (QStringList{QStringLiteral("Coffee"), QStringLiteral("Macadamia")}));
    EXPECT_EQ(card(QStringLiteral("PLOT-4"))->findChild<QLabel *>(QStringLiteral("pendingPlotSourceText"))->text(), "Desk");
}
