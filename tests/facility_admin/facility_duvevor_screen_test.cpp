// The farmer roster page against the fake backend: its list and filters, the layouts, and
// the member credit actions with their season.
#include "facility_admin_fixture.h"

#include "navigation/page_registry.h"
#include "navigation/route_table.h"
#include "screens/facility_admin/facility_duvevor_screen.h"
#include "support/visual_checks.h"
#include "theme/app_theme.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using FacilityAdminTest::arr;
using FacilityAdminTest::obj;

// Tests address these rows by position and count on their gaps. Row 0 alone has a pending
// exposure, row 1 lacks a masked phone and member number, and row 2 has an empty name, no phone
// and no figures. Changing the order or the number of rows changes the expected columns, dues and
// calls below.
const char *kRosterRows = R"([
  {"farmer_name": "Wanjiru Kamau", "farmer_phone": "+254712000001", "masked_phone": "+254***001", "coop_member_no": "M-104",
   "association_source": "roster_import", "delivery_count": 12, "total_kg": 1250.5, "outstanding_credit": 3400,
   "pending_credit_exposure": 800},
  {"farmer_name": "Otieno Baraka", "farmer_phone": "+254712000002", "association_source": "registration",
   "delivery_count": 3, "total_kg": 210, "outstanding_credit": 0},
  {"farmer_name": "", "association_source": "coop_transfer"},
  {"farmer_name": "Achieng Nyambura", "farmer_phone": "+254712000004", "masked_phone": "+254***004", "coop_member_no": "M-7",
   "association_source": "delivery", "delivery_count": 1, "total_kg": 40, "outstanding_credit": 0},
  {"farmer_name": "Kiprono Langat", "farmer_phone": "+254712000005", "masked_phone": "+254***005",
   "association_source": "admin_invite", "delivery_count": 0, "total_kg": 0, "outstanding_credit": 120}
])";

