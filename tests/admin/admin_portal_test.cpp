/*
 * Drives the admin portal screen the way a reviewer would, from its layout at given widths to an
 * approved review, with the fake backend answering behind it. AdminPortalTest fills the five
 * queues and lets a test choose what the backend says about the reviewer before the screen opens.
 * The screen loads and builds its parts in later steps, so the tests wait for a state before they
 * check it. filtersAsked and countCalls record what the backend was asked, which is how a test
 * tells a reload from a redraw. The last test checks the cards made from bare rows and needs
 * neither window nor backend.
 */
#include "admin_fixture.h"

#include "navigation/navigator.h"
#include "platform/backend/supabase_auth.h"
#include "screens/admin/admin_portal_screen.h"
#include "screens/admin/processor_review_screen.h"
#include "screens/admin/review_card_delegate.h"
#include "screens/admin/review_card_model.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/notice_space.h"
#include "widgets/toast_widget.h"

#include <QtCore/QMap>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

using Queue = AdminPortalScreen::Queue;

// The five queues at the fake backend, and the reviewer's compliance context.
class AdminPortalTest : public AdminFixture
{
protected:
    void SetUp() override
    {
        // Has to come first: it creates the state whose phone the sign-in below uses, and it
        // scripts the queue counts that the cards show.
        AdminFixture::SetUp();
        // The aggregator and the processor queues are read from tables, the other three through
        // procedures, so the fake needs rows here and handlers there.
        m_backend.table(QStringLiteral("aggregator_facilities"))
            .insert(QJsonObject{{"facility_id", "AF-1"}, {"operator_phone", "+254711000111"}, {"business_name", "Mukurwe-ini Hub"},
                                {"owner_name", "Peter Kamau"}, {"county", "Nyeri"}, {"storage_capacity_mt", 40},
                                {"primary_facility_type", "wet_mill"}, {"verification_status", "submitted"},
                                {"updated_at", "2026-03-01T10:00:00Z"}});
        // The status arrives with a leading blank and capitals, and the row is still expected in
        // the queue.
        m_backend.onRpc(QStringLiteral("list_agrovet_registration_queue"), [](const QJsonObject &) {
            return FakeReply::json(200, QJsonArray{QJsonObject{{"id", "AG-7"}, {"store_name", "Karatina Farm Inputs"},
                                                               {"applicant_name", "Grace Muthoni"},
                                                               {"applicant_phone", "+254733000444"}, {"town", "Karatina"},
                                                               {"status", " Under_Review"}}});
        });
        m_backend.onRpc(QStringLiteral("list_current_exporter_applications"), [](const QJsonObject &) {
            return FakeReply::json(200, QJsonArray{QJsonObject{{"exporter_application_id", "EX-3"},
                                                               {"legal_name", "Nyeri Highlands Exporters Ltd"},
                                                               {"country_code", "KE"}, {"warehouse_name", "Ruiru Bonded"},
                                                               {"warehouse_code", "RB-01"}, {"status", "submitted"}}});
        });
        // Tells the fake backend that an application refers to a facility through facility_id, so
        // that a query for applications can embed the facility. The application inserted below
        // names none.
        m_backend.table(QStringLiteral("trace_facilities")).setKey({QStringLiteral("facility_id")});
        m_backend.relateManyToOne(QStringLiteral("facility_processor_applications"), QStringLiteral("trace_facilities"),
                                  QStringLiteral("facility_id"));
        m_backend.table(QStringLiteral("facility_processor_applications"))
            .insert(QJsonObject{{"processor_application_id", "PA-12"}, {"legal_name", "Othaya Dry Mill Ltd"},
                                {"country_code", "KE"}, {"regulatory_jurisdiction_code", "KE-NYI"},
                                {"status", "submitted"}, {"submitted_at", "2026-03-02T08:00:00Z"}});
        m_backend.onRpc(QStringLiteral("list_farmer_kyc_review_queue"), [this](const QJsonObject &params) {
            filtersAsked.append(params.value("p_status_filter").toString());
            // The second row returns the filter it was asked with as its own status. A test can
            // therefore tell from the loaded rows which request they belong to.
            FakeReply reply = FakeReply::json(200, QJsonArray{
                QJsonObject{{"farmer_name", "Jane Wanjiru"}, {"user_phone", "+254722111222"}, {"national_id", "12345678"},
                            {"county", "Kiambu"}, {"coop_name", "Gatanga Coop"}, {"kyc_status", "pending"},
                            {"is_deforestation_free", true}, {"primary_commodity", "Coffee"}},
                QJsonObject{{"farmer_name", "Samuel Otieno"}, {"user_phone", "+254733222333"}, {"county", "Kisii"},
                            {"kyc_status", params.value("p_status_filter").toString()}}});
            // A delay is used up by one answer: a test sets it to slow the next reload down, and
            // the reload after that is answered at once.
            reply.delayMs = farmerDelayMs;
            farmerDelayMs = 0;
            return reply;
        });
        m_backend.onRpc(QStringLiteral("review_processor_application"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"status", "approved"}}); });
        // The flags set on the state give the client no session. The sign-in with a one-time code
        // does, and without a session the portal could not check the reviewer's permissions.
        SupabaseAuth &auth = client().auth();
        runTask(auth.signInWithOtp(state->sessionPhone));
        runTask(auth.verifyOtp(QStringLiteral("sms"), state->sessionPhone, m_backend.otpCode()));
        // officer and admin are read when the call arrives, not when the handler is set. A test
        // may change them after SetUp, or even between opening the screen and a recheck.
        m_backend.onRpc(QStringLiteral("get_my_compliance_context"), [this](const QJsonObject &) {
            QJsonArray facilities;
            if (!admin)
                facilities.append(QJsonObject{{"facility_id", "F-1"}, {"facility_name", "Gatanga Coop Mill"}});
            return FakeReply::json(200, QJsonObject{{"is_compliance_officer", officer}, {"is_platform_admin", admin},
                                                    {"facilities", facilities}});
        });
    }
    void TearDown() override
    {
        // The screen in the window works on the state by reference, so it has to go before the
        // base class destroys the state. Deleting a null pointer does nothing, which covers tests
        // that have already deleted their window.
        delete window;
        AdminFixture::TearDown();
    }

    // Makes a new window and overwrites the member without deleting the old one. A test that opens
    // several has to delete each before the next, as TearDown deletes just the last.
    AdminPortalScreen *open(int width, int height = 820)
    {
        window = new QWidget;
        window->resize(width, height);
        auto *layout = new QVBoxLayout(window);
        // Without margins the screen is exactly as wide as the window, so the width a test passes
        // in is the width the layout decides on.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new AdminPortalScreen(*state, window);
        layout->addWidget(screen);
        window->show();
        return screen;
    }

    // Waits for the first reload after the compliance refresh.
    static bool settled(AdminPortalScreen *screen)
    {
        // The farmer queue is the one to look at because it holds rows for an administrator and
        // for a facility officer alike. isLoading() on its own could also be false before the
        // first reload has begun.
        return QTest::qWaitFor([&] { return !screen->isLoading() && !screen->queueRows(Queue::duvevor).isEmpty(); }, 5000);
    }

    static QList<QWidget *> visibleNamed(QWidget *root, const QString &name)
    {
        // isVisible() is also false for a widget whose parent is hidden, so parts that are built
        // but not on show are left out. The order is that of findChildren, on which the
        // comparisons of tab numbers rely.
        QList<QWidget *> out;
        for (QWidget *w : root->findChildren<QWidget *>(name))
            if (w->isVisible())
                out.append(w);
        return out;
    }

    static QList<int> tabsOf(const QList<QWidget *> &widgets)
    {
        // The number comes from the dynamic property "tab", which follows the order of the Queue
        // enum: 0 for the aggregators up to 4 for the farmers.
        QList<int> tabs;
        for (QWidget *w : widgets)
            tabs.append(w->property("tab").toInt());
        return tabs;
    }

    void clickRowButton(AdminPortalScreen *screen, Queue queue, int row)
    {
        // The queue's page is made when its tab opens, and its list lays its rows out on a
        // timer of its own.
        QListView *list = nullptr;
        QRect target;
        // The tab has to be open before this is called, or the list never becomes visible and the
        // wait runs out. A failed ASSERT in a helper ends the helper alone; the calling test goes
        // on to its next check.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            auto *pages = screen->findChild<QStackedWidget *>(QStringLiteral("portalQueue:") + AppStateAdmin::adminQueueKeys().at(queue));
            list = pages ? pages->findChild<QListView *>(QStringLiteral("portalList")) : nullptr;
            if (!list || !list->isVisible() || list->model()->rowCount() <= row)
                return false;
            const QModelIndex index = list->model()->index(row, 0);
            const ReviewCard card = index.data(ReviewCardModel::CardRole).value<ReviewCard>();
            // The delegate works out where a card's buttons lie, so it is asked for the rectangle.
            // visualRect is in the coordinates of the viewport, which is why the click goes there
            // too. With no button yet, value(0) is an empty rectangle, isValid() is false and the
            // wait tries again.
            target = static_cast<ReviewCardDelegate *>(list->itemDelegate())->buttonRects(list->visualRect(index), card).value(0);
            return target.isValid();
        }, 5000));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, target.center());
    }

    QString notice() const
    {
        for (ToastWidget *toast : window->findChildren<ToastWidget *>())
            if (toast->isVisible())
                return toast->fullMessage();
        return {};
    }

    // The metric cards sit inside their bar, no card takes a line of its own while the next
    // one would fit beside it, and the first row of the selected queue is inside the window.
    void expectCardsShareLinesAndQueueShows(AdminPortalScreen *screen)
    {
        QWidget *bar = screen->findChild<QWidget *>(QStringLiteral("portalMetricCards"));
        const QList<QWidget *> cards = visibleNamed(bar, QStringLiteral("portalMetricCard"));
        ASSERT_FALSE(cards.isEmpty());
        // The room the cards really have: the bar without its frame and without the margins of its
        // layout. The check of the lines below counts with this width.
        const QRect inside = bar->contentsRect().marginsRemoved(bar->layout()->contentsMargins());
        // Cards with the same y stand on one line. A QMap is sorted by key, so the values come out
        // from the top line to the bottom one.
        QMap<int, int> usedOnLine;
        for (QWidget *card : cards) {
            EXPECT_TRUE(inside.contains(card->geometry())) << card->geometry().x() << "," << card->geometry().width();
            // Each card brings its gap of 12 along, so the sum of a line holds one gap more than
            // the line has. The comparison below adds 12 to the width to make up for it.
            usedOnLine[card->y()] += card->width() + 12;
        }
        const QList<int> used = usedOnLine.values();
        // The last line may be short, so it is left out. With cards of 140 in 600 pixels, a line
        // of three sums to 456, and 456 + 140 = 596 does not pass 612: a fourth would have fitted
        // and the check fails. A line of four sums to 608, and 748 passes.
        for (int line = 0; line + 1 < used.size(); ++line)
            EXPECT_GT(used[line] + cards.first()->width(), inside.width() + 12) << "line " << line << " has room for another card";
        auto *pages = screen->findChild<QStackedWidget *>(QStringLiteral("portalQueue:")
                                                           + AppStateAdmin::adminQueueKeys().at(screen->currentTab()));
        ASSERT_TRUE(pages);
        auto *list = pages->findChild<QListView *>(QStringLiteral("portalList"));
        ASSERT_TRUE(list && list->isVisible());
        const QRect firstRow = list->visualRect(list->model()->index(0, 0));
        // The row's rectangle is moved from the viewport to the window, so that a list pushed
        // below the lower edge by the cards above it counts as out of sight.
        const QRect onWindow(list->viewport()->mapTo(window, firstRow.topLeft()), firstRow.size());
        EXPECT_TRUE(window->rect().contains(onWindow)) << onWindow.top() << ".." << onWindow.bottom();
    }

    // Has no parent, so nothing else deletes it. A test that deletes it early sets the pointer
    // back to null.
    QWidget *window = nullptr;
    // What the backend answers about the reviewer. The state has flags of its own, which hold
    // until the refresh on opening the screen replaces them with this answer.
    bool officer = true;
    bool admin = true;
    int farmerDelayMs = 0;
    // Gets one entry for each request of the farmer queue, in the order asked, so its size is the
    // number of reloads and its end shows the latest choices.
    QStringList filtersAsked;
};

} // namespace

