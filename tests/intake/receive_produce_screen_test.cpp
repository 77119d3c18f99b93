// The receive-produce workstation: phone and desktop layouts, the day's figures, queued
// intakes shown as pending, and snapshots of the three intake screens.
#include "intake_widget_support.h"

#include "screens/aggregator/coop_intake_screen.h"
#include "screens/aggregator/receive_produce_screen.h"
#include "screens/aggregator/reception_harvest_intake_screen.h"
#include "support/visual_checks.h"

#include <QtWidgets/QVBoxLayout>

class ReceiveProduceScreenTest : public IntakeScreenFixture
{
protected:
    template <typename Screen, typename Make>
    Screen *host(int width, Make make)
    {
        window->resize(width, 860);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        Screen *screen = make(window.get());
        layout->addWidget(screen);
        settle(20);
        return screen;
    }
    ReceiveProduceScreen *workstation(int width, bool embedded = false,
                                      ReceiveProduceMode mode = ReceiveProduceMode::scan)
    {
        return host<ReceiveProduceScreen>(width, [&](QWidget *parent) {
            return new ReceiveProduceScreen(*state, embedded, mode, parent);
        });
    }
    void waitForFigures(ReceiveProduceScreen *screen)
    {
        runTask(screen->refreshReceptionSummary());
        settle(20);
    }
};

TEST_F(ReceiveProduceScreenTest, TheDesktopWorkstationStartsAt900Pixels)
{
    ReceiveProduceScreen *screen = workstation(899);
    EXPECT_FALSE(screen->showsDesktopWorkstation());
    EXPECT_TRUE(Ui::find(window.get(), QStringLiteral("receiveProducePhone")));
    EXPECT_FALSE(Ui::find(window.get(), QStringLiteral("receiveTelemetryPane")));

    window->resize(900, 860);
    settle(20);
    EXPECT_TRUE(screen->showsDesktopWorkstation());
    EXPECT_TRUE(Ui::find(window.get(), QStringLiteral("receiveProduceDesktop")));
    EXPECT_TRUE(Ui::find(window.get(), QStringLiteral("receiveTelemetryPane")));

    window->resize(899, 860);
    settle(20);
    EXPECT_FALSE(screen->showsDesktopWorkstation());
    EXPECT_TRUE(Ui::find(window.get(), QStringLiteral("receiveProducePhone")));
}

TEST_F(ReceiveProduceScreenTest, EmbeddedItIsAlwaysTheWorkstationAndWalkInEmbedsTheDeskWizard)
{
    ReceiveProduceScreen *screen = workstation(700, true, ReceiveProduceMode::walkin);
    EXPECT_TRUE(screen->showsDesktopWorkstation());
    EXPECT_TRUE(window->findChild<ReceptionHarvestIntakeScreen *>());
    EXPECT_TRUE(Ui::find(window.get(), QStringLiteral("receptionNationalIdInput")));
}

TEST_F(ReceiveProduceScreenTest, WithoutReadingsTheAverageMoistureIsADash)
{
    ReceiveProduceScreen *screen = workstation(1400);
    waitForFigures(screen);
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receivePaneMoisture")), QStringLiteral("—"));
    EXPECT_TRUE(Ui::find(window.get(), QStringLiteral("receiveRecentEmpty")));
}

TEST_F(ReceiveProduceScreenTest, IntakesQueuedOfflineAreListedAndCountedAsPendingSync)
{
    CompleteIntakeRequest queued;
    queued.batchId = QStringLiteral("B-OFF-1");
    queued.intakeGrade = QStringLiteral("Standard");
    queued.bagType.id = QStringLiteral("BAG-50");
    queued.decisionCode = QStringLiteral("accept");
    queued.grossWeightKg = 101;
    queued.tareWeightKg = 1;
    queued.receivedBags = 2;
    queued.storageLocation = QStringLiteral("S-2");
    state->isOnline = false;
    runTask(state->completeFacilityIntake(queued));

    ReceiveProduceScreen *screen = workstation(1400);
    waitForFigures(screen);
    QList<QWidget *> rows;
    for (QWidget *row : window->findChildren<QWidget *>(QStringLiteral("receiveRecentRow")))
        if (row->isVisible())
            rows.append(row);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()->property("batchId").toString(), QStringLiteral("B-OFF-1"));
    // Without a custody-history page in this build a row cannot be tapped.
    EXPECT_FALSE(rows.first()->property("tappable").toBool());
    EXPECT_EQ(IntakeUiDriver::labelText(rows.first(), QStringLiteral("receiveRecentStatus")), QStringLiteral("PENDING SYNC"));
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receiveRecentTotal")), QStringLiteral("1 Total"));
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receivePaneWeight")), QStringLiteral("100 kg"));
    EXPECT_EQ(IntakeUiDriver::labelText(window.get(), QStringLiteral("receivePaneBags")), QStringLiteral("2"));
    saveSnapshot(window.get(), QStringLiteral("receive_produce_pending_1400"));
}

TEST_F(ReceiveProduceScreenTest, SnapshotsOfTheThreeScreensAtThreeWidths)
{
    for (const int width : {700, 1000, 1400}) {
        SCOPED_TRACE(width);
        {
            window = std::make_unique<QWidget>();
            window->show();
            ReceiveProduceScreen *screen = workstation(width);
            waitForFigures(screen);
            EXPECT_EQ(VisualChecks::clippedTexts(window.get()).join(QLatin1Char('|')).toStdString(), std::string());
            saveSnapshot(window.get(), QStringLiteral("receive_produce_%1").arg(width));
        }
        {
            window = std::make_unique<QWidget>();
            window->show();
            host<CoopIntakeScreen>(width, [&](QWidget *parent) { return new CoopIntakeScreen(*state, std::nullopt, parent); });
            EXPECT_EQ(VisualChecks::clippedTexts(window.get()).join(QLatin1Char('|')).toStdString(), std::string());
            saveSnapshot(window.get(), QStringLiteral("coop_intake_%1").arg(width));
        }
        {
            window = std::make_unique<QWidget>();
            window->show();
            host<ReceptionHarvestIntakeScreen>(width, [&](QWidget *parent) {
                return new ReceptionHarvestIntakeScreen(*state, false, {}, parent);
            });
            EXPECT_EQ(VisualChecks::clippedTexts(window.get()).join(QLatin1Char('|')).toStdString(), std::string());
            saveSnapshot(window.get(), QStringLiteral("reception_intake_%1").arg(width));
        }
    }
}
