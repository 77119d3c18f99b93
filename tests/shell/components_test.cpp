/*
 * Checks the widgets around the desktop pages and the plain functions that feed them: quick action
 * tiles, badge texts, the sidebar identity card, the responsive modal and the sign-out button.
 * Texts and sizes that need no window are checked through tables of inputs and results. Widgets
 * are shown, given time through settle(), and then read through their accessors or by the object
 * names of their children. The identity and sign-out widgets take a reference to an AppState owned
 * by their fixture, so they must be gone before it is.
 */
#include "screens/shell/desktop_logout_button.h"
#include "services/app_state.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"
#include "widgets/shell/badge_counts.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/quick_actions.h"
#include "widgets/shell/sidebar_identity.h"
#include "widgets/shell/sidebar_identity_content.h"
#include "widgets/shell/sync_tab_badge_icon.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>

#include <memory>

namespace {

// Lets shown, resized or closed widgets finish their pending work before a test reads them.
void settle()
{
    // Handling one event can post another, for example a layout request after a resize, so a
    // single pass may not be enough.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // processEvents() alone does not deliver the deletions asked for by deleteLater() here;
    // without this call closed widgets would still be found as children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The modal open over `window`, if any (a closed one may wait for its deletion).
ResponsiveModal *openModal(QWidget &window)
{
    for (ResponsiveModal *modal : window.findChildren<ResponsiveModal *>())
        if (modal->isVisible())
            return modal;
    // Null means that no modal is showing. Tests that go on to use the modal assert on it first.
    return nullptr;
}

// ---- Slot arithmetic ----

struct SlotCase
{
    int items;
    double width;
    // Chooses the least share of the width a tile may have in a single row: 68 when true, 64 when
    // false.
    bool wide;
    bool singleRow;
    // Equals the number of items when they share one row; otherwise it is 2, 3 or 4, depending on
    // the width.
    int columns;
    double slotWidth;
};

class QuickActionSlotsTest : public ::testing::TestWithParam<SlotCase>
{
};

// The one-row check divides the full width by the items, before the gaps of 8 are taken off. So
// 256 / 4 = 64 passes at the narrow minimum, although the slot itself is then only (256 - 24) / 4
// = 58.
TEST_P(QuickActionSlotsTest, PlacesTilesByTheAvailableWidth)
{
    const SlotCase c = GetParam();
    const QuickActionSlots slots = QuickActionSlots::compute(c.items, c.width, c.wide);
    EXPECT_EQ(slots.singleRow, c.singleRow);
    EXPECT_EQ(slots.columns, c.columns);
    EXPECT_DOUBLE_EQ(slots.slotWidth, c.slotWidth);
}

// The rows sit on both sides of each limit. The last one shows that even a single item wraps when
// it is too narrow: 40 is below 64, so there are two columns of (40 - 8) / 2 = 16.
INSTANTIATE_TEST_SUITE_P(
    SlotTable, QuickActionSlotsTest,
    ::testing::Values(
        // 250 / 4 = 62.5 is below the narrow minimum of 64: two columns of (250 - 8) / 2.
        SlotCase{4, 250, false, false, 2, 121},
        // 300 / 4 = 75 reaches the wide minimum of 68: one row of (300 - 24) / 4.
        SlotCase{4, 300, true, true, 4, 69},
        // Exactly the minimum still fits one row.
        SlotCase{4, 256, false, true, 4, 58},
        SlotCase{4, 272, true, true, 4, 62},
        // Just under the wide minimum wraps; 271 is below 320: two columns.
        SlotCase{4, 271, true, false, 2, 131.5},
        // Wrapping picks 3 columns from 320 and 4 from 480.
        SlotCase{6, 320, false, false, 3, (320.0 - 16) / 3},
        SlotCase{8, 480, true, false, 4, (480.0 - 24) / 4},
        SlotCase{8, 479, true, false, 3, (479.0 - 16) / 3},
        SlotCase{1, 40, false, false, 2, 16}));

// The panel decides on its own width and hands the result to both cards, so one check covers the
// panel, each card and the space between them.
TEST(QuickActionPanelTest, CardsStandSideBySideFrom768)
{
    for (const auto &[width, wide] : {std::pair{768, true}, std::pair{767, false}, std::pair{1200, true}}) {
        QuickActionGroup first{QStringLiteral("Intake"), QStringLiteral("Daily work"), {}};
        // Has no subtitle and no items: the card must still be laid out beside or below the first
        // one.
        QuickActionGroup second{QStringLiteral("Finance"), QString(), {}};
        for (int i = 0; i < 4; ++i)
            first.items.append(RoleQuickActionItem{QStringLiteral("Action %1").arg(i), QStringLiteral("inbox"),
                                                   Qt::darkGreen, Qt::green, {}, {}, {}});
        ResponsiveRoleQuickActions panel(first, second);
        panel.resize(width, 400);
        panel.show();
        // The positions read below exist only once the layout has run.
        settle();
        EXPECT_EQ(panel.isWide(), wide) << width;
        EXPECT_EQ(panel.firstCard()->isWide(), wide) << width;
        EXPECT_EQ(panel.secondCard()->isWide(), wide) << width;
        const QRect a = panel.firstCard()->geometry();
        const QRect b = panel.secondCard()->geometry();
        if (wide) {
            EXPECT_EQ(a.top(), b.top()) << width;
            // QRect::right() is the last pixel inside, one less than left plus width, hence the
            // extra 1. A card at 0 that is 375 wide has right() 374, and with the next card at 393
            // the gap is 393 - 374 - 1 = 18.
            EXPECT_EQ(b.left() - a.right() - 1, 18) << width;
            // Allows one pixel for a width that cannot be halved evenly.
            EXPECT_NEAR(a.width(), b.width(), 1) << width;
        } else {
            // bottom() is also the last pixel inside, so the same 1 comes off the vertical gap.
            EXPECT_EQ(b.top() - a.bottom() - 1, 16) << width;
        }
        // The subtitle shows only when it is not empty.
        EXPECT_NE(panel.firstCard()->findChild<QLabel *>(QStringLiteral("commandCardSubtitle")), nullptr);
        // The label is not created at all, which is why the search gives null and not a hidden
        // label.
        EXPECT_EQ(panel.secondCard()->findChild<QLabel *>(QStringLiteral("commandCardSubtitle")), nullptr);
    }
}

TEST(CircularActionTileTest, BadgeTooltipSizeAndTap)
{
    int taps = 0;
    // The tile runs the callback, joins title and subtitle into its tooltip and shows the count as
    // its badge.
    RoleQuickActionItem item{QStringLiteral("Receive"), QStringLiteral("inbox"), Qt::darkGreen, Qt::green,
                             [&taps] { ++taps; }, QStringLiteral("Weigh a delivery"), 12};
    CircularActionTile wide(item, true);
    // No layout sizes this tile, so the test gives it the height that the tile itself asks for.
    wide.resize(80, CircularActionTile::tileHeight(true));
    wide.show();
    // Unlike the tab badge, which would turn 12 into "9+".
    EXPECT_EQ(wide.badgeText(), QStringLiteral("12")); // not shortened
    EXPECT_EQ(wide.toolTip(), QStringLiteral("Receive: Weigh a delivery"));
    EXPECT_EQ(wide.circleDiameter(), 56);
    EXPECT_EQ(wide.iconSize(), 26);
    // The circle is held in fractional coordinates, so its centre is rounded to a pixel. Only a
    // click inside the circle counts as a tap.
    QTest::mouseClick(&wide, Qt::LeftButton, {}, wide.circleRect().center().toPoint());
    EXPECT_EQ(taps, 1);
    // Below the circle (on the title) nothing runs.
    QTest::mouseClick(&wide, Qt::LeftButton, {}, QPoint(40, CircularActionTile::tileHeight(true) - 4));
    EXPECT_EQ(taps, 1);

    // Changes the test's own item, for the narrow tile built next.
    item.subtitle.clear();
    item.badgeCount = 0;
    CircularActionTile narrow(item, false);
    // The title alone makes no tooltip; it appears only together with a subtitle.
    EXPECT_TRUE(narrow.toolTip().isEmpty());
    // A count of 0 shows no badge, not a badge with "0".
    EXPECT_TRUE(narrow.badgeText().isEmpty());
    EXPECT_EQ(narrow.circleDiameter(), 50);
    EXPECT_EQ(narrow.iconSize(), 23);
}

// The tooltip comes 400 ms after the mouse, on either form, and goes with it.
TEST(CircularActionTileTest, TooltipShowsAfterTheMouseRests)
{
    RoleQuickActionItem item{QStringLiteral("Receive"), QStringLiteral("inbox"), Qt::darkGreen, Qt::green, {},
                             QStringLiteral("Weigh a delivery"), {}};
    for (const bool wide : {true, false}) {
        CircularActionTile tile(item, wide);
        tile.resize(80, 110);
        tile.show();
        // The events are sent straight to the tile, so the result does not depend on where the
        // real pointer is.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(&tile, &enter);
        // No events are processed between the enter event and this line, so the delay cannot have
        // run out yet.
        EXPECT_FALSE(QToolTip::isVisible()) << "not at once";
        // Keeps the event loop running so that the delay can pass; the 5000 ms are only an upper
        // limit. It is an assertion because the text read next means nothing without a visible
        // tooltip.
        ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000)) << wide;
        EXPECT_EQ(QToolTip::text(), QStringLiteral("Receive: Weigh a delivery"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&tile, &leave);
        // Waiting for the tooltip to go also prepares the next round, which starts by expecting
        // none.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
    }
}

TEST(CircularActionTileTest, OnlyWideTilesFollowTheMouse)
{
    RoleQuickActionItem item{QStringLiteral("Lots"), QStringLiteral("layers"), Qt::darkGreen, Qt::green, {}, {}, {}};
    for (const bool wide : {true, false}) {
        CircularActionTile tile(item, wide);
        tile.resize(80, 110);
        tile.show();
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(&tile, &enter);
        // The narrow form ignores the enter event, though it does show the tooltip tested above.
        EXPECT_EQ(tile.isHovered(), wide);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&tile, &leave);
        EXPECT_FALSE(tile.isHovered());
        // The hand cursor belongs to the wide form as well.
        EXPECT_EQ(tile.cursor().shape() == Qt::PointingHandCursor, wide);
    }
}

