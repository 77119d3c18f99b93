/*
 * Checks the operator dashboard at two levels: its rule functions called directly on small maps,
 * then the screen itself in a window, fed by prepared backend answers. The rule tests fix the
 * wording, counts and rounding that the screen tests later look for in labels found by object
 * name. In the screen tests the enrolment and backend answers are set up before the dashboard is
 * opened, because its first build reads them. Resizing the window switches one screen object
 * between phone and desktop layouts, so a test waits for the layout before looking up its widgets.
 * Taps are judged by their effects: the desktop view in the app state, the navigator's route, or a
 * counter in the replaced access gate.
 */
#include "agrovet/agrovet_operator_screens_fixture.h"
#include "services/app_state.h"

#include "screens/agrovet/agrovet_operator_dashboard_rules.h"
#include "screens/agrovet/agrovet_operator_dashboard_screen.h"
#include "screens/alerts/header_alert_button.h"
#include "screens/credit/credit_pickup_dialog.h"
#include "screens/shell/shell_gates.h"
#include "theme/app_theme.h"
#include "widgets/shell/quick_actions.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace ODR = OperatorDashboardRules;

// Runs eight status combinations through three rules and gathers the same requests into one queue,
// so the count at the end is taken over exactly the rows checked one by one.
TEST(OperatorDashboardRulesTest, RequestLabelsAndActionsFollowTheStatusWord)
{
    // The labels and the action do not follow the same grouping. "pending_approval" and the
    // unknown word "declined" are labelled as pending, yet they offer "Details"; "Review" goes to
    // "pending" itself, in either case, and to a request with no status at all. A new status word
    // therefore needs its label and its action decided separately.
    const struct {
        // An invalid QVariant, written {} in the table, means the key is left out of the request.
        // "Approved" paired with an approval status of "rejected" shows that status wins, and the
        // third row shows that approval_status is read when status is absent.
        QVariant status;
        QVariant approvalStatus;
        const char *phone;
        const char *tag;
        const char *action;
    } cases[] = {
        {QStringLiteral("pending"), {}, "Pending Approval", "Pending", "Review"},
        {QStringLiteral("pending_approval"), {}, "Pending Approval", "Pending", "Details"},
        {{}, QStringLiteral("PENDING"), "Pending Approval", "Pending", "Review"},
        {{}, {}, "Pending Approval", "Pending", "Review"},
        {QStringLiteral("Approved"), QStringLiteral("rejected"), "Approved (OTP Sent)", "Approved (OTP Sent)", "Verify OTP"},
        {QStringLiteral("Disbursed"), {}, "Disbursed", "Disbursed", "Details"},
        {QStringLiteral("rejected"), {}, "Rejected", "Rejected", "Details"},
        {QStringLiteral("declined"), {}, "Pending Approval", "Pending", "Details"},
    };
    QList<QVariantMap> queue;
    for (const auto &c : cases) {
        QVariantMap request;
        // The key is inserted only when the case has a value, so the rules meet a missing key here
        // and not a key holding an invalid value.
        if (c.status.isValid())
            request.insert(QStringLiteral("status"), c.status);
        if (c.approvalStatus.isValid())
            request.insert(QStringLiteral("approval_status"), c.approvalStatus);
        const std::string label = c.status.toString().toStdString() + "/" + c.approvalStatus.toString().toStdString();
        EXPECT_EQ(ODR::phoneStatusLabel(request), QString::fromLatin1(c.phone)) << label;
        EXPECT_EQ(ODR::desktopStatusTag(request), QString::fromLatin1(c.tag)) << label;
        EXPECT_EQ(ODR::rowActionLabel(ODR::rowAction(request)), QString::fromLatin1(c.action)) << label;
        queue.append(request);
    }
    // Two of the eight requests count: the approved one and the disbursed one. The five that are
    // labelled pending and the rejected one stay out.
    EXPECT_EQ(ODR::approvedReadyCount(queue), 2);
    // The page values wrap the request in a map under "request" and add two fixed entries. The
    // review page opened this way does not start with its approval step open.
    const QVariantMap values = ODR::reviewPageValues({{QStringLiteral("id"), QStringLiteral("r1")}});
    EXPECT_EQ(values.value(QStringLiteral("request")).toMap().value(QStringLiteral("id")), QStringLiteral("r1"));
    EXPECT_EQ(values.value(QStringLiteral("openApprovalOnLoad")), QVariant(false));
    EXPECT_EQ(values.value(QStringLiteral("audience")), QStringLiteral("agrovetOperator"));
}

