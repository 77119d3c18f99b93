// Offline work killed at random points, many times over, then one sync: every change the
// device kept reaches the backend once, and nothing the user removed comes back.
//
// KAVENDU_KILL_LOOP_RUNS sets the number of kills (default 40) and KAVENDU_KILL_LOOP_SEED
// the random kill times (default: a new seed, printed, so a failing run can be repeated).
#include "services/app_state.h"
#include "sync_fixture.h"

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/farmer/harvest_records.h"
#include "services/intake/intake_params.h"
#include "services/isar_database.h"

#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>

#include <sqlite3.h>

#include <cstdio>

namespace {

using namespace std::chrono_literals;

// The names shared by parent and child: the parent test sets these variables in the child's
// environment, and the child reads its store path, journal path and backend access from them.
const char kKillStoreVar[] = "KAVENDU_KILL_CHILD_STORE";
const char kKillJournalVar[] = "KAVENDU_KILL_CHILD_JOURNAL";
const char kKillUrlVar[] = "KAVENDU_KILL_CHILD_URL";
const char kKillKeyVar[] = "KAVENDU_KILL_CHILD_KEY";

// Falls back to 40 when the variable is unset, not a number, zero or negative: "0" parses, but
// fails the runs > 0 test.
int killRuns()
{
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("KAVENDU_KILL_LOOP_RUNS", &ok);
    return ok && runs > 0 ? runs : 40;
}

// What the child finished, one line per operation: "<kind> <id>".
QMultiMap<QString, QString> readJournal(const QString &path)
{
    // A multi-map keeps each line as its own entry, even when the kind repeats, so size() is the
    // number of finished operations.
    QMultiMap<QString, QString> done;
    QFile file(path);
    // Before the first child has written anything there is no journal, which reads as no finished
    // operations.
    if (!file.open(QIODevice::ReadOnly))
        return done;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        // Splits at the first space only, because an id may hold spaces itself: "credit DAP x-4"
        // gives the kind "credit" and the id "DAP x-4". The empty piece after the last newline has
        // no space and is skipped.
        if (space > 0)
            done.insert(line.left(space), line.mid(space + 1));
    }
    return done;
}

