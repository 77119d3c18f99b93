// Pulling a list down past its top refreshes it: by mouse, touch or wheel, once per pull,
// with the indicator spinning while an awaited refresh runs.
#include "support/test_environment.h"
#include "support/visual_checks.h"
#include "widgets/pull_to_refresh.h"

#include <QtCore/QTimer>
#include <QtGui/QPointingDevice>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace {

// A refresh that lasts until the test lets it end.
class PullGate : public QObject
{
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

class PullToRefreshTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        list = new QListWidget;
        list->resize(360, 480);
        for (int i = 0; i < rows; ++i)
            list->addItem(QStringLiteral("Lot %1").arg(i + 1));
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    }
    void TearDown() override
    {
        delete list;
        PlatformFixture::TearDown();
    }
    // Presses at `from` on `widget`, moves down `distance` px in steps and lets go.
    static void drag(QWidget *widget, QPoint from, int distance, int sideways = 0)
    {
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(widget, from + QPoint(sideways * step / 8, distance * step / 8));
        QTest::mouseRelease(widget, Qt::LeftButton, {}, from + QPoint(sideways, distance));
        QCoreApplication::processEvents();
    }
    void dragList(int distance, int sideways = 0) { drag(list->viewport(), QPoint(180, 30), distance, sideways); }

    int rows = 3;
    QListWidget *list = nullptr;
};

} // namespace

TEST_F(PullToRefreshTest, APullPastTheThresholdRefreshesOnceAShortOneDoesNot)
{
    int refreshes = 0;
    PullToRefresh *pull = PullToRefresh::attachInstant(list, [&] { ++refreshes; });
    ASSERT_EQ(PullToRefresh::of(list), pull);

    struct Case {
        int distance;
        int sideways;
        int refreshes;
    };
    for (const Case c : {Case{40, 0, 0}, Case{PullToRefresh::kTriggerDistance, 0, 0}, Case{140, 0, 1}, Case{-140, 0, 1},
                         Case{120, 200, 1}, Case{220, 0, 2}}) {
        dragList(c.distance, c.sideways);
        EXPECT_EQ(refreshes, c.refreshes) << c.distance << " down, " << c.sideways << " across";
        EXPECT_FALSE(pull->isPulling());
        EXPECT_FALSE(pull->indicator()->isVisible()) << "an instant refresh takes the indicator away at once";
    }
}

TEST_F(PullToRefreshTest, TheIndicatorFollowsThePullAndAListScrolledDownIsNotPulled)
{
    rows = 200;
    TearDown();
    SetUp();
    int refreshes = 0;
    PullToRefresh *pull = PullToRefresh::attachInstant(list, [&] { ++refreshes; });
    QSignalSpy clicked(list, &QListWidget::clicked);
    const QPoint from(180, 30);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(list->viewport(), from + QPoint(0, 20));
    QTest::mouseMove(list->viewport(), from + QPoint(0, 46));
    ASSERT_TRUE(pull->isPulling());
    EXPECT_NEAR(pull->pullProgress(), 0.5, 0.01);
    EXPECT_TRUE(pull->indicator()->isVisible());
    const int halfWay = pull->indicator()->y();
    QTest::mouseMove(list->viewport(), from + QPoint(0, 200));
    EXPECT_EQ(pull->pullProgress(), 1.0);
    EXPECT_GT(pull->indicator()->y(), halfWay) << "it comes down with the pull";
    EXPECT_EQ(pull->indicator()->y(), list->viewport()->y() + pull->indicatorOffset()) << "and stops where it rests";
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, from + QPoint(0, 200));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(clicked.count(), 0) << "a pull is no click on the row it started on";

    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    dragList(200);
    EXPECT_EQ(refreshes, 1) << "a drag that starts with the list scrolled is the list's own";
    EXPECT_FALSE(pull->indicator()->isVisible());
}

TEST_F(PullToRefreshTest, TheIndicatorSpinsWhileAnAwaitedRefreshRunsAndFurtherPullsWait)
{
    PullGate gate;
    int started = 0;
    PullToRefresh *pull = PullToRefresh::attach(list, [&]() -> QCoro::Task<> {
        ++started;
        co_await qCoro(&gate, &PullGate::opened);
    });
    QSignalSpy finished(pull, &PullToRefresh::refreshFinished);
    dragList(160);
    EXPECT_EQ(started, 1);
    ASSERT_TRUE(pull->isRefreshing());
    EXPECT_TRUE(pull->indicator()->isVisible());
    EXPECT_EQ(pull->indicator()->y(), list->viewport()->y() + 16);
    QTest::qWait(120);
    saveSnapshot(list, QStringLiteral("pull_to_refresh_spinning"));
    pull->setIndicatorOffset(228);
    EXPECT_EQ(pull->indicator()->y(), list->viewport()->y() + 228);
    dragList(160);
    pull->refresh();
    EXPECT_EQ(started, 1) << "one refresh at a time";
    EXPECT_EQ(finished.count(), 0);

    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pull->isRefreshing(); }, 2000));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(pull->indicator()->isVisible());
    dragList(160);
    EXPECT_EQ(started, 2) << "the next pull refreshes again";
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pull->isRefreshing(); }, 2000));
}