// Groups the small formatting rules, with inputs that sit on both sides of their limits.
TEST(OperatorDashboardRulesTest, StockGreetingInitialsAndAmounts)
{
    // Without a reorder_level the limit is 10, and the limit itself is still low: 10 is low, 11 is
    // in stock. A given level replaces it, so 3 over a level of 2 is in stock while 4 under a
    // level of 5 is low. An item with no stock field is out, and so is 0.5, which is less than one
    // whole unit.
    const ODR::StockCounts counts = ODR::stockCounts({
        {{QStringLiteral("name"), QStringLiteral("no stock field")}},
        {{QStringLiteral("stock_quantity"), 10}},
        {{QStringLiteral("stock_quantity"), 11}},
        {{QStringLiteral("stock"), 3}, {QStringLiteral("reorder_level"), 2}},
        {{QStringLiteral("stock_quantity"), 0.5}},
        {{QStringLiteral("stock_quantity"), 4}, {QStringLiteral("reorder_level"), 5}},
        // A null stock_quantity gives way to stock, as an absent one does.
        {{QStringLiteral("stock_quantity"), QVariant::fromValue(nullptr)}, {QStringLiteral("stock"), 12}},
    });
    EXPECT_EQ(counts.out, 2);
    EXPECT_EQ(counts.low, 2);
    // In stock are 11, 3 with its level of 2, and the 12 read from stock behind the null. With two
    // out and two low, that places the seven items once each.
    EXPECT_EQ(counts.inStock, 3);

    // The greeting changes exactly on the hour: 11:59 is still morning and 12:00 is afternoon,
    // 16:59 is afternoon and 17:00 is evening.
    EXPECT_EQ(ODR::greeting(QTime(11, 59)), QStringLiteral("Good morning,"));
    EXPECT_EQ(ODR::greeting(QTime(12, 0)), QStringLiteral("Good afternoon,"));
    EXPECT_EQ(ODR::greeting(QTime(16, 59)), QStringLiteral("Good afternoon,"));
    EXPECT_EQ(ODR::greeting(QTime(17, 0)), QStringLiteral("Good evening,"));

    // Two words or more give the first letters of the first two, and the doubled space in the
    // first name must not count as an empty word. A single word gives its first two letters in
    // capitals, or one if it has no more. Blank and empty names fall back to "AO".
    const struct {
        const char *name;
        const char *initials;
    } names[] = {{"Delan  Morusi Wambui", "DM"}, {"wanjiru", "WA"}, {"k", "K"}, {"   ", "AO"}, {"", "AO"}};
    for (const auto &n : names)
        EXPECT_EQ(ODR::initials(QString::fromUtf8(n.name)), QString::fromLatin1(n.initials)) << n.name;

    // The compact form keeps one decimal and drops it when it is zero, so 3000 is "3K" and 12500.4
    // is "12.5K". The whole form rounds to the nearest shilling: 1249999.5 becomes 1,250,000,
    // while its compact form stays at 1.2M because 1.2499995 is below the halfway point.
    const struct {
        const char *amount;
        const char *compact;
        const char *whole;
    } amounts[] = {{"950", "950", "KES 950"}, {"3000", "3K", "KES 3,000"}, {"12500.4", "12.5K", "KES 12,500"},
                   {"1249999.5", "1.2M", "KES 1,250,000"}};
    for (const auto &a : amounts) {
        // The parse result is dereferenced without a check, so an amount added to the table has to
        // be one that Money::parse accepts.
        const Money amount = *Money::parse(QString::fromLatin1(a.amount));
        EXPECT_EQ(ODR::compactAmount(amount), QString::fromLatin1(a.compact)) << a.amount;
        EXPECT_EQ(ODR::wholeShillings(amount), QString::fromLatin1(a.whole)) << a.amount;
    }
}

