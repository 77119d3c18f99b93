// One plot's road against the fake backend: drawn and saved on the mapping screen over
// fixture tiles, upserted, verified by the backend over realtime, then sealed as a harvest.
#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_auth.h"
#include "platform/backend/supabase_client.h"
#include "platform/geolocation.h"
#include "platform/platform_registry.h"
#include "screens/farmer/gis_plot_mapping_screen.h"
#include "services/app_state.h"
#include "services/farmer/harvest_records.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"
#include "support/fake_backend/fake_realtime.h"
#include "support/fake_geolocation.h"
#include "support/ui_driver.h"
#include "widgets/map/tile_map_view.h"
#include "widgets/toast_widget.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// This one number goes into both the local session and the OTP sign-in, so app state and backend
// session belong to the same user.
const QString kFlowPhone = QStringLiteral("+254712345678");
// noticeShown compares the whole message. If the app's wording changes, the check after the save
// fails, while the later check that the notice is gone would pass without proving anything.
const QString kPendingNotice = QStringLiteral("Plot submitted successfully! Verification is pending.");

// Whether a notice with `text` is shown anywhere.
bool noticeShown(const QString &text)
{
    // Searches every widget of the application, so it does not matter which window the toast hangs
    // on. The visibility test keeps a hidden toast that still exists from counting.
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *toast = qobject_cast<ToastWidget *>(widget); toast && toast->isVisible() && toast->fullMessage() == text)
            return true;
    return false;
}

// Joins a signed-in, detached AppState to the fake backend and a temporary store. The test body
// creates the screen itself, because the location double and the tile address have to be in place
// before it.
class PlotFlowTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        PlatformRegistry::install<Geolocation>(std::make_unique<ScriptedGeolocation>());
        // The tile folder is found from this source file's own path, so the source tree must still
        // be readable there when the test runs.
        m_backend.serveTiles(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("fixtures/tiles")));
        // An environment variable belongs to the whole process, so TearDown empties it again for
        // the tests that run after this one.
        qputenv("KAVENDU_TILE_SATELLITE_TEMPLATE", m_backend.tilesUrl(QStringLiteral("satellite")).toUtf8());
        m_backend.table(QStringLiteral("plots")).setKey({QStringLiteral("plot_id")});
        m_backend.onRpc(QStringLiteral("ensure_plot_commodities"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
        // Keeps the payload of each sealing call. A call without p_payload would still be counted,
        // but as an empty object, and the search for the plot id at the end would then fail.
        m_backend.onRpc(QStringLiteral("create_harvest_batch"), [this](const QJsonObject &p) {
            sealed.append(p.value(QStringLiteral("p_payload")).toObject());
            return FakeReply::json(200, QJsonValue());
        });
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        runTask(store->init());
        state = AppState::createDetached();
        // The state gets a raw pointer while the fixture keeps ownership, so the store has to
        // outlive the state.
        state->localStore = store.get();
        state->sessionPhone = kFlowPhone;
        state->isAuthenticated = true;
        state->isOnline = true;
        SupabaseAuth &auth = client().auth();
        runTask(auth.signInWithOtp(kFlowPhone));
        // The code exists on the backend once the sign-in above has asked for it, so these two
        // steps cannot change places.
        runTask(auth.verifyOtp(QStringLiteral("sms"), kFlowPhone, m_backend.otpCode()));
    }
    void TearDown() override
    {
        // Users go before what they use: the screen holds a reference to the state, and the state
        // points into the store. The base class comes last.
        screen.reset();
        state.reset();
        store.reset();
        qputenv("KAVENDU_TILE_SATELLITE_TEMPLATE", QByteArray());
        BackendFixture::TearDown();
    }

    // Members are destroyed in reverse order of declaration, so this order also gives screen,
    // state, store if TearDown did not reset them.
    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
    std::unique_ptr<GisPlotMappingScreen> screen;
    QList<QJsonObject> sealed;
};

} // namespace