TEST_F(AdminPortalTest, TheNationalWorkspaceSwitchesBetweenTopBarAndSidebarAt900Pixels)
{
    struct Case {
        int width;
        bool wide;
        int cardWidth;
    };
    // The widths lie on either side of each change. From 739 to 740 the cards go from 343 to 140
    // pixels, from 899 to 900 the top bar gives way to the sidebar and the cards widen to 424, and
    // from 999 to 1000 they return to 140.
    const Case cases[] = {{560, false, 254}, {739, false, 343}, {740, false, 140}, {899, false, 140}, {900, true, 424}, {999, true, 473}, {1000, true, 140}};
    // No exporter application waits: that queue is empty, as its count says.
    m_backend.onRpc(QStringLiteral("list_current_exporter_applications"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonArray()); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        // Compact cards beside the sidebar stand one to a line: the window is taller there.
        AdminPortalScreen *screen = open(c.width, c.wide && c.cardWidth != 140 ? 1200 : 820);
        ASSERT_TRUE(settled(screen));
        // The mode follows from the answer about the reviewer's permissions and the rows from the
        // queue, so having rows is no proof of the mode. It gets a wait of its own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->mode() == AdminPortalScreen::Mode::national; }, 5000));
        EXPECT_EQ(screen->mode(), AdminPortalScreen::Mode::national);
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("portalSidebar"))->isVisible(), c.wide);
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("portalTopBar"))->isVisible(), !c.wide);
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("portalTabBar"))->isVisible(), !c.wide);
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("portalDesktopHeader"))->isVisible(), c.wide);
        const QList<QWidget *> cards = visibleNamed(screen, QStringLiteral("portalMetricCard"));
        // The order counts as well as the number, because the cards are picked by position below:
        // 2 is the exporters' card and 3 the processors'.
        EXPECT_EQ(tabsOf(cards), (QList<int>{0, 1, 2, 3, 4}));
        for (QWidget *card : cards)
            EXPECT_EQ(card->width(), c.cardWidth);
        // The exporters' count is 0: its figure shows, its pill does not.
        QWidget *exporters = cards.value(2);
        ASSERT_TRUE(exporters);
        EXPECT_EQ(exporters->findChild<QLabel *>(QStringLiteral("portalMetricCount"))->text(), QStringLiteral("0"));
        EXPECT_TRUE(visibleNamed(exporters, QStringLiteral("portalCountPill")).isEmpty());
        EXPECT_EQ(visibleNamed(cards.value(3), QStringLiteral("portalCountPill")).size(), 1);
        // SetUp provides one row for each queue and two for the farmers. The exporters have none
        // here, since this test has replaced their answer with an empty array.
        for (int q = 0; q < Queue::queueCount; ++q)
            EXPECT_EQ(screen->queueRows(Queue(q)).size(), q == Queue::duvevor ? 2 : q == Queue::exporters ? 0 : 1) << q;
        if (c.wide)
            EXPECT_EQ(tabsOf(visibleNamed(screen, QStringLiteral("portalSidebarItem"))), (QList<int>{0, 1, 2, 3, 4}));
        expectCardsShareLinesAndQueueShows(screen);
        EXPECT_EQ(VisualChecks::pageFaults(window), QStringList());
        // The search field's hint stands whole beside the status filter.
        EXPECT_EQ(VisualChecks::clippedHints(window), QStringList());
        saveSnapshot(window, QStringLiteral("admin_portal_national_%1").arg(c.width));
        // The next width starts with a new window. Without the null pointer TearDown would delete
        // this last one a second time.
        delete window;
        window = nullptr;
    }
}