// The card's wording and what its button does are separate answers of the same rule, which is why
// both are tabled per state.
TEST(OperatorDashboardRulesTest, RegistrationCardAndStatusCheckByAccessState)
{
    using A = AgrovetAccessState;
    const struct {
        A state;
        const char *title;
        const char *button;
        // Suspended shares its title and button text with notStarted and draft but runs the status
        // check like underReview. The button's text therefore cannot be used to tell what a press
        // will do.
        bool checksStatus;
    } cases[] = {
        {A::underReview, "Registration under cooperative review", "Check application status", true},
        {A::changesRequested, "Registration action required", "Register Agrovet", false},
        {A::rejected, "Registration action required", "Register Agrovet", false},
        {A::notStarted, "Set up your Agrovet", "Register Agrovet", false},
        {A::draft, "Set up your Agrovet", "Register Agrovet", false},
        {A::suspended, "Set up your Agrovet", "Register Agrovet", true},
    };
    for (const auto &c : cases) {
        const ODR::RegistrationCard card = ODR::registrationCard(c.state);
        // The state is streamed as an int so that a failing row can be told from the others in the
        // loop.
        EXPECT_EQ(card.title, QString::fromLatin1(c.title)) << int(c.state);
        EXPECT_EQ(card.button, QString::fromLatin1(c.button)) << int(c.state);
        EXPECT_EQ(card.checksStatus, c.checksStatus) << int(c.state);
        EXPECT_EQ(card.underReview, c.state == A::underReview);
    }
    EXPECT_EQ(ODR::statusCheckMessage(A::changesRequested), QStringLiteral("Your application needs an update before it can be approved."));
    EXPECT_EQ(ODR::statusCheckMessage(A::draft), QStringLiteral("Your Agrovet registration has not been submitted yet."));
    EXPECT_EQ(ODR::statusCheckMessage(A::verified),
              QStringLiteral("Your Agrovet registration has been approved. Commercial operations are now available."));
}

// ---- The screen ----

