#include "support/offline_home.h"

#include "navigation/navigator.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "screens/auth/post_auth_router.h"
#include "screens/shell/app_startup.h"
#include "screens/shell/kavendu_app.h"
#include "services/app_state.h"
#include "support/test_environment.h"

#include <QtTest/QTest>

Navigator *OfflineHomes::start(QWidget *host, const OfflineHome &home)
{
    qunsetenv("KAVENDU_SUPABASE_URL");
    // The application state reads the layers the test has installed by now.
    AppState &state = AppState::instance();
    state.preferences = &PlatformRegistry::get<Preferences>();
    state.secureStorage = &PlatformRegistry::get<SecureStore>();
    bool shown = false;
    runTask(runStartup(host, {}, [&] { shown = true; }));
    EXPECT_TRUE(shown);
    host->show();
    QTest::qWait(100); // the sign-in page takes its opening steps
    EXPECT_FALSE(state.isSupabaseActive()) << "no backend is configured";
    signIn(state, home);
    auto *root = host->findChild<KavenduApp *>(QStringLiteral("kavenduApp"));
    Navigator *navigator = root ? root->navigator() : nullptr;
    // The sign-in page that started is replaced by the home; it would otherwise see the
    // session and route it again before it is deleted.
    if (navigator && navigator->currentWidget())
        QObject::disconnect(&state, nullptr, navigator->currentWidget(), nullptr);
    // A sign-in page that saw the session before it was cut off may have sent it to the
    // waiting router already; that router takes its one route before the test picks the
    // page, however slowly this build runs: no router may wait for three looks running.
    int quiet = 0;
    for (int look = 0; look < 100 && quiet < 3; ++look) {
        QTest::qWait(100);
        bool waiting = false;
        for (const PostAuthRouter *router : host->findChildren<PostAuthRouter *>())
            waiting = waiting || router->chosenRoute().isEmpty();
        quiet = waiting ? 0 : quiet + 1;
    }
    return navigator;
}

void OfflineHomes::signIn(AppState &state, const OfflineHome &home)
{
    state.sessionPhone = QStringLiteral("+254712000009");
    state.sessionName = QStringLiteral("Amina Otieno");
    state.isAuthenticated = true;
    if (*home.role) {
        const UserRole role = UserRole::fromDbValue(QString::fromLatin1(home.role));
        state.currentRole = role;
        state.enrollmentsByRole.insert(role.name(), {{QStringLiteral("role"), role.name()},
                                                     {QStringLiteral("status"), QStringLiteral("approved")}});
    } else {
        state.isComplianceOfficer = true;
        state.isPlatformAdmin = true;
    }
    state.activePrimaryFacilityType = QString::fromLatin1(home.facilityType);
}

QCoro::Task<> OfflineHomes::signOut(AppState &state)
{
    // The stored session goes, and the one in memory with it: a sign-in page opened next
    // must not find this user still signed in and route them on.
    co_await state.clearSession();
    state.isAuthenticated = false;
    state.sessionPhone.clear();
    state.sessionName.clear();
    state.currentRole = UserRole::farmer;
    state.enrollmentsByRole.clear();
    state.isComplianceOfficer = false;
    state.isPlatformAdmin = false;
    state.activePrimaryFacilityType.clear();
}