TEST(BadgeCountTest, TabBadgeCapsAtNineTreeAtNinetyNine)
{
    // Zero and negative counts give an empty text and so no badge. The tab text changes to "9+" at
    // 10, where the tree still says "10"; the tree text changes to "99+" only at 100.
    const struct
    {
        int count;
        const char *tab;
        const char *tree;
    } cases[] = {{-3, "", ""}, {0, "", ""}, {1, "1", "1"}, {9, "9", "9"}, {10, "9+", "10"},
                 {12, "9+", "12"}, {99, "9+", "99"}, {100, "9+", "99+"}, {150, "9+", "99+"}};
    for (const auto &c : cases) {
        EXPECT_EQ(formatAlertBadgeCount(c.count), QString::fromLatin1(c.tab)) << c.count;
        // The icon must agree with the shared formatter, so both are held against the same column.
        EXPECT_EQ(SyncTabBadgeIcon::badgeText(c.count), QString::fromLatin1(c.tab)) << c.count;
        EXPECT_EQ(BadgeCounts::treeCount(c.count), QString::fromLatin1(c.tree)) << c.count;
    }
    // A badge widens the icon to make room; no badge keeps the plain icon.
    EXPECT_GT(SyncTabBadgeIcon::pixmap(QStringLiteral("cloud_sync"), 12, 22, Qt::black).deviceIndependentSize().width(),
              SyncTabBadgeIcon::pixmap(QStringLiteral("cloud_sync"), 0, 22, Qt::black).deviceIndependentSize().width());
}