class OperatorDashboardTest : public AgrovetOperatorScreenTest
{
protected:
    // The base set-up runs first because the routes below are registered on the navigator it
    // provides.
    void SetUp() override
    {
        AgrovetOperatorScreenTest::SetUp();
        // The handlers are shared by the whole process, so the current set is copied before one of
        // them is replaced, and the copy is put back in TearDown.
        m_savedGates = ShellGates::handlers();
        // The replacement opens nothing and just counts, so a test can tell that an action was
        // held at the gate. It captures this fixture, which is why it must not outlive the test.
        ShellGates::handlers().agrovetGate = [this](QWidget *, AppState &) { ++m_gates; };
        // Plain empty widgets stand behind these routes, so navigating to one changes the route
        // stack without building a real page.
        for (const char *route : {"/agrovet/credits", "/agrovet/catalog", "/sync_center", "/agrovet/register"})
            m_navigator->registerRoute(QString::fromLatin1(route), [](const QVariant &, QWidget *parent) { return new QWidget(parent); });
    }
    void TearDown() override
    {
        // Put back before the base class tears down, so the lambda that points at this fixture is
        // gone while the fixture is still whole.
        ShellGates::handlers() = m_savedGates;
        AgrovetOperatorScreenTest::TearDown();
    }
    // Builds one row as the backend would send it, with the phone and submission time fixed. The
    // status is sent as request_status here, whereas the rule tests above use the status key. The
    // text goes through fromLatin1, so arguments should stay within Latin-1.
    static QJsonObject summary(const char *id, const char *status, const char *name, const char *items, double total)
    {
        QJsonObject row = AgrovetTest::obj(R"({"masked_phone":"+2547****0101","submitted_at":"2026-02-11T08:30:00Z"})");
        row.insert(QStringLiteral("request_id"), QString::fromLatin1(id));
        row.insert(QStringLiteral("request_status"), QString::fromLatin1(status));
        row.insert(QStringLiteral("farmer_name"), QString::fromLatin1(name));
        row.insert(QStringLiteral("item_summary"), QString::fromLatin1(items));
        row.insert(QStringLiteral("request_total"), total);
        return row;
    }
    // Gives the dashboard five requests and three products with results that the tests count on.
    // Two requests are pending ("pending" and "pending_approval"), two are approved or disbursed,
    // and those two add up to 12,800.50 + 5,600 = 18,400.50. Call it before openDashboard, so the
    // answers are ready when the screen asks.
    void seedStore()
    {
        answer(QStringLiteral("list_agrovet_credit_requests"),
               QJsonArray{summary("fin-1", "pending", "Wanjiru Kamau", "NPK 17:17:17 x2", 8400),
                          summary("fin-2", "approved", "Otieno Ouma", "DAP Fertiliser x4", 12800.5),
                          summary("fin-3", "disbursed", "Achieng Atieno", "Knapsack sprayer x1", 5600),
                          summary("fin-4", "pending_approval", "Kiprop Kibet", "Coffee seedlings x300", 27000),
                          summary("fin-5", "rejected", "Chebet Rono", "Foliar feed x2", 1800)});
        // With no reorder level the limit of 10 applies, so 40 is in stock, 6 is low and 0 is out:
        // one product in each group.
        linkStoreWith({AgrovetTest::obj(R"({"id":"p1","product_id":"P1","agrovet_id":"store_op","name":"Urea 50kg","stock_quantity":40,"is_active":true})"),
                       AgrovetTest::obj(R"({"id":"p2","product_id":"P2","agrovet_id":"store_op","name":"DAP 50kg","stock_quantity":6,"is_active":true})"),
                       AgrovetTest::obj(R"({"id":"p3","product_id":"P3","agrovet_id":"store_op","name":"Copper","stock_quantity":0,"is_active":true})")});
    }
    // Sizes the window and lets that settle before the screen is pushed, so the first build
    // already has the width under test and no layout switch is mixed into it.
    AgrovetOperatorDashboardScreen *openDashboard(int width)
    {
        m_window->resize(width, 900);
        settle();
        auto *screen = push<AgrovetOperatorDashboardScreen>(
            [this](QWidget *parent) { return new AgrovetOperatorDashboardScreen(*m_state, parent); });
        settle();
        return screen;
    }
    // A missing label gives an empty string instead of a crash, so a comparison with real wording
    // fails readably. It cannot tell a missing label from an empty one.
    QString text(QWidget *root, const char *name) const
    {
        auto *label = Ui::find<QLabel>(root, QString::fromLatin1(name));
        return label ? label->text() : QString();
    }
    CircularActionTile *tile(QWidget *root, const QString &title) const
    {
        // Hidden tiles are passed over, so a title that also exists on an invisible tile does not
        // give the wrong one. Without a visible match the result is null, which tap() reports.
        for (CircularActionTile *t : root->findChildren<CircularActionTile *>())
            if (t->isVisible() && t->item().title == title)
                return t;
        return nullptr;
    }
    // A mouse press and release on a card.
    void press(QWidget *root, const char *name)
    {
        QWidget *card = Ui::find(root, QString::fromLatin1(name));
        // A fatal assertion leaves just this helper; the test that called it carries on with its
        // next line.
        ASSERT_NE(card, nullptr) << name;
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        settle();
    }
    // Calls the tile's callback directly, without a mouse event, so it checks what the action does
    // and not whether the tile can be hit. press() is the helper that sends a real click.
    void tap(CircularActionTile *t)
    {
        ASSERT_NE(t, nullptr);
        t->item().onTap();
        settle();
    }

    ShellGates::Handlers m_savedGates;
    // How often the replaced Agrovet gate was called in the current test.
    int m_gates = 0;
};