// Hosts the page in a real, shown window, because isVisible() holds only when all ancestors are
// shown and the layout checks need true geometry. A test sets its backend answers first, then
// calls open(), acts on the page, and polls for notices or recorded calls, since the replies
// arrive through the event loop.
class FacilityDuvevorScreenTest : public FacilityAdminFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, as the lines below adjust its clock and its backend.
        FacilityAdminFixture::SetUp();
        // The year matters: with no season policy stored, the page falls back to it, which is
        // where "2031" in the expectations comes from.
        clock().setNow(QDateTime(QDate(2031, 3, 4), QTime(10, 0)));
        // No row is inserted, so a test starts without season policies; one that needs them
        // inserts them before it opens the page.
        m_backend.table(QStringLiteral("cooperative_season_policies"));
        answer(QStringLiteral("list_facility_duvevor_with_credit_exposure"), arr(kRosterRows));
        // An empty list stands for a farmer who has no limit yet. Tests that need a current limit
        // replace this answer.
        answer(QStringLiteral("list_farmer_credit_limit_for_phone"), QJsonArray());
        m_backend.onRpc(QStringLiteral("upsert_cooperative_farmer_credit_limit"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
        window = std::make_unique<QWidget>();
        window->resize(1280, 860);
        auto *layout = new QVBoxLayout(window.get());
        // Without margins the page gets the full width of the window, so a resize in a test
        // translates directly into page size.
        layout->setContentsMargins(0, 0, 0, 0);
        window->show();
    }
    void TearDown() override
    {
        // The page was built on *state and lives in this window, so it has to go, and pending
        // events have to run, before the base takes down what they use.
        window.reset();
        QCoreApplication::processEvents();
        FacilityAdminFixture::TearDown();
    }
    // Adds a page to the window and returns once its first load has ended. The window owns the
    // page through its parent, so callers must not keep the pointer past window.reset(). A timeout
    // records a failure but still returns the page.
    FacilityDuvevorScreen *open(bool embedded = false, const QVariantMap &arguments = {})
    {
        auto *screen = new FacilityDuvevorScreen(*state, embedded, arguments, window.get());
        window->layout()->addWidget(screen);
        // Waits for the end of loading and not for success, so that the test of a failed load can
        // use the same helper.
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->phase() != FacilityDuvevorScreen::Phase::loading; }, 5000));
        // A layout shows a widget added to a visible window through a queued call, so visibility
        // can be relied on only after the events have run.
        settle();
        return screen;
    }
    // Searches the whole window, dialogs within it included, and returns the first match or null.
    // A match may be hidden, and where several widgets share a name, as the card labels do,
    // findChildren is needed instead.
    template <typename W>
    W *find(const char *name)
    {
        return window->findChild<W *>(QString::fromLatin1(name));
    }
    // Fills the open roster dialog's fields and confirms it.
    bool confirmDialog(const QList<QPair<const char *, QString>> &texts, std::optional<bool> switched = std::nullopt,
                       const QString &snapshot = {})
    {
        // The dialog may open only after a reply has come in, hence the wait. False means that no
        // dialog appeared in time or that a named field does not exist; callers assert on it.
        if (!QTest::qWaitFor([&] { return find<QPushButton>("rosterDialogConfirm") != nullptr; }, 3000))
            return false;
        // Each name is tried as a single-line field and then as a text area, so callers need not
        // know which kind the dialog uses.
        for (const auto &[name, text] : texts) {
            if (auto *edit = find<QLineEdit>(name))
                edit->setText(text);
            else if (auto *area = find<QPlainTextEdit>(name))
                area->setPlainText(text);
            else
                return false;
        }
        // Without a value the switch keeps the state the dialog gave it; false would turn it off.
        if (switched)
            find<QCheckBox>("rosterDialogSwitch")->setChecked(*switched);
        settle();
        if (!snapshot.isEmpty())
            saveSnapshot(window.get(), snapshot);
        find<QPushButton>("rosterDialogConfirm")->click();
        // True says only that the button was clicked. Input that the page refuses gives true as
        // well, so callers go on to check the notice and the recorded calls.
        return true;
    }
    QString shownNotice()
    {
        // Hidden toasts may still be children of the window, so only a visible one counts; with
        // none in view the result is empty.
        for (ToastWidget *notice : window->findChildren<ToastWidget *>())
            if (notice->isVisible())
                return notice->fullMessage();
        return QString();
    }
    bool waitForNotice(const QString &text)
    {
        // The text must match in full. Polling is needed because the notice can follow a round
        // trip to the backend.
        return QTest::qWaitFor([&] { return shownNotice() == text; }, 5000);
    }
    void settle()
    {
        // Several passes, because handling one batch of events can post further ones, such as
        // layout requests and repaints.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Owns the page and its dialogs through Qt's parent chain.
    std::unique_ptr<QWidget> window;
};

