// The farmer's screens on both sides of their width thresholds, with a farmer who has a
// verified plot, sealed batches, logged activities and a settlement: each screen lays
// itself out for the width it is given and changes layout when the window crosses its
// threshold. Snapshots (KAVENDU_SNAPSHOTS=1) of every screen at both widths.
#include "farmer_fixture.h"
#include "screens/farmer/category_hub_screen.h"
#include "screens/farmer/dashboard_summary_screen.h"
#include "screens/farmer/duvevo_rettlements_screen.h"
#include "screens/farmer/farm_activity_ledger_screen.h"
#include "screens/farmer/harvest_ledger_screen.h"
#include "screens/farmer/sealed_batch_list.h"
#include "screens/farmer/sealed_harvest_batches_screen.h"
#include "services/app_state.h"
#include "support/painted_texts.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/pull_to_refresh.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <functional>

namespace {

// Describes one screen for the shared width test: how to build it, the two widths to show it at,
// and how to ask it which layout it has chosen.
struct WidthCase {
    // Appears both in the test's name and in the snapshot file names, so renaming a case also
    // renames its pictures.
    const char *name;
    // Builds the screen with the given parent. The concrete type is hidden behind QWidget, which
    // is why the check at the end of each case has to cast back to that same type.
    std::function<QWidget *(AppState &, QWidget *)> make;
    // These are widths of the host window, not of the screen's content.
    int narrow;
    int wide;
    // The screen's own view of its layout, false at the narrow width and true at the wide one.
    std::function<bool(QWidget *)> laidOutWide;
};

// Serves two kinds of tests. The TEST_P below runs once per WidthCase; the TEST_F tests reuse the
// same farmer and data but have no parameter, so calling GetParam() in them would abort.
class FarmerScreenWidths : public FarmerFixture, public ::testing::WithParamInterface<WidthCase>
{
protected:
    // Prepares the farmer before any screen exists: the base fixture first, since the state and
    // backend used here come from it, then sign-in, local data and backend rows, and finally the
    // host window.
    void SetUp() override
    {
        FarmerFixture::SetUp();
        signInToBackend();
        state->currentRole = UserRole::farmer;
        // The second plot is there so that lists have to tell plots apart; later tests look for
        // "Lower terrace" by name.
        state->plotList = {verifiedPlot(), verifiedPlot(QStringLiteral("PLOT-2"), QStringLiteral("Lower terrace"), 0.8)};
        for (int i = 0; i < 5; ++i) {
            BatchItem b;
            // The counter is padded to five digits, so the first id becomes
            // BATCH-1772600700000-K3Q9, the same id that the settlement row below refers to.
            b.batchId = QStringLiteral("BATCH-17726007%1-K3Q9").arg(i, 5, 10, QLatin1Char('0'));
            b.plotName = i % 2 ? QStringLiteral("Lower terrace") : QStringLiteral("Upper field");
            b.commodity = QStringLiteral("Coffee");
            // The weights run from 60 to 300 kg with one bag per 60 kg, so each batch holds full
            // bags only.
            b.weight = 60.0 * (i + 1);
            b.bags = i + 1;
            b.qrCodeData = QStringLiteral("KV1:H:") + QString(64, QLatin1Char('a' + i));
            // Steps of 20 hours back from the test clock put the first batch newest and spread the
            // five over at least four calendar days, so the register has several day groups.
            b.timestamp = clock().now().addSecs(-qint64(i) * 20 * 3600);
            b.productForm = QStringLiteral("dry_parchment");
            b.variety = QStringLiteral("SL28");
            b.warehouseLocation = QStringLiteral("Warehouse A");
            state->batchList.append(b);
        }
        logActivities(6);
        // The one settlement in the statement. Its amounts agree with each other, 5400 less 400
        // being 5000, and it is paid, so the card shows a reference as well.
        m_backend.table(QStringLiteral("farmer_settlement_statement"))
            .insert(QJsonObject{{"batch_id", "BATCH-1772600700000-K3Q9"},
                                {"settlement_status", "paid"},
                                {"commodity", "Coffee"},
                                {"gross_amount", 5400},
                                {"deductions_amount", 400},
                                {"net_amount", 5000},
                                {"payment_reference", "MPESA-QX12"},
                                {"paid_at", "2026-03-03T10:00:00Z"}});
        // Named without a row: reading the summary succeeds but finds nothing, which the test of
        // the unread income depends on.
        m_backend.table(QStringLiteral("farmer_financial_summary"));
        m_backend.table(QStringLiteral("harvest_bag_types"));
        openHost();
    }
    // The height stays fixed so that only the width can cause a change of layout.
    void showAt(int width) { showHostAt(width, 860); }
};

// Takes one and the same screen object across its threshold and back. A screen that picks its
// layout only when it is built would pass the first check and fail a later one.
TEST_P(FarmerScreenWidths, EachSideOfTheThreshold)
{
    const WidthCase c = GetParam();
    QWidget *screen = c.make(*state, host.get());
    host->layout()->addWidget(screen);

    // Starts narrow, so the wide layout further down has to come from a resize and not from the
    // first layout.
    showAt(c.narrow);
    EXPECT_FALSE(c.laidOutWide(screen)) << c.name << " at " << c.narrow;
    saveSnapshot(host.get(), QStringLiteral("farmer_%1_%2").arg(QLatin1String(c.name)).arg(c.narrow));

    showAt(c.wide);
    EXPECT_TRUE(c.laidOutWide(screen)) << c.name << " at " << c.wide;
    saveSnapshot(host.get(), QStringLiteral("farmer_%1_%2").arg(QLatin1String(c.name)).arg(c.wide));

    // And back: the layout follows the window both ways.
    showAt(c.narrow);
    EXPECT_FALSE(c.laidOutWide(screen)) << c.name << " back at " << c.narrow;
}

// Where a screen publishes its threshold, the narrow width is one pixel below it, so the cases
// follow if the constant moves. The others use plain widths, the hub's being 799 and 801. Each
// cast relies on the factory of its own case; copying a check to another case would make the
// static_cast invalid.
INSTANTIATE_TEST_SUITE_P(
    Screens, FarmerScreenWidths,
    ::testing::Values(
        WidthCase{"harvest_form", [](AppState &s, QWidget *p) -> QWidget * { return new HarvestLedgerScreen(s, false, p); },
                  HarvestLedgerScreen::kPairedWidth - 1, HarvestLedgerScreen::kPairedWidth + 200,
                  [](QWidget *w) { return static_cast<HarvestLedgerScreen *>(w)->paired(); }},
        WidthCase{"sealed_batches",
                  [](AppState &s, QWidget *p) -> QWidget * { return new SealedHarvestBatchesScreen(s, false, QString(), p); }, 600,
                  1200, [](QWidget *w) { return static_cast<SealedHarvestBatchesScreen *>(w)->columns() > 1; }},
        WidthCase{"activity_ledger", [](AppState &s, QWidget *p) -> QWidget * { return new FarmActivityLedgerScreen(s, false, p); },
                  FarmActivityLedgerScreen::kWideWidth - 1, FarmActivityLedgerScreen::kWideWidth + 200,
                  [](QWidget *w) { return static_cast<FarmActivityLedgerScreen *>(w)->isWide(); }},
        WidthCase{"dashboard", [](AppState &s, QWidget *p) -> QWidget * { return new DashboardSummaryScreen(s, false, p); }, 760,
                  1280, [](QWidget *w) { return static_cast<DashboardSummaryScreen *>(w)->isWide(); }},
        WidthCase{"hub", [](AppState &s, QWidget *p) -> QWidget * { return new CategoryHubScreen(s, p); }, 799, 801,
                  [](QWidget *w) { return static_cast<CategoryHubScreen *>(w)->showsDashboard(); }}),
    [](const ::testing::TestParamInfo<WidthCase> &info) { return std::string(info.param.name); });

// The width table above only distinguishes one column from several, so the step from two to three
// is checked here, along with what is painted on the cards.
TEST_F(FarmerScreenWidths, TheSealedBatchesRegisterGoesFromOneToThreeColumns)
{
    auto *screen = new SealedHarvestBatchesScreen(*state, false, QString(), host.get());
    host->layout()->addWidget(screen);
    // The last entry repeats the first, so the register also has to give columns back when the
    // window shrinks.
    const struct
    {
        int width;
        int columns;
    } widths[] = {{600, 1}, {900, 2}, {1280, 3}, {600, 1}};
    for (const auto &w : widths) {
        showAt(w.width);
        // The thresholds apply to the list's viewport, which can be narrower than the window
        // because of margins and a scroll bar.
        const int viewport = screen->view()->viewport()->width();
        const int expected = viewport >= SealedHarvestBatchesScreen::kThreeColumns ? 3
            : viewport >= SealedHarvestBatchesScreen::kTwoColumns                  ? 2
                                                                                   : 1;
        // Checks the test's own assumption first. If margins change and a window no longer yields
        // the expected viewport, this line fails and names it, instead of blaming the screen's
        // column rule.
        EXPECT_EQ(expected, w.columns) << "the window of " << w.width << " gives a viewport of " << viewport;
        EXPECT_EQ(screen->columns(), w.columns) << w.width;
        // Each card's id chip, with room for the id, shows it whole (at every width the id
        // fits the card beside its time and badge).
        auto *model = static_cast<SealedBatchListModel *>(screen->view()->model());
        // A row is either a day header or a line of cards holding several batches, hence the inner
        // loop over the row's batches.
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->row(row).isHeader)
                continue;
            // The cards are painted by the list and are not widgets with labels, so the texts are
            // collected from the painting itself. An id that was shortened to fit would not be
            // found.
            const QStringList painted = PaintedTexts::ofItem(screen->view(), model->index(row));
            for (const BatchItem &batch : model->row(row).batches)
                EXPECT_TRUE(painted.contains(batch.batchId))
                    << batch.batchId.toStdString() << " at " << w.width << ": " << painted.join(QLatin1Char('|')).toStdString();
        }
    }
}