// One screen is opened a pixel below the limit and then widened by that pixel, which checks both
// layouts and the switch between them.
TEST_F(OperatorDashboardTest, PhoneLayoutBelow800AndDesktopFrom800)
{
    seedStore();
    AgrovetOperatorDashboardScreen *phone = openDashboard(799);
    ASSERT_NE(phone, nullptr);
    EXPECT_FALSE(phone->isDesktopLayout());
    ASSERT_NE(Ui::find(phone, QStringLiteral("operatorPhoneLayout")), nullptr);
    EXPECT_EQ(text(phone, "operatorFigureCatalog"), QStringLiteral("Catalog Items (3)"));
    // Counts the "pending" and the "pending_approval" request, the same two that the desktop shows
    // as its pending figure.
    EXPECT_EQ(text(phone, "operatorFigureCredit"), QStringLiteral("Credit Req. (2)"));
    EXPECT_NE(phone->findChild<HeaderAlertButton *>(), nullptr) << "the shell's bell in the phone header";
    // The phone lists four of the five seeded requests. The anchored pattern matches just the
    // numbered cards, not other frames whose names start alike.
    EXPECT_EQ(phone->findChildren<QFrame *>(QRegularExpression(QStringLiteral("^operatorRecentCard\\d$"))).size(), 4);
    // Card numbers start at 0 and follow the order of the answer, so card 3 is the fourth request,
    // the one for 27,000.
    EXPECT_EQ(text(Ui::find(phone, QStringLiteral("operatorRecentCard3")), "operatorRecentStatus"),
              QStringLiteral("Pending Approval • KES 27,000"));
    EXPECT_EQ(text(phone, "operatorConnectivity"), QStringLiteral("Online"));
    EXPECT_EQ(Ui::find(phone, QStringLiteral("operatorRegistrationCard")), nullptr);
    snapshot(QStringLiteral("operator_dashboard_799"));
    // The avatar asks before locking; cancel leaves everything as it was.
    Ui::click(phone, QStringLiteral("operatorAvatar"));
    ASSERT_NE(Ui::waitFor(m_window, QStringLiteral("operatorLockDialog")), nullptr);
    Ui::click(m_window, QStringLiteral("operatorLockCancel"));
    // The dialog goes away through the event loop, so its absence is waited for and not checked
    // straight after the click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Ui::find(m_window, QStringLiteral("operatorLockDialog")); }, 3000));
    EXPECT_TRUE(m_state->isAuthenticated);

    // One pixel wider: the desktop layout, rebuilt in place.
    m_window->resize(800, 900);
    // The switch happens some events after the resize, so the wait asks for both the flag and the
    // new layout's widget. The pointer named phone still refers to the same screen, now in its
    // desktop form.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return phone->isDesktopLayout() && Ui::find(phone, QStringLiteral("operatorDesktopLayout")); }, 5000));
    EXPECT_TRUE(phone->isDesktopLayout());
    ASSERT_NE(Ui::find(phone, QStringLiteral("operatorDesktopLayout")), nullptr);
    EXPECT_EQ(text(Ui::find(phone, QStringLiteral("operatorKpiPending")), "operatorKpiValue"), QStringLiteral("2"));
    EXPECT_EQ(text(Ui::find(phone, QStringLiteral("operatorKpiReady")), "operatorKpiValue"), QStringLiteral("2"));
    // The sum of the approved and the disbursed request, 18,400.50, rounded to the whole shilling.
    EXPECT_EQ(text(Ui::find(phone, QStringLiteral("operatorKpiOutstanding")), "operatorKpiValue"), QStringLiteral("KES 18,401"));
    EXPECT_EQ(text(phone, "operatorConnectivity"), QStringLiteral("Online Synced"));
    QStringList actions;
    // The desktop shows all five requests, one more than the phone. Row 3 is "pending_approval",
    // so its action is "Details" although it counts as pending.
    for (int i = 0; i < 5; ++i)
        actions.append(Ui::find<QPushButton>(Ui::find(phone, QStringLiteral("operatorRecentRow%1").arg(i)),
                                             QStringLiteral("operatorRecentAction"))->text());
    EXPECT_EQ(actions, (QStringList{QStringLiteral("Review"), QStringLiteral("Verify OTP"), QStringLiteral("Details"),
                                    QStringLiteral("Details"), QStringLiteral("Details")}));
    const QList<QLabel *> stock = Ui::find(phone, QStringLiteral("operatorInventoryHealth"))->findChildren<QLabel *>(QStringLiteral("operatorStockCount"));
    ASSERT_EQ(stock.size(), 3);
    // Joined in order, the three labels read "111" when each group holds one product.
    EXPECT_EQ(stock.at(0)->text() + stock.at(1)->text() + stock.at(2)->text(), QStringLiteral("111"));
    // Each count reads on its own tile's tint, the red of "Out of Stock" too.
    for (QLabel *count : stock) {
        QWidget *tile = count->parentWidget();
        // Samples the tile eight pixels in from its left edge at half height, to read its fill and
        // not the count's text.
        const QColor fill = tile->grab().toImage().pixelColor(8, tile->height() / 2);
        EXPECT_GE(AppTheme::contrastRatio(count->palette().color(count->foregroundRole()), fill), 4.5)
            << tile->objectName().toStdString() << " on " << fill.name().toStdString();
    }
    snapshot(QStringLiteral("operator_dashboard_800"));
    m_window->resize(1440, 900);
    settle();
    snapshot(QStringLiteral("operator_dashboard_1440"));
}

