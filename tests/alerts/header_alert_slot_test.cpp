// The bell the exporter headers carry in their alert slot, as the alerts pages fill it.
#include "alerts/alerts_fixture.h"
#include "navigation/page_catalogue.h"
#include "platform/clock.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "screens/alerts/header_alert_button.h"
#include "services/alerts/role_alerts_cache.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/test_environment.h"
#include "widgets/exporter/header_alert_slot.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

namespace {

class HeaderAlertSlotTest : public PlatformFixture
{
protected:
    void TearDown() override
    {
        HeaderAlertSlot::factory() = {};
        PlatformFixture::TearDown();
    }
};

// The slot is filled once, when the pages are registered; the bell it makes reads the state
// the process has when a header is built, not the one it had at registration.
TEST_F(HeaderAlertSlotTest, TheBellReadsTheProcessStateOfTheMomentTheHeaderIsBuilt)
{
    PageCatalogue::registerAlertsPages();
    AppState::renewInstance();
    AppState &state = AppState::instance();
    state.preferences = &PlatformRegistry::get<Preferences>();
    state.secureStorage = &PlatformRegistry::get<SecureStore>();
    state.sessionPhone = AlertsTest::kPhone;
    state.isAuthenticated = true;
    state.currentRole = UserRole::exporter;
    state.isOnline = false;
    IsarService store(tempPath(QStringLiteral("store")));
    runTask(store.init());
    state.localStore = &store;
    // The signed-in exporter, offline, has two alerts kept on the device.
    RoleAlertsLoadResult kept;
    kept.scope = AlertsTest::scope(UserRole::exporter);
    kept.loadedAt = Clock::current().now().addSecs(-3600);
    kept.items = {AlertsTest::alert(QStringLiteral("a-1"), AlertKind::action, AlertSeverity::critical),
                  AlertsTest::alert(QStringLiteral("a-2"), AlertKind::action, AlertSeverity::warning)};
    state.preferences->setValue(QString::fromLatin1(RoleAlertsCache::kPreferencesKey),
                                QString::fromUtf8(RoleAlertsCache::encode(kept)));

    QWidget header;
    auto *bell = qobject_cast<HeaderAlertButton *>(HeaderAlertSlot::make(&header));
    ASSERT_NE(bell, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bell->badgeText() == QStringLiteral("2"); }, 5000))
        << bell->badgeText().toStdString();
    // The bell goes before the store it read through.
    delete bell;
    state.localStore = nullptr;
}

} // namespace