// A statement that could not be read is said in words, never the server's own text, with
// nothing to press; opening the screen again reads it again.
TEST_F(FarmerScreenWidths, AStatementThatCannotBeReadSaysSoAndAReopeningReadsAgain)
{
    // Only the next request to this path fails, so the second screen further down gets a real
    // answer without any clean-up. The message names a table on purpose: it must not reach the
    // user.
    m_backend.failNext(FakeReply::json(403, QJsonObject{{"code", "42501"},
                                                        {"message", "permission denied for table farmer_settlement_statement"}}),
                       QStringLiteral("/rest/v1/farmer_settlement_statement"));
    auto *screen = new DuvevoRettlementsScreen(*state, false, host.get());
    host->layout()->addWidget(screen);
    showAt(700);
    // The screen starts reading on its own and the answer comes back later, so the test waits for
    // the state rather than for a fixed time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->shown() == DuvevoRettlementsScreen::Shown::failed; }, 5000));
    auto *title = host->findChild<QLabel *>(QStringLiteral("settlementsFailureTitle"));
    auto *text = host->findChild<QLabel *>(QStringLiteral("settlementsFailureText"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->isVisible(); }, 2000));
    EXPECT_EQ(title->text(), QStringLiteral("Could not load your statement."));
    EXPECT_FALSE(text->text().isEmpty()) << "the failure in words on the next line";
    // Searches the whole host, not only the two labels, for texts that look like internal errors.
    EXPECT_TRUE(VisualChecks::internalErrorTexts(host.get()).isEmpty())
        << VisualChecks::internalErrorTexts(host.get()).join(QLatin1Char('\n')).toStdString();
    // Hidden buttons may exist, for instance on other pages of the screen; only visible ones count
    // as something to press.
    for (QPushButton *button : host->findChildren<QPushButton *>())
        EXPECT_FALSE(button->isVisible()) << "nothing to press: " << button->text().toStdString();
    saveSnapshot(host.get(), QStringLiteral("farmer_settlements_failed"));

    // The first screen has to go before the second is added; otherwise both would sit in the host
    // and the failed one would still be found.
    delete screen;
    screen = new DuvevoRettlementsScreen(*state, false, host.get());
    host->layout()->addWidget(screen);
    // Reaching the cards proves that the new screen sent its own request and did not take over the
    // earlier failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->shown() == DuvevoRettlementsScreen::Shown::cards; }, 5000));
    EXPECT_EQ(screen->model()->rowCount(), 1);
}