TEST_F(FacilityDuvevorScreenTest, RosterListsCardsAcrossColumnsAndFiltersBySource)
{
    FacilityDuvevorScreen *screen = open(false, {{QStringLiteral("from"), QStringLiteral("finance")}});
    ASSERT_EQ(screen->phase(), FacilityDuvevorScreen::Phase::loaded);
    EXPECT_EQ(screen->farmers().size(), 5);
    // Cards are dealt to the columns in turn: with three columns, farmer i goes to column i % 3,
    // so 3 lands under 0, 4 under 1, and 2 stands alone.
    EXPECT_EQ(screen->columns(), (QList<QList<int>>{{0, 3}, {1, 4}, {2}}));
    ASSERT_NE(find<QLabel>("rosterFromFinance"), nullptr);
    EXPECT_EQ(find<QLabel>("rosterFromFinance")->text(), QStringLiteral("Linked from Finance Workspace"));
    EXPECT_TRUE(find<QLabel>("rosterFromFinance")->isVisible());
    EXPECT_FALSE(find<QPushButton>("rosterRegisterFloating")->isVisible()) << "the wide layout has the header button";
    EXPECT_TRUE(find<QWidget>("rosterHeaderTitle")->isVisible());

    QStringList badges, dues;
    for (QLabel *label : window->findChildren<QLabel *>(QStringLiteral("rosterSourceBadge")))
        badges.append(label->text());
    // The badge is made from the stored source: "coop_transfer" loses its underscore and goes to
    // capitals.
    EXPECT_TRUE(badges.contains(QStringLiteral("COOP TRANSFER")));
    // Credit due as the backend sends it, without grouping, a farmer without a figure owing
    // nothing (the cards stand in columns, so the texts are compared in order).
    for (QLabel *label : window->findChildren<QLabel *>(QStringLiteral("rosterCreditDue")))
        dues.append(label->text());
    // The sort compares text and not amounts. The expected order holds because "0", "1" and "3"
    // are the first digits after the currency.
    dues.sort();
    EXPECT_EQ(dues, (QStringList{QStringLiteral("KES 0"), QStringLiteral("KES 0"), QStringLiteral("KES 0"),
                                 QStringLiteral("KES 120"), QStringLiteral("KES 3400")}));
    // Farmers without a pending amount get no such label at all, so only row 0 contributes one.
    EXPECT_EQ(window->findChildren<QLabel *>(QStringLiteral("rosterPendingExposure")).size(), 1);
    EXPECT_EQ(find<QLabel>("rosterPendingExposure")->text(), QStringLiteral("Pending credit exposure: KES 800"));
    QStringList names;
    for (QLabel *label : window->findChildren<QLabel *>(QStringLiteral("rosterFarmerName")))
        names.append(label->text());
    // The row with the empty name falls back to this word.
    EXPECT_TRUE(names.contains(QStringLiteral("Farmer")));
    saveSnapshot(window.get(), QStringLiteral("facility_duvevor_wide"));
    EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty()) << VisualChecks::pageFaults(window.get()).join(QStringLiteral("; ")).toStdString();

    // A blank search goes out as none; a source chip reloads with its filter.
    find<QLineEdit>("rosterSearchField")->setText(QStringLiteral("   "));
    // The chips share one object name, so the wanted one is picked by its caption; the caption
    // "Roster import" stands for the filter value "roster_import".
    for (QPushButton *chip : window->findChildren<QPushButton *>(QStringLiteral("rosterSourceChip")))
        if (chip->text() == QLatin1String("Roster import"))
            chip->click();
    // The first call is the load made by open(), the second the reload set off by the chip.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("list_facility_duvevor_with_credit_exposure")).size() == 2; }, 5000));
    EXPECT_EQ(rpcCalls(QStringLiteral("list_facility_duvevor_with_credit_exposure")).last(),
              obj(R"({"p_source_filter": "roster_import", "p_search": null, "p_limit": 50, "p_offset": 0})"));
    EXPECT_EQ(screen->sourceFilter(), QStringLiteral("roster_import"));
}

// Credit figures keep their decimals: a debt of 0.4 reads "KES 0.4" in amber, never an
// amber "KES 0"; 120.5 stays 120.5.
TEST_F(FacilityDuvevorScreenTest, CreditFiguresKeepTheirDecimals)
{
    // Replaces the answer from SetUp, which works only before open(), because the page loads as it
    // opens.
    answer(QStringLiteral("list_facility_duvevor_with_credit_exposure"), arr(R"([
      {"farmer_name": "Small Debt", "farmer_phone": "+254712000011", "outstanding_credit": 0.4,
       "pending_credit_exposure": 120.5}])"));
    open();
    auto *due = find<QLabel>("rosterCreditDue");
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->text(), QStringLiteral("KES 0.4"));
    // The colour is looked up in the style sheet as hex text. name() writes lower-case digits, so
    // the search ignores case to accept either spelling.
    EXPECT_NE(due->styleSheet().indexOf(QColor::fromRgba(AppTheme::Color::warningText).name(), 0, Qt::CaseInsensitive), -1)
        << due->styleSheet().toStdString();
    ASSERT_NE(find<QLabel>("rosterPendingExposure"), nullptr);
    EXPECT_EQ(find<QLabel>("rosterPendingExposure")->text(), QStringLiteral("Pending credit exposure: KES 120.5"));
}