// ---- Identity texts ----

TEST(SidebarIdentityTextTest, Monograms)
{
    // Two words or more give the first letters of the first two, so a third word is ignored. A
    // single word gives its first two letters, or one if it has no more. Extra spaces do not
    // count, the result is in capitals, and a blank title gives the fallback.
    const struct
    {
        const char *title;
        const char *expected;
    } cases[] = {{"Kiambu Coffee Cooperative", "KC"}, {"  mary   wanjiru ", "MW"}, {"Nyeri", "NY"},
                 {"x", "X"},                          {"", "AG"},                   {"   ", "AG"}};
    for (const auto &c : cases)
        EXPECT_EQ(SidebarIdentityText::monogram(QString::fromUtf8(c.title), QStringLiteral("AG")),
                  QString::fromLatin1(c.expected))
            << c.title;
    // A fixed table and not the first two letters of the role: farmer gives FM and agrovet gives
    // AV.
    EXPECT_EQ(SidebarIdentityText::fallbackMonogram(UserRole::farmer), QStringLiteral("FM"));
    EXPECT_EQ(SidebarIdentityText::fallbackMonogram(UserRole::aggregator), QStringLiteral("AG"));
    EXPECT_EQ(SidebarIdentityText::fallbackMonogram(UserRole::agrovet), QStringLiteral("AV"));
    EXPECT_EQ(SidebarIdentityText::fallbackMonogram(UserRole::exporter), QStringLiteral("EX"));
}