// Follows the statement from the first read to the refreshed one: the card's content, the
// snapshots at two widths, then a pull that must cause exactly one more request.
TEST_F(FarmerScreenWidths, TheSettlementStatementShowsItsCardInShillingsAndAPullReadsItAgain)
{
    auto *screen = new DuvevoRettlementsScreen(*state, false, host.get());
    host->layout()->addWidget(screen);
    showAt(700);
    auto *list = Ui::waitFor<QListView>(host.get(), QStringLiteral("settlementsView"));
    ASSERT_NE(list, nullptr);
    auto *model = qobject_cast<SettlementStatementModel *>(list->model());
    ASSERT_NE(model, nullptr);
    // The list may exist before its data does, so the row is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 1; }, 5000));
    const SettlementCard &card = model->card(0);
    EXPECT_EQ(card.title, QStringLiteral("BATCH-1772600700000-K3Q9"));
    EXPECT_TRUE(card.paid);
    // Whatever the operating currency, the statement writes "KES" and the view's amount.
    EXPECT_TRUE(card.amount.startsWith(QStringLiteral("KES "))) << card.amount.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 2000));
    EXPECT_EQ(host->findChild<QPushButton *>(QStringLiteral("settlementsRefresh")), nullptr) << "the list is pulled, not pressed";
    saveSnapshot(host.get(), QStringLiteral("farmer_settlements_700"));
    showAt(1200);
    saveSnapshot(host.get(), QStringLiteral("farmer_settlements_1200"));

    // A pull asks again and the busy page stands in for the list until the answer.
    const int reads = int(m_backend.requestsTo(QStringLiteral("/rest/v1/farmer_settlement_statement")).size());
    // The pull helper is looked up from the list it is attached to, and the null check makes a
    // list that lost it fail clearly.
    PullToRefresh *pull = PullToRefresh::of(list);
    ASSERT_NE(pull, nullptr);
    pull->refresh();
    // Checked right after the pull, with no event processed in between: the busy page has to
    // appear at once and not only when the request gets going.
    EXPECT_EQ(screen->shown(), DuvevoRettlementsScreen::Shown::loading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->shown() == DuvevoRettlementsScreen::Shown::cards; }, 5000));
    // Counted as a difference from the number before the pull, so the requests of the first load
    // do not matter. Two requests for one pull would fail here.
    EXPECT_EQ(int(m_backend.requestsTo(QStringLiteral("/rest/v1/farmer_settlement_statement")).size()), reads + 1);
}

} // namespace

