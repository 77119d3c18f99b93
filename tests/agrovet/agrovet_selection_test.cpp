// The store selection: its starting category, the partner filter and the screen.
#include "agrovet_fixture.h"
#include "services/app_state.h"

#include "navigation/navigator.h"
#include "navigation/page_registry.h"
#include "screens/agrovet/agrovet_selection_screen.h"
#include "screens/agrovet/agrovet_store_catalog_screen.h"
#include "services/agrovet/agrovet_selection_rules.h"
#include "support/visual_checks.h"
#include "widgets/toast_widget.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

namespace SR = AgrovetSelectionRules;

TEST(AgrovetSelectionRulesTest, StartingCategoryFromTheRouteArgument)
{
    // Matching ignores case and accepts partial wording: crop seeds still finds Seeds & Hybrids. A
    // lone letter, an unlisted category, a number and an invalid variant all end at All, so a bad
    // route argument never leaves the screen without a category.
    const struct {
        QVariant argument;
        const char *category;
    } cases[] = {
        {QStringLiteral("Seeds & Hybrids"), "Seeds & Hybrids"},
        {QStringLiteral("crop seeds"), "Seeds & Hybrids"},
        {QStringLiteral("fertilizers"), "Fertilizers"},
        {QStringLiteral("protective"), "Protective Wear"},
        {QStringLiteral("ALL"), "All"},
        {QStringLiteral("a"), "All"},
        {QStringLiteral("Veterinary"), "All"},
        {QString(), "All"},
        {QVariant(5), "All"},
        {QVariant(), "All"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SR::startingCategory(c.argument), QString::fromUtf8(c.category)) << c.argument.toString().toStdString();
}

TEST(AgrovetSelectionRulesTest, PartnerRowsByCategory)
{
    // The rows differ in what they lack: Beta has no category list, the last has an empty list and
    // neither name nor partnership id, and Alpha is limited to another category than the one
    // filtered for below.
    const QList<QVariantMap> rows = {
        AgrovetTest::obj(R"({"store_name":"zeta","agrovet_store_id":"z","partnership_id":"p-z","eligible_categories":["Fertilizers"]})").toVariantMap(),
        AgrovetTest::obj(R"({"store_name":"Beta","agrovet_store_id":"b","partnership_id":"p-b"})").toVariantMap(),
        AgrovetTest::obj(R"({"store_name":"Alpha","agrovet_store_id":"a","eligible_categories":["Tools & Equipment"]})").toVariantMap(),
        AgrovetTest::obj(R"({"agrovet_store_id":"n","eligible_categories":[]})").toVariantMap(),
    };
    // A row without store_name yields an empty text, which is how the unnamed row appears in the
    // expected lists.
    auto names = [](const QList<QVariantMap> &list) {
        QStringList out;
        for (const QVariantMap &row : list)
            out << row.value(QStringLiteral("store_name")).toString();
        return out;
    };
    // All keeps every row in its incoming order; sorting happens only when a real category is
    // chosen.
    EXPECT_EQ(names(SR::filterPartnersForCategory(rows, QStringLiteral("All"))),
              (QStringList{QStringLiteral("zeta"), QStringLiteral("Beta"), QStringLiteral("Alpha"), QString()}));
    // Alpha drops out because its list names only tools. Beta and the unnamed row stay, since a
    // missing or empty list means no restriction.
    EXPECT_EQ(names(SR::filterPartnersForCategory(rows, QStringLiteral("Fertilizers"))),
              (QStringList{QString(), QStringLiteral("Beta"), QStringLiteral("zeta")}))
        << "sorted by code: empty, upper case before lower case";
    const QHash<QString, QString> table = SR::partnershipTable(rows);
    // Only zeta and Beta carry a partnership id, so four rows give two entries, keyed by store id.
    EXPECT_EQ(table.size(), 2);
    EXPECT_EQ(table.value(QStringLiteral("b")), QStringLiteral("p-b"));
    const AgrovetStore partner = SR::storeFromPartner(rows.at(3));
    EXPECT_EQ(partner.name.value(), QStringLiteral("Partner store"));
    EXPECT_EQ(partner.distanceKm, 0.0);
    EXPECT_EQ(SR::eligibleCategoriesFromPartner(rows.at(0)), QStringList{QStringLiteral("Fertilizers")});
    // A whole number keeps one decimal, while 1.25 is shown without rounding.
    EXPECT_EQ(SR::plainReal(2), QStringLiteral("2.0"));
    EXPECT_EQ(SR::plainReal(1.25), QStringLiteral("1.25"));
}

TEST(AgrovetSelectionRulesTest, OpenNowFollowsTheStoresHours)
{
    struct Case {
        const char *hours;
        QTime at;
        // No value means the hours could not be read, which callers must keep apart from a known
        // closed store.
        std::optional<bool> open;
    };
    // The opening minute counts as open and the closing minute as closed: with 8:00 AM - 6:00 PM,
    // 8:00 and 17:59 are open, 18:00 is not. A closing time earlier than the opening one wraps
    // past midnight, so 1:00 falls inside 9:00 PM - 2:00 AM. Lower-case am and pm and a long dash
    // are read too.
    const Case cases[] = {
        {"8:00 AM - 6:00 PM", QTime(8, 0), true},
        {"8:00 AM - 6:00 PM", QTime(7, 59), false},
        {"8:00 AM - 6:00 PM", QTime(17, 59), true},
        {"8:00 AM - 6:00 PM", QTime(18, 0), false},
        {"7:30 am – 6:30 pm", QTime(18, 15), true},
        {"12:00 PM - 12:00 AM", QTime(23, 30), true},  // noon to midnight
        {"12:00 PM - 12:00 AM", QTime(11, 0), false},
        {"9:00 PM - 2:00 AM", QTime(1, 0), true},      // past midnight
        {"24/7 (Always Open)", QTime(3, 0), true},
        {"By appointment", QTime(10, 0), std::nullopt},
        {"", QTime(10, 0), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SR::isOpenAt(QString::fromUtf8(c.hours), c.at), c.open) << c.hours << " at " << c.at.toString().toStdString();
}

// Runs the selection screen inside a real window and navigator, so that opening a store can be
// followed to the catalog page that results. The window and its pages use the state of the base
// fixture, which therefore has to be set up first and torn down last.
class AgrovetSelectionScreenTest : public AgrovetStateTest
{
protected:
    void SetUp() override
    {
        AgrovetStateTest::SetUp();
        giveStanding();
        enrolFarmer();
        state().kycStatus = QStringLiteral("Verified");
        m_window = new QWidget;
        m_window->resize(700, 900);
        auto *layout = new QVBoxLayout(m_window);
        // Without margins the page gets the full window width, so resizing the window sets the
        // width the layout is tested at.
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new Navigator(m_window);
        layout->addWidget(m_navigator);
        m_navigator->registerRoute(QStringLiteral("/home"), [](const QVariant &, QWidget *parent) { return new QWidget(parent); });
        m_navigator->pushNamed(QStringLiteral("/home"));
        m_window->show();
        // The catalog is reached through the registry by name, so it must be registered before a
        // store is opened. The builder uses this fixture's state and dereferences the parsed
        // arguments, so it may run only during the test and with values that argumentsFrom
        // accepts.
        PageRegistry::add(QStringLiteral("AgrovetStoreCatalogScreen"), [this](const QVariantMap &values, QWidget *parent) -> QWidget * {
            return new AgrovetStoreCatalogScreen(*m_state, *AgrovetStoreCatalogScreen::argumentsFrom(values), parent);
        });
    }
    void TearDown() override
    {
        // The screens hold a reference to the app state, so they go before the base class releases
        // it. Pending events are then processed while the state still exists.
        delete m_window;
        QCoreApplication::processEvents();
        AgrovetStateTest::TearDown();
    }
    // Pushes the selection page and returns it once loading has finished, waiting at most three
    // seconds. Backend answers, clock and online flag must be set before the call, because the
    // screen starts from them. A timeout is reported with EXPECT, since ASSERT cannot be used in a
    // function that returns a value.
    AgrovetSelectionScreen *open(const QVariant &argument)
    {
        AppState *appState = m_state.get();
        m_navigator->pushPage(QStringLiteral("/agrovet_selection"), [appState, argument](QWidget *parent) {
            return new AgrovetSelectionScreen(*appState, argument, false, parent);
        });
        auto *screen = qobject_cast<AgrovetSelectionScreen *>(m_navigator->currentWidget());
        EXPECT_TRUE(QTest::qWaitFor([screen] { return !screen->isLoading(); }, 3000));
        QCoreApplication::processEvents();
        return screen;
    }
    // Owned here and deleted in TearDown; the navigator is its child and goes with it.
    QWidget *m_window = nullptr;
    Navigator *m_navigator = nullptr;
};

TEST_F(AgrovetSelectionScreenTest, PartnerStoreOpensUnderItsPartnership)
{
    answer(QStringLiteral("get_farmer_policy_credit_summaries"), AgrovetTest::arr("[]"));
    answer(QStringLiteral("list_farmer_partner_agrovets"),
           AgrovetTest::arr(R"([{"agrovet_store_id":"store_osiru","partnership_id":"p-9","store_name":"Osiru Farm Inputs",
                                 "store_location":"Karatina","organization_name":"Tesvo Growers","eligible_categories":["fertilizer"]}])"));
    m_backend.table(QStringLiteral("agrovet_products"));
    AgrovetSelectionScreen *screen = open(QStringLiteral("fertilizer"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->selectedCategory(), QStringLiteral("Fertilizers"));
    ASSERT_EQ(screen->partners().size(), 1);
    EXPECT_FALSE(screen->stores().isEmpty());
    // Stores are ordered nearest first, and equal distances are allowed.
    for (qsizetype i = 1; i < screen->stores().size(); ++i)
        EXPECT_LE(screen->stores().at(i - 1).distanceKm, screen->stores().at(i).distanceKm);
    // The amount is the farmer's general limit of 60000 that giveStanding sets up.
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("selectionCredit"))->text(), QStringLiteral("KES 60,000.00"));
    QCoreApplication::processEvents();
    saveSnapshot(m_window, QStringLiteral("agrovet_selection_700"));
    EXPECT_EQ(VisualChecks::pageFaults(m_window), QStringList());

    // A local store card of the partner store takes the partnership from the table.
    AgrovetStore osiru = AgrovetTest::store("store_osiru", "Osiru Farm Inputs");
    screen->navigateToStoreCatalog(osiru);
    // The catalog may open after the call returns, so the test waits for it to become the current
    // page.
    ASSERT_TRUE(QTest::qWaitFor([this] { return qobject_cast<AgrovetStoreCatalogScreen *>(m_navigator->currentWidget()); }, 3000));
    auto *catalog = qobject_cast<AgrovetStoreCatalogScreen *>(m_navigator->currentWidget());
    // The store passed in carries no partnership; p-9 is found by matching its id, store_osiru,
    // with the partner row.
    EXPECT_EQ(catalog->arguments().partnershipId, std::optional<QString>(QStringLiteral("p-9")));
    EXPECT_EQ(catalog->arguments().eligibleCategories, QStringList{QStringLiteral("Fertilizers")})
        << "the partner entry's categories fill the empty list";
    // The category chosen on the selection screen is carried into the catalog.
    EXPECT_EQ(catalog->arguments().initialCategory, QStringLiteral("Fertilizers"));
}