TEST(SidebarIdentityTextTest, GreetingByHour)
{
    // Morning lasts through hour 11, afternoon runs from 12 through 16, and evening starts at 17.
    // Only the first word of the name is used, after leading spaces are dropped, and a blank name
    // becomes "there".
    const struct
    {
        int hour;
        const char *name;
        const char *expected;
    } cases[] = {{11, "Wanjiru Kamau", "Good morning, Wanjiru"}, {12, "Wanjiru", "Good afternoon, Wanjiru"},
                 {16, "  Otieno  Ouma", "Good afternoon, Otieno"}, {17, "Otieno", "Good evening, Otieno"},
                 {0, "", "Good morning, there"},                  {23, "   ", "Good evening, there"}};
    for (const auto &c : cases)
        EXPECT_EQ(SidebarIdentityText::greeting(c.hour, QString::fromUtf8(c.name)), QString::fromLatin1(c.expected))
            << c.hour;
}

struct ContentCase
{
    // Used as the last part of the test's name, so it has to be unique, without spaces or
    // punctuation.
    const char *name;
    SidebarIdentityInputs inputs;
    const char *title;
    const char *detail;
};

class SidebarIdentityContentTest : public ::testing::TestWithParam<ContentCase>
{
};

TEST_P(SidebarIdentityContentTest, TitleAndDetailByRole)
{
    const ContentCase &c = GetParam();
    const SidebarIdentityContent content = SidebarIdentityContent::compute(c.inputs);
    EXPECT_EQ(content.title, QString::fromUtf8(c.title));
    EXPECT_EQ(content.detail, QString::fromUtf8(c.detail));
    // The flag is passed through unchanged; the content does not work it out from the names.
    EXPECT_EQ(content.verified, c.inputs.verified);
}

// The part every role shares. Fields not set here keep their defaults, so a case shows only what
// it depends on.
SidebarIdentityInputs inputs(UserRole role, const char *session)
{
    SidebarIdentityInputs in;
    in.role = role;
    in.sessionName = QString::fromUtf8(session);
    return in;
}