namespace {

// Picks the option starting with `text` as a user does (the form listens to activations).
bool farmerScreensChoose(QWidget *root, const QString &comboName, const QString &text)
{
    // Returns false when the combo box or the option is missing, which also lets a caller repeat
    // the attempt until the options have arrived.
    auto *combo = Ui::find<QComboBox>(root, comboName);
    if (!combo)
        return false;
    // Matches the beginning only, because option labels carry more than the name, such as the area
    // after a plot's name.
    const int at = combo->findText(text, Qt::MatchStartsWith);
    if (at < 0)
        return false;
    // setCurrentIndex does not emit activated, which Qt sends only for a choice made by the user.
    // Without the explicit signal the form would show the option but not react to it.
    combo->setCurrentIndex(at);
    Q_EMIT combo->activated(at);
    return true;
}

// Walks through one seal from filling in the form to the certificate, pressing the button once too
// often on the way, and checks that one batch and one backend call come out of it.
TEST_F(FarmerScreenWidths, OneSealPerPressTheButtonRestsWhileTheSealRuns)
{
    // Removes the fixture's five batches, so that the count at the end is that of this seal alone.
    state->batchList.clear();
    auto *screen = new HarvestLedgerScreen(*state, false, host.get());
    host->layout()->addWidget(screen);
    showAt(900);
    ASSERT_TRUE(farmerScreensChoose(host.get(), QStringLiteral("harvestPlotCombo"), QStringLiteral("Upper field")));
    ASSERT_TRUE(farmerScreensChoose(host.get(), QStringLiteral("harvestCoffeeFormCombo"), QStringLiteral("Dry parchment")));
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("harvestWeightField"), QStringLiteral("75")));
    // The bag types are not there as soon as the screen opens. The choice is retried until it
    // succeeds, and a successful attempt has already made the selection.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return farmerScreensChoose(host.get(), QStringLiteral("harvestBagTypeCombo"), QStringLiteral("Standard 60 kg sisal bag")); },
        5000));
    auto *seal = Ui::find<QPushButton>(host.get(), QStringLiteral("harvestSealButton"));
    ASSERT_NE(seal, nullptr);
    ASSERT_TRUE(seal->isEnabled());

    QTest::mouseClick(seal, Qt::LeftButton);
    // The confirmation is open: the button is still the seal button, and a second press
    // opens no second confirmation.
    ASSERT_NE(Ui::waitFor<QWidget>(host.get(), QStringLiteral("harvestConfirmDialog")), nullptr);
    EXPECT_TRUE(seal->isEnabled());
    QTest::mouseClick(seal, Qt::LeftButton);
    // Gives a second dialog, if the press had asked for one, the chance to appear before the
    // dialogs are counted.
    QCoreApplication::processEvents();
    int dialogs = 0;
    // Only visible dialogs are counted; one that is closed but not yet deleted does not matter.
    for (QWidget *w : host->findChildren<QWidget *>(QStringLiteral("harvestConfirmDialog")))
        dialogs += w->isVisible() ? 1 : 0;
    EXPECT_EQ(dialogs, 1);

    // The backend takes its time: meanwhile the button rests and says so.
    m_backend.onRpc(QStringLiteral("create_harvest_batch"), [this](const QJsonObject &p) {
        // Keeps each payload that arrives, so that the number of calls can be checked at the end.
        sentBatches.append(p.value(QStringLiteral("p_payload")).toObject());
        FakeReply reply = FakeReply::json(200, QJsonValue());
        // Without the delay the answer could arrive before the test looks, and the resting button
        // would be missed.
        reply.delayMs = 400;
        return reply;
    });
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("harvestConfirmSeal")));
    // Sealing begins some time after the confirming click, so the state is awaited before the
    // button is examined.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->sealing(); }, 5000));
    EXPECT_FALSE(seal->isEnabled());
    EXPECT_EQ(seal->text(), QStringLiteral("Sealing Batch…"));
    ASSERT_NE(Ui::waitFor<QWidget>(host.get(), QStringLiteral("harvestCertificate")), nullptr);
    // The certificate is already open at this point, so the new batch must be in the local list by
    // then.
    EXPECT_EQ(state->batches().size(), 1);
    EXPECT_EQ(sentBatches.size(), 1) << "one procedure call for one seal";
    // The certificate's batch id carries a copy mark.
    auto *copyId = Ui::waitFor<QPushButton>(host.get(), QStringLiteral("harvestCopyBatchId"));
    ASSERT_NE(copyId, nullptr);
    EXPECT_EQ(copyId->property("iconName").toString(), QStringLiteral("content_copy"));
}