TEST_F(AdminPortalTest, AFacilityOfficerOnlyEverSeesTheFarmerKycQueueOfTheFacility)
{
    // With the administrator flag off, the scripted answer also brings one assigned facility,
    // whose name the titles below have to show.
    admin = false;
    state->isPlatformAdmin = false;
    // The scope is shown differently on the two sides of the change: a note and a header title
    // come with the sidebar at 900, while at 899 the facility's name stands in the title of the
    // top bar.
    for (int width : {899, 900}) {
        SCOPED_TRACE(width);
        AdminPortalScreen *screen = open(width);
        ASSERT_TRUE(settled(screen));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->mode() == AdminPortalScreen::Mode::facility; }, 5000));
        EXPECT_EQ(screen->mode(), AdminPortalScreen::Mode::facility);
        EXPECT_EQ(screen->currentTab(), int(Queue::duvevor));
        // Asking for a queue outside the officer's scope is not an error. The request has no
        // effect, and the farmer queue stays the current one.
        screen->setTab(0);
        EXPECT_EQ(screen->currentTab(), int(Queue::duvevor));
        EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("portalTabBar"))->isVisible());
        EXPECT_EQ(tabsOf(visibleNamed(screen, QStringLiteral("portalMetricCard"))), QList<int>{4});
        ASSERT_EQ(visibleNamed(screen, QStringLiteral("portalScopeCard")).size(), 1);
        EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("portalScopeTitle"))->text(),
                  QStringLiteral("Assigned Facility Scope: Gatanga Coop Mill"));
        if (width >= 900) {
            EXPECT_EQ(tabsOf(visibleNamed(screen, QStringLiteral("portalSidebarItem"))), QList<int>{4});
            EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("portalScopeNote"))->isVisible());
            EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("portalHeaderTitle"))->text(),
                      QStringLiteral("Farmer KYC Verifications"));
        } else {
            EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("portalTopTitle"))->text(),
                      QStringLiteral("Facility KYC Approvals · Gatanga Coop Mill"));
        }
        // Only the farmer KYC procedure was asked: the other queues need the administrator.
        EXPECT_TRUE(rpcCalls(QStringLiteral("list_agrovet_registration_queue")).isEmpty());
        // One queue loaded through a procedure and one read from a table are looked at, since the
        // two leave different requests behind. The requests are kept for the whole test, so the
        // second round covers both widths.
        EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/aggregator_facilities")).isEmpty());
        expectCardsShareLinesAndQueueShows(screen);
        EXPECT_EQ(VisualChecks::pageFaults(window), QStringList());
        saveSnapshot(window, QStringLiteral("admin_portal_facility_%1").arg(width));
        delete window;
        window = nullptr;
    }
}

