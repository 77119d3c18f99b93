// The inputs hub: grid shape, store lines, the credit dialog's lines and the store row.
#include "agrovet_fixture.h"
#include "services/app_state.h"

#include "navigation/navigator.h"
#include "screens/category_screens/inputs_financing_category_screen.h"
#include "support/visual_checks.h"
#include "widgets/app_icon.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Hub = InputsFinancingCategoryScreen;

// Tries each boundary on both sides: 850 and 849 differ in the ratio only, while 580 and 579
// differ in the number of columns too.
TEST(AgrovetHubRules, GridShapeByWidth)
{
    const struct {
        int width;
        int columns;
        double ratio;
    } cases[] = {{850, 3, 1.75}, {849, 3, 1.35}, {580, 3, 1.35}, {579, 2, 0.98}};
    for (const auto &c : cases) {
        EXPECT_EQ(Hub::gridShape(c.width).columns, c.columns) << c.width;
        EXPECT_DOUBLE_EQ(Hub::gridShape(c.width).ratio, c.ratio) << c.width;
    }
}

// The icons are compared as one list, so the number and order of the categories count as well as
// the names.
TEST(AgrovetHubRules, CategoryCardsFallBackOnTheirOwnIcons)
{
    // A compost heap, a sanitiser bottle, grass, a tool set, a flower, a safety barrier.
    const QStringList expected{QStringLiteral("compost"),  QStringLiteral("sanitizer"),     QStringLiteral("grass"),
                               QStringLiteral("handyman"), QStringLiteral("local_florist"), QStringLiteral("safety_divider")};
    QStringList icons;
    for (const Hub::Category &category : Hub::categories()) {
        icons.append(category.fallbackIcon);
        // A name misspelt in the same way in the screen and in the expected list would pass the
        // comparison; asking the icon set catches it.
        EXPECT_TRUE(AppIcon::exists(category.fallbackIcon)) << category.fallbackIcon.toStdString();
    }
    EXPECT_EQ(icons, expected);
}

// A store without categories reads "Certified Inputs". With five categories only the first two are
// shown, and stored spellings become display names, so "fertilizer" turns into "Fertilizers".
TEST(AgrovetHubRules, StoreCategoryLine)
{
    AgrovetStore store = AgrovetTest::store();
    EXPECT_EQ(Hub::storeCategoriesLine(store), QStringLiteral("Certified Inputs"));
    store.categoriesSupported = {QStringLiteral("seeds"), QStringLiteral("fertilizer"), QStringLiteral("tools"),
                                 QStringLiteral("Protective gear"), QStringLiteral("foliar")};
    EXPECT_EQ(Hub::storeCategoriesLine(store), QStringLiteral("Seeds & Hybrids, Fertilizers"));
}

using AgrovetHubStateTest = AgrovetStateTest;

// The dialog has two sources: the session's legacy limit at first, and the policy summary once
// policyCreditMode is on.
TEST_F(AgrovetHubStateTest, CreditDialogLinesFollowThePolicy)
{
    giveStanding();
    // The limit of 60000 less 1250.50 leaves 58749.50 to spend. The assigned limit prints without
    // decimals, while the outstanding amount keeps two even when it is whole, as in 20,000.00
    // further down.
    state().outstandingInputCredit = 1250.5;
    QStringList lines = Hub::creditInfoLines(state());
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Available to spend: KES 58,749.50"), QStringLiteral("Your assigned limit: KES 60,000"),
                                  QStringLiteral("Outstanding / pending credit: KES 1,250.50")}));
    state().policyCreditMode = true;
    state().policyCreditSummaries = {{{QStringLiteral("available_credit"), 20000}, {QStringLiteral("effective_credit_limit"), 40000},
                                      {QStringLiteral("aggregator_assigned_limit"), 50000.5}, {QStringLiteral("policy_max_credit_per_farmer"), 50000},
                                      {QStringLiteral("utilized_credit_amount"), 20000}, {QStringLiteral("has_active_credit_exception"), true}}};
    lines = Hub::creditInfoLines(state());
    // The season ceiling of 50000 is not mentioned while the assigned limit of 50000.5 lies above
    // it.
    EXPECT_FALSE(lines.join(QLatin1Char('|')).contains(QLatin1String("season ceiling"))) << "50000 against 50000.5";
    EXPECT_TRUE(lines.contains(QStringLiteral("Your cooperative approved an exception credit ceiling for this season.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Outstanding / pending credit: KES 20,000.00")));
    // The lines are worked out from the state at each call, so changing the summary in place is
    // enough: the ceiling of 50000 is now above the limit of 40000 and its line appears.
    state().policyCreditSummaries.first().insert(QStringLiteral("aggregator_assigned_limit"), 40000);
    EXPECT_TRUE(Hub::creditInfoLines(state()).contains(QStringLiteral("Cooperative season ceiling: KES 50,000")));
}

