/*
 * Checks the route table at three levels: its entries, the conversion of an opening argument into
 * named page values, and the pages a Navigator shows for a route name. Two fixtures share the
 * navigation code but fill the page registry differently: one puts labels in place of two screens,
 * the other registers the real catalogue. The argument and gate tests need neither, since they
 * read the table directly through small lookup helpers. The page registry and the gated page
 * factory are reached through static calls and outlive a single test, so the tests set them up
 * first and clear the registry afterwards.
 */
#include "domain/receive_produce_mode.h"
#include "navigation/navigator.h"
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "navigation/route_table.h"
#include "navigation/unavailable_page.h"
#include "support/test_environment.h"
#include "widgets/error_display.h"

#include <QtCore/QSet>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

using RouteTable::buildArguments;

// Throws on an unknown name, so a mistyped route fails the test with that name in the message
// instead of dereferencing a null pointer. The reference points at what find returned; nothing is
// copied here.
const RouteTable::RouteEntry &entry(const char *name)
{
    const RouteTable::RouteEntry *found = RouteTable::find(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("no route ") + name);
    return *found;
}

// Runs the table's argument rule without opening a page, which is why the tests built on it need
// no fixture or registered screens.
QVariantMap args(const char *name, const QVariant &argument)
{
    return buildArguments(entry(name), argument).values;
}

class RoutesTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        // Two stand-in pages keep the route table's own behaviour apart from the real screens.
        PageRegistry::clear();
        // Nor is the shell's gate here, even if an earlier test registered the shell's area:
        // a gated route of this table is as unavailable as any other stand-in-less page.
        RouteTable::setGatedPageFactory({});
        for (const QString &pageClass : stubbedPages) {
            PageRegistry::add(pageClass, [pageClass](const QVariantMap &values, QWidget *parent) -> QWidget * {
                auto *label = new QLabel(pageClass, parent);
                label->setObjectName(QStringLiteral("page:") + pageClass);
                label->setProperty("values", values);
                return label;
            });
        }
        RouteTable::registerAll(navigator);
    }
    void TearDown() override
    {
        PageRegistry::clear();
        PlatformFixture::TearDown();
    }
    const QStringList stubbedPages{QStringLiteral("LanguageAuthScreen"), QStringLiteral("RoleSelectionScreen")};
    Navigator navigator;
};

TEST_F(RoutesTest, TableHoldsEightyUniqueRoutesStartingAtRoot)
{
    const auto &table = RouteTable::entries();
    // Adding or removing a route means changing this number and the page count at the end of
    // EveryRouteOpensAPage.
    EXPECT_EQ(table.size(), 80);
    EXPECT_EQ(table.first().name, QStringLiteral("/"));
    QSet<QString> names;
    for (const auto &route : table)
        names.insert(route.name);
    // The set keeps one copy of a repeated name, so a single duplicate would make it smaller than
    // the table.
    EXPECT_EQ(names.size(), table.size()) << "names are unique";
}

TEST_F(RoutesTest, EveryRouteOpensAPage)
{
    // The routes are pushed on top of one another without a reset. The final count therefore also
    // shows that every push added a page and none replaced an earlier one.
    for (const auto &route : RouteTable::entries()) {
        ASSERT_TRUE(navigator.pushNamed(route.name)) << route.name.toStdString();
        QWidget *page = navigator.currentWidget();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(navigator.currentRoute(), route.name);
        if (stubbedPages.contains(route.page)) {
            EXPECT_EQ(page->objectName(), QStringLiteral("page:") + route.page);
            EXPECT_TRUE(RouteTable::isPageAvailable(route.name));
            // No argument was given, so this mode has to come from the route itself.
            if (route.name == QLatin1String("/role_switch")) {
                EXPECT_EQ(page->property("values").toMap().value(QStringLiteral("mode")), QStringLiteral("switching"));
            }
        } else if (route.argument == RouteTable::ArgumentRule::requiredConsignmentId) {
            EXPECT_NE(qobject_cast<ErrorDisplay *>(page), nullptr) << "opened without its id";
        } else {
            auto *unavailable = qobject_cast<UnavailablePage *>(page);
            ASSERT_NE(unavailable, nullptr) << route.name.toStdString();
            EXPECT_EQ(unavailable->pageName(), route.page);
            EXPECT_FALSE(RouteTable::isPageAvailable(route.name));
        }
    }
    EXPECT_EQ(navigator.count(), 80);
}