// What a reviewer does not see is not built: the denial page, and the lists of the tabs not
// opened yet. A resize or a notification that changes nothing the cards and the sidebar show
// keeps them; a change of tab makes them again.
TEST_F(AdminPortalTest, TheWorkspaceBuildsOnlyWhatItShowsAndKeepsItsCardsWhileNothingTheyShowChanges)
{
    AdminPortalScreen *screen = open(1000);
    ASSERT_TRUE(settled(screen));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->findChild<QWidget *>(QStringLiteral("portalQueue:") + AppStateAdmin::adminQueueKeys().at(screen->currentTab())) != nullptr; }, 5000));
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("portalDenied")));
    const QString prefix = QStringLiteral("portalQueue:");
    const QStringList keys = AppStateAdmin::adminQueueKeys();
    for (int q = 0; q < Queue::queueCount; ++q)
        EXPECT_EQ(bool(screen->findChild<QWidget *>(prefix + keys.at(q))), q == screen->currentTab()) << keys.at(q).toStdString();
    // The queues hold their rows, and the search counts them, before their lists exist.
    EXPECT_EQ(screen->visibleRows(Queue::duvevor), 2);

    // The pointers are kept, not just the number of cards. Comparing them later shows whether the
    // very same widgets are still there, which equal texts would not prove.
    const QList<QWidget *> cards = visibleNamed(screen, QStringLiteral("portalMetricCard"));
    const QList<QWidget *> items = visibleNamed(screen, QStringLiteral("portalSidebarItem"));
    ASSERT_EQ(cards.size(), 5);
    ASSERT_EQ(items.size(), 5);
    // The width stays at 1000, so no change of layout is due, and the notification comes with the
    // same counts as before. Neither is a reason to build the cards again.
    window->resize(1000, 700);
    state->notifyListeners();
    QTest::qWait(30); // a rebuild would have run by now: the same cards and items stay
    EXPECT_EQ(visibleNamed(screen, QStringLiteral("portalMetricCard")), cards);
    EXPECT_EQ(visibleNamed(screen, QStringLiteral("portalSidebarItem")), items);

    screen->setTab(Queue::duvevor);
    // The tab's page is made, and the cards with the new selection.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The page and the new cards are both waited for, because setTab may return before either
        // has been made. New cards show as a list of pointers that differs from the one kept.
        auto *shown = screen->findChild<QStackedWidget *>(prefix + keys.at(Queue::duvevor));
        return shown && shown->isVisible() && visibleNamed(screen, QStringLiteral("portalMetricCard")) != cards;
    }, 5000));
    auto *pages = screen->findChild<QStackedWidget *>(prefix + keys.at(Queue::duvevor));
    ASSERT_TRUE(pages);
    EXPECT_TRUE(pages->isVisible());
    EXPECT_EQ(pages->findChild<QListView *>(QStringLiteral("portalList"))->model()->rowCount(), 2);
    EXPECT_NE(visibleNamed(screen, QStringLiteral("portalMetricCard")), cards);
    const QList<QWidget *> selected = visibleNamed(screen, QStringLiteral("portalMetricCard"));
    // The selection is marked by a property on the card. Exactly one card may have it, so the tab
    // left behind must have lost its mark when the new one was set.
    EXPECT_EQ(std::count_if(selected.begin(), selected.end(), [](QWidget *w) { return w->property("selected").toBool(); }), 1);
}

TEST_F(AdminPortalTest, WithoutTheOfficerFlagTheDenialPageShowsUntilARecheckGrantsIt)
{
    officer = false; // an administrator flag alone is not enough
    state->isComplianceOfficer = false;
    AdminPortalScreen *screen = open(1000);
    // The reload runs whatever the flags say; the backend decides what the KYC queue holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !filtersAsked.isEmpty() && !screen->isLoading(); }, 3000));
    EXPECT_EQ(screen->mode(), AdminPortalScreen::Mode::denied);
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("portalDenied"))->isVisible());
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("portalDeniedText"))->text(),
              QStringLiteral("Your signed-in account (+254700900100) is not registered with compliance officer or platform "
                             "administrator permissions in Supabase."));
    EXPECT_EQ(VisualChecks::settledPageFaults(window), QStringList());
    saveSnapshot(window, QStringLiteral("admin_portal_denied"));

    // Just the backend's answer changes here; the flag on the device stays false. The mode can
    // therefore turn only through the refresh that the button starts.
    officer = true;
    screen->findChild<QPushButton *>(QStringLiteral("portalRecheck"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->mode() == AdminPortalScreen::Mode::national; }, 3000));
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("portalWorkspace"))->isVisible());
}