// The window's width decides the layout: a wide window keeps the wide layout although a
// side panel leaves the screen itself less than 800.
TEST_F(FacilityDuvevorScreenTest, TheWindowDecidesTheWideLayout)
{
    // The window stays above 800 while the 400 taken by the side panel leaves the page at most
    // 600, so the two widths would lead to different layouts.
    window->resize(1000, 860);
    auto *side = new QWidget(window.get());
    side->setFixedWidth(400);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(side);
    // addLayout() belongs to the box layouts and not to QLayout, hence the cast to the type that
    // SetUp created.
    static_cast<QVBoxLayout *>(window->layout())->addLayout(row);
    // The page is built by hand here, because open() would place it straight into the window's
    // layout at full width.
    auto *screen = new FacilityDuvevorScreen(*state, false, {}, window.get());
    row->addWidget(screen, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->phase() != FacilityDuvevorScreen::Phase::loading; }, 5000));
    settle();
    // Guards the premise: if the page itself were 800 or wider, the checks below would pass
    // without proving anything.
    ASSERT_LT(screen->width(), 800);
    EXPECT_TRUE(find<QWidget>("rosterHeaderTitle")->isVisible());
    EXPECT_FALSE(find<QPushButton>("rosterRegisterFloating")->isVisible());
}

TEST_F(FacilityDuvevorScreenTest, NarrowWindowStacksOneColumnWithTheFloatingButton)
{
    window->resize(560, 860);
    FacilityDuvevorScreen *screen = open();
    EXPECT_EQ(screen->columns().size(), 1);
    EXPECT_TRUE(find<QPushButton>("rosterRegisterFloating")->isVisible());
    EXPECT_FALSE(find<QWidget>("rosterHeaderTitle")->isVisible());
    // Without the route argument the label is not created, so the test looks for null and not for
    // a hidden widget.
    EXPECT_EQ(find<QLabel>("rosterFromFinance"), nullptr);
    saveSnapshot(window.get(), QStringLiteral("facility_duvevor_narrow"));
    EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty()) << VisualChecks::pageFaults(window.get()).join(QStringLiteral("; ")).toStdString();

    // Embedded it keeps the wide layout without a bar of its own.
    window.reset();
    window = std::make_unique<QWidget>();
    window->resize(560, 860);
    window->setLayout(new QVBoxLayout);
    window->show();
    FacilityDuvevorScreen *embedded = open(true);
    EXPECT_TRUE(embedded->isEmbedded());
    EXPECT_EQ(find<QWidget>("policyTopBar"), nullptr);
    EXPECT_FALSE(find<QPushButton>("rosterRegisterFloating")->isVisible());
}