TEST(PageCatalogueTest, RegistersTheScreensOfThisBuild)
{
    // There is no fixture here, so the test empties the registry itself: first so that earlier
    // registrations cannot satisfy the checks, and again at the end so that the real screens do
    // not reach later tests.
    PageRegistry::clear();
    PageCatalogue::registerAll();
    for (const char *page : {"LanguageAuthScreen", "PostAuthRouter", "RoleSelectionScreen", "MainTabWrapperScreen",
                             "MoreScreen", "KycOnboardingScreen", "PendingVerificationScreen", "SyncCenterScreen",
                             "FacilityInvitationAcceptanceScreen", "HarvestLedgerScreen", "SealedHarvestBatchesScreen",
                             "FarmActivityLedgerScreen", "QrScannerScreen", "DashboardSummaryScreen", "CategoryHubScreen",
                             "FarmActivitiesCategoryScreen", "ComplianceCategoryScreen", "DuvevoRettlementsScreen",
                             "GisPlotMappingScreen", "PlotImportModal", "FarmerRosterImportScreen",
                             "PendingRosterPlotsScreen"})
        EXPECT_TRUE(PageRegistry::contains(QString::fromLatin1(page))) << page;
    PageRegistry::clear();
}

TEST_F(RoutesTest, UnknownNameOpensNothing)
{
    // One page is opened first so that the stack check can show that a failed push leaves it
    // unchanged. The second failing name differs from this one by a capital letter, so names must
    // match in case.
    navigator.pushNamed(QStringLiteral("/dashboard"));
    EXPECT_FALSE(navigator.pushNamed(QStringLiteral("/no-such-route")));
    EXPECT_FALSE(navigator.pushNamed(QStringLiteral("/Dashboard")));
    EXPECT_EQ(navigator.routeStack(), QStringList{QStringLiteral("/dashboard")});
}

// Opened without its id the readiness page cannot be built, and the error display stands in
// its place; any other argument gives its text form as the id, blank or not.
TEST_F(RoutesTest, ConsignmentReadinessTakesTheArgumentsTextForm)
{
    PageRegistry::add(QStringLiteral("ExporterConsignmentReadinessScreen"), [](const QVariantMap &values, QWidget *parent) {
        auto *label = new QLabel(parent);
        label->setProperty("values", values);
        return label;
    });
    // An empty variant and a variant holding nullptr count as no id, while a null QString is still
    // a string and gives an empty id. Maps and lists are written out whole: a map with id c-1
    // becomes "{id: c-1}", and the id inside it is not picked out.
    const struct {
        QVariant argument;
        const char *id; // nullptr: the error display
    } cases[] = {{QVariant(), nullptr},
                 {QVariant::fromValue(nullptr), nullptr},
                 {QStringLiteral("c-17"), "c-17"},
                 {QStringLiteral("   "), "   "},
                 {QString(), ""},
                 {42, "42"},
                 {QVariantMap{{QStringLiteral("id"), QStringLiteral("c-1")}}, "{id: c-1}"},
                 {QVariantList{QStringLiteral("c-1"), 2}, "[c-1, 2]"}};
    for (const auto &c : cases) {
        // Resetting the stack instead of pushing makes each case start afresh, with its own page
        // as the current one.
        navigator.resetTo(QStringLiteral("/exporter/consignment-readiness"), c.argument);
        QWidget *page = navigator.currentWidget();
        if (!c.id) {
            ASSERT_NE(qobject_cast<ErrorDisplay *>(page), nullptr) << c.argument.typeName();
            EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("errorDisplayTitle"))->text(),
                      QStringLiteral("Something Went Wrong"));
            // The error display carries no id, so there is nothing further to compare for this
            // case.
            continue;
        }
        ASSERT_EQ(qobject_cast<ErrorDisplay *>(page), nullptr) << c.id;
        EXPECT_EQ(page->property("values").toMap().value(QStringLiteral("consignment_id")).toString(),
                  QString::fromLatin1(c.id));
    }
}

