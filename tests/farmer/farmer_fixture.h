/*
 * Prepares the farmer's side of a test: a local store in a temporary folder, a detached AppState
 * that points to it, and backend tables and procedures that accept what the app sends. The helpers
 * work at both ends: some build plots, activities, photos and harvest input, others read back the
 * local outbox and the requests that reached the backend. The store must exist before the state
 * and outlive it, since the state holds a bare pointer to it. Marking the state as authenticated
 * opens no backend session; a test that needs one calls signInToBackend().
 */
#pragma once

#include "platform/backend/supabase_auth.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "services/models/plot.h"
#include "services/sync/outbox.h"
#include "support/backend_fixture.h"
#include "support/fake_clock.h"
#include "support/ui_driver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <memory>

// Used for the state's session and as the default for signInToBackend(), so both sides speak of
// the same farmer.
inline const QString kGrowerPhone = QStringLiteral("+254711000222");
inline const QString kGrowerName = QStringLiteral("Amina Wanjiru");

// A signed-in farmer on a fresh store, online, against the fake backend; the evidence
// copies go to a temporary folder.
class FarmerFixture : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        // The clock is fixed before the store and the state are made, so times computed from it
        // are the same on each run.
        clock().setNow(QDateTime(QDate(2026, 3, 4), QTime(9, 5)));
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        runTask(store->init());
        ASSERT_TRUE(store->isReady());
        // Separate from AppState::instance(). A test that changes the shared instance has to put
        // it back itself, as it is not renewed here.
        state = AppState::createDetached();
        state->localStore = store.get();
        state->preferences = &PlatformRegistry::get<Preferences>();
        state->secureStorage = &PlatformRegistry::get<SecureStore>();
        state->sessionPhone = kGrowerPhone;
        state->sessionName = kGrowerName;
        state->isAuthenticated = true;
        state->isOnline = true;
        state->evidenceRootDirectory = tempPath(QStringLiteral("documents"));
        for (const char *name : {"plots", "activity_items", "activity_evidence", "harvest_batches"})
            m_backend.table(QLatin1String(name));
        m_backend.table(QStringLiteral("plots")).setKey({QStringLiteral("plot_id")});
        m_backend.table(QStringLiteral("activity_items")).setKey({QStringLiteral("activity_id")});
        // One activity can have several pieces of evidence, so a row is told apart by the activity
        // and its sort order together.
        m_backend.table(QStringLiteral("activity_evidence")).setKey({QStringLiteral("activity_id"), QStringLiteral("sort_order")});
        // Both procedures note what they were sent and answer 200 with a JSON null, so a test can
        // check the arguments afterwards.
        m_backend.onRpc(QStringLiteral("ensure_plot_commodities"), [this](const QJsonObject &p) {
            ensuredPlots.append(p.value(QStringLiteral("p_plot_id")).toString());
            return FakeReply::json(200, QJsonValue());
        });
        m_backend.onRpc(QStringLiteral("create_harvest_batch"), [this](const QJsonObject &p) {
            sentBatches.append(p.value(QStringLiteral("p_payload")).toObject());
            return FakeReply::json(200, QJsonValue());
        });
    }
    void TearDown() override
    {
        // From user to used: widgets may refer to the state, and the state points to the store.
        host.reset();
        state.reset();
        store.reset();
        BackendFixture::TearDown();
    }

    void signInToBackend(const QString &phone = kGrowerPhone)
    {
        // The code is read from the fake backend after the first request has finished, as that
        // request is what asks for it.
        SupabaseAuth &auth = client().auth();
        runTask(auth.signInWithOtp(phone));
        runTask(auth.verifyOtp(QStringLiteral("sms"), phone, m_backend.otpCode()));
    }

    // A bare window without margins, for a test that puts one screen into it.
    void openHost()
    {
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Shows the host at `width` and lets the screen lay itself out.
    void showHostAt(int width, int height)
    {
        host->resize(width, height);
        host->show();
        Ui::settle();
    }

    // Takes the backend away: the process has no client, as in the offline local-only mode.
    void withoutBackend() { Backend::shutdown(); }

    // A picture file under the temporary folder.
    QString makePhoto(const QString &name, int size = 24)
    {
        const QString path = tempPath(name);
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(QColor(0x2E7D32));
        // No explicit close is needed: the QFile closes and flushes when the function returns,
        // before the caller opens the path.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        image.save(&file, "PNG");
        return path;
    }

    // `count` logged activities on the upper field, newest first 30 hours apart, taking turns
    // as harvest, irrigation and pruning; every other one synced, from the first.
    void logActivities(int count)
    {
        const QStringList types{QStringLiteral("Harvest"), QStringLiteral("Irrigation"), QStringLiteral("Pruning")};
        for (int i = 0; i < count; ++i) {
            ActivityEntry e;
            e.id = QStringLiteral("act-%1").arg(i);
            // Entry 4, for example, is an irrigation (4 % 3 is 1), synced, and 120 hours old. The
            // ids start at "act-0" on each call and entries are appended, so a second call, or a
            // list already filled this way, gives duplicate ids.
            e.type = types[i % types.size()];
            e.title = e.type + QStringLiteral(" on Upper field");
            e.details = QStringLiteral("Logged at the upper block");
            // The product is computed in 64 bits; as an int it would overflow from entry 19885 on.
            e.timestamp = clock().now().addSecs(-qint64(i) * 30 * 3600);
            e.isSynced = i % 2 == 0;
            state->activityList.append(e);
        }
    }

    // Verified only by default: pass another status for a plot in a different stage. The plot is
    // just returned; the test puts it into the state.
    PlotItem verifiedPlot(const QString &id = QStringLiteral("PLOT-1"), const QString &name = QStringLiteral("Upper field"),
                          double area = 1.23, const QString &status = QStringLiteral("VERIFIED_DEFORESTATION_FREE"))
    {
        PlotItem plot;
        plot.id = id;
        plot.name = name;
        plot.tenureType = QStringLiteral("Owner");
        plot.area = area;
        plot.verificationStatus = status;
        plot.points = {LatLng{-0.41, 36.95}, LatLng{-0.42, 36.95}, LatLng{-0.42, 36.96}};
        return plot;
    }

    // The figures agree with each other: two full bags of 60 and a partial one of 15.5 make 135.5
    // in 3 bags. The plot id and name are the defaults of verifiedPlot(). Pass std::nullopt for a
    // batch without declared moisture; change the weight and the bag fields together.
    HarvestBatchInput coffeeInput(const QString &form = QStringLiteral("dry_parchment"), std::optional<double> declared = 11.5)
    {
        HarvestBatchInput in;
        in.plotId = QStringLiteral("PLOT-1");
        in.plotName = QStringLiteral("Upper field");
        in.commodity = QStringLiteral("Coffee");
        in.weight = 135.5;
        in.bags = 3;
        in.moisture = 0;
        in.productForm = form;
        in.declaredMoisturePercent = declared;
        in.variety = QStringLiteral("SL28");
        in.warehouseLocation = QStringLiteral("Warehouse A");
        in.bagType = HarvestRecords::platformBagType();
        in.fullBagCount = 2;
        in.partialBagWeightKg = 15.5;
        return in;
    }

    QList<OutboxEvent> queued() { return Outbox::allEvents(*store); }
    QJsonObject payloadOf(const OutboxEvent &event)
    {
        // The event must carry data. Text that is not a JSON object gives an empty object rather
        // than an error.
        return QJsonDocument::fromJson(event.serializedData.value().toUtf8()).object();
    }
    QList<FakeRequest> writesTo(const QString &table) const
    {
        // Keeps inserts and updates and drops the rest, so reads of the same table do not disturb
        // the count.
        QList<FakeRequest> out;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/") + table))
            if (r.method == "POST" || r.method == "PATCH")
                out.append(r);
        return out;
    }
    int callsTo(const QString &procedure) const
    {
        return int(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/") + procedure).size());
    }

    // Members are destroyed in reverse order, so even without TearDown() the window goes first,
    // then the state, then the store.
    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> host;
    // Filled by the procedure handlers in the order of the calls; a repeated call shows up as a
    // second entry.
    QStringList ensuredPlots;
    QList<QJsonObject> sentBatches;
};