TEST_F(AgrovetSelectionScreenTest, TheNearestStoreIsOpenAndAPartnerOnlyWhenItIs)
{
    // The nearest local store (Tembeni, 7:30 AM - 6:00 PM) is a partner of the farmer's
    // cooperative; at 8:00 it is open.
    answer(QStringLiteral("get_farmer_policy_credit_summaries"), AgrovetTest::arr("[]"));
    answer(QStringLiteral("list_farmer_partner_agrovets"),
           AgrovetTest::arr(R"([{"agrovet_store_id":"store_tembeni","partnership_id":"p-1","store_name":"Tembeni Duvevor Agrovet Co-op"}])"));
    AgrovetSelectionScreen *screen = open(QVariant());
    ASSERT_TRUE(screen);
    QWidget *hero = screen->findChild<QWidget *>(QStringLiteral("selectionHero"));
    ASSERT_TRUE(hero);
    // The badge checks below mean something only if the highlighted store is the partner, so a
    // different store stops the test here.
    ASSERT_EQ(hero->property("storeId").toString(), QStringLiteral("store_tembeni"));
    EXPECT_TRUE(hero->findChild<QLabel *>(QStringLiteral("selectionHeroOpenNow")));
    EXPECT_TRUE(hero->findChild<QLabel *>(QStringLiteral("selectionHeroPartner")));
    saveSnapshot(m_window, QStringLiteral("agrovet_selection_partner_open_700"));
}