class KillLoopTest : public SyncFixture
{
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        m_backend.table(QStringLiteral("plots")).setKey({QStringLiteral("plot_id")});
        m_backend.table(QStringLiteral("activity_items")).setKey({QStringLiteral("activity_id")});
        m_backend.table(QStringLiteral("profiles")).setKey({QStringLiteral("phone")});
        m_backend.table(QStringLiteral("farmer_kyc_profiles")).setKey({QStringLiteral("user_phone")});
        // This table is given no key here; the test later counts its rows by item name to find a
        // credit that was applied twice.
        m_backend.table(QStringLiteral("agrovet_input_financing"));
        m_backend.table(QStringLiteral("activity_evidence")).setKey({QStringLiteral("activity_id"), QStringLiteral("sort_order")});
        // Counts the calls for each batch id found inside p_payload, so a batch sent twice shows
        // as 2 instead of vanishing in an overwritten row. The intake handler below does the same
        // with the client operation id.
        m_backend.onRpc(QStringLiteral("create_harvest_batch"), [this](const QJsonObject &p) {
            ++batchCalls[p.value(QStringLiteral("p_payload")).toObject().value(QStringLiteral("batch_id")).toString()];
            return FakeReply::json(200, QJsonValue());
        });
        m_backend.onRpc(QStringLiteral("complete_facility_intake_v2"), [this](const QJsonObject &p) {
            ++intakeCalls[p.value(QStringLiteral("p_client_operation_id")).toString()];
            return FakeReply::json(200, QJsonValue());
        });
        m_backend.onRpc(QStringLiteral("ensure_plot_commodities"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    }

    // The result is a set, so it tells whether a value is on the backend but not how many rows
    // carry it. Checks for double sending use the call counts or count rows themselves.
    QSet<QString> backendColumn(const QString &table, const QString &column)
    {
        QSet<QString> values;
        for (const QJsonObject &row : m_backend.table(table).rows())
            values.insert(row.value(column).toString());
        return values;
    }

    QMap<QString, int> batchCalls;
    QMap<QString, int> intakeCalls;
};

TEST_F(KillLoopTest, OfflineWorkKilledAtRandomLosesNothingAndSendsNothingTwice)
{
    // The state goes before the store because it holds a plain pointer to it.
    state.reset();
    store.reset(); // the children open the same file

    const quint32 seed = qEnvironmentVariableIsSet("KAVENDU_KILL_LOOP_SEED")
        ? quint32(qEnvironmentVariableIntValue("KAVENDU_KILL_LOOP_SEED"))
        : QRandomGenerator::system()->generate();
    QRandomGenerator random(seed);
    const int runs = killRuns();
    SCOPED_TRACE(QStringLiteral("KAVENDU_KILL_LOOP_SEED=%1 KAVENDU_KILL_LOOP_RUNS=%2").arg(seed).arg(runs).toStdString());

    const QString journal = tempPath(QStringLiteral("journal.txt"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each child gets the same store and journal, so a run starts on whatever the previous kill
    // left behind and the journal grows over all the runs. The path is also the one the parent
    // opens again after the last kill.
    env.insert(QLatin1String(kKillStoreVar), tempPath(QStringLiteral("store")));
    env.insert(QLatin1String(kKillJournalVar), journal);
    env.insert(QLatin1String(kKillUrlVar), m_backend.url());
    env.insert(QLatin1String(kKillKeyVar), m_backend.anonKey());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.info=false"));

    int killedWhileWorking = 0;
    for (int run = 0; run < runs; ++run) {
        // Counted before the child starts, so the wait below is ended by a line of this child and
        // not by lines of earlier ones.
        const qsizetype before = readJournal(journal).size();
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The child is this same test program, narrowed to a single test. The first flag is needed
        // because a test whose name starts with DISABLED_ is otherwise skipped even when the
        // filter names it.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=KillLoopChild.DISABLED_WorksOfflineUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Killed once it works: after its first finished operation, at a random moment of
        // the operations that follow.
        ASSERT_TRUE(spinUntil([&] { return readJournal(journal).size() > before || child.state() == QProcess::NotRunning; },
                              60000));
        // The wait above also ends when the child stops, so a child that failed its own checks is
        // reported here at once instead of after 60 s.
        ASSERT_EQ(child.state(), QProcess::Running) << "the child ended by itself in run " << run;
        // From 0 to 399 ms, as the upper bound is excluded.
        const int delayMs = int(random.bounded(400u));
        // Used as a delay: running into the time limit is the normal outcome, so the result is
        // ignored.
        spinUntil([&] { return child.state() == QProcess::NotRunning; }, delayMs);
        // The child gets no chance to clean up: no destructor runs and the store is not closed, so
        // the next start finds the file as the kill left it.
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        // QProcess reports a killed process as CrashExit. A child that returned from its test
        // during the delay, for example after a failed assertion, gives NormalExit, is not
        // counted, and makes the comparison with runs fail.
        if (child.exitStatus() == QProcess::CrashExit)
            ++killedWhileWorking;
    }
    EXPECT_EQ(killedWhileWorking, runs);
    const QMultiMap<QString, QString> done = readJournal(journal);
    // Without a finished operation of each kind, the loops over the journal below would have
    // nothing to look at for that kind and would pass without proving anything.
    for (const char *kind : {"batch", "plot", "activity", "intake", "credit", "profile", "deleted"})
        EXPECT_TRUE(done.contains(QLatin1String(kind))) << "the children got as far as a finished " << kind;

    // Started again on the same store, signed in, online: one sync run.
    store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
    runTask(store->init());
    ASSERT_TRUE(store->isReady());
    IsarDatabase &db = *store->isar();
    // Read before the sync run, so the checks compare the backend with what the kills left and not
    // with anything the sync itself changes in the store. The profile below is read early for the
    // same reason.
    QSet<QString> storedBatches, storedPlots, storedActivities;
    for (const HarvestBatch &b : db.all<HarvestBatch>())
        storedBatches.insert(b.batchId.value());
    for (const Plot &p : db.all<Plot>())
        storedPlots.insert(p.plotId.value());
    for (const ActivityItem &a : db.all<ActivityItem>())
        storedActivities.insert(a.activityId.value());
    const std::optional<FarmerProfile> storedProfile = runTask(store->getFarmerProfile(kSyncPhone));

    // A new state carries nothing over in memory, so whatever reaches the backend has to come from
    // the store. It uses the phone number the children worked under.
    state = AppState::createDetached();
    state->localStore = store.get();
    state->sessionPhone = kSyncPhone;
    state->isAuthenticated = true;
    state->isOnline = true;
    signInToBackend();
    runSync(120000); // every event the killed runs left, pushed one by one
    EXPECT_TRUE(stored().isEmpty()) << stored().size() << " events were not pushed";

    // Every record the device keeps is on the backend, once.
    int keptUnsent = 0;
    for (const QString &id : std::as_const(storedBatches)) {
        // Counts only records that were never sent, for the printed summary. A batch sent twice
        // adds nothing here, but still fails the check on the next line.
        keptUnsent += batchCalls.value(id) > 0 ? 0 : 1;
        EXPECT_EQ(batchCalls.value(id), 1) << "batch " << id.toStdString();
    }
    const QSet<QString> backendPlots = backendColumn(QStringLiteral("plots"), QStringLiteral("plot_id"));
    for (const QString &id : std::as_const(storedPlots)) {
        keptUnsent += backendPlots.contains(id) ? 0 : 1;
        EXPECT_TRUE(backendPlots.contains(id)) << "plot " << id.toStdString();
    }
    const QSet<QString> backendActivities = backendColumn(QStringLiteral("activity_items"), QStringLiteral("activity_id"));
    for (const QString &id : std::as_const(storedActivities)) {
        keptUnsent += backendActivities.contains(id) ? 0 : 1;
        EXPECT_TRUE(backendActivities.contains(id)) << "activity " << id.toStdString();
    }
    // ... and the backend holds no activity that the device removed.
    for (const QString &id : std::as_const(backendActivities)) {
        // The set comes from the store, not the journal, so this also catches a removal whose
        // journal line was never written because the kill came first. Ids starting with ACT-EUDR-
        // are exempt.
        EXPECT_TRUE(storedActivities.contains(id) || id.startsWith(QLatin1String("ACT-EUDR-")))
            << "activity " << id.toStdString() << " was removed on the device";
    }

    // Every operation the child finished is there; nothing was applied twice. The counts
    // are printed as well, for the run's figures.
    int lost = 0;
    int twice = 0;
    int cameBack = 0;
    // A line is journalled only after its operation has returned, so each listed id must have
    // survived. The reverse does not hold: a kill between the two leaves a stored record without a
    // line, which is why the stored sets are checked separately above.
    for (const QString &id : done.values(QStringLiteral("batch"))) {
        // The condition covers the whole && expression: a batch counts as lost if it is missing
        // from the store or if it was never sent.
        lost += storedBatches.contains(id) && batchCalls.value(id) > 0 ? 0 : 1;
        EXPECT_TRUE(storedBatches.contains(id) && batchCalls.value(id) == 1) << "batch " << id.toStdString();
    }
    for (const QString &id : done.values(QStringLiteral("plot"))) {
        lost += backendPlots.contains(id) ? 0 : 1;
        EXPECT_TRUE(backendPlots.contains(id)) << "plot " << id.toStdString();
    }
    for (const QString &id : done.values(QStringLiteral("activity"))) {
        lost += backendActivities.contains(id) ? 0 : 1;
        EXPECT_TRUE(backendActivities.contains(id)) << "activity " << id.toStdString();
    }
    for (const QString &id : done.values(QStringLiteral("deleted"))) {
        // Either place is enough to count as come back: a row on the backend means the creation
        // was still sent, and a row in the store means the removal did not last.
        cameBack += backendActivities.contains(id) || storedActivities.contains(id) ? 1 : 0;
        EXPECT_FALSE(backendActivities.contains(id) || storedActivities.contains(id)) << "deleted activity " << id.toStdString();
    }
    // Intakes are not compared with a stored record; the proof is the number of calls the backend
    // received for the operation id that the child journalled.
    for (const QString &op : done.values(QStringLiteral("intake"))) {
        lost += intakeCalls.value(op) > 0 ? 0 : 1;
        EXPECT_EQ(intakeCalls.value(op), 1) << "intake " << op.toStdString();
    }
    // Goes over the ids the backend received, not the journal, so an operation killed before its
    // line was written is covered too.
    for (auto it = batchCalls.cbegin(); it != batchCalls.cend(); ++it)
        twice += it.value() > 1 ? 1 : 0;
    for (auto it = intakeCalls.cbegin(); it != intakeCalls.cend(); ++it) {
        twice += it.value() > 1 ? 1 : 0;
        // The only check on intakes that were sent but never journalled, since no set of stored
        // intakes was read above.
        EXPECT_EQ(it.value(), 1) << "intake " << it.key().toStdString();
    }
    QMap<QString, int> credits;
    // The child puts its unique tag into each item name, so two rows with one name are a single
    // credit applied twice.
    for (const QJsonObject &row : m_backend.table(QStringLiteral("agrovet_input_financing")).rows())
        ++credits[row.value(QStringLiteral("item_name")).toString()];
    for (const QString &item : done.values(QStringLiteral("credit"))) {
        lost += credits.value(item) > 0 ? 0 : 1;
        EXPECT_EQ(credits.value(item), 1) << "credit " << item.toStdString();
    }
    for (auto it = credits.cbegin(); it != credits.cend(); ++it) {
        twice += it.value() > 1 ? 1 : 0;
        EXPECT_EQ(it.value(), 1) << "credit " << it.key().toStdString();
    }
    // The sizes are cast because %d reads an int, while Qt's containers return the wider
    // qsizetype.
    std::printf("kill loop (seed %u): %d kills, %d finished operations (%d batches, %d plots, %d activities, %d intakes, "
                "%d credits, %d profiles, %d removals); %d lost, %d applied twice, %d removed came back; stored after the "
                "kills: %d batches, %d plots, %d activities, %d of them never sent\n",
                seed, killedWhileWorking, int(done.size()), int(done.count(QStringLiteral("batch"))),
                int(done.count(QStringLiteral("plot"))), int(done.count(QStringLiteral("activity"))),
                int(done.count(QStringLiteral("intake"))), int(done.count(QStringLiteral("credit"))),
                int(done.count(QStringLiteral("profile"))), int(done.count(QStringLiteral("deleted"))), lost, twice, cameBack,
                int(storedBatches.size()), int(storedPlots.size()), int(storedActivities.size()), keptUnsent);
    std::fflush(stdout);
    // The device's last profile is the backend's.
    if (!done.values(QStringLiteral("profile")).isEmpty()) {
        ASSERT_TRUE(storedProfile.has_value());
        const QList<QJsonObject> kyc = m_backend.table(QStringLiteral("farmer_kyc_profiles")).rows();
        // The children save their profile under one phone number, so however many saves were
        // queued, a single row may remain.
        ASSERT_EQ(kyc.size(), 1);
        // Compared with the store and not with the last journalled county: a kill after the save
        // but before its line leaves the journal one value behind.
        EXPECT_EQ(kyc.first().value(QStringLiteral("county")).toString(), storedProfile->county.value());
    }
}

// The moment a kill would fall between a record and its event, made certain: the store
// refuses every outbox write. Each change is then kept whole or not at all.
class OutboxWriteFailureTest : public SyncFixture
{
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        // Offline, so a change has to be queued as an event, which is the write the tests make
        // fail.
        state->isOnline = false;
        state->sessionName = QStringLiteral("Amina Wanjiru");
        state->preferences = &PlatformRegistry::get<Preferences>();
        state->secureStorage = &PlatformRegistry::get<SecureStore>();
    }
    // A trigger written through a second connection, as a damaged or full disk would answer.
    void refuseOutboxWrites(bool refuse)
    {
        sqlite3 *db = nullptr;
        // Triggers belong to the database file and not to a connection, so those created here also
        // act on the writes of the store's own open connection.
        ASSERT_EQ(sqlite3_open(store->storePath().toUtf8().constData(), &db), SQLITE_OK);
        // Inserts and updates are refused, while reads and deletes still work. ABORT undoes only
        // the failing statement and leaves an open transaction as it was, so taking back the
        // record written beside the event is up to the code under test.
        const char *sql = refuse ? "CREATE TRIGGER refuse_insert BEFORE INSERT ON \"OutboxEvent\" BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
                                   "CREATE TRIGGER refuse_update BEFORE UPDATE ON \"OutboxEvent\" BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
                                 : "DROP TRIGGER refuse_insert; DROP TRIGGER refuse_update;";
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    std::optional<FarmerProfile> storedProfile() { return runTask(store->getFarmerProfile(kSyncPhone)); }
};

TEST_F(OutboxWriteFailureTest, ARecordIsNeverKeptWithoutTheEventThatCarriesIt)
{
    // Saved before the store starts refusing: a profile, and an activity to remove later.
    state->county = QStringLiteral("Nyeri");
    runTask(state->saveFarmerProfile());
    const ActivitySaveResult kept = runTask(state->addActivity(QStringLiteral("Weeding"), QStringLiteral("Weeding"), QStringLiteral("Rows")));
    ASSERT_TRUE(kept.saved);
    // New activities stand at the front of their list; new plots are added at the end of theirs,
    // so the child reads last() there.
    const QString keptActivity = state->activityList.first().id;
    const int eventsBefore = int(stored().size());
    IsarDatabase &db = *store->isar();
    refuseOutboxWrites(true);

    // The same values the child seals batches with. They have to be acceptable, because
    // EXPECT_ANY_THROW would be just as content with a complaint about the input as with the
    // refused event.
    HarvestBatchInput in;
    in.plotId = QStringLiteral("PLOT-1");
    in.plotName = QStringLiteral("Upper field");
    in.commodity = QStringLiteral("Coffee");
    in.weight = 60;
    in.bags = 1;
    in.productForm = QStringLiteral("dry_parchment");
    in.declaredMoisturePercent = 11.5;
    in.bagType = HarvestRecords::platformBagType();
    in.fullBagCount = 1;
    EXPECT_ANY_THROW(runTask(state->addBatch(in)));
    EXPECT_TRUE(db.all<HarvestBatch>().isEmpty()) << "a sealed batch that no event would send";

    EXPECT_ANY_THROW(runTask(state->addPlot(QStringLiteral("Lower field"), QStringLiteral("Owner"),
                                            {LatLng{-0.41, 36.95}, LatLng{-0.42, 36.95}, LatLng{-0.42, 36.96}}, 1.5)));
    EXPECT_TRUE(db.all<Plot>().isEmpty()) << "a plot that no event would send";

    // A profile is already stored, so here the proof is that the old county stays, not that the
    // table is empty.
    state->county = QStringLiteral("Kiambu");
    EXPECT_ANY_THROW(runTask(state->saveFarmerProfile()));
    ASSERT_TRUE(storedProfile().has_value());
    EXPECT_EQ(storedProfile()->county.value(), QStringLiteral("Nyeri")) << "a profile change that no event would send";

    EXPECT_ANY_THROW(runTask(state->addInputCredit(QStringLiteral("DAP 50kg"), QStringLiteral("ORD-1"), std::nullopt,
                                                   QStringLiteral("STORE-1"), QStringLiteral("Green Agrovet"),
                                                   Money::fromWhole(3500), 1, Money::fromWhole(3500))));
    // Credit lines are kept inside the farmer's profile, so the stored profile is where a
    // half-finished request would show. The state's own list is checked as well, since the screen
    // could differ from the store.
    EXPECT_TRUE(storedProfile()->inputCreditLogs.isEmpty()) << "a credit line listed that no event would request";
    EXPECT_TRUE(state->inputCreditLogs.isEmpty()) << "nor shown";

    // Unlike the calls above, this one is not expected to throw: a removal that cannot be recorded
    // has to leave the activity both in the store and in the list.
    state->deletePendingActivity(keptActivity);
    EXPECT_TRUE(runTask(store->getActivityItem(keptActivity)).has_value())
        << "an activity removed here whose queued creation would still reach the backend";
    EXPECT_TRUE(std::any_of(state->activityList.cbegin(), state->activityList.cend(),
                            [&](const ActivityEntry &e) { return e.id == keptActivity; }))
        << "and the list still shows what the store keeps";

    refuseOutboxWrites(false);
    // An equal count shows both directions: none of the refused changes left an event behind, and
    // the failed removal did not take the activity's queued creation away.
    EXPECT_EQ(int(stored().size()), eventsBefore);
}

// Runs in the child process only (started by the test above): offline work in a loop,
// each finished operation written to the journal.
class KillLoopChild : public PlatformFixture
{
protected:
    // The flush hands the line to the operating system, where it outlives the process. A line
    // still in QFile's buffer would be lost in the kill, and the parent would wait for it in vain.
    void note(const QString &kind, const QString &id)
    {
        m_journal.write((kind + QLatin1Char(' ') + id + QLatin1Char('\n')).toUtf8());
        m_journal.flush();
    }
    QFile m_journal;
};

TEST_F(KillLoopChild, DISABLED_WorksOfflineUntilKilled)
{
    // Stops the test when it is started without the parent, which alone provides the store and the
    // journal.
    ASSERT_TRUE(qEnvironmentVariableIsSet(kKillStoreVar));
    m_journal.setFileName(qEnvironmentVariable(kKillJournalVar));
    // Append keeps the lines of earlier children; the parent recognises progress by the journal
    // growing.
    ASSERT_TRUE(m_journal.open(QIODevice::WriteOnly | QIODevice::Append));
    // Starts from the real time, so that a later child does not go through the same clock times as
    // the ones before it.
    clock().setNow(QDateTime::currentDateTime());
    Backend::initialize(qEnvironmentVariable(kKillUrlVar), qEnvironmentVariable(kKillKeyVar));
    IsarService store(qEnvironmentVariable(kKillStoreVar));
    runTask(store.init());
    ASSERT_TRUE(store.isReady());
    std::unique_ptr<AppState> state = AppState::createDetached();
    state->localStore = &store;
    state->preferences = &PlatformRegistry::get<Preferences>();
    state->secureStorage = &PlatformRegistry::get<SecureStore>();
    state->sessionPhone = kSyncPhone;
    state->sessionName = QStringLiteral("Amina Wanjiru");
    state->isAuthenticated = true;
    // The parent's fake backend is running meanwhile, so it is being offline that leaves the
    // sending to the parent's single sync run.
    state->isOnline = false;
    state->currentRole = UserRole::farmer;
    const QString farmer = UserRole(UserRole::farmer).name();
    state->enrollmentsByRole.insert(farmer, {{QStringLiteral("role"), farmer}, {QStringLiteral("status"), QStringLiteral("verified")}});

    // The start time in milliseconds, in base 36, sets the children apart: n begins at 0 in each
    // of them, so n alone would give the same names again.
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch(), 36);
    // The loop has no end of its own; it runs until the kill or a failed assertion.
    for (int n = 0;; ++n) {
        clock().advance(3ms);
        const QString tag = run + QLatin1Char('-') + QString::number(n);
        // The kinds take turns: n = 0 seals a batch, n = 1 adds a plot, n = 6 adds and removes an
        // activity, and n = 7 is a batch again. A child has to finish seven operations to touch
        // each kind once.
        switch (n % 7) {
        case 0: {
            HarvestBatchInput in;
            in.plotId = QStringLiteral("PLOT-1");
            in.plotName = QStringLiteral("Upper field");
            in.commodity = QStringLiteral("Coffee");
            in.weight = 60;
            in.bags = 1;
            in.productForm = QStringLiteral("dry_parchment");
            in.declaredMoisturePercent = 11.5;
            in.bagType = HarvestRecords::platformBagType();
            in.fullBagCount = 1;
            const BatchItem batch = runTask(state->addBatch(in));
            note(QStringLiteral("batch"), batch.batchId);
            break;
        }
        case 1:
            runTask(state->addPlot(QStringLiteral("Field ") + tag, QStringLiteral("Owner"),
                                   {LatLng{-0.41, 36.95}, LatLng{-0.42, 36.95}, LatLng{-0.42, 36.96}}, 1.5));
            note(QStringLiteral("plot"), state->plotList.last().id);
            break;
        case 2: {
            const ActivitySaveResult saved =
                runTask(state->addActivity(QStringLiteral("Weeding"), QStringLiteral("Weeding ") + tag, QStringLiteral("Rows 1-4")));
            // A failed assertion returns from the test and ends the process, which the parent
            // notices as a child that stopped by itself.
            ASSERT_TRUE(saved.saved);
            note(QStringLiteral("activity"), state->activityList.first().id);
            break;
        }
        case 3: {
            CompleteIntakeRequest r;
            r.intakeGrade = QStringLiteral("Standard");
            r.bagType.id = QStringLiteral("BAG-50");
            r.bagType.standardWeightKg = 50;
            r.batchId = QStringLiteral("B-") + tag;
            // The id the parent looks for: it is journalled below and counted when the intake call
            // arrives, so it must differ for each intake.
            r.clientOperationId = QStringLiteral("receipt-") + tag;
            r.decisionCode = QStringLiteral("accept");
            r.grossWeightKg = 100;
            r.tareWeightKg = 5;
            r.moisturePercent = 12;
            r.receivedBags = 2;
            r.storageLocation = QStringLiteral("S-2");
            runTask(state->completeFacilityIntake(r));
            note(QStringLiteral("intake"), r.clientOperationId);
            break;
        }
        case 4: {
            const QString item = QStringLiteral("DAP ") + tag;
            const std::optional<QString> refusal =
                runTask(state->addInputCredit(item, QStringLiteral("ORD-") + tag, std::nullopt, QStringLiteral("STORE-1"),
                                              QStringLiteral("Green Agrovet"), Money::fromWhole(3500), 1, Money::fromWhole(3500)));
            // The refusal text is read only if the assertion fails, so the empty optional of an
            // accepted credit is never dereferenced.
            ASSERT_FALSE(refusal.has_value()) << refusal->toStdString();
            note(QStringLiteral("credit"), item);
            break;
        }
        case 5:
            // Each round overwrites the same profile, so earlier counties are meant to disappear
            // and the parent checks only the last one stored.
            state->county = QStringLiteral("County ") + tag;
            runTask(state->saveFarmerProfile());
            note(QStringLiteral("profile"), state->county);
            break;
        case 6: {
            const ActivitySaveResult saved =
                runTask(state->addActivity(QStringLiteral("Spraying"), QStringLiteral("Spraying ") + tag, QStringLiteral("Block B")));
            ASSERT_TRUE(saved.saved);
            // Read before the removal, after which the front of the list would be another entry.
            const QString id = state->activityList.first().id;
            // The creation has not been sent yet, so the removal must also keep it from being sent
            // later. A kill just before this line leaves an ordinary stored activity, which the
            // parent then expects on the backend.
            state->deletePendingActivity(id);
            note(QStringLiteral("deleted"), id);
            break;
        }
        }
    }
}

} // namespace