TEST_F(OperatorDashboardTest, GreetingReadsTheAppClockAndThePillSaysSyncedOnlyWithNothingQueued)
{
    seedStore();
    // A time of day whose greeting differs from the wall clock's, so a greeting taken from the
    // wall clock instead of the application's clock disagrees with the sidebar's.
    const bool wallMorning = QTime::currentTime().hour() < 12;
    // With a wall clock of 10:00 the application is set to 18:30 and must say evening; with a wall
    // clock of 15:00 it is set to 9:15 and must say morning.
    clock().setNow(QDateTime(QDate(2026, 3, 4), wallMorning ? QTime(18, 30) : QTime(9, 15)));
    const QString expected = wallMorning ? QStringLiteral("Good evening,") : QStringLiteral("Good morning,");
    ActivityEntry waiting;
    waiting.id = QStringLiteral("act-waiting");
    // A single unsynced entry is enough to keep the word "Synced" off the pill. It is added before
    // the screen opens, so the first build sees it.
    waiting.isSynced = false;
    m_state->activityList.append(waiting);

    AgrovetOperatorDashboardScreen *screen = openDashboard(1440);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->isDesktopLayout());
    // The desktop line goes on after the greeting, so just its start is compared; the phone's
    // label holds the greeting alone and is compared whole.
    EXPECT_TRUE(text(screen, "operatorDesktopGreeting").startsWith(expected)) << text(screen, "operatorDesktopGreeting").toStdString();
    EXPECT_EQ(text(screen, "operatorConnectivity"), QStringLiteral("Online")) << "one record still waits to be sent";

    m_window->resize(799, 900);
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return text(screen, "operatorGreeting") == expected; }, 5000));
    EXPECT_EQ(text(screen, "operatorGreeting"), expected);

    // Everything sent: the pill reads "Online Synced" again.
    m_state->activityList.clear();
    m_window->resize(1440, 900);
    // Clearing the list directly tells no one, so the listeners are notified by hand to make the
    // screen read it again.
    m_state->notifyListeners();
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return text(screen, "operatorConnectivity") == QLatin1String("Online Synced"); }, 5000));
    EXPECT_EQ(text(screen, "operatorConnectivity"), QStringLiteral("Online Synced"));
    // Being offline outranks an empty queue: nothing waits to be sent at this point, yet the pill
    // reads "Offline Mode".
    m_state->setOnlineStatus(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return text(screen, "operatorConnectivity") == QLatin1String("Offline Mode"); }, 5000));
    EXPECT_EQ(text(screen, "operatorConnectivity"), QStringLiteral("Offline Mode"));
}