// The passport's batch id carries a copy mark.
TEST_F(FarmerScreenWidths, ThePassportsBatchIdCarriesACopyMark)
{
    auto *screen = new SealedHarvestBatchesScreen(*state, false, QString(), host.get());
    host->layout()->addWidget(screen);
    showAt(900);
    // Opens the passport directly for a known batch, so the expected id is at hand and no card has
    // to be clicked.
    screen->showQr(state->batchList.first());
    auto *copy = Ui::waitFor<QPushButton>(host.get(), QStringLiteral("passportCopyId"));
    ASSERT_NE(copy, nullptr);
    // The button that copies the id also displays it, and the text must be the whole id without
    // shortening.
    EXPECT_EQ(copy->text(), state->batchList.first().batchId);
    EXPECT_EQ(copy->property("iconName").toString(), QStringLiteral("content_copy"));
}

} // namespace

#include "screens/farmer/add_activity_sheet.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

namespace {

// Whether a visible label anywhere holds `text` (the snack bars live on the window).
bool farmerScreensShows(const QString &text)
{
    // Searches all top-level windows instead of one host, and only visible labels, so a message
    // that has been hidden again is not taken for a current one.
    for (QWidget *top : QApplication::topLevelWidgets())
        for (QLabel *label : top->findChildren<QLabel *>())
            if (label->isVisible() && label->text().contains(text))
                return true;
    return false;
}

// The message after saving must match what really happened: without a backend nothing will be sent
// later, so nothing may be promised and nothing may wait in the queue.
TEST_F(FarmerScreenWidths, TheSheetSaysWhereTheActivityWent)
{
    const struct
    {
        const char *name;
        bool backend;
        const char *message;
    } cases[] = {
        {"no backend configured", false, "Saved on this device"},
        {"backend configured, offline", true, "Saved locally and queued for sync"},
    };
    // Both cases share one fixture and one host, so each has to clear away its sheet and restore
    // the backend before the next begins.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.backend)
            withoutBackend();
        // Offline in both cases, which leaves the configured backend as the only difference
        // between the two messages.
        state->isOnline = false;
        auto *sheet = new AddActivitySheet(*state, QStringLiteral("Pruning"), nullptr, host.get());
        host->layout()->addWidget(sheet);
        showAt(700);
        auto *notes = Ui::find<QPlainTextEdit>(host.get(), QStringLiteral("addActivityNotesField"));
        ASSERT_NE(notes, nullptr);
        notes->setFocus();
        QTest::keyClicks(notes, QStringLiteral("Pruned the upper rows"));
        // Compared as a difference, because the fixture has already logged activities and the
        // first case adds one more before the second starts.
        const int before = int(state->activities().size());
        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("addActivitySaveButton")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return farmerScreensShows(QLatin1String(c.message)); }, 5000));
        EXPECT_EQ(int(state->activities().size()), before + 1);
        if (!c.backend) {
            // The positive check alone would also pass if both messages appeared; this one rules
            // out the promise of a later sync.
            EXPECT_FALSE(farmerScreensShows(QStringLiteral("queued for sync")));
            EXPECT_TRUE(queued().isEmpty()) << "nothing is queued without a backend";
        }
        delete sheet;
        // The next case starts with a backend again.
        if (!c.backend)
            Backend::initialize(m_backend.url(), m_backend.anonKey());
        QTest::qWait(50); // the case's own background work ends before the next case starts
    }
}

// An untouched sheet closes on a press beside it; once something is typed, picked or ticked
// a stray press or Escape loses nothing, while dragging the sheet down still closes it.
TEST_F(FarmerScreenWidths, AStrayPressKeepsWhatWasEnteredInTheActivitySheet)
{
    showAt(700);
    // Opens the sheet the way the app does and finds its modal from a field inside. The search
    // starts at the window, not the host, and a sheet that did not open gives a null pointer for
    // the caller to assert on.
    const auto openSheet = [&]() -> ResponsiveModal * {
        showAddActivityModal(host.get(), *state, QStringLiteral("Fertilizer"));
        QWidget *sheet = Ui::waitFor<QWidget>(host->window(), QStringLiteral("addActivityNotesField"));
        return sheet ? ResponsiveModal::of(sheet) : nullptr;
    };
    const auto isOpen = [&] {
        QCoreApplication::processEvents();
        // processEvents does not deliver pending deferred deletes by itself here. Without this
        // line a modal that had already closed could still be found and would count as open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return host->window()->findChild<ResponsiveModal *>() != nullptr;
    };

    ResponsiveModal *modal = openSheet();
    ASSERT_NE(modal, nullptr);
    // Shows that the press does close an untouched sheet; otherwise the checks below would also
    // pass if the barrier did nothing at all.
    modal->pressBarrier();
    EXPECT_FALSE(isOpen()) << "nothing entered yet";

    // Two ways of entering something, by typing and by ticking. Each runs on a newly opened sheet,
    // so that one kind of entry alone has to be enough to protect it.
    const std::function<void(ResponsiveModal *)> entries[] = {
        [](ResponsiveModal *m) {
            auto *notes = Ui::find<QPlainTextEdit>(m, QStringLiteral("addActivityNotesField"));
            notes->setFocus();
            QTest::keyClicks(notes, QStringLiteral("Top dressing"));
        },
        [](ResponsiveModal *m) {
            // A failed ASSERT leaves only this lambda, not the test; the press that follows would
            // then close the untouched sheet and be reported there.
            auto *check = m->findChild<QCheckBox *>(QStringLiteral("addActivityChecklistItem"));
            ASSERT_NE(check, nullptr);
            check->click();
        },
    };
    for (const auto &enter : entries) {
        modal = openSheet();
        ASSERT_NE(modal, nullptr);
        enter(modal);
        modal->pressBarrier();
        ASSERT_TRUE(isOpen()) << "a press beside the sheet";
        QTest::keyClick(modal, Qt::Key_Escape);
        ASSERT_TRUE(isOpen()) << "Escape";
        // The drag counts as intended, so it closes the sheet in spite of the entry and leaves
        // none behind for the next round.
        modal->releaseDrag(600);
        EXPECT_FALSE(isOpen()) << "dragged down";
    }
}

} // namespace