TEST_F(AgrovetSelectionScreenTest, OfflineShowsLocalStoresOnlyAndAuditBlocksOpening)
{
    state().isOnline = false;
    m_window->resize(1200, 900);
    // At 8 in the evening the nearest store (open 7:30 AM - 6:00 PM) is closed, and offline no
    // store is known as the cooperative's partner: neither badge stands.
    clock().setNow(QDateTime(QDate(2026, 3, 2), QTime(20, 0)));
    AgrovetSelectionScreen *screen = open(QVariant());
    ASSERT_TRUE(screen);
    QWidget *hero = screen->findChild<QWidget *>(QStringLiteral("selectionHero"));
    ASSERT_TRUE(hero);
    // Every label is checked by its text, so a badge shown under another object name is caught as
    // well.
    for (QLabel *label : hero->findChildren<QLabel *>()) {
        EXPECT_NE(label->text(), QStringLiteral("Open Now"));
        EXPECT_NE(label->text(), QStringLiteral("Co-op Credit Partner"));
    }
    EXPECT_EQ(screen->selectedCategory(), QStringLiteral("All"));
    EXPECT_TRUE(screen->partners().isEmpty());
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("selectionPartners")));
    QLabel *others = screen->findChild<QLabel *>(QStringLiteral("selectionOthersTitle"));
    ASSERT_TRUE(others);
    // The highlighted store is not repeated in the list, hence one less than the number of stores.
    EXPECT_EQ(others->text(), QStringLiteral("Other Nearby Registered Agrovets (%1)").arg(screen->stores().size() - 1));
    saveSnapshot(m_window, QStringLiteral("agrovet_selection_1200"));
    EXPECT_EQ(VisualChecks::pageFaults(m_window), QStringList());

    // The status changes after the screen has loaded, so this passes only if the check is made at
    // the moment a store is opened.
    state().kycStatus = QStringLiteral("Pending Audit");
    screen->navigateToStoreCatalog(screen->stores().first());
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->findChild<QWidget *>(QStringLiteral("auditPendingDialog")));
    EXPECT_EQ(m_navigator->currentWidget(), screen) << "no store opens under review";
}

} // namespace