// The presses are ordered so that a working one changes the view left by the one before it:
// catalog, credit requests, store profile, catalog. A card that did nothing would leave the
// earlier value and fail.
TEST_F(OperatorDashboardTest, DesktopActionsOpenViewsPickupAndReview)
{
    seedStore();
    AgrovetOperatorDashboardScreen *screen = openDashboard(1280);
    ASSERT_NE(screen, nullptr);
    press(screen, "operatorKpiCatalog");
    EXPECT_EQ(m_state->agrovetDesktopView, AgrovetDesktopView::catalog);
    press(screen, "operatorKpiOutstanding");
    EXPECT_EQ(m_state->agrovetDesktopView, AgrovetDesktopView::catalog) << "the outstanding figure opens nothing";
    press(screen, "operatorKpiPending");
    EXPECT_EQ(m_state->agrovetDesktopView, AgrovetDesktopView::creditRequests);
    Ui::click(screen, QStringLiteral("operatorStoreProfile"));
    EXPECT_EQ(m_state->agrovetDesktopView, AgrovetDesktopView::storeProfile);
    tap(tile(screen, QStringLiteral("Stock & Catalog")));
    EXPECT_EQ(m_state->agrovetDesktopView, AgrovetDesktopView::catalog);

    // The approved row's "Verify OTP" opens the pickup dialog for that entry.
    Ui::click(Ui::find(screen, QStringLiteral("operatorRecentRow1")), QStringLiteral("operatorRecentAction"));
    auto *dialog = Ui::waitFor<CreditPickupVerificationDialog>(m_window, QStringLiteral("creditPickupDialog"));
    ASSERT_NE(dialog, nullptr);
    // Row 1 is the approved request, and the name in the dialog shows that the row passed on its
    // own entry.
    EXPECT_EQ(text(dialog, "creditPickupFarmer"), QStringLiteral("Otieno Ouma"));
    Ui::click(dialog, QStringLiteral("creditPickupClose"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Ui::find(m_window, QStringLiteral("creditPickupDialog")); }, 3000));

    // "Review" opens the review page over the dashboard.
    const int depth = m_navigator->routeStack().size();
    Ui::click(Ui::find(screen, QStringLiteral("operatorRecentRow0")), QStringLiteral("operatorRecentAction"));
    settle();
    ASSERT_EQ(m_navigator->routeStack().size(), depth + 1);
    EXPECT_EQ(m_navigator->currentRoute(), ODR::kReviewPage);
    // No enrolment was changed in this test, and none of the presses above was held at the gate.
    EXPECT_EQ(m_gates, 0);
}

// The enrolment is written before the screen opens, so the registration card and the gated actions
// are there from the first build.
TEST_F(OperatorDashboardTest, UnverifiedOperatorIsGatedExceptForSync)
{
    const QString role = UserRole(UserRole::agrovet).name();
    m_state->enrollmentsByRole.insert(role, {{QStringLiteral("role"), role}, {QStringLiteral("status"), QStringLiteral("suspended")}});
    answer(QStringLiteral("list_agrovet_credit_requests"), AgrovetTest::arr("[]"));
    AgrovetOperatorDashboardScreen *screen = openDashboard(420);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(text(screen, "operatorRegistrationTitle"), QStringLiteral("Set up your Agrovet"));
    EXPECT_EQ(Ui::find<QPushButton>(screen, QStringLiteral("operatorRegistrationAction"))->text(), QStringLiteral("Register Agrovet"));
    EXPECT_EQ(text(screen, "operatorRecentEmptyText"), QStringLiteral("No credit requests yet"));
    snapshot(QStringLiteral("operator_dashboard_suspended_420"));

    // Five tiles add five gate calls, and "view all" makes six. Sync Center then opens its route
    // with the count still at six.
    for (const char *title : {"Verify OTP", "Credit Requests", "Repayments Log", "Add Product", "Stock & Catalog"})
        tap(tile(screen, QString::fromUtf8(title)));
    EXPECT_EQ(m_gates, 5);
    Ui::click(screen, QStringLiteral("operatorRecentViewAll"));
    EXPECT_EQ(m_gates, 6);
    tap(tile(screen, QStringLiteral("Sync Center")));
    EXPECT_EQ(m_navigator->currentRoute(), QStringLiteral("/sync_center"));
    EXPECT_EQ(m_gates, 6);
    // Goes back to the dashboard, so the next click and the final route check start from there.
    m_navigator->pop();
    settle();

    // A suspended operator's button runs the status check instead of opening the form.
    m_backend.clearRequests();
    Ui::click(screen, QStringLiteral("operatorRegistrationAction"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice().isEmpty(); }, 3000));
    // The expected text is worked out from the access state as it stands after the check, so it
    // stays right if the check itself changed that state.
    EXPECT_EQ(notice(), ODR::statusCheckMessage(m_state->agrovetAccessState()));
    EXPECT_NE(m_navigator->currentRoute(), QStringLiteral("/agrovet/register"));
}