namespace {

// Compares each badge with the entry it belongs to, which works because badges and entries are
// both taken newest first.
TEST_F(FarmerScreenWidths, ARecentActivityRowSaysSyncedOnlyForASyncedEntry)
{
    auto *screen = new DashboardSummaryScreen(*state, false, host.get());
    host->layout()->addWidget(screen);
    showAt(1280);
    QList<QWidget *> badges;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Collected anew on each attempt, since the page may be rebuilt while the test waits and
        // old pointers would then be stale.
        badges = host->findChildren<QWidget *>(QStringLiteral("recentActivitySyncBadge"));
        return !badges.isEmpty();
    }, 5000));
    // The fixture's activities alternate: synced, pending, synced, ... newest first.
    QList<ActivityEntry> newestFirst = state->activities();
    // Sorts a copy; the order of the state's own list stays as it was.
    std::sort(newestFirst.begin(), newestFirst.end(),
              [](const ActivityEntry &a, const ActivityEntry &b) { return a.timestamp > b.timestamp; });
    // The overview may list fewer entries than there are, but not more, or the loop would read
    // past the end.
    ASSERT_LE(badges.size(), newestFirst.size());
    for (int i = 0; i < badges.size(); ++i) {
        const QString text = badges.at(i)->property("text").toString();
        EXPECT_EQ(text, newestFirst.at(i).isSynced ? QStringLiteral("Synced") : QStringLiteral("Pending Sync"))
            << newestFirst.at(i).id.toStdString();
    }
    // As the entries alternate, two badges are enough to include one of each kind. With a single
    // badge the loop would prove only half of the rule.
    EXPECT_GE(badges.size(), 2) << "both kinds of row are shown";
}

} // namespace