// Offline, without a backend or without an SMS session nothing tells whether the account
// may review: the page says the permissions cannot be checked, never that it is not
// registered.
TEST_F(AdminPortalTest, PermissionsThatCannotBeCheckedAreNotCalledADenial)
{
    using Cause = AdminPortalScreen::DeniedCause;
    const QString phone = QStringLiteral("+254700900100");
    // says holds a short piece of a longer text, so the words around it can change without
    // breaking the test.
    const struct {
        Cause cause;
        const char *heading;
        const char *says;
    } cases[] = {
        {Cause::notRegistered, "Compliance Officer Authorization Required", "is not registered with compliance officer"},
        {Cause::noBackend, "Permissions Cannot Be Checked Offline", "not connected to one"},
        {Cause::offline, "Permissions Cannot Be Checked Offline", "Connect to the internet"},
        {Cause::noSession, "Permissions Cannot Be Checked", "sign in with an SMS code"},
    };
    for (const auto &c : cases) {
        // deniedTexts needs no screen and no state, so the wording for the four causes is checked
        // without having to bring each of them about.
        const AdminPortalScreen::DeniedTexts texts = AdminPortalScreen::deniedTexts(c.cause, phone);
        EXPECT_EQ(texts.heading, QString::fromLatin1(c.heading));
        EXPECT_TRUE(texts.text.contains(QString::fromLatin1(c.says))) << texts.text.toStdString();
        EXPECT_TRUE(texts.text.contains(phone)) << texts.text.toStdString();
        // Compares two truth values: the words have to be there for notRegistered and have to be
        // absent for the other three causes.
        EXPECT_EQ(texts.text.contains(QStringLiteral("not registered")), c.cause == Cause::notRegistered);
    }

    // A compliance officer and platform administrator opening the portal offline: the
    // refresh clears both flags without asking anyone.
    state->isOnline = false;
    // The cause is worked out from the state alone, before a screen exists. Both flags are still
    // set at this point, so it does not wait for them to be cleared.
    EXPECT_EQ(AdminPortalScreen::deniedCause(*state), Cause::offline);
    for (const int width : {390, 1280}) {
        SCOPED_TRACE(width);
        AdminPortalScreen *screen = open(width);
        // SetUp granted both flags, so the screen reaches the denied mode once the refresh on
        // opening has cleared them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->mode() == AdminPortalScreen::Mode::denied && !screen->isLoading(); },
                                    5000));
        // The label is waited for apart from the mode, because the denial page is not built until
        // it is to be shown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->findChild<QLabel *>(QStringLiteral("portalDeniedText")); }, 5000));
        Ui::settle();
        const QString text = screen->findChild<QLabel *>(QStringLiteral("portalDeniedText"))->text();
        EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("portalDeniedHeading"))->text(),
                  QStringLiteral("Permissions Cannot Be Checked Offline"));
        EXPECT_FALSE(text.contains(QStringLiteral("not registered"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Connect to the internet"))) << text.toStdString();
        EXPECT_EQ(VisualChecks::settledPageFaults(window), QStringList());
        saveSnapshot(window, QStringLiteral("admin_portal_offline_%1").arg(width));
        delete window;
        window = nullptr;
    }
    state->isOnline = true;
    // notRegistered is the answer that remains once there is a backend, a connection and a
    // session, so putting the connection back is enough to get it.
    EXPECT_EQ(AdminPortalScreen::deniedCause(*state), Cause::notRegistered);
}

// The cards and the sidebar show the held admin queue counts, whatever the lists under them
// hold and under every filter.
TEST_F(AdminPortalTest, TheCardsAndTheSidebarShowTheHeldCounts)
{
    // The fake backend counts 2 aggregator applications and 3 farmer KYC submissions; the
    // pending lists hold 1 and 2.
    AdminPortalScreen *screen = open(1280);
    ASSERT_TRUE(settled(screen));
    const auto cardCounts = [&] {
        QList<int> counts;
        Ui::settle();
        // Cards replaced by a rebuild live on until their deferred deletion is handled. Running
        // those deletions here keeps old cards from being counted beside the new ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *card : visibleNamed(screen, QStringLiteral("portalMetricCard")))
            counts.append(card->findChild<QLabel *>(QStringLiteral("portalMetricCount"))->text().toInt());
        return counts;
    };
    const auto sidebarCounts = [&] {
        QList<int> counts;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *item : visibleNamed(screen, QStringLiteral("portalSidebarItem"))) {
            auto *pill = item->findChild<QLabel *>(QStringLiteral("portalCountPill"));
            // An item whose count is 0 may have no pill at all. Reading that as 0 gives a list
            // that can be compared with the one from the cards.
            counts.append(pill ? pill->text().toInt() : 0);
        }
        return counts;
    };
    // In the order of the tabs, as the fixture's counts procedure answers: aggregators 2, agrovets
    // 1, exporters 0, processors 4 and the farmers 3.
    const QList<int> held{2, 1, 0, 4, 3};
    EXPECT_EQ(cardCounts(), held);
    EXPECT_EQ(sidebarCounts(), held);
    saveSnapshot(window, QStringLiteral("admin_portal_counts_1280"));

    screen->setStatusFilter(QStringLiteral("all"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 5000));
    EXPECT_EQ(cardCounts(), held);
    EXPECT_EQ(sidebarCounts(), held);
}