TEST_F(PlotFlowTest, DrawnSquareIsSavedVerifiedOverRealtimeAndSealed)
{
    // No plot has been saved yet, and the channel is still expected to join. Waiting for the join
    // matters because a change pushed earlier would find no subscriber.
    state->startPlotVerificationMonitoring();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return m_backend.realtime().joinedTopics().contains(QStringLiteral("realtime:public:plots_verification"));
    }, 5000));

    screen = std::make_unique<GisPlotMappingScreen>(*state, true, true);
    screen->resize(900, 720);
    screen->show();
    QCoreApplication::processEvents();
    TileMapView *map = screen->map();
    // Without the test for more than zero requests, 0 loaded of 0 requested would end the wait
    // before the map had asked for a tile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->tileRequests() > 0 && map->loadedTiles() == map->tileRequests(); }, 5000));

    ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisDrawButton")));
    // Corners of a square of 220 by 220 pixels, clicked in order around its edge so that no sides
    // cross. The first point is not clicked again; the button below closes the shape.
    for (const QPoint &p : {QPoint(250, 180), QPoint(470, 180), QPoint(470, 400), QPoint(250, 400)})
        QTest::mouseClick(map, Qt::LeftButton, {}, p);
    ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisCloseShapeButton")));
    ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisPanelSave")));
    QWidget *dialog = Ui::waitFor(screen->window(), QStringLiteral("savePlotDialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Ui::type(dialog, QStringLiteral("savePlotName"), QStringLiteral("Hill Block")));
    ASSERT_TRUE(Ui::click(dialog, QStringLiteral("savePlotSubmit")));
    // The row reaches the backend before the client has dealt with the reply, so the plot list is
    // read after the second wait, not after this one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_backend.table(QStringLiteral("plots")).rows().size() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isDrawing(); }, 5000)); // the save has ended
    ASSERT_EQ(state->plotList.size(), 1);
    // A copy taken while the plot is pending. The later decision does not change it, so the status
    // is read from the list again and this copy supplies just the id and name.
    const PlotItem saved = state->plotList.first();
    EXPECT_TRUE(saved.isPendingVerification());
    EXPECT_GT(saved.area, 0);
    EXPECT_TRUE(noticeShown(kPendingNotice));

    // The backend decides; the decision reaches the plot over realtime.
    QJsonObject row = m_backend.table(QStringLiteral("plots")).rows().first();
    // The edited row is a copy: the backend's table keeps the old status, and the decision travels
    // in the pushed change alone.
    row.insert(QStringLiteral("verification_status"), QStringLiteral("VERIFIED_DEFORESTATION_FREE"));
    m_backend.realtime().pushChange(QStringLiteral("plots"), QStringLiteral("UPDATE"), row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->plotList.first().isVerified(); }, 5000));
    screen->showPlotInfo(state->plotList.first());
    QWidget *sheet = Ui::waitFor(screen->window(), QStringLiteral("plotInfoSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(Ui::find<QLabel>(sheet, QStringLiteral("plotInfoBadge"))->text(), QStringLiteral("EUDR Verified"));
    // The decision made the saved message false: it is gone from over the sheet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !noticeShown(kPendingNotice); }, 5000));
    saveSnapshot(screen->window(), QStringLiteral("gis_mapping_verified_plot_sheet"));

    // The harvest is sealed on the verified plot.
    HarvestBatchInput input;
    input.plotId = saved.id;
    input.plotName = saved.name;
    input.commodity = QStringLiteral("Cocoa");
    input.weight = 120;
    input.bags = 2;
    input.moisture = 7;
    input.variety = QStringLiteral("Trinitario");
    input.warehouseLocation = QStringLiteral("Warehouse A");
    const BatchItem batch = runTask(state->addBatch(input));
    EXPECT_TRUE(batch.isSealed);
    ASSERT_EQ(sealed.size(), 1);
    // Searches the serialized payload for the id, so the check does not depend on the field that
    // carries it.
    EXPECT_TRUE(QJsonDocument(sealed.first()).toJson().contains(saved.id.toUtf8()));
}