// On a narrow window the floating "Register farmer" button sat on the options button of
// the last card in view: the list ends above the button wherever it is scrolled, and
// scrolled to the end its last card shows whole.
TEST_F(FacilityDuvevorScreenTest, TheFloatingButtonNeverSitsOnACard)
{
    for (int height : {860, 640}) {
        // Adds the height to each failure message, to tell the two passes apart.
        SCOPED_TRACE(height);
        window->resize(560, height);
        FacilityDuvevorScreen *screen = open();
        auto *floating = find<QPushButton>("rosterRegisterFloating");
        ASSERT_TRUE(floating && floating->isVisible());
        auto *scroll = screen->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        // If the cards fitted without scrolling, the list would never reach the button and the
        // test would say nothing.
        ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the fixture has enough cards to scroll";
        // Everything is compared in the screen's coordinates; mapTo() brings the nested viewport,
        // and later the cards, into them.
        const QRect list(scroll->viewport()->mapTo(screen, QPoint(0, 0)), scroll->viewport()->size());
        EXPECT_FALSE(list.intersects(floating->geometry())) << "list ends at " << list.bottom() << ", button from " << floating->y();
        for (QFrame *card : screen->findChildren<QFrame *>(QStringLiteral("rosterFarmerCard"))) {
            // Cards reach beyond the viewport, so each is cut to the part in view; a part scrolled
            // out of sight cannot be covered by the button.
            const QRect shown = QRect(card->mapTo(screen, QPoint(0, 0)), card->size()) & list;
            EXPECT_FALSE(shown.intersects(floating->geometry()));
        }
        saveSnapshot(window.get(), QStringLiteral("facility_duvevor_narrow_%1").arg(height));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
        const QList<QFrame *> cards = screen->findChildren<QFrame *>(QStringLiteral("rosterFarmerCard"));
        ASSERT_EQ(cards.size(), 5);
        QFrame *last = cards.last();
        // findChildren() follows the object tree and not the position on screen, so the lowest
        // card is found by comparing their y values.
        for (QFrame *card : cards)
            if (card->mapTo(screen, QPoint(0, 0)).y() > last->mapTo(screen, QPoint(0, 0)).y())
                last = card;
        const QRect card(last->mapTo(screen, QPoint(0, 0)), last->size());
        // The card is taken whole here, not cut to the viewport, since at the end of the list none
        // of it may be hidden.
        EXPECT_FALSE(card.intersects(floating->geometry())) << "card " << card.top() << ".." << card.bottom() << ", button "
                                                            << floating->y() << ".." << floating->geometry().bottom();
        auto *menu = last->findChild<QWidget *>(QStringLiteral("rosterFarmerMenu"));
        ASSERT_NE(menu, nullptr);
        EXPECT_FALSE(QRect(menu->mapTo(screen, QPoint(0, 0)), menu->size()).intersects(floating->geometry()));
        // Being clear of the button is not enough: a card cut off at the viewport's edge would
        // pass that too, so it must also lie fully inside.
        EXPECT_TRUE(scroll->viewport()->rect().contains(QRect(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size())));
        saveSnapshot(window.get(), QStringLiteral("facility_duvevor_narrow_end_%1").arg(height));
        // The next pass opens a second page in the same window. Were this one left, both would
        // share the layout's space and find() could return the old button.
        delete screen;
        settle();
    }
}

TEST_F(FacilityDuvevorScreenTest, FailedLoadOffersTryAgain)
{
    m_backend.onRpc(QStringLiteral("list_facility_duvevor_with_credit_exposure"),
                    [](const QJsonObject &) { return FacilityAdminTest::refusal(QStringLiteral("roster unavailable")); });
    FacilityDuvevorScreen *screen = open();
    ASSERT_EQ(screen->phase(), FacilityDuvevorScreen::Phase::failed);
    // The backend's own text, "roster unavailable", does not reach the user; the page shows a
    // general sentence in its place.
    EXPECT_EQ(find<QLabel>("rosterError")->text(), QStringLiteral("Could not load farmers: The server could not send these records right now."));
    saveSnapshot(window.get(), QStringLiteral("facility_duvevor_failed"));
    // The answer is changed before the click, so the retry succeeds with no rows. That counts as
    // loaded and not as failed, and brings up the empty state with its own register button.
    answer(QStringLiteral("list_facility_duvevor_with_credit_exposure"), QJsonArray());
    find<QPushButton>("rosterRetry")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->phase() == FacilityDuvevorScreen::Phase::loaded; }, 5000));
    ASSERT_NE(find<QLabel>("rosterEmpty"), nullptr);
    EXPECT_EQ(find<QLabel>("rosterEmpty")->text(), QStringLiteral("No farmers found"));
    // The empty state has just been built, and its button counts as visible only after the pending
    // events have run.
    settle();
    EXPECT_TRUE(find<QPushButton>("rosterEmptyRegister")->isVisible());
    saveSnapshot(window.get(), QStringLiteral("facility_duvevor_empty"));
    EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty()) << VisualChecks::pageFaults(window.get()).join(QStringLiteral("; ")).toStdString();
}