// A sideways drag over the lists moves a platform administrator to the list beside the
// current one; a drag up or down, or past the last list, does not.
TEST_F(AdminPortalTest, ASidewaysDragOverTheListsMovesToTheNextQueue)
{
    // A width below 900 shows the tab bar, so its index can be checked along with the tab the
    // screen reports.
    AdminPortalScreen *screen = open(560);
    ASSERT_TRUE(settled(screen));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->mode() == AdminPortalScreen::Mode::national; }, 5000));
    // Presses and releases with no movement in between, so the direction has to be judged from the
    // two end points. The page is looked up anew on each drag, since the drag before may have
    // changed the tab.
    const auto drag = [&](QPoint by) {
        Ui::settle();
        auto *pages = screen->findChild<QStackedWidget *>(QStringLiteral("portalQueue:")
                                                           + AppStateAdmin::adminQueueKeys().at(screen->currentTab()));
        ASSERT_TRUE(pages);
        // Over the rows it is the viewport of the list that receives the mouse, so the drag starts
        // there. A page without a list takes the drag itself.
        QWidget *surface = pages->currentWidget();
        if (auto *list = surface->findChild<QListView *>(QStringLiteral("portalList")))
            surface = list->viewport();
        ASSERT_TRUE(surface->isVisible());
        // Half way across and 40 pixels down, or 4 above the lower edge if the surface is too
        // short for that. The press always has to land inside; the release may lie outside.
        const QPoint from(surface->width() / 2, qMin(surface->height() - 4, 40));
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, from + by);
    };
    drag(QPoint(-120, 6));
    EXPECT_EQ(screen->currentTab(), 1);
    EXPECT_EQ(screen->findChild<QTabBar *>(QStringLiteral("portalTabBar"))->currentIndex(), 1);
    drag(QPoint(-120, 0));
    EXPECT_EQ(screen->currentTab(), 2);
    drag(QPoint(120, 0));
    EXPECT_EQ(screen->currentTab(), 1);
    // 200 pixels down against 10 sideways is a scroll through the list, so the tab has to stay.
    drag(QPoint(10, 200));
    EXPECT_EQ(screen->currentTab(), 1);
    // From tab 1 the first of these two drags leads to 0. The second finds no queue before it, and
    // the tab stays at 0 instead of going round to 4.
    drag(QPoint(120, 0));
    drag(QPoint(120, 0));
    EXPECT_EQ(screen->currentTab(), 0);
    // Nothing was reloaded on the way.
    EXPECT_EQ(filtersAsked.size(), 1);
}

// A window as short as the portal's other pages allow holds the denial page: it squeezes
// nothing (its texts keep the height they need) and every button scrolls whole into view.
TEST_F(AdminPortalTest, TheDenialPageFitsAShortWindowWithoutCuttingItsTextsOrButtons)
{
    officer = false;
    state->isComplianceOfficer = false;
    for (const QSize size : {QSize(390, 460), QSize(1000, 460), QSize(1280, 720)}) {
        // Entries left from the window before would end the wait below at once, before this window
        // has loaded anything.
        filtersAsked.clear();
        AdminPortalScreen *screen = open(size.width());
        // open() starts with its default height of 820, and the height under test is set
        // afterwards. If the page insisted on a minimum height, the window would stay taller and
        // the comparison of sizes below would show it.
        window->resize(size);
        // Both halves are needed. isLoading() is also false before the reload has begun, and
        // filtersAsked is filled while its answer is still on the way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !filtersAsked.isEmpty() && !screen->isLoading(); }, 3000));
        ASSERT_EQ(screen->mode(), AdminPortalScreen::Mode::denied);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->findChild<QWidget *>(QStringLiteral("portalDenied")) != nullptr; }, 5000));
        Ui::settle();
        QWidget *page = screen->findChild<QWidget *>(QStringLiteral("portalDenied"));
        const QString at = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        // The page holds the window to no height of its own.
        EXPECT_EQ(window->size(), size) << at.toStdString() << ": the page needs " << window->minimumSizeHint().width() << "x"
                                       << window->minimumSizeHint().height() << " px";
        EXPECT_EQ(VisualChecks::pageFaults(window), QStringList()) << at.toStdString();
        for (const char *name : {"portalDeniedHeading", "portalDeniedText", "portalRecheck", "portalReturn", "portalDeniedSignOut"}) {
            auto *w = page->findChild<QWidget *>(QString::fromLatin1(name));
            ASSERT_NE(w, nullptr) << name;
            // A text that wraps needs a height that depends on the width it was given; the size
            // hint serves for the rest. The check after it allows one pixel for rounding.
            const int needed = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
            EXPECT_GE(w->height() + 1, needed) << at.toStdString() << " " << name;
            // Scrolled to, it shows whole.
            for (QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget()) {
                // Climbs from the widget towards the page and scrolls the first scroll area it
                // meets. If there is none on the way, the widget is checked where it stands.
                if (auto *area = qobject_cast<QScrollArea *>(p)) {
                    area->ensureWidgetVisible(w, 0, 0);
                    break;
                }
            }
            // Sizes are compared and not positions, since it is up to the scrolling where the
            // widget comes to rest.
            EXPECT_EQ(NoticeSpace::visibleRect(w, window).size(), w->size()) << at.toStdString() << " " << name;
        }
        // Every line of buttons, wrapped or not, stands centred under the centred texts.
        QMap<int, QPair<int, int>> lines; // top -> (left, right) of the line's buttons
        for (const char *name : {"portalRecheck", "portalReturn", "portalDeniedSignOut"}) {
            auto *button = page->findChild<QWidget *>(QString::fromLatin1(name));
            const QRect r(button->mapTo(page, QPoint(0, 0)), button->size());
            auto it = lines.find(r.top());
            // The first button at a given height opens a line, and each further one widens it to
            // the left or the right.
            if (it == lines.end())
                lines.insert(r.top(), {r.left(), r.right()});
            else
                *it = {qMin(it->first, r.left()), qMax(it->second, r.right())};
        }
        auto *heading = page->findChild<QWidget *>(QStringLiteral("portalDeniedHeading"));
        const int textCentre = heading->mapTo(page, heading->rect().center()).x();
        // Both centres are in the page's coordinates. Buttons from 100 to 180 and from 192 to 290
        // make a line from 100 to 290 with its centre at 195, so the heading's centre may lie
        // between 193 and 197.
        for (const auto &[left, right] : lines)
            EXPECT_NEAR((left + right) / 2.0, textCentre, 2.0) << at.toStdString() << ": a line of buttons from " << left << " to "
                                                               << right << " under texts centred at " << textCentre;
        if (size.width() < 600)
            EXPECT_GT(lines.size(), 1) << at.toStdString() << ": the buttons wrap on a narrow window";
        saveSnapshot(window, QStringLiteral("admin_portal_denied_%1").arg(at));
        delete window;
        window = nullptr;
    }
}