// An empty list has two meanings: still loading, or loaded with nothing in it. While the flag is
// set, the progress widget must take the place of the empty text in both layouts.
TEST_F(OperatorDashboardTest, EmptyQueueStillLoadingShowsProgressInBothLayouts)
{
    AgrovetOperatorDashboardScreen *screen = openDashboard(420);
    ASSERT_NE(screen, nullptr);
    m_state->isLoadingOperatorCreditRequests = true;
    // The flag was set directly on the state, so the screen is told to build again by hand.
    screen->rebuild();
    settle();
    EXPECT_NE(Ui::find(screen, QStringLiteral("operatorRecentLoading")), nullptr);
    EXPECT_EQ(Ui::find(screen, QStringLiteral("operatorRecentEmptyText")), nullptr);
    m_window->resize(1100, 900);
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return screen->isDesktopLayout() && Ui::find(screen, QStringLiteral("operatorRecentLoading")); }, 5000));
    EXPECT_TRUE(screen->isDesktopLayout());
    EXPECT_NE(Ui::find(screen, QStringLiteral("operatorRecentLoading")), nullptr);
    m_state->isLoadingOperatorCreditRequests = false;
    screen->rebuild();
    settle();
    // The desktop's empty text has the word "received", which the phone's does not.
    EXPECT_EQ(text(screen, "operatorRecentEmptyText"), QStringLiteral("No credit requests received yet"));
}

// From 800 the desktop layout shows; where its own width cannot hold the recent requests
// beside the store cards, they sit above them, so a row never wraps its farmer's name or
// runs its status tag into the items and phone line. The greeting keeps the store's name
// on its line too.
TEST_F(OperatorDashboardTest, DesktopNamesStayOnOneLineAndNothingOverlaps)
{
    seedStore();
    AgrovetOperatorDashboardScreen *screen = openDashboard(800);
    ASSERT_NE(screen, nullptr);
    const struct {
        // Widths of the window, not of the dashboard inside it. The pair 1087 and 1088 pins the
        // exact pixel where the requests and the store cards move side by side.
        int width;
        bool sideBySide;
    } cases[] = {{800, false}, {1087, false}, {1088, true}, {1440, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        m_window->resize(c.width, 900);
        EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return screen->isDesktopLayout() && screen->isSideBySide() == c.sideBySide; }, 5000));
        ASSERT_TRUE(screen->isDesktopLayout());
        EXPECT_EQ(screen->isSideBySide(), c.sideBySide);
        auto *greeting = Ui::find<QLabel>(screen, QStringLiteral("operatorDesktopGreeting"));
        ASSERT_NE(greeting, nullptr);
        // The text's full advance must fit the label's inner width; if it were wider, a wrapping
        // label would break it over two lines.
        EXPECT_LE(greeting->fontMetrics().horizontalAdvance(greeting->text()), greeting->contentsRect().width())
            << greeting->text().toStdString() << " wraps";
        for (int i = 0; i < 5; ++i) {
            QWidget *row = Ui::find(screen, QStringLiteral("operatorRecentRow%1").arg(i));
            ASSERT_NE(row, nullptr) << i;
            auto *name = Ui::find<QLabel>(row, QStringLiteral("operatorRecentName"));
            ASSERT_NE(name, nullptr);
            EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->contentsRect().width())
                << "row " << i << ": " << name->text().toStdString() << " wraps";
            QList<QWidget *> parts;
            // Direct children share the row's coordinates, so their geometries can be compared as
            // they are. Hidden ones are left out because they may keep an old position.
            for (QWidget *child : row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (child->isVisible())
                    parts.append(child);
            for (int a = 0; a < parts.size(); ++a)
                for (int b = a + 1; b < parts.size(); ++b)
                    EXPECT_FALSE(parts[a]->geometry().intersects(parts[b]->geometry()))
                        << "row " << i << ": " << parts[a]->metaObject()->className() << " over "
                        << parts[b]->metaObject()->className();
        }
        EXPECT_EQ(VisualChecks::clippedTexts(m_window), QStringList());
        snapshot(QStringLiteral("operator_dashboard_rows_%1").arg(c.width));
    }
    // The store cards under the requests on a narrow desktop width.
    m_window->resize(800, 900);
    settle();
    auto *scroll = screen->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // The maximum is right only after the layout for the new width has settled, hence the settle()
    // above it.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    EXPECT_EQ(VisualChecks::clippedTexts(m_window), QStringList());
    snapshot(QStringLiteral("operator_dashboard_rows_800_end"));
}