TEST_F(FacilityDuvevorScreenTest, CreditLimitWithoutAnyPolicyUsesTheClocksYear)
{
    FacilityDuvevorScreen *screen = open();
    screen->setCreditLimit(screen->farmers().at(0));
    // The season and the current limit are read first, so the dialog appears some time after the
    // call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("rosterDialogSeason") != nullptr; }, 5000));
    EXPECT_EQ(find<QLabel>("rosterDialogSeason")->text(), QStringLiteral("Season: 2031"));
    EXPECT_EQ(rpcCalls(QStringLiteral("list_farmer_credit_limit_for_phone")).last(),
              obj(R"({"p_farmer_phone": "+254712000001", "p_season": "2031"})"));

    // A negative limit is refused and nothing is saved.
    ASSERT_TRUE(confirmDialog({{"creditLimitAmount", QStringLiteral("-1")}}));
    EXPECT_TRUE(waitForNotice(QStringLiteral("Enter a valid credit limit.")));
    EXPECT_TRUE(rpcCalls(QStringLiteral("upsert_cooperative_farmer_credit_limit")).isEmpty());

    // Zero is a limit; the freeze switch goes with it.
    screen->setCreditLimit(screen->farmers().at(0));
    ASSERT_TRUE(confirmDialog({{"creditLimitAmount", QStringLiteral("0")}}, true));
    EXPECT_TRUE(waitForNotice(QStringLiteral("Credit limit saved for 2031.")));
    EXPECT_EQ(rpcCalls(QStringLiteral("upsert_cooperative_farmer_credit_limit")).last(),
              obj(R"({"p_farmer_phone": "+254712000001", "p_season": "2031", "p_max_credit_amount": 0, "p_is_frozen": true})"));
    // The one call is the load made by open().
    EXPECT_EQ(rpcCalls(QStringLiteral("list_facility_duvevor_with_credit_exposure")).size(), 1) << "no reload after a limit";
}

TEST_F(FacilityDuvevorScreenTest, CreditLimitOpensWithTheCurrentLimitOfTheNewestSeason)
{
    // Both policies are stored before the page opens. The season 2030 is expected, although its
    // policy is only a draft and the clock stands in 2031: the clock's year serves only when there
    // is no policy.
    m_backend.table(QStringLiteral("cooperative_season_policies"))
        .insert(obj(R"({"season": "2029", "version": 1, "status": "archived"})"));
    m_backend.table(QStringLiteral("cooperative_season_policies"))
        .insert(obj(R"({"season": "2030", "version": 2, "status": "draft"})"));
    // The stored limit and freeze flag must come back in the dialog's fields, so that confirming
    // without a change would not reset them.
    answer(QStringLiteral("list_farmer_credit_limit_for_phone"), arr(R"([{"max_credit_amount": 15000, "is_frozen": true}])"));
    FacilityDuvevorScreen *screen = open();
    screen->setCreditLimit(screen->farmers().at(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLineEdit>("creditLimitAmount") != nullptr; }, 5000));
    EXPECT_EQ(find<QLabel>("rosterDialogSeason")->text(), QStringLiteral("Season: 2030"));
    EXPECT_EQ(find<QLineEdit>("creditLimitAmount")->text(), QStringLiteral("15000"));
    EXPECT_TRUE(find<QCheckBox>("rosterDialogSwitch")->isChecked());
    settle();
    saveSnapshot(window.get(), QStringLiteral("facility_duvevor_credit_limit"));
    // Leaving through cancel must not save, even though the fields hold a valid limit.
    find<QPushButton>("rosterDialogCancel")->click();
    settle();
    EXPECT_TRUE(rpcCalls(QStringLiteral("upsert_cooperative_farmer_credit_limit")).isEmpty());
}