TEST_F(AdminPortalTest, SearchFiltersTheLoadedRowsAndTheLatestFilterChoiceWins)
{
    AdminPortalScreen *screen = open(1000);
    ASSERT_TRUE(settled(screen));
    screen->setTab(Queue::duvevor);
    // Taken after the first load and compared again at the end of the search, to show that typing
    // sends no request.
    const qsizetype calls = rpcCalls(QStringLiteral("list_farmer_kyc_review_queue")).size();
    auto *search = screen->findChild<QLineEdit *>(QStringLiteral("portalSearch"));
    // Each text is held against two queues at once. "  KISII " finds a county in spite of blanks
    // and capitals, "+2547221" the beginning of one farmer's phone, and "ke-nyi" the processor's
    // jurisdiction code. The empty text brings the rows of both queues back.
    const struct {
        const char *text;
        int farmers;
        int processors;
    } cases[] = {{"  KISII ", 1, 0}, {"+2547221", 1, 0}, {"ke-nyi", 0, 1}, {"nobody", 0, 0}, {"", 2, 1}};
    for (const auto &c : cases) {
        // The numbers are read straight after the text is set, so the filter has to take effect at
        // once and not on a timer.
        search->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(screen->visibleRows(Queue::duvevor), c.farmers) << c.text;
        EXPECT_EQ(screen->visibleRows(Queue::processors), c.processors) << c.text;
    }
    search->setText(QStringLiteral("nobody"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleNamed(screen, QStringLiteral("portalEmptyText")).isEmpty(); }, 5000));
    // The text is read as a property, so the test does not depend on the class of the widget that
    // shows it.
    EXPECT_EQ(visibleNamed(screen, QStringLiteral("portalEmptyText")).value(0)->property("text").toString(),
              QStringLiteral("No farmer KYC submissions matching filters."));
    search->clear();
    EXPECT_EQ(rpcCalls(QStringLiteral("list_farmer_kyc_review_queue")).size(), calls); // the search asks nothing

    // A slow "all" reload is overtaken by "rejected": the lists follow the last choice.
    farmerDelayMs = 400;
    auto *filter = screen->findChild<QComboBox *>(QStringLiteral("portalStatusFilter"));
    filter->setCurrentIndex(filter->findData(QStringLiteral("all")));
    // The second choice has to be made while the first reload is still on its way, otherwise there
    // would be nothing to overtake.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->isLoading(); }, 5000));
    EXPECT_TRUE(screen->isLoading());
    filter->setCurrentIndex(filter->findData(QStringLiteral("rejected")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return filtersAsked.contains(QStringLiteral("rejected")) && !screen->isLoading(); }, 3000));
    // 500 ms is longer than the delay of 400 ms, so the late answer has certainly had its turn
    // before the rows are checked.
    QTest::qWait(500); // the overtaken answer arrives and is dropped
    // Both requests went out, in this order. The first was not held back; what must be ignored is
    // its answer.
    EXPECT_EQ(filtersAsked.mid(filtersAsked.size() - 2), (QStringList{QStringLiteral("all"), QStringLiteral("rejected")}));
    EXPECT_EQ(screen->statusFilter(), QStringLiteral("rejected"));
    // This is the row that repeats the filter it was asked with. If it said "all", the late answer
    // would have replaced the newer one.
    EXPECT_EQ(screen->queueRows(Queue::duvevor).value(1).value(QStringLiteral("kyc_status")).toString(), QStringLiteral("rejected"));
}

TEST_F(AdminPortalTest, AReviewOpensInThePaneFrom900PixelsAndARecordedDecisionReloads)
{
    AdminPortalScreen *screen = open(900);
    ASSERT_TRUE(settled(screen));
    screen->setTab(Queue::processors);
    clickRowButton(screen, Queue::processors, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->reviewPane() != nullptr; }, 2000));
    auto *review = qobject_cast<ProcessorReviewScreen *>(screen->reviewPane());
    ASSERT_TRUE(review);
    EXPECT_EQ(review->application().value(QStringLiteral("processor_application_id")).toString(), QStringLiteral("PA-12"));
    EXPECT_TRUE(review->isVisible());
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("portalSidebar"))->isVisible());
    // The queue's content is hidden while the pane is open and not destroyed, so it can be shown
    // again when the pane closes, as the end of the test checks.
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("portalQueueContent"))->isVisible());
    QTest::qWait(50);
    saveSnapshot(window, QStringLiteral("admin_portal_review_pane"));

    // A back request closes the pane without reloading, and the next review is a new one.
    const int countCallsBefore = countCalls;
    // The key goes to the screen itself, which takes Escape as the back request. The pane has to
    // be gone as soon as the key has been handled, since the next line does not wait.
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_EQ(screen->reviewPane(), nullptr);
    clickRowButton(screen, Queue::processors, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->reviewPane() != nullptr; }, 2000));
    EXPECT_NE(screen->reviewPane(), review);

    // A sidebar item closes the pane without reloading.
    QWidget *farmers = tabsOf(visibleNamed(screen, QStringLiteral("portalSidebarItem"))).indexOf(4) >= 0
        ? visibleNamed(screen, QStringLiteral("portalSidebarItem")).value(4)
        : nullptr;
    ASSERT_TRUE(farmers);
    QTest::mouseClick(farmers, Qt::LeftButton);
    EXPECT_EQ(screen->reviewPane(), nullptr);
    EXPECT_EQ(screen->currentTab(), int(Queue::duvevor));
    QTest::qWait(50); // a reload would have been asked by now
    // A reload of the portal also asks for the counts, so an unchanged number after the pause
    // shows that neither way of closing the pane has caused one.
    EXPECT_EQ(countCalls, countCallsBefore);

    // A recorded decision closes the pane and reloads the queues and the counts.
    screen->setTab(Queue::processors);
    clickRowButton(screen, Queue::processors, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->reviewPane() != nullptr; }, 2000));
    screen->reviewPane()->findChild<QPushButton *>(QStringLiteral("processorApprove"))->click();
    // The pane may close only after the backend has answered, so the click is followed by a wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->reviewPane() == nullptr; }, 3000));
    // A processor decision does not ask for the counts by itself, as the table of decisions in the
    // other test file has it. A higher number therefore comes from the portal's own reload.
    ASSERT_TRUE(QTest::qWaitFor([&] { return countCalls > countCallsBefore; }, 3000));
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("portalQueueContent"))->isVisible());
}