TEST(RouteArguments, WronglyTypedArgumentsGiveDefaults)
{
    // The tab is taken from a map and must be a number there: 2 gives 2, while the text "2" falls
    // back to 0, as does a bare text in place of the map.
    EXPECT_EQ(args("/aggregator/incoming-parchment", QVariantMap{{QStringLiteral("tab"), 2}}).value(QStringLiteral("tab")), 2);
    EXPECT_EQ(args("/aggregator/incoming-parchment", QVariantMap{{QStringLiteral("tab"), QStringLiteral("2")}})
                  .value(QStringLiteral("tab")),
              0);
    EXPECT_EQ(args("/aggregator/incoming-parchment", QStringLiteral("2")).value(QStringLiteral("tab")), 0);
    // This route gives tab 1 even though the map asks for 2, so the caller's tab has no effect
    // here. The next one gives 2 with no argument at all.
    EXPECT_EQ(args("/aggregator/silo-storage", QVariantMap{{QStringLiteral("tab"), 2}}).value(QStringLiteral("tab")), 1);
    EXPECT_EQ(args("/aggregator/milling-handoffs", {}).value(QStringLiteral("tab")), 2);

    // The mode is recognised by its enum type and not by its spelling. The text "scan" falls back
    // to "walkin", while ReceiveProduceMode::scan comes out as the text "scan".
    EXPECT_EQ(args("/aggregator/receive-produce", {}).value(QStringLiteral("mode")), QStringLiteral("walkin"));
    EXPECT_EQ(args("/aggregator/receive-produce", QStringLiteral("scan")).value(QStringLiteral("mode")),
              QStringLiteral("walkin"));
    EXPECT_EQ(args("/aggregator/receive-produce", QVariant::fromValue(ReceiveProduceMode::scan)).value(QStringLiteral("mode")),
              QStringLiteral("scan"));

    // The two keys are treated differently: the id is converted, so the number 55 becomes "55",
    // but the flag is not, so the text "true" counts as false.
    const QVariantMap outturn = args("/aggregator/outturn-statements",
                                     QVariantMap{{QStringLiteral("aggregate_lot_id"), 55},
                                                 {QStringLiteral("open_detail"), QStringLiteral("true")}});
    EXPECT_EQ(outturn.value(QStringLiteral("aggregate_lot_id")), QStringLiteral("55"));
    EXPECT_EQ(outturn.value(QStringLiteral("open_detail")), false) << "only exactly true opens the detail";
    EXPECT_EQ(args("/aggregator/outturn-statements", QVariantMap{{QStringLiteral("open_detail"), true}})
                  .value(QStringLiteral("open_detail")),
              true);
    // A bare number is not a map, and the key is then left out altogether instead of being set to
    // an empty text.
    EXPECT_FALSE(args("/aggregator/outturn-statements", 7).contains(QStringLiteral("aggregate_lot_id")));
}

TEST(RouteArguments, MapsAndTextsOfTheDispatchAndIntakeRoutes)
{
    // The lot list is tidied on the way through: the second "lot-a" and the empty text are dropped
    // and the number 7 becomes "7", leaving "lot-a" and "7" in their original order.
    const QVariantMap exportArgs = args(
        "/aggregator/export-grade-dispatch",
        QVariantMap{{QStringLiteral("dispatching_facility_id"), QStringLiteral("w-1")},
                    {QStringLiteral("initial_lot_ids"),
                     QVariantList{QStringLiteral("lot-a"), QStringLiteral("lot-a"), QStringLiteral(""), 7}}});
    EXPECT_EQ(exportArgs.value(QStringLiteral("initial_lot_ids")).toStringList(),
              (QStringList{QStringLiteral("lot-a"), QStringLiteral("7")}));
    EXPECT_EQ(exportArgs.value(QStringLiteral("dispatching_facility_id")), QStringLiteral("w-1"));
    // An optional value that the caller did not send stays absent, so a page can tell it from an
    // empty one.
    EXPECT_FALSE(exportArgs.contains(QStringLiteral("dispatching_facility_name")));
    // The flow is not in the argument; the route supplies it.
    EXPECT_EQ(exportArgs.value(QStringLiteral("flow")), QStringLiteral("export"));
    // A single lot id passed as plain text is not taken as a list of one.
    EXPECT_TRUE(args("/aggregator/export-grade-dispatch", QStringLiteral("lot-a"))
                    .value(QStringLiteral("initial_lot_ids"))
                    .toStringList()
                    .isEmpty());

    // This route accepts the id either as the bare text or under its key in a map. A number is
    // converted inside the map, where 12 becomes "12", but a bare 12 is ignored.
    EXPECT_EQ(args("/aggregator/hub-incoming-green", QStringLiteral("wh-9")).value(QStringLiteral("receiving_facility_id")),
              QStringLiteral("wh-9"));
    EXPECT_EQ(args("/aggregator/hub-incoming-green", QVariantMap{{QStringLiteral("receiving_facility_id"), 12}})
                  .value(QStringLiteral("receiving_facility_id")),
              QStringLiteral("12"));
    EXPECT_FALSE(args("/aggregator/hub-incoming-green", 12).contains(QStringLiteral("receiving_facility_id")));

    // A QVariantHash is accepted like a QVariantMap. The whole map is passed on under one key
    // instead of being spread into separate values, and a plain text adds no such key.
    const QVariantMap intake = args("/aggregator/coop-intake", QVariantHash{{QStringLiteral("batch_id"), QStringLiteral("b1")}});
    EXPECT_EQ(intake.value(QStringLiteral("initialArguments")).toMap().value(QStringLiteral("batch_id")), QStringLiteral("b1"));
    EXPECT_FALSE(args("/aggregator/coop-intake", QStringLiteral("b1")).contains(QStringLiteral("initialArguments")));

    // The finance hub opens the farmer roster with {"from": "finance"}; the map reaches it.
    const QVariantMap roster = args("/aggregator/duvevor", QVariantMap{{QStringLiteral("from"), QStringLiteral("finance")}});
    EXPECT_EQ(roster.value(QStringLiteral("initialArguments")).toMap().value(QStringLiteral("from")), QStringLiteral("finance"));
    EXPECT_FALSE(args("/aggregator/duvevor", QStringLiteral("finance")).contains(QStringLiteral("initialArguments")));
}

