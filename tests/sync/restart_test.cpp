// A sync run killed half-way (the process dies while the backend holds a write it has
// accepted) and started again: nothing is lost and nothing the backend accepted twice.
#include "services/app_state.h"
#include "sync_fixture.h"

#include <QtCore/QProcess>
#include <QtCore/QSet>

namespace {

using namespace std::chrono_literals;

// The parent test hands the store path, backend URL and anon key to the child process through
// these variables. Both processes run the same executable, so one set of names serves the writer
// and the reader.
const char kStoreVar[] = "KAVENDU_SYNC_CHILD_STORE";
const char kUrlVar[] = "KAVENDU_SYNC_CHILD_URL";
const char kKeyVar[] = "KAVENDU_SYNC_CHILD_KEY";

// The operation id goes into the payload twice: "op-1" gives batch "B-op-1" and client operation
// id "op-1". The fake backend reads the second one back to tell which event reached it.
QVariantMap intake(const QString &op)
{
    return {{QStringLiteral("p_batch_id"), QStringLiteral("B-") + op}, {QStringLiteral("p_client_operation_id"), op}};
}

class SyncRestartTest : public SyncFixture
{
};

// Three events are queued, a child process starts sending them and is killed while the answer to
// op-2 is outstanding, then this process reopens the store and finishes the run.
TEST_F(SyncRestartTest, AKilledRunLosesNoEventAndNoAcceptedWriteIsAppliedTwice)
{
    // The operation id is the record id too, which lets the check after the kill name the events
    // left in the queue.
    for (const char *op : {"op-1", "op-2", "op-3"})
        queue(QStringLiteral("CompleteFacilityIntake"), QLatin1String(op), QStringLiteral("CREATE"), intake(QLatin1String(op)));
    // The state goes first because it holds a plain pointer to the store.
    state.reset();
    store.reset(); // the child opens the same file

    QStringList received;
    QSet<QString> applied; // the backend applies an operation id once
    QProcess child;
    m_backend.onRpc(QStringLiteral("complete_facility_intake_v2"), [&](const QJsonObject &p) {
        const QString op = p.value(QStringLiteral("p_client_operation_id")).toString();
        received.append(op);
        applied.insert(op);
        // Only the child's op-2 is held. When this process resends op-2 later, the child is no
        // longer running, so the same handler answers at once.
        if (op == QLatin1String("op-2") && child.state() != QProcess::NotRunning) {
            // Accepted, but the answer is held back: the child dies before it hears it.
            FakeReply held = FakeReply::json(200, QJsonValue());
            // The delay leaves time to notice op-2 and kill the child before any answer gets out.
            held.delayMs = 5000;
            return held;
        }
        return FakeReply::json(200, QJsonValue());
    });

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kStoreVar), tempPath(QStringLiteral("store")));
    env.insert(QLatin1String(kUrlVar), m_backend.url());
    env.insert(QLatin1String(kKeyVar), m_backend.anonKey());
    // The offscreen platform lets the child start on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child is this same test binary, limited by the filter to one test. That test's DISABLED_
    // prefix keeps it out of ordinary runs, hence the extra flag.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=SyncRestartChild.DISABLED_RunsTheQueueUntilKilled")});
    ASSERT_TRUE(child.waitForStarted(5000));
    // The second condition ends the wait early if the child stops by itself; the exit status check
    // below then reports it.
    ASSERT_TRUE(spinUntil([&] { return received.contains(QStringLiteral("op-2")) || child.state() == QProcess::NotRunning; }, 30000));
    child.kill();
    ASSERT_TRUE(spinUntil([&] { return child.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child was killed during its run";
    // op-3 is absent: the run waits for the answer to op-2 before it sends the next event.
    EXPECT_EQ(received, (QStringList{QStringLiteral("op-1"), QStringLiteral("op-2")}));

    // Start again on the same store.
    store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
    runTask(store->init());
    QStringList left;
    for (const OutboxEvent &e : stored())
        left << e.recordId.value();
    EXPECT_EQ(left, (QStringList{QStringLiteral("op-2"), QStringLiteral("op-3")}))
        << "the confirmed event is gone, the unconfirmed one and the rest are kept";

    // The new state gets the same store, phone and online flag as the one in the child, so this
    // run continues from the stored queue alone.
    state = AppState::createDetached();
    state->localStore = store.get();
    state->sessionPhone = kSyncPhone;
    state->isOnline = true;
    signInToBackend();
    runSync();

    EXPECT_EQ(received, (QStringList{QStringLiteral("op-1"), QStringLiteral("op-2"), QStringLiteral("op-2"), QStringLiteral("op-3")}))
        << "op-1 is not sent again; op-2 is resent with its own operation id";
    // A set holds op-2 once although it arrived twice, which stands for a backend that recognises
    // an operation id it has already applied.
    EXPECT_EQ(applied, (QSet<QString>{QStringLiteral("op-1"), QStringLiteral("op-2"), QStringLiteral("op-3")}));
    EXPECT_TRUE(stored().isEmpty());
}

// Same kill as above, but for a plain table insert: here a unique operation id in the row, not a
// function on the backend, has to stop the second copy.
TEST_F(SyncRestartTest, ACreditRequestAppliedBeforeAKillIsNotInsertedAgain)
{
    FakeTable &financing = m_backend.table(QStringLiteral("agrovet_input_financing"));
    m_backend.table(QStringLiteral("farmer_kyc_profiles")).setKey({QStringLiteral("user_phone")});
    queue(QStringLiteral("AgrovetInputFinancing"), QStringLiteral("FIN-7"), QStringLiteral("CREATE"),
          {{QStringLiteral("farmer_phone"), kSyncPhone}, {QStringLiteral("item_name"), QStringLiteral("DAP 50kg")},
           {QStringLiteral("total_cost"), 3500}});
    // The id is already in the stored payload before the child starts. The child and the later
    // replay therefore send the same one, which the duplicate check depends on.
    const QString operationId = QJsonDocument::fromJson(stored().first().serializedData.value().toUtf8())
                                    .object()
                                    .value(QStringLiteral("client_operation_id"))
                                    .toString();
    EXPECT_TRUE(operationId.startsWith(QLatin1String("credit-"))) << operationId.toStdString();
    state.reset();
    store.reset(); // the child opens the same file

    // The backend applies the insert, but its answer is held back until after the kill.
    FakeReply held;
    held.delayMs = 5000;
    m_backend.failNext(held, QStringLiteral("/rest/v1/agrovet_input_financing"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kStoreVar), tempPath(QStringLiteral("store")));
    env.insert(QLatin1String(kUrlVar), m_backend.url());
    env.insert(QLatin1String(kKeyVar), m_backend.anonKey());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=SyncRestartChild.DISABLED_RunsTheQueueUntilKilled")});
    ASSERT_TRUE(child.waitForStarted(5000));
    // Waiting for the row, not just for the request, makes sure the insert has taken effect before
    // the kill.
    ASSERT_TRUE(spinUntil([&] { return !financing.rows().isEmpty() || child.state() == QProcess::NotRunning; }, 30000));
    child.kill();
    ASSERT_TRUE(spinUntil([&] { return child.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(financing.rows().size(), 1) << "the backend holds the request once";

    store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
    runTask(store->init());
    ASSERT_EQ(stored().size(), 1) << "the unconfirmed event is still queued";
    state = AppState::createDetached();
    state->localStore = store.get();
    state->sessionPhone = kSyncPhone;
    state->isOnline = true;
    signInToBackend();
    runSync();

    EXPECT_TRUE(stored().isEmpty()) << "the replay is accepted";
    ASSERT_EQ(financing.rows().size(), 1) << "the replay of the applied request added no second row";
    // The row still carries the id read from the queue at the start.
    EXPECT_EQ(financing.rows().first().value(QStringLiteral("client_operation_id")).toString(), operationId);
    const QList<FakeRequest> sent = m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_input_financing"));
    ASSERT_FALSE(sent.isEmpty());
    // With these two settings a row whose client_operation_id already exists is skipped instead of
    // failing the request, so the replay counts as a success and its event can leave the queue.
    EXPECT_TRUE(sent.last().query.contains("on_conflict=client_operation_id")) << sent.last().query.constData();
    EXPECT_TRUE(sent.last().header("prefer").contains("resolution=ignore-duplicates"));
}

// Runs in the child process only (started by the test above).
class SyncRestartChild : public PlatformFixture
{
};

TEST_F(SyncRestartChild, DISABLED_RunsTheQueueUntilKilled)
{
    // Without the parent's variables there is no store to work on, so a direct run of the disabled
    // tests stops here.
    ASSERT_TRUE(qEnvironmentVariableIsSet(kStoreVar));
    Backend::initialize(qEnvironmentVariable(kUrlVar), qEnvironmentVariable(kKeyVar));
    SupabaseAuth &auth = Backend::client()->auth();
    runTask(auth.signInWithOtp(kSyncPhone));
    runTask(auth.verifyOtp(QStringLiteral("sms"), kSyncPhone, QStringLiteral("123456")));
    // Declared before the state, the store is destroyed after it, and the state's pointer stays
    // valid to the end.
    IsarService store(qEnvironmentVariable(kStoreVar));
    runTask(store.init());
    std::unique_ptr<AppState> state = AppState::createDetached();
    state->localStore = &store;
    state->sessionPhone = kSyncPhone;
    state->isOnline = true;
    // A QCoro task starts when it is called, so the run is already under way when the clock moves
    // on by a second. The task can't be copied and has to be moved into runTask.
    QCoro::Task<> run = state->syncPendingActivities();
    clock().advance(1s);
    runTask(std::move(run), 20000);
    Backend::shutdown();
}

} // namespace