// The arguments are all plain strings, so a swapped pair would still compile: cooperative, full
// name, session name, county, member number.
SidebarIdentityInputs farmer(const char *coop, const char *fullName, const char *session, const char *county,
                             const char *member)
{
    SidebarIdentityInputs in = inputs(UserRole::farmer, session);
    in.profileCoopName = QString::fromUtf8(coop);
    in.profileFullName = QString::fromUtf8(fullName);
    in.profileCounty = QString::fromUtf8(county);
    in.profileCoopMemberNo = QString::fromUtf8(member);
    return in;
}

// Adds the context map and also marks the inputs as verified, so the cases built with it cover the
// flag being passed on as true.
SidebarIdentityInputs withContext(SidebarIdentityInputs in, QVariantMap context)
{
    in.context = std::move(context);
    in.verified = true;
    return in;
}

// Here too the order matters, since all four are strings: store, session name, location, phone.
SidebarIdentityInputs agrovet(const char *store, const char *session, const char *location, const char *phone)
{
    SidebarIdentityInputs in = inputs(UserRole::agrovet, session);
    in.operatorStoreName = QString::fromUtf8(store);
    in.operatorStoreLocation = QString::fromUtf8(location);
    in.operatorStorePhone = QString::fromUtf8(phone);
    return in;
}

// For a farmer the title is the cooperative, then the full name, then the session name, then "My
// farm"; a name of spaces only counts as missing, so "   " gives way to "Wanjiru". The detail
// joins the parts that exist with a middle dot and trims them, as " Kiambu " shows. An
// aggregator's facility name is left out of the detail when it equals the title, as with Gatanga
// Hub, and shown when it differs.
INSTANTIATE_TEST_SUITE_P(
    ContentTable, SidebarIdentityContentTest,
    ::testing::Values(
        ContentCase{"farmerCoop", farmer("Othaya Growers", "Mary W", "Mary", "Nyeri", "M-114"), "Othaya Growers",
                    "Nyeri · Member M-114"},
        ContentCase{"farmerBlankName", farmer("", "   ", "Wanjiru", "", ""), "Wanjiru", ""},
        ContentCase{"farmerNothing", farmer("", "  ", "", " Kiambu ", ""), "My farm", "Kiambu"},
        ContentCase{"aggregatorSameNames",
                    withContext(inputs(UserRole::aggregator, "Otieno"),
                                {{"business_name", "Gatanga Hub"}, {"facility_name", "Gatanga Hub"},
                                 {"county", "Murang'a"}, {"scale_identifier", "SC-9"}}),
                    "Gatanga Hub", "Murang'a · SC-9"},
        ContentCase{"aggregatorFacilityOnly",
                    withContext(inputs(UserRole::aggregator, "Otieno"),
                                {{"business_name", "Gatanga Growers Ltd"}, {"facility_name", "Gatanga Hub"}}),
                    "Gatanga Growers Ltd", "Gatanga Hub"},
        ContentCase{"aggregatorNoContext", inputs(UserRole::aggregator, ""), "Collection hub", ""},
        ContentCase{"agrovetStore", agrovet("Green Inputs", "Ann", "Karatina", "+254700111222"), "Green Inputs",
                    "Karatina · +254700111222"},
        ContentCase{"agrovetNothing", agrovet("", "", "", ""), "Agrovet store", ""},
        ContentCase{"exporter",
                    withContext(inputs(UserRole::exporter, "Jane"),
                                {{"legal_name", "Kahawa Exports"}, {"warehouse_code", "WH-1"},
                                 {"warehouse_name", "Mombasa Road"}, {"regulatory_jurisdiction_code", "KE"}}),
                    "Kahawa Exports", "WH-1 · Mombasa Road · KE"},
        ContentCase{"exporterNothing", inputs(UserRole::exporter, ""), "Export organisation", ""}),
    [](const ::testing::TestParamInfo<ContentCase> &info) { return std::string(info.param.name); });