TEST_F(PullToRefreshTest, AFailedRefreshEndsTheGesture)
{
    PullToRefresh *pull = PullToRefresh::attach(list, []() -> QCoro::Task<> {
        throw std::runtime_error("offline");
        co_return;
    });
    dragList(160);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pull->isRefreshing(); }, 2000));
    EXPECT_FALSE(pull->indicator()->isVisible());
}

TEST_F(PullToRefreshTest, ControlsOnTheListKeepTheirClicksAndTextFieldsTheirDrags)
{
    QScrollArea area;
    area.resize(360, 480);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // A card-sized button: a pull that starts on it also ends on it.
    auto *button = new QPushButton(QStringLiteral("Open lot"));
    button->setMinimumHeight(300);
    auto *field = new QLineEdit(QStringLiteral("LOT-1"));
    column->addWidget(button);
    column->addWidget(field);
    column->addStretch(1);
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    int refreshes = 0;
    PullToRefresh::attachInstant(&area, [&] { ++refreshes; });
    QSignalSpy clicked(button, &QPushButton::clicked);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(refreshes, 0);
    // A pull that starts on the button refreshes and is no click.
    drag(button, QPoint(20, 10), 150);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(button->isDown());
    // Dragging on a text field selects its text; nothing is pulled.
    drag(field, QPoint(4, 8), 150);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(PullToRefreshTest, WheelingOnPastTheTopAndTouchPullToo)
{
    int refreshes = 0;
    PullToRefresh *pull = PullToRefresh::attachInstant(list, [&] { ++refreshes; });
    const auto wheelUp = [this] {
        QWheelEvent up(QPointF(180, 100), list->viewport()->mapToGlobal(QPointF(180, 100)), QPoint(),
                       QPoint(0, QWheelEvent::DefaultDeltasPerStep), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                       false);
        QApplication::sendEvent(list->viewport(), &up);
    };
    for (int step = 1; step < PullToRefresh::kWheelSteps; ++step)
        wheelUp();
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(pull->isPulling());
    wheelUp();
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(pull->isPulling());

    QPointingDevice *touchscreen = QTest::createTouchDevice();
    const QPoint from(180, 30);
    QTest::touchEvent(list->windowHandle(), touchscreen).press(0, list->viewport()->mapTo(list, from));
    for (int step = 1; step <= 8; ++step)
        QTest::touchEvent(list->windowHandle(), touchscreen).move(0, list->viewport()->mapTo(list, from + QPoint(0, 20 * step)));
    QTest::touchEvent(list->windowHandle(), touchscreen).release(0, list->viewport()->mapTo(list, from + QPoint(0, 160)));
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 2);
}

TEST_F(PullToRefreshTest, TheRestOfASpinThatScrolledUpAndAPageScrolledDownAroundTheListDoNotPull)
{
    // Whether some step was taken by the pull rather than left to the list and what is
    // around it.
    const auto wheelUp = [](QAbstractScrollArea *area, int times) {
        bool taken = false;
        for (int i = 0; i < times; ++i) {
            QWheelEvent up(QPointF(100, 40), area->viewport()->mapToGlobal(QPointF(100, 40)), QPoint(),
                           QPoint(0, QWheelEvent::DefaultDeltasPerStep), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                           false);
            taken |= QApplication::sendEvent(area->viewport(), &up) && up.isAccepted();
        }
        QCoreApplication::processEvents();
        return taken;
    };

    // A long list a little way down: one wheel step brings it to the top, and the steps of the
    // same spin after it are not a pull.
    int refreshes = 0;
    for (int i = rows; i < 200; ++i)
        list->addItem(QStringLiteral("Lot %1").arg(i + 1));
    ASSERT_TRUE(QTest::qWaitFor([this] { return list->verticalScrollBar()->maximum() > 1; }, 2000));
    list->verticalScrollBar()->setValue(1);
    PullToRefresh *pull = PullToRefresh::attachInstant(list, [&] { ++refreshes; });
    wheelUp(list, 1);
    ASSERT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->minimum());
    wheelUp(list, PullToRefresh::kWheelSteps + 2);
    EXPECT_EQ(refreshes, 0);
    EXPECT_FALSE(pull->isPulling());
    EXPECT_FALSE(pull->indicator()->isVisible());

    // A list at its top inside a page scrolled down: wheeling up is left to the page (a
    // wheel that the list does not take goes on to the page when it comes from the device).
    QScrollArea page;
    page.resize(360, 400);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *inner = new QListWidget;
    inner->setFixedHeight(300);
    for (int i = 0; i < 40; ++i)
        inner->addItem(QStringLiteral("Bag %1").arg(i + 1));
    column->addWidget(inner);
    column->addSpacing(3000);
    page.setWidget(content);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.verticalScrollBar()->maximum() > 1000; }, 2000));
    page.verticalScrollBar()->setValue(1000);
    int innerRefreshes = 0;
    PullToRefresh *innerPull = PullToRefresh::attachInstant(inner, [&] { ++innerRefreshes; });
    EXPECT_FALSE(wheelUp(inner, PullToRefresh::kWheelSteps));
    EXPECT_EQ(innerRefreshes, 0);
    EXPECT_FALSE(innerPull->isPulling());
}

#include "pull_to_refresh_test.moc"