namespace {

// The overview is drawn whole the moment it arrives and after every change of state: no
// turn of the event loop in which the page shows an empty scroll area.
TEST_F(FarmerScreenWidths, TheOverviewIsNeverPaintedEmpty)
{
    // A phone width and a desktop width, each with a host of its own, because the arrival of a new
    // screen is what is being tested.
    for (const int width : {390, 1280}) {
        // Replaces the fixture's host, and with it whatever was shown there.
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new DashboardSummaryScreen(*state, false, host.get());
        layout->addWidget(screen);
        // The size is set before the window is shown, so the first layout already happens at the
        // final width.
        host->resize(width, 860);
        host->show(); // lays the screen out at its width: a rebuild, with no event processed yet
        // Names the parts of the page that have no visible widget; an empty string means that all
        // are there. Returning names rather than a flag makes a failure say what was missing.
        auto drawn = [this] {
            QStringList missing;
            for (const char *name : {"dashboardHeader", "dashboardGreeting", "dashboardSyncCard"}) {
                // The page before the rebuild waits for deletion, hidden, beside the new one.
                const QList<QWidget *> all = host->findChildren<QWidget *>(QString::fromLatin1(name));
                if (std::none_of(all.cbegin(), all.cend(), [](QWidget *w) { return w->isVisible(); }))
                    missing << QString::fromLatin1(name);
            }
            return missing.join(QStringLiteral(", "));
        };
        // Asked before any event is processed, so a page that fills itself in a later turn of the
        // event loop fails here.
        EXPECT_EQ(drawn().toStdString(), "") << "on arrival at " << width;
        QCoreApplication::processEvents(); // the first frame
        // The page fits its window: nothing runs out at the right behind a sideways bar.
        auto *scroll = Ui::find<QScrollArea>(host.get(), QStringLiteral("dashboardScroll"));
        ASSERT_NE(scroll, nullptr);
        QStringList tooWide; // what holds the page wider than its window, when something does
        for (QWidget *w : scroll->widget()->findChildren<QWidget *>())
            if (w->isVisible() && w->minimumSizeHint().width() > scroll->viewport()->width() - 44)
                tooWide << w->objectName() + QLatin1Char('/') + QLatin1String(w->metaObject()->className()) + QLatin1Char('=')
                               + QString::number(w->minimumSizeHint().width());
        // The list of wide widgets is only for the message: it tells which child forces the page
        // beyond its window.
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << "at " << width << ": " << tooWide.join(", ").toStdString();
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << "at " << width;
        saveSnapshot(host.get(), QStringLiteral("farmer_overview_arrival_%1").arg(width));

        Ui::settle();
        // The check follows directly, again without processing events, so the rebuilt page has to
        // be complete when the notification returns.
        state->notifyListeners(); // any change rebuilds the page
        EXPECT_EQ(drawn().toStdString(), "") << "after a change at " << width;
        saveSnapshot(host.get(), QStringLiteral("farmer_overview_rebuilt_%1").arg(width));
        // Destroys the screen before the next width, so only one dashboard listens to the state at
        // a time.
        host.reset();
    }
}

// The header's connectivity chip never says "Synced" beside a sync card that counts
// records still waiting to be sent.
TEST_F(FarmerScreenWidths, TheConnectivityChipSaysSyncedOnlyWhenNothingIsPending)
{
    // Online with records pending is the state in which chip and card could contradict each other.
    state->isOnline = true;
    ASSERT_GT(state->totalUnsyncedCount(), 0) << "the fixture holds records not yet sent";
    auto *screen = new DashboardSummaryScreen(*state, false, host.get());
    host->layout()->addWidget(screen);
    showAt(1280);
    // Looks the chip up on each call, because a change of state rebuilds the page and replaces it.
    // The placeholder text turns a missing chip into a readable failure.
    auto chipText = [this] {
        QWidget *chip = Ui::waitFor<QWidget>(host.get(), QStringLiteral("dashboardConnectivityChip"));
        QLabel *text = chip ? chip->findChild<QLabel *>(QStringLiteral("farmerDotPillText")) : nullptr;
        return text ? text->text() : QStringLiteral("<no chip>");
    };
    auto syncCard = [this] {
        auto *chip = Ui::waitFor<QLabel>(host.get(), QStringLiteral("syncHealthChip"));
        return chip ? chip->text() : QStringLiteral("<no card>");
    };
    EXPECT_EQ(chipText(), QStringLiteral("Online"));
    EXPECT_EQ(syncCard(), QString::number(state->totalUnsyncedCount()) + QStringLiteral(" Pending"));
    saveSnapshot(host.get(), QStringLiteral("farmer_dashboard_online_pending_1280"));

    // Brings the pending count to zero from three sides: entries marked as synced, plots verified
    // and the outbox emptied. The assertion after it catches any further source that would keep
    // the count up.
    for (ActivityEntry &entry : state->activityList)
        entry.isSynced = true;
    for (PlotItem &plot : state->plotList)
        plot.verificationStatus = QString::fromLatin1(PlotStatus::verified);
    state->pendingOutboxEvents.clear();
    ASSERT_EQ(state->totalUnsyncedCount(), 0);
    // The lists were changed directly, which informs nobody; the screen learns of it only through
    // this call.
    state->notifyListeners();
    EXPECT_TRUE(QTest::qWaitFor([&] { return chipText() == QLatin1String("Synced"); }, 5000));
    EXPECT_EQ(chipText(), QStringLiteral("Synced"));
    EXPECT_EQ(syncCard(), QStringLiteral("Up to Date"));

    // Uses the setter this time, and the chip must follow without a separate notification from the
    // test.
    state->setOnlineStatus(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chipText() == QLatin1String("Offline"); }, 5000));
    EXPECT_EQ(chipText(), QStringLiteral("Offline"));
}