// ---- Widgets that read AppState ----

class IdentityWidgetTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        // Created only after the platform services are set up, and released before they are torn
        // down.
        state = AppState::createDetached();
    }
    void TearDown() override
    {
        // Must come before the base TearDown(), so that the state is destroyed while the fixture's
        // services are still there. The widgets of a test are local to it and so are gone by now.
        state.reset();
        PlatformFixture::TearDown();
    }
    std::unique_ptr<AppState> state;
};

TEST_F(IdentityWidgetTest, ExpandedCardFollowsTheState)
{
    // The last minute of the afternoon: the greeting would change to evening at 17:00.
    clock().setNow(QDateTime(QDate(2026, 3, 2), QTime(16, 59)));
    state->currentRole = UserRole::farmer;
    state->sessionName = QStringLiteral("Wanjiru Kamau");
    state->coopName = QStringLiteral("Othaya Growers");
    state->county = QStringLiteral("Nyeri");
    state->isOnline = false;
    // The last argument asks for the expanded form, with greeting, title, detail and status strip.
    DesktopSidebarIdentity card(*state, UserRole::farmer, true);
    settle();
    EXPECT_FALSE(card.isLoading());
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("identityGreeting"))->text(),
              QStringLiteral("Good afternoon, Wanjiru"));
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("identityTitle"))->text(), QStringLiteral("Othaya Growers"));
    // Taken from the title shown, Othaya Growers, not from the session name.
    EXPECT_EQ(card.findChild<MonogramTile *>()->text(), QStringLiteral("OG"));
    auto *strip = card.findChild<DesktopSidebarStatusStrip *>();
    // No farmer row exists yet, so the role is not verified.
    EXPECT_EQ(strip->verificationText(), QStringLiteral("Pending"));
    EXPECT_EQ(strip->connectionText(), QStringLiteral("Offline"));

    // A notification alone updates names, flags and the connection, without a reload.
    state->enrollmentsByRole.insert(QStringLiteral("farmer"), {{"role", "farmer"}, {"status", "verified"}});
    state->isOnline = true;
    // With the cooperative gone the title has to move on to the next name. No full name is set, so
    // it becomes the whole session name, while the greeting uses only its first word.
    state->coopName.clear();
    // The fields are plain data, and writing them tells nobody. The checks below follow without
    // settle(), so the card must update during this call, and must keep the same strip because the
    // pointer is used again.
    state->notifyListeners();
    EXPECT_EQ(strip->verificationText(), QStringLiteral("Verified"));
    // With no backend configured the internet alone connects nothing.
    EXPECT_FALSE(state->isSupabaseActive());
    EXPECT_EQ(strip->connectionText(), QStringLiteral("Offline"));
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("identityTitle"))->text(), QStringLiteral("Wanjiru Kamau"));
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("identityDetail"))->text(), QStringLiteral("Nyeri"));
}

TEST_F(IdentityWidgetTest, CollapsedCardIsTheMonogramAlone)
{
    state->sessionName = QStringLiteral("Otieno");
    // The role comes from this argument; the state's currentRole is not set in this test.
    DesktopSidebarIdentity card(*state, UserRole::aggregator, false);
    settle();
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("identityTitle")), nullptr);
    EXPECT_EQ(card.findChild<DesktopSidebarStatusStrip *>(), nullptr);
    // The title is still worked out although no label shows it, and the monogram comes from it:
    // Otieno gives OT, not the aggregator fallback AG.
    EXPECT_EQ(card.findChild<MonogramTile *>()->text(), QStringLiteral("OT"));
}

// ---- Responsive modal ----

class ModalTest : public ::testing::TestWithParam<int>
{
};