TEST_F(FacilityDuvevorScreenTest, ExceptionIsApprovedAtOnceOrLeftWithFinance)
{
    // The draft call returns the new exception's id, and the approval has to send that same id on.
    answer(QStringLiteral("create_farmer_credit_limit_exception_draft"), QStringLiteral("EXC-1"));
    bool approve = true;
    // The handler holds the flag by reference, so setting approve to false further down changes
    // its answer without registering it again.
    m_backend.onRpc(QStringLiteral("approve_farmer_credit_limit_exception"), [&approve](const QJsonObject &) {
        return approve ? FakeReply::json(200, QJsonValue()) : FacilityAdminTest::refusal(QStringLiteral("finance approval required"));
    });
    FacilityDuvevorScreen *screen = open();

    screen->requestCreditLimitException(screen->farmers().at(0));
    // Zero is refused here although it is accepted as a credit limit. The other two fields are
    // filled in, so the amount alone causes the refusal.
    ASSERT_TRUE(confirmDialog({{"exceptionAmount", QStringLiteral("0")}, {"exceptionReason", QStringLiteral("Harvest loan")},
                               {"exceptionReference", QStringLiteral("BR-2031-4")}}));
    EXPECT_TRUE(waitForNotice(QStringLiteral("Enter a valid amount, reason, and resolution reference.")));

    screen->requestCreditLimitException(screen->farmers().at(0));
    ASSERT_TRUE(confirmDialog({{"exceptionAmount", QStringLiteral("12500.6")}, {"exceptionReason", QStringLiteral(" Harvest loan ")},
                               {"exceptionReference", QStringLiteral("BR-2031-4")}},
                              std::nullopt, QStringLiteral("facility_duvevor_exception_dialog")));
    EXPECT_TRUE(waitForNotice(QStringLiteral("Exception limit of KES 12501 is active for 2031.")));
    // The draft receives the amount exactly as typed, 12500.6, while the reason is sent without
    // its outer spaces.
    EXPECT_EQ(rpcCalls(QStringLiteral("create_farmer_credit_limit_exception_draft")).last(),
              obj(R"({"p_farmer_phone": "+254712000001", "p_season": "2031", "p_approved_max_credit": 12500.6,
                      "p_reason": "Harvest loan", "p_resolution_reference": "BR-2031-4"})"));
    EXPECT_EQ(rpcCalls(QStringLiteral("approve_farmer_credit_limit_exception")).last(), obj(R"({"p_exception_id": "EXC-1"})"));

    // A failed approval leaves the draft with finance: amber, and the failure in the log.
    approve = false;
    // The capture has to exist before the request, or the failure would be logged before anything
    // listens.
    LogCapture log;
    screen->requestCreditLimitException(screen->farmers().at(0));
    ASSERT_TRUE(confirmDialog({{"exceptionAmount", QStringLiteral("9000")}, {"exceptionReason", QStringLiteral("Inputs")},
                               {"exceptionReference", QStringLiteral("BR-7")}}));
    // The draft was stored and only the approval failed, so the user reads that it was submitted
    // and not that it failed.
    EXPECT_TRUE(waitForNotice(QStringLiteral("Exception submitted for cooperative finance approval.")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("finance approval required"))) << log.text().toStdString();
}

