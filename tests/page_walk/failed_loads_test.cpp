// Every page of every role, signed in and online over a backend that refuses every read and
// call with the database's own words: what the pages and their messages show is the error
// classification's text, never the refusal's internal text (a table name, a database code,
// "permission denied for …"), and never the advice to grant permissions in the device's
// settings, which a server's refusal has nothing to do with.
#include "page_walk_host.h"
#include "navigation/navigator.h"
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "navigation/route_table.h"
#include "screens/shell/role_tabs.h"
#include "screens/shell/shell_gates.h"
#include "screens/shell/shell_page_host.h"
#include "screens/shell/workstation_views.h"
#include "services/app_state.h"
#include "support/backend_fixture.h"
#include "support/visual_checks.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct RefusedWalkRole
{
    const char *name;
    UserRole role;
    const char *facilityType;
};

// The wet mill and the marketing warehouse show the collection hub's pages.
const RefusedWalkRole kRefusedWalkRoles[] = {
    {"farmer", UserRole::farmer, ""},
    {"agrovet", UserRole::agrovet, ""},
    {"exporter", UserRole::exporter, ""},
    {"collectionHub", UserRole::aggregator, ""},
    {"dryMill", UserRole::aggregator, "dry_mill"},
};

// The database's refusal of a table the account may not read, as PostgREST sends it.
FakeReply databaseRefusal()
{
    return FakeReply::json(403, QJsonObject{{"code", "42501"},
                                            {"message", "permission denied for table farmer_batch_settlements"},
                                            {"details", QJsonValue()},
                                            {"hint", QJsonValue()}});
}

// What of `root`'s visible texts (labels, captions, messages) is a refusal's internal text or
// the device-settings advice.
QStringList refusalLeaks(QWidget *root)
{
    QStringList leaks = VisualChecks::internalErrorTexts(root);
    QList<QWidget *> shown{root};
    shown += root->findChildren<QWidget *>();
    for (QWidget *w : std::as_const(shown)) {
        if (!w->isVisible())
            continue;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text();
        else
            continue;
        for (const char *leak : {"farmer_batch_settlements", "42501", "device Settings", "device settings"}) {
            if (text.contains(QLatin1String(leak)))
                leaks.append(w->objectName() + QStringLiteral(": \"") + text.left(120) + QLatin1Char('"'));
        }
    }
    leaks.removeDuplicates();
    return leaks;
}

class RefusedLoadsWalkTest : public BackendFixture, public ::testing::WithParamInterface<RefusedWalkRole>
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        client().setRequestTimeout(std::chrono::milliseconds(1500));
        for (const char *prefix : {"/rest/v1/", "/functions/v1/", "/storage/v1/"})
            m_backend.failNext(databaseRefusal(), QString::fromLatin1(prefix), 1000000);
        PageRegistry::clear();
        PageCatalogue::registerAll();
        auto &h = ShellGates::handlers();
        h.aggregatorGate = [](QWidget *, AppState &) {};
        h.agrovetGate = [](QWidget *, AppState &) {};
        h.kycGate = [](QWidget *, AppState &, const QString &) {};
        const RefusedWalkRole &walk = GetParam();
        signInForPageWalk(walk.role, QString::fromLatin1(walk.facilityType), true, true);
        AppState::instance().activePrimaryFacilityId = walk.role == UserRole::aggregator ? QStringLiteral("FAC-1") : QString();
        walkHost.open();
        host = walkHost.window.get();
        navigator = walkHost.navigator;
    }
    void TearDown() override
    {
        walkHost.close();
        ShellGates::resetHandlers();
        signOutAfterPageWalk();
        AppState::instance().activePrimaryFacilityId.clear();
        PageRegistry::clear();
        BackendFixture::TearDown();
    }
    static void settleDeletes() { PageWalkHost::settle(); }
    // Lets the page's loads go out and their refusals come back: until the backend has had
    // no new request for a while (at most two seconds).
    void settleLoads()
    {
        QElapsedTimer total;
        total.start();
        qsizetype seen = -1;
        QElapsedTimer quiet;
        quiet.start();
        while (total.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
            const qsizetype now = m_backend.requests().size();
            if (now != seen) {
                seen = now;
                quiet.restart();
            } else if (quiet.elapsed() > 80) {
                break;
            }
        }
        settleDeletes();
    }

    PageWalkHost walkHost;
    QWidget *host = nullptr;
    Navigator *navigator = nullptr;
};

} // namespace

TEST_P(RefusedLoadsWalkTest, NoPageShowsTheRefusalsInternalText)
{
    const RefusedWalkRole &walk = GetParam();
    for (const RouteTable::RouteEntry &route : RouteTable::entries()) {
        if (route.argument == RouteTable::ArgumentRule::requiredConsignmentId)
            continue;
        SCOPED_TRACE(route.name.toStdString());
        ASSERT_TRUE(navigator->pushNamed(route.name, QVariant(), {}));
        settleLoads();
        const QStringList leaks = refusalLeaks(host);
        EXPECT_TRUE(leaks.isEmpty()) << leaks.join(QLatin1Char('\n')).toStdString();
        if (navigator->count() > 1)
            navigator->pop();
        settleDeletes();
    }
    const bool dryMill = QLatin1String(walk.facilityType) == QLatin1String("dry_mill");
    const QList<ShellPage> tabs = dryMill ? RoleRouter::dryMillScreens() : RoleRouter::screensForRole(walk.role, 0);
    QList<ShellPage> pages = tabs;
    if (walk.role == UserRole::farmer) {
        for (FarmerDesktopView view : WorkstationViews::allFarmerViews())
            pages.append(WorkstationViews::farmerPage(view, {}));
    } else if (walk.role == UserRole::agrovet) {
        for (AgrovetDesktopView view : WorkstationViews::allAgrovetViews())
            pages.append(WorkstationViews::agrovetPage(view));
    } else if (walk.role == UserRole::aggregator) {
        for (AggregatorDesktopView view : WorkstationViews::allAggregatorViews())
            pages.append(WorkstationViews::aggregatorPage(view, {}, AppState::instance().activePrimaryFacilityType, true));
    }
    for (const ShellPage &page : std::as_const(pages)) {
        SCOPED_TRACE(page.pageClass.toStdString());
        auto *shown = new ShellPageHost(AppState::instance(), page, host);
        shown->resize(host->size());
        shown->show();
        settleLoads();
        const QStringList leaks = refusalLeaks(host);
        EXPECT_TRUE(leaks.isEmpty()) << leaks.join(QLatin1Char('\n')).toStdString();
        delete shown;
        settleDeletes();
    }
}

INSTANTIATE_TEST_SUITE_P(Roles, RefusedLoadsWalkTest, ::testing::ValuesIn(kRefusedWalkRoles),
                         [](const ::testing::TestParamInfo<RefusedWalkRole> &info) { return std::string(info.param.name); });