// The width of the window alone chooses the form; the title then decides whether there is a
// header, and the two together decide on the close button and the subtitle.
TEST_P(ModalTest, DialogFromEightHundredSheetBelow)
{
    const int width = GetParam();
    QWidget window;
    window.resize(width, 700);
    window.show();
    // The second round leaves the options at their defaults, so the modal has no header.
    for (const bool titled : {true, false}) {
        ResponsiveModalOptions options;
        if (titled) {
            options.title = QStringLiteral("Choose facility");
            options.subtitle = QStringLiteral("Where you work today");
            options.titleIcon = QStringLiteral("store");
        }
        ResponsiveModal *modal = DesktopModalHelper::open(&window, [](ResponsiveModal *) { return new QLabel("body"); },
                                                          options);
        settle();
        const bool desktop = width >= 800;
        EXPECT_EQ(DesktopModalHelper::isDesktop(&window), desktop);
        EXPECT_EQ(modal->form(), desktop ? ResponsiveModal::Form::dialog : ResponsiveModal::Form::sheet);
        EXPECT_EQ(modal->hasHeader(), titled);
        auto *close = modal->findChild<QToolButton *>(QStringLiteral("modalCloseButton"));
        // A sheet has no close button even when it has a title, and a dialog without a title has
        // none either.
        EXPECT_EQ(close != nullptr, titled && desktop);
        if (close) {
            EXPECT_EQ(close->toolTip(), QStringLiteral("Close"));
        }
        EXPECT_EQ(modal->findChild<QLabel *>(QStringLiteral("modalSubtitle")) != nullptr, titled && desktop);
        if (desktop) {
            EXPECT_LE(modal->card()->width(), 540);
            // At most 595 of the 700 pixels; the sheet below may take a little more, up to 616.
            EXPECT_LE(modal->card()->height(), int(700 * 0.85));
        } else {
            // A sheet spans the full window, while a dialog stops at 540 however wide the window
            // is.
            EXPECT_EQ(modal->card()->width(), width);
            EXPECT_LE(modal->card()->height(), int(700 * 0.88));
            // bottom() is the last row inside, so 699 in a window 700 high means that the sheet
            // touches the lower edge.
            EXPECT_EQ(modal->card()->geometry().bottom(), 699);
        }
        // Closed and cleaned up before the next round opens its own modal over the same window.
        modal->dismiss();
        settle();
    }
}

// 799 and 800 lie on either side of the limit; 1280 is well above it.
INSTANTIATE_TEST_SUITE_P(Widths, ModalTest, ::testing::Values(799, 800, 1280));

// Each way of closing ends the task that opened the modal. The task's result is empty unless the
// body gave a value, so a caller can tell a choice from a dismissal.
TEST(ModalResultTest, ValueOnCloseNoneOnBarrierOrDrag)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    // Closed by the body with a value.
    auto task = DesktopModalHelper::showResponsiveModal(&window, [](ResponsiveModal *modal) {
        auto *button = new QPushButton(QStringLiteral("Pick"));
        button->setObjectName(QStringLiteral("pick"));
        // The modal is the context of this connection, so the slot goes away with it and cannot
        // run on a deleted modal.
        QObject::connect(button, &QPushButton::clicked, modal, [modal] { modal->closeWith(42); });
        return button;
    });
    settle();
    window.findChild<QPushButton *>(QStringLiteral("pick"))->click();
    // Runs the task to its end; the click has already supplied its value.
    const std::optional<QVariant> value = runTask(std::move(task));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toInt(), 42);

    // The barrier closes a dismissible modal without a value, and leaves a fixed one open.
    for (const bool dismissible : {true, false}) {
        ResponsiveModalOptions options;
        options.isDismissible = dismissible;
        auto pending = DesktopModalHelper::showResponsiveModal(&window, [](ResponsiveModal *) { return new QLabel; },
                                                               options);
        settle();
        auto *modal = openModal(window);
        ASSERT_NE(modal, nullptr);
        // The window is 900 wide and a dialog at most 540, so this corner lies on the barrier and
        // not on the card.
        QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(5, 5));
        settle();
        // The fixed modal has to be closed here. Its task would otherwise still be pending, and
        // runTask() below waits for it to finish.
        if (!dismissible) {
            EXPECT_NE(openModal(window), nullptr);
            modal->dismiss();
        }
        // A barrier click and a call to dismiss() look the same to the caller: both give no value.
        EXPECT_FALSE(runTask(std::move(pending)).has_value());
        settle();
    }

    // A sheet always closes by dragging, even when not dismissible; a short drag stays open.
    window.resize(600, 700);
    ResponsiveModalOptions fixed;
    fixed.isDismissible = false;
    auto sheet = DesktopModalHelper::showResponsiveModal(&window, [](ResponsiveModal *) { return new QLabel; }, fixed);
    settle();
    auto *modal = openModal(window);
    ASSERT_NE(modal, nullptr);
    // At 600 wide the window is below 800, so the form is the sheet, which is the one that can be
    // dragged.
    EXPECT_EQ(modal->form(), ResponsiveModal::Form::sheet);
    // Passes only the distance at which the drag is let go, without mouse events: 20 is too short
    // to close the sheet, 200 is enough.
    modal->releaseDrag(20);
    settle();
    EXPECT_NE(openModal(window), nullptr);
    modal->releaseDrag(200);
    EXPECT_FALSE(runTask(std::move(sheet)).has_value());
}