TEST(RouteGates, GatedRoutesCarryTheirGate)
{
    using RouteTable::GateKind;
    EXPECT_EQ(entry("/agrovet/catalog").gate.featureLabel, QStringLiteral("Catalog management"));
    EXPECT_EQ(entry("/agrovet/orders").gate.kind, GateKind::none);
    // The two flags are independent of the gate kind, so they are checked apart: this gate is open
    // to non-staff without approval, while the mill dispatch gate requires approval.
    const auto &processing = entry("/aggregator/processing").gate;
    EXPECT_EQ(processing.kind, GateKind::processing);
    EXPECT_TRUE(processing.openToNonStaff);
    EXPECT_FALSE(processing.approvalRequired);
    EXPECT_TRUE(entry("/aggregator/mill-dispatch").gate.approvalRequired);
    EXPECT_EQ(entry("/aggregator/grade-dispatch").gate.access, QStringLiteral("gradeDispatch"));
    // The export variant carries no gate, although the plain grade dispatch route above names an
    // access.
    EXPECT_EQ(entry("/aggregator/export-grade-dispatch").gate.kind, GateKind::none);
    int gated = 0;
    // Each comparison adds 1 when true, so the sum is the number of routes with any gate. A gate
    // added to or dropped from a route not named above still changes it.
    for (const auto &route : RouteTable::entries())
        gated += route.gate.kind != GateKind::none;
    EXPECT_EQ(gated, 11);
}

TEST_F(RoutesTest, UnavailablePageSnapshot)
{
    // This page goes underneath so that the unavailable page has something to go back to, which
    // the back button check below depends on.
    navigator.pushNamed(QStringLiteral("/dashboard"));
    navigator.pushNamed(QStringLiteral("/aggregator/finance"));
    // A fixed size keeps the snapshot's dimensions the same between runs. Showing the navigator
    // matters too, because Qt reports a child as visible only when its ancestors are shown.
    navigator.resize(480, 640);
    navigator.show();
    QWidget *page = navigator.currentWidget();
    auto *message = page->findChild<QLabel *>(QStringLiteral("unavailablePageMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("This screen is not available in this build."));
    // The person reads the place in words, never the route path or the page class.
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("unavailablePageRoute"))->text(),
              QStringLiteral("Finance Workspace"));
    EXPECT_EQ(qobject_cast<UnavailablePage *>(page)->route(), QStringLiteral("/aggregator/finance"));
    QWidget *back = page->findChild<QWidget *>(QStringLiteral("unavailablePageBack"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isVisible()) << "a page lies below";
    saveSnapshot(&navigator, QStringLiteral("routes_unavailable_page"));

}

} // namespace

namespace {

// The route table over the pages this build really registers.
class BuiltRoutesTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        PageRegistry::clear();
        PageCatalogue::registerAll();
        RouteTable::registerAll(navigator);
    }
    void TearDown() override
    {
        // The navigator is a member and outlives TearDown, so its pages are deleted here while the
        // platform fixture is still set up. Index 0 is used each time because deleting a page
        // takes it out of the navigator, which lowers the count and ends the loop.
        while (navigator.count() > 0)
            delete navigator.widget(0);
        PageRegistry::clear();
        PlatformFixture::TearDown();
    }
    Navigator navigator;
};

} // namespace