// Opens the hub twice, once for each width, and checks that state notifications within one opening
// cause no further reads.
TEST_F(AgrovetHubStateTest, StoresAreFetchedOncePerOpening)
{
    giveStanding();
    m_backend.table(QStringLiteral("agrovets")).insert(AgrovetTest::obj(R"({"store_id":"far","name":"Far Shop","distance_km":9.5,"created_at":"2026-01-01T00:00:00Z"})"));
    m_backend.table(QStringLiteral("agrovets")).insert(AgrovetTest::obj(R"({"store_id":"near","name":"Near Shop","distance_km":0.8,"is_verified":true,"created_at":"2026-01-02T00:00:00Z"})"));
    for (int width : {700, 1200}) {
        // The window has no parent, so the loop body has to delete it itself; the navigator and
        // the hub are its children and go with it.
        auto *window = new QWidget;
        window->resize(width, 900);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *navigator = new Navigator(window);
        layout->addWidget(navigator);
        AppState *appState = m_state.get();
        navigator->pushPage(QStringLiteral("/farmer_credit_dashboard"), [appState](QWidget *parent) { return new Hub(*appState, false, parent); });
        window->show();
        auto *hub = qobject_cast<Hub *>(navigator->currentWidget());
        ASSERT_TRUE(hub);
        // The stores arrive asynchronously, and the checks below take the first one, so the test
        // stops here if none comes.
        ASSERT_TRUE(QTest::qWaitFor([hub] { return !hub->nearbyStores().isEmpty(); }, 3000));
        // Notifications are what would make a careless page load again; after three of them the
        // counter must still be 1.
        for (int i = 0; i < 3; ++i)
            state().notifyListeners();
        QCoreApplication::processEvents();
        EXPECT_EQ(hub->storeFetches(), 1);
        EXPECT_EQ(hub->nearbyStores().first().storeId.value(), QStringLiteral("near"));
        EXPECT_TRUE(hub->findChild<QWidget *>(QStringLiteral("hubNearestStore")));
        EXPECT_EQ(hub->findChild<QLabel *>(QStringLiteral("hubCreditLabel"))->text(), QStringLiteral("CREDIT LIMIT"));
        EXPECT_EQ(hub->findChild<QLabel *>(QStringLiteral("hubCreditAmount"))->text(), QStringLiteral("KES 60,000"));
        // The window around it is on screen, so false here means that the label itself, or a
        // widget holding it, was hidden.
        EXPECT_FALSE(hub->findChild<QLabel *>(QStringLiteral("hubCreditAssigned"))->isVisible());
        // The finder counts the stores the directory holds, here the backend's two.
        QLabel *finder = hub->findChild<QLabel *>(QStringLiteral("hubStoreFinderText"));
        ASSERT_TRUE(finder);
        EXPECT_EQ(finder->text(), QStringLiteral("View All Nearby Agrovets (2 Stores)"));
        QWidget *nearest = hub->findChild<QWidget *>(QStringLiteral("hubNearestStore"));
        QLabel *distance = nearest->findChild<QLabel *>(QStringLiteral("hubStoreDistance"));
        QLabel *rating = nearest->findChild<QLabel *>(QStringLiteral("hubStoreRating"));
        ASSERT_TRUE(distance && rating);
        EXPECT_EQ(distance->text(), QStringLiteral("0.8 km"));
        // Neither backend row sends a rating, so 4.8 is the value filled in for a store without
        // one.
        EXPECT_EQ(rating->text(), QStringLiteral("4.8"));
        saveSnapshot(window, QStringLiteral("agrovet_inputs_hub_%1").arg(width));
        // Compared with an empty list instead of being counted, so that a failure prints the
        // faults themselves.
        EXPECT_EQ(VisualChecks::pageFaults(window), QStringList()) << width;
        // Closing the window ends this opening, and the next width builds a new hub with a fetch
        // counter of its own.
        delete window;
        QCoreApplication::processEvents();
    }
    // The log is not cleared between the widths, so two openings with one read each make exactly
    // 2; rows left from the first opening must not replace the second read.
    EXPECT_EQ(m_backend.requestsTo(QStringLiteral("/rest/v1/agrovets")).size(), 2) << "one read per opening";
}

} // namespace