// With no summary row the paid income was not read: the card beside a settlements page that
// lists a paid statement says nothing about it rather than "KES 0", and the share used of no
// credit line is no figure either. A row read shows its income.
TEST_F(FarmerScreenWidths, AnIncomeThatWasNotReadIsNotShownAsNought)
{
    // Reads the summary before the screen is built, so the missing income is the result of a read
    // that found no row and not of one still under way.
    runTask(state->refreshFarmerFinancialSummary());
    ASSERT_FALSE(state->financialSummary.paidIncome.has_value()) << "the fixture's summary view holds no row";
    ASSERT_EQ(state->calculatedCreditLimit().toDouble(), 0.0) << "an unverified farmer has no credit line";
    // Gathers the texts of all labels inside a card, so a line can be looked for without knowing
    // which label holds it.
    const auto cardTexts = [this](const char *card) {
        QStringList texts;
        QWidget *found = Ui::waitFor<QWidget>(host.get(), QString::fromLatin1(card));
        if (found)
            for (QLabel *label : found->findChildren<QLabel *>())
                texts << label->text();
        return texts;
    };
    for (const int width : {390, 1280}) {
        SCOPED_TRACE(width);
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new DashboardSummaryScreen(*state, false, host.get()));
        showAt(width);
        auto *value = Ui::waitFor<QLabel>(host.get(), QStringLiteral("dashboardIncomeValue"));
        ASSERT_NE(value, nullptr);
        // A dash stands for an unknown figure; a zero would claim that nothing had been paid.
        EXPECT_EQ(value->text(), QStringLiteral("\u2014"));
        // The credit line itself is known to be 0 and is shown as such, but a share of nothing has
        // no meaning, so only that part is a dash.
        EXPECT_TRUE(cardTexts("dashboardCreditCard").contains(QStringLiteral("Line: KES 0 \u2022 Used: \u2014")))
            << cardTexts("dashboardCreditCard").join(QLatin1Char('|')).toStdString();
        saveSnapshot(host.get(), QStringLiteral("farmer_dashboard_income_unread_%1").arg(width));
    }

    // From here on the view has a row. The dashboard still open is the one from the last round, at
    // 1280, and it must replace the dash with the figure without being reopened.
    m_backend.table(QStringLiteral("farmer_financial_summary")).insert(QJsonObject{{"id", 1}, {"paid_income", 5000}});
    runTask(state->refreshFarmerFinancialSummary());
    state->notifyListeners();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        auto *value = Ui::find<QLabel>(host.get(), QStringLiteral("dashboardIncomeValue"));
        return value && value->isVisible() && value->text() == QLatin1String("KES 5,000");
    }, 5000));
    saveSnapshot(host.get(), QStringLiteral("farmer_dashboard_income_read_1280"));
}

// The hidden and the shown income take their currency from different places: the mask is a fixed
// text, while the figure follows the operating currency.
TEST_F(FarmerScreenWidths, TheHiddenIncomeReadsKesWhateverTheOperatingCurrency)
{
    // A currency other than KES is needed, or both texts would start alike and the test would
    // prove nothing.
    state->operatingCurrency = QStringLiteral("UGX");
    state->financialSummary.paidIncome = 1200;
    auto *screen = new DashboardSummaryScreen(*state, false, host.get());
    host->layout()->addWidget(screen);
    showAt(1280);
    screen->setIncomeMasked(true);
    auto *value = Ui::waitFor<QLabel>(host.get(), QStringLiteral("dashboardIncomeValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text(), QStringLiteral("KES ••••••"));
    screen->setIncomeMasked(false);
    // Looked up again after the change, as the label found before may have been replaced along
    // with the page.
    value = Ui::waitFor<QLabel>(host.get(), QStringLiteral("dashboardIncomeValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->text().startsWith(QStringLiteral("UGX "))) << value->text().toStdString();
}

} // namespace

namespace {

// In Swahili the dashboard's English lines carried Swahili counts ("Makundi 5 • 5 Sealed QR
// Batches"), and a recent activity's plot line showed the plot's id.
TEST_F(FarmerScreenWidths, TheOverviewKeepsEnglishCountsAndNamesThePlot)
{
    state->isOnline = true;
    // The entry holds only the plot's id; the line on the page has to turn it into the name of the
    // second plot.
    state->activityList.first().plotId = QStringLiteral("PLOT-2");
    // More than one, so that the plural "items" expected below is the right form.
    ASSERT_GT(state->totalUnsyncedCount(), 1);
    AppState::instance().language = QStringLiteral("Kiswahili");
    auto *screen = new DashboardSummaryScreen(*state, false, host.get());
    host->layout()->addWidget(screen);
    showAt(1280);
    QWidget *harvest = Ui::waitFor<QWidget>(host.get(), QStringLiteral("dashboardHarvestCard"));
    auto *strip = Ui::waitFor<QLabel>(host.get(), QStringLiteral("syncStripText"));
    QList<QLabel *> plots;
    // The outcome is stored rather than asserted at once. A failed ASSERT would return from the
    // test here and leave the shared language in Kiswahili for the tests that follow.
    const bool listed = QTest::qWaitFor([&] {
        plots = host->findChildren<QLabel *>(QStringLiteral("recentActivityPlot"));
        return !plots.isEmpty();
    }, 5000);
    AppState::instance().language = QStringLiteral("English");
    ASSERT_TRUE(listed);
    ASSERT_NE(harvest, nullptr);
    ASSERT_NE(strip, nullptr);
    ASSERT_FALSE(plots.isEmpty());
    auto *subtitle = harvest->findChild<QLabel *>(QStringLiteral("metricSubtitle"));
    ASSERT_NE(subtitle, nullptr);
    // Both counts come from the fixture's five batches, all of them sealed.
    EXPECT_EQ(subtitle->text(), QStringLiteral("5 Batches • 5 Sealed QR Batches"));
    EXPECT_EQ(strip->text(), QString::number(state->totalUnsyncedCount()) + QStringLiteral(" items ready to sync to cloud."));
    EXPECT_EQ(plots.first()->text(), QStringLiteral("Plot: Lower terrace"));
    EXPECT_EQ(plots.last()->text(), QStringLiteral("Plot: General Farm"));
}

} // namespace