TEST_F(AdminPortalTest, Below900PixelsAReviewOpensAsAPageAndItsResultReloads)
{
    // The window is put together by hand here because a review below 900 pixels is pushed as a
    // page, and that takes a Navigator around the screen. TearDown deletes this window as well.
    window = new QWidget;
    window->resize(899, 820);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new Navigator(window);
    layout->addWidget(navigator);
    AdminPortalScreen *screen = nullptr;
    // The function that makes the page has to run before pushPage returns, since it sets screen
    // through the captured reference and the test uses it right after.
    navigator->pushPage(QStringLiteral("/admin"), [&](QWidget *parent) -> QWidget * {
        screen = new AdminPortalScreen(*state, parent);
        return screen;
    });
    window->show();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(settled(screen));
    screen->setTab(Queue::processors);
    clickRowButton(screen, Queue::processors, 0);
    // Two pages: the portal and, on top of it, the review. The portal's own pane has to stay empty
    // in this layout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->count() == 2; }, 2000));
    EXPECT_EQ(screen->reviewPane(), nullptr);
    auto *review = qobject_cast<ProcessorReviewScreen *>(navigator->currentWidget());
    ASSERT_TRUE(review);
    // The same class of screen serves the pane and the page, so it has to know which of the two it
    // is in.
    EXPECT_FALSE(review->inPane());
    const int countCallsBefore = countCalls;
    review->findChild<QPushButton *>(QStringLiteral("processorApprove"))->click();
    // The count falls back to one when the recorded decision takes the review off the stack. The
    // portal is still there underneath and does the reload checked next.
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->count() == 1; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return countCalls > countCallsBefore; }, 3000));
}

// cardOf turns a row into a card without a screen or a state, so a plain TEST is enough. The rows
// here hold at most one field, which leaves the rest of the card to its fallbacks.
TEST(AdminPortalCards, RowsShowTheirFallbacksAndTheStatusAsReceived)
{
    const struct {
        Queue queue;
        QVariantMap row;
        const char *title;
        const char *badge;
        QStringList chips;
    } cases[] = {
        {Queue::aggregators, {}, "Unnamed Facility", "submitted", {QStringLiteral("Type: Collection hub"), QStringLiteral("0 MT Storage")}},
        {Queue::agrovets, {{QStringLiteral("status"), QStringLiteral(" Under_Review")}}, "Agrovet Store", " Under_Review",
         {QStringLiteral("Radius: 15 km")}},
        {Queue::exporters, {{QStringLiteral("approval_expires_at"), QStringLiteral("2027-01-31")}}, "Exporter Entity", "submitted",
         {QStringLiteral("Capacity: 0 kg"), QStringLiteral("Expires: 2027-01-31")}},
        {Queue::processors, {}, "Milling Processor", "submitted", {}},
        {Queue::duvevor, {{QStringLiteral("is_deforestation_free"), true}}, "Farmer Profile", "Draft", {QStringLiteral("EUDR Compliant")}},
        {Queue::duvevor, {{QStringLiteral("primary_commodity"), QStringLiteral("Coffee")}}, "Farmer Profile", "Draft",
         {QStringLiteral("Deforestation Audit Req"), QStringLiteral("Coffee")}},
    };
    for (const auto &c : cases) {
        const ReviewCard card = AdminPortalScreen::cardOf(c.queue, c.row);
        EXPECT_EQ(card.title, QString::fromUtf8(c.title));
        // The badge repeats the status as it came, so " Under_Review" keeps its blank and its
        // capitals. Without a status it depends on the queue: "submitted" for a processor, "Draft"
        // for a farmer.
        EXPECT_EQ(card.badge, QString::fromUtf8(c.badge)) << c.title;
        // The order of the chips counts too. A farmer row without is_deforestation_free is treated
        // as if it were false and gets the chip that asks for an audit.
        EXPECT_EQ(card.chips, c.chips) << c.title;
        // With one button to a card, clickRowButton can take the first rectangle without looking
        // at the button's text.
        EXPECT_EQ(card.buttons.size(), 1);
    }
    // A missing licence is spelled out instead of leaving the line blank. Index 1 is the second
    // line, counted from 0.
    EXPECT_EQ(AdminPortalScreen::cardOf(Queue::processors, {}).lines.value(1), QStringLiteral("Licence: Not provided"));
    EXPECT_EQ(AdminPortalScreen::cardOf(Queue::processors, {}).buttons, QStringList{QStringLiteral("Review Documents & Details")});
}
