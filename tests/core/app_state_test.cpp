/*
 * Checks how AppState starts up, notifies and shuts down, using a detached instance per test.
 * Stored values come from the Preferences and SecureStore found through PlatformRegistry, so a
 * test writes its data or installs a replacement store before it first calls ensureInitialized().
 * That order matters because one run is shared by all callers and its outcome, success or failure,
 * is kept. Two small stores below, one slow and one failing, count their reads to show that no
 * second run happens. The remaining tests cover listener errors and the silence after dispose().
 */
#include "platform/logging.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "support/test_environment.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <qcoro/qcorotimer.h>

namespace {

// GoogleTest builds a new fixture object for each test, so no state carries over. The AppState
// exists before the test body runs, yet a store installed in the body is still used, because it is
// looked up during initialisation.
class AppStateTest : public PlatformFixture
{
protected:
    std::unique_ptr<AppState> state = AppState::createDetached();
    Preferences &prefs() { return PlatformRegistry::get<Preferences>(); }
};

TEST_F(AppStateTest, DefaultsBeforeInitialisation)
{
    EXPECT_FALSE(state->isInitialized);
    EXPECT_TRUE(state->isOnline);
    EXPECT_FALSE(state->isAuthenticated);
    EXPECT_EQ(state->language, QStringLiteral("English"));
    EXPECT_EQ(state->operatingCurrency, QStringLiteral("KES"));
    EXPECT_EQ(state->complianceScopeTier, QStringLiteral("none"));
    EXPECT_EQ(state->adminQueueCounts.size(), 5);
    // The fallback of -1 tells a missing key apart from a count of zero.
    EXPECT_EQ(state->adminQueueCounts.value(QStringLiteral("duvevor"), -1), 0);
}

// A secure store whose reads take real time, so a second caller arrives mid-run.
class SlowSecureStore final : public SecureStore
{
public:
    int reads = 0;
    // The count rises before the wait, so a read is counted as soon as it starts. Every key comes
    // back as not stored.
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        ++reads;
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
};

TEST_F(AppStateTest, ConcurrentCallersShareOneRun)
{
    auto slow = std::make_unique<SlowSecureStore>();
    // Ownership moves to the registry on the next line; this pointer only serves to read the
    // counter afterwards.
    SlowSecureStore *raw = slow.get();
    PlatformRegistry::install<SecureStore>(std::move(slow));

    int notifications = 0;
    state->addListener([&] { ++notifications; });

    // Both callers ask while the first run is still waiting on secure storage.
    auto both = [](AppState *s) -> QCoro::Task<bool> {
        // A QCoro task starts running when it is called, not when it is awaited. The first run
        // therefore gets as far as its first slow read before control returns here and the second
        // call is made.
        QCoro::Task<> a = s->ensureInitialized();
        const bool runningWhenSecondAsked = !s->isInitialized;
        QCoro::Task<> b = s->ensureInitialized();
        co_await a;
        co_await b;
        co_return runningWhenSecondAsked;
    };
    EXPECT_TRUE(runTask(both(state.get()))) << "the second caller must arrive mid-run for this test to mean anything";
    EXPECT_TRUE(state->isInitialized);
    // A second run would have brought the count to eight.
    EXPECT_EQ(raw->reads, 4) << "one run reads the four session keys once";
    // One run notifies once at its end; the connectivity probe it starts may report its own
    // answer with one more notification, but a second run would add more.
    EXPECT_GE(notifications, 1);
    EXPECT_LE(notifications, 2) << "the initialisation's final notification runs once";

    runTask(state->ensureInitialized());
    EXPECT_EQ(raw->reads, 4) << "a later call returns the finished run";
}

TEST_F(AppStateTest, ReadsLanguageAndDeviceRegistry)
{
    prefs().setValue(QStringLiteral("language"), QStringLiteral("Kiswahili"));
    // The phones are one list, while each name sits under its own key made of registry_name_ and
    // the phone number.
    prefs().setValue(QStringLiteral("registry_phones"),
                     QStringList{QStringLiteral("+254700000001"), QStringLiteral("+254700000002")});
    prefs().setValue(QStringLiteral("registry_name_+254700000001"), QStringLiteral("Wanjiku"));
    // +254700000002 has no stored name and is left out.
    runTask(state->ensureInitialized());
    EXPECT_EQ(state->language, QStringLiteral("Kiswahili"));
    EXPECT_EQ(state->currentLocale(), QStringLiteral("sw_KE"));
    // Two phones are listed but only one has a name, so one entry is left.
    ASSERT_EQ(state->deviceRegistry.size(), 1);
    EXPECT_EQ(state->deviceRegistry.value(QStringLiteral("+254700000001")), QStringLiteral("Wanjiku"));
}

TEST_F(AppStateTest, ReadsRememberedUserAndStaysLocked)
{
    auto &secure = PlatformRegistry::get<SecureStore>();
    // Both values must be in the store before initialisation, which reads them once.
    runTask(secure.write(QStringLiteral("last_remembered_phone"), QStringLiteral("+254711111111")));
    runTask(secure.write(QStringLiteral("last_remembered_name"), QStringLiteral("Otieno")));
    runTask(state->ensureInitialized());
    EXPECT_EQ(state->lastRememberedPhone, QStringLiteral("+254711111111"));
    EXPECT_EQ(state->lastRememberedName, QStringLiteral("Otieno"));
    EXPECT_FALSE(state->isAuthenticated) << "every start ends at the PIN unlock";
}

// A secure store that fails, to make an initialisation step throw.
class BrokenSecureStore final : public SecureStore
{
public:
    int reads = 0;
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        // Counted before the throw, so a failed attempt shows up in the total.
        ++reads;
        throw SecureStoreError("secure storage unavailable");
        // Never reached, but the keyword makes this function a coroutine. The exception is then
        // held in the task and rethrown to whoever awaits it, instead of escaping from the call
        // itself.
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
};

TEST_F(AppStateTest, FailedRunIsKeptAndNeverRepeated)
{
    auto broken = std::make_unique<BrokenSecureStore>();
    BrokenSecureStore *raw = broken.get();
    PlatformRegistry::install<SecureStore>(std::move(broken));

    EXPECT_THROW(runTask(state->ensureInitialized()), SecureStoreError);
    EXPECT_FALSE(state->isInitialized);
    EXPECT_EQ(state->language, QStringLiteral("English")) << "steps before the failure keep their effect";
    // The count is remembered rather than fixed, since only its growth on the second call matters.
    const int readsAfterFirstRun = raw->reads;

    EXPECT_THROW(runTask(state->ensureInitialized()), SecureStoreError);
    EXPECT_EQ(raw->reads, readsAfterFirstRun) << "the failed run is returned, not run again";
}

TEST_F(AppStateTest, NotifyListenersSwallowsOnlyDefunctErrors)
{
    int after = 0;
    // Registered first, so the counter in the next listener also proves that the loop carries on
    // after the swallowed error.
    state->addListener([] { throw std::runtime_error("setState() called on a defunct element"); });
    state->addListener([&] { ++after; });
    EXPECT_NO_THROW(state->notifyListeners());
    EXPECT_EQ(after, 1);

    // Same exception type as above, so it is the message text that decides whether an error is
    // swallowed or passed on.
    state->addListener([] { throw std::runtime_error("boom"); });
    EXPECT_THROW(state->notifyListeners(), std::runtime_error);
}

TEST_F(AppStateTest, NothingIsNotifiedAfterDispose)
{
    int calls = 0;
    state->addListener([&] { ++calls; });
    int signals = 0;
    // Changes are announced on two paths, the plain listeners and the Qt signal, and both must
    // fall silent.
    QObject::connect(state.get(), &AppState::changed, [&] { ++signals; });
    runTask(state->ensureInitialized());
    // Both timers must exist before dispose(), or finding them null afterwards would prove
    // nothing. Initialisation starts this one, and the pause below starts the lock timer.
    ASSERT_NE(state->autoSyncTimer, nullptr);
    state->didChangeAppLifecycleState(AppLifecycleState::paused);
    ASSERT_NE(state->lifecycleLockTimer, nullptr);
    // Start-up has already notified, so the counters go back to zero to leave only what happens
    // from dispose() on.
    calls = signals = 0;

    state->dispose();
    // The object is still alive here, so a late notification is allowed and must simply do
    // nothing.
    state->notifyListeners();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(signals, 0);
    EXPECT_TRUE(state->isDisposed);
    // Its timers and subscriptions end with it.
    EXPECT_EQ(state->autoSyncTimer, nullptr);
    EXPECT_EQ(state->lifecycleLockTimer, nullptr);
    EXPECT_EQ(state->kycPollTimer, nullptr);
    EXPECT_FALSE(bool(state->connectivitySubscription));
}

TEST_F(AppStateTest, NoBackendMeansSupabaseInactive)
{
    EXPECT_FALSE(state->isSupabaseActive());
}

} // namespace