// The start registers the sign-in area alone; the first other page a route opens, gated or
// not, registers every area, the shell's gate included.
TEST_F(BuiltRoutesTest, AreasRegisterWhenARouteFirstOpensAPageOfThem)
{
    // These pages stand for the areas outside sign-in; LanguageAuthScreen stands for the sign-in
    // area.
    const QStringList otherPages{QStringLiteral("MainTabWrapperScreen"), QStringLiteral("SyncCenterScreen"),
                                 QStringLiteral("ProcessingRunsScreen")};
    const auto onlySignIn = [&] {
        EXPECT_TRUE(PageRegistry::registered(QStringLiteral("LanguageAuthScreen")));
        for (const QString &page : otherPages)
            EXPECT_FALSE(PageRegistry::registered(page)) << page.toStdString();
    };
    const auto everything = [&](const char *after) {
        for (const QString &page : otherPages)
            EXPECT_TRUE(PageRegistry::registered(page)) << page.toStdString() << " after " << after;
    };

    // SetUp has registered the catalogue already, and forgetting the registrations returns it to
    // its starting state. The gate factory is emptied as well, so the ShellPageHost found below
    // must come from a factory installed during the push.
    PageRegistry::forget();
    RouteTable::setGatedPageFactory({});
    ASSERT_TRUE(navigator.pushNamed(QStringLiteral("/")));
    onlySignIn();
    // A gated route opens through the shell's gate, which the shell's area installs.
    ASSERT_TRUE(navigator.pushNamed(QStringLiteral("/aggregator/processing-runs")));
    everything("a gated route");
    // Comparing the class name through the meta-object avoids including the header of the shell's
    // host widget.
    EXPECT_STREQ(navigator.currentWidget()->metaObject()->className(), "ShellPageHost");

    // The same start is repeated for a route that opens its screen directly, without the gate
    // host. Pages opened earlier stay in the navigator; only the registry starts over.
    PageRegistry::forget();
    ASSERT_TRUE(navigator.pushNamed(QStringLiteral("/")));
    onlySignIn();
    ASSERT_TRUE(navigator.pushNamed(QStringLiteral("/sync_center")));
    everything("a route");
    EXPECT_STREQ(navigator.currentWidget()->metaObject()->className(), "SyncCenterScreen");

    PageRegistry::forget();
    EXPECT_FALSE(PageRegistry::registered(QStringLiteral("LanguageAuthScreen"))) << "nothing registers by itself";
    // Asking for a page by name follows the same split without a route or a navigator: a sign-in
    // page registers its own area, and any other page registers them all.
    PageRegistry::prepare(QStringLiteral("LanguageAuthScreen"));
    onlySignIn();
    PageRegistry::prepare(QStringLiteral("PendingVerificationScreen"));
    everything("a page asked for by name");

    PageRegistry::forget();
    // The page is built without a parent, so the unique_ptr owns it and deletes it when the test
    // body ends, before TearDown runs.
    std::unique_ptr<QWidget> built(PageRegistry::build(QStringLiteral("SyncCenterScreen"), {}, nullptr));
    EXPECT_NE(built, nullptr);
    everything("a page built by name");
}

TEST_F(BuiltRoutesTest, AlertsAndTheAdministrationRoutesOpenTheirScreens)
{
    // Two of the routes share one screen class. An error display or an unavailable page has a
    // different class name, so either of them would fail the comparison.
    const struct {
        const char *route;
        const char *className;
    } cases[] = {{"/alerts", "RoleAlertsScreen"},
                 {"/admin", "AdminPortalScreen"},
                 {"/admin/approvals", "AdminPortalScreen"},
                 {"/admin/processor-reviews", "ProcessorReviewQueueScreen"},
                 {"/admin/aggregator-facility-reviews", "AggregatorFacilityReviewQueueScreen"}};
    for (const auto &c : cases) {
        ASSERT_TRUE(navigator.pushNamed(QString::fromLatin1(c.route))) << c.route;
        QWidget *page = navigator.currentWidget();
        // The page must exist before its meta-object is read, so a null page stops the test here
        // instead of crashing it.
        ASSERT_NE(page, nullptr) << c.route;
        EXPECT_STREQ(page->metaObject()->className(), c.className) << c.route;
        EXPECT_TRUE(RouteTable::isPageAvailable(QString::fromLatin1(c.route))) << c.route;
    }
}
