// Start-up when the application state cannot initialise: its own executable, because the
// process's AppState keeps a failed run for the rest of the process.
#include "platform/platform_registry.h"
#include "platform/secure_store.h"
#include "screens/shell/app_startup.h"
#include "screens/shell/kavendu_app.h"
#include "services/app_state.h"
#include "support/log_capture.h"
#include "support/test_environment.h"

namespace {

class UnreadableSecureStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        throw SecureStoreError("keyring locked");
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
};

class FailedInitialisationTest : public PlatformFixture {};

TEST_F(FailedInitialisationTest, IsLoggedAndStartUpStillReachesTheFirstPage)
{
    PlatformRegistry::install<SecureStore>(std::make_unique<UnreadableSecureStore>());
    LogCapture capture;
    QWidget host;
    bool shown = false;
    runTask(runStartup(&host, {}, [&] { shown = true; }));

    EXPECT_TRUE(shown);
    EXPECT_TRUE(capture.text().contains(QLatin1String("AppState initialization failed: keyring locked\n")))
        << capture.text().toStdString();
    EXPECT_FALSE(AppState::instance().isInitialized);
    EXPECT_NE(host.findChild<KavenduApp *>(QStringLiteral("kavenduApp")), nullptr);

    // The failed run is kept: asking again neither reruns nor succeeds.
    EXPECT_THROW(runTask(AppState::instance().ensureInitialized()), SecureStoreError);
}

} // namespace