TEST_F(FacilityDuvevorScreenTest, RegisteringAFarmerSendsTheCanonicalPhoneAndReloads)
{
    answer(QStringLiteral("register_farmer_under_facility"), obj(R"({"farmer_phone": "+254712345678"})"));
    FacilityDuvevorScreen *screen = open();
    screen->registerFarmer();
    ASSERT_TRUE(confirmDialog({{"registerFullName", QStringLiteral("Amina Otieno")}, {"registerPhone", QStringLiteral("phone")},
                               {"registerNationalId", QStringLiteral("12345678")}, {"registerMemberNumber", QStringLiteral("M-9")}}));
    // All four fields are filled in: the message names the one that is wrong.
    EXPECT_TRUE(waitForNotice(QStringLiteral("Enter a valid phone number.")));
    // The phone is checked before anything is sent, so the refused form leaves no call behind.
    EXPECT_TRUE(rpcCalls(QStringLiteral("register_farmer_under_facility")).isEmpty());
    saveSnapshot(window.get(), QStringLiteral("facility_duvevor_register_refused_1280"));

    // This time the dialog is opened by the header button, which tests its connection as well.
    find<QPushButton>("rosterHeaderRegister")->click();
    ASSERT_TRUE(confirmDialog({{"registerFullName", QStringLiteral(" Amina Otieno ")},
                               {"registerPhone", QStringLiteral("0712 345678")},
                               {"registerNationalId", QStringLiteral("12345678")}, {"registerMemberNumber", QStringLiteral("M-9")}},
                              std::nullopt, QStringLiteral("facility_duvevor_register_dialog")));
    EXPECT_TRUE(waitForNotice(QStringLiteral("Farmer registered under this cooperative.")));
    // The name is trimmed and the phone brought to its stored form: "0712 345678" loses the space,
    // and +254 takes the place of the leading 0.
    EXPECT_EQ(rpcCalls(QStringLiteral("register_farmer_under_facility")).last(),
              obj(R"({"p_full_name": "Amina Otieno", "p_phone": "+254712345678", "p_national_id": "12345678",
                      "p_coop_member_no": "M-9"})"));
    // A new farmer changes the list, so a second load follows the first one from open(), unlike
    // after a saved credit limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("list_facility_duvevor_with_credit_exposure")).size() == 2; }, 5000));

    // Narrow: a national ID too short is named as such.
    window->resize(390, 860);
    settle();
    screen->registerFarmer();
    // "1234" is one character short of the minimum of five, and the other fields are valid, so the
    // message must name the ID.
    ASSERT_TRUE(confirmDialog({{"registerFullName", QStringLiteral("Amina Otieno")}, {"registerPhone", QStringLiteral("0712 345678")},
                               {"registerNationalId", QStringLiteral("1234")}, {"registerMemberNumber", QStringLiteral("M-9")}}));
    EXPECT_TRUE(waitForNotice(QStringLiteral("Enter a national ID of at least 5 characters.")));
    // The one call is the successful registration from before.
    EXPECT_EQ(rpcCalls(QStringLiteral("register_farmer_under_facility")).size(), 1);
    saveSnapshot(window.get(), QStringLiteral("facility_duvevor_register_refused_390"));
}

TEST_F(FacilityDuvevorScreenTest, RouteArgumentFromFinanceNamesTheWorkspace)
{
    // build() looks pages up by name, so they have to be registered before the first one is built.
    PageRegistry::registerBuiltPages();
    const RouteTable::RouteEntry *route = RouteTable::find(QStringLiteral("/aggregator/duvevor"));
    ASSERT_NE(route, nullptr);
    // Only a map whose "from" is "finance" links the page. The bare text "finance" is no map and
    // must not count, nor must a missing argument.
    const std::pair<QVariant, bool> cases[] = {
        {QVariantMap{{QStringLiteral("from"), QStringLiteral("finance")}}, true},
        {QVariantMap{{QStringLiteral("from"), QStringLiteral("more")}}, false},
        {QVariant(QStringLiteral("finance")), false},
        {QVariant(), false},
    };
    for (const auto &[argument, linked] : cases) {
        // The raw argument first passes through the route's own conversion, and the page receives
        // only the resulting values, as in real navigation.
        const RouteTable::BuiltArguments built = RouteTable::buildArguments(*route, argument);
        // The window is the parent but the smart pointer deletes the page at the end of each pass.
        // Qt then removes it from its parent, so it is not deleted twice.
        std::unique_ptr<QWidget> page(PageRegistry::build(route->page, built.values, window.get()));
        auto *roster = qobject_cast<FacilityDuvevorScreen *>(page.get());
        ASSERT_NE(roster, nullptr);
        EXPECT_EQ(roster->fromFinance(), linked) << argument.toString().toStdString();
        // The search starts at the page and not at the window, so a label on some other page
        // cannot satisfy it.
        EXPECT_EQ(roster->findChild<QLabel *>(QStringLiteral("rosterFromFinance")) != nullptr, linked);
        EXPECT_FALSE(roster->isEmbedded());
    }
    // The finance workspace builds the page with its map as the values.
    std::unique_ptr<QWidget> fromWorkspace(
        PageRegistry::build(QStringLiteral("FacilityDuvevorScreen"), {{QStringLiteral("from"), QStringLiteral("finance")}}, window.get()));
    EXPECT_TRUE(qobject_cast<FacilityDuvevorScreen *>(fromWorkspace.get())->fromFinance());
    QTest::qWait(100); // the pages' reads settle before the backend goes
}

} // namespace