// ---- Sign-out button ----

class LogoutTest : public IdentityWidgetTest
{
};

TEST_F(LogoutTest, ButtonOnlyFromEightHundred)
{
    for (const auto &[width, shown] : {std::pair{799, false}, std::pair{800, true}}) {
        QWidget window;
        window.resize(width, 600);
        // The window is the parent and deletes the button, so the plain pointer is valid only
        // within this round.
        auto *button = new DesktopLogoutButton(*state, DesktopLogoutButton::Colors{}, &window);
        window.show();
        settle();
        EXPECT_EQ(button->button()->isVisible(), shown) << width;
        // Below the limit the widget also gives up its width, so that no empty gap of 44 stays in
        // the bar.
        EXPECT_EQ(button->width(), shown ? 44 : 0) << width;
        if (shown) {
            EXPECT_EQ(button->button()->toolTip(), QStringLiteral("Sign Out / Lock"));
            EXPECT_EQ(button->button()->accessibleName(), QStringLiteral("Sign out or lock session"));
        }
    }
}

// Presses Cancel only. For Lock App and Sign Out it checks the labels and their order, not what
// they do.
TEST_F(LogoutTest, DialogOffersCancelLockAndSignOut)
{
    QWidget window;
    window.resize(1100, 700);
    auto *button = new DesktopLogoutButton(*state, DesktopLogoutButton::Colors{}, &window);
    window.show();
    settle();
    button->button()->click();
    // The dialog appears only after events have run, so it cannot be looked up straight after the
    // click.
    settle();
    auto *modal = openModal(window);
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->findChild<QLabel *>(QStringLiteral("modalTitle"))->text(), QStringLiteral("Sign Out / Lock App"));
    QStringList order;
    // Lists the buttons in the order of the widget tree, which is not a check of their positions
    // on screen.
    for (QPushButton *action : modal->findChildren<QPushButton *>())
        order.append(action->text());
    EXPECT_EQ(order, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Lock App"), QStringLiteral("Sign Out")}));
    // At 1100 wide a dialog with a title would normally carry a close button, so this dialog must
    // ask for none.
    EXPECT_TRUE(modal->findChildren<QToolButton *>().isEmpty()) << "no close cross beside its three actions";
    saveSnapshot(&window, QStringLiteral("shell_logout_dialog"));
    modal->findChild<QPushButton *>(QStringLiteral("logoutCancel"))->click();
    settle();
    // settle() has also carried out pending deletions, and the helper skips hidden modals, so null
    // shows that Cancel closed the dialog.
    EXPECT_EQ(openModal(window), nullptr);
}

} // namespace
