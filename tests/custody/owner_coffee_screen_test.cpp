// The coffee held at external mills: its list, the guard's sentence and the journey sheet,
// including a journey query that fails.
#include "readiness/readiness_fixture.h"

#include "screens/aggregator/home/owner_coffee_custody_screen.h"
#include "support/log_capture.h"
#include "support/pull_gesture.h"
#include "support/test_environment.h"
#include "support/ui_driver.h"
#include "widgets/modal_dialog.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QFrame>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Drives the custody screen in a shown window against scripted backend answers and checks what a
// user would see. The screen loads its list without being asked, so each test scripts that answer
// first and touches nothing until loading has ended. A journey is opened by a click on a card or
// by calling openJourney directly, and the resulting dialog is looked up in the window by its
// object name. Waiting goes through spinUntil, which turns the event loop by hand.
class OwnerCoffeeScreenTest : public ReadinessFixture
{
protected:
    // Polls the condition between rounds of event handling for up to 3 seconds. The condition is
    // asked once more at the end, so the result is false only if it still does not hold, and the
    // caller has to assert it. It runs many times, so it must bear being repeated.
    template <typename Pred>
    bool spinUntil(Pred done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 3000) {
            // The 20 ms cap hands control back to the condition even when new events keep
            // arriving.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // A closed modal deletes itself later; the test runs outside any event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return done();
    }
};

TEST_F(OwnerCoffeeScreenTest, ListsHoldingsAndShowsTheGuardOffline)
{
    // Scripted before the screen exists, because the first load starts without a call from the
    // test.
    answer(QStringLiteral("list_owner_coffee_custody_at_mills"),
           FacilityAdminTest::arr(R"([{"aggregate_lot_id": "AL-1", "lot_code": "LOT-1", "dry_mill_name": "Thika Dry Mill", "released_green_kg": 412.5, "has_outturn": "true"}])"));
    QWidget window;
    auto *screen = new OwnerCoffeeCustodyScreen(*state, &window);
    (new QVBoxLayout(&window))->addWidget(screen);
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return !screen->isLoading(); }));
    ASSERT_EQ(screen->holdings().size(), 1);

    // The card itself opens the journey; it carries no button of its own.
    QFrame *card = nullptr;
    // The lookup is repeated rather than done once, so the test does not depend on the cards
    // standing there the moment loading ends. The condition stores the pointer as it tests it.
    ASSERT_TRUE(spinUntil([&] { return (card = Ui::find<QFrame>(screen, QStringLiteral("custodyAtMillCard"))) != nullptr; }));
    EXPECT_TRUE(card->findChildren<QPushButton *>().isEmpty());
    saveSnapshot(&window, QStringLiteral("owner_coffee_list_900"));
    // Has to be in place before the click, which sends this query.
    answer(QStringLiteral("get_aggregate_lot_custody_journey"), FacilityAdminTest::obj(R"({"lot_code": "LOT-1"})"));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(spinUntil([&] { return window.findChild<ModalDialog *>(QStringLiteral("custodyJourneySheet")) != nullptr; }));
    const QList<QJsonObject> asked = rpcCalls(QStringLiteral("get_aggregate_lot_custody_journey"));
    ASSERT_EQ(asked.size(), 1);
    // The id comes from the clicked row, so the card passes on its own holding.
    EXPECT_EQ(asked.first().value(QStringLiteral("p_aggregate_lot_id")).toString(), QStringLiteral("AL-1"));
    // Closing does not destroy the dialog at once; the wait before the pull lets it go first, so
    // it no longer covers the list.
    window.findChild<ModalDialog *>(QStringLiteral("custodyJourneySheet"))->reject();

    // Pulling the list down loads it again.
    auto *list = screen->findChild<QScrollArea *>(QStringLiteral("millList"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(spinUntil([&] { return !window.findChild<ModalDialog *>(QStringLiteral("custodyJourneySheet")); }));
    PullGesture::pull(list);
    EXPECT_TRUE(spinUntil([&] { return rpcCalls(QStringLiteral("list_owner_coffee_custody_at_mills")).size() == 2; }));
    // The pulled load has to end before the next step, or its result could be mistaken for the
    // offline one.
    ASSERT_TRUE(spinUntil([&] { return !screen->isLoading(); }));

    state->isOnline = false;
    screen->reload();
    ASSERT_TRUE(spinUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->errorText(), QStringLiteral("Owner coffee at mills requires an online connection."));
}

TEST_F(OwnerCoffeeScreenTest, AFailedJourneyQueryIsShownAndLogged)
{
    // An empty list is enough here: the journey is opened by a direct call, with no card involved.
    answer(QStringLiteral("list_owner_coffee_custody_at_mills"), FacilityAdminTest::arr("[]"));
    m_backend.onRpc(QStringLiteral("get_aggregate_lot_custody_journey"),
                    [](const QJsonObject &) { return FacilityAdminTest::refusal(QStringLiteral("lot not visible")); });
    // The screen fills its window, as it does in the app.
    QWidget window;
    auto *screen = new OwnerCoffeeCustodyScreen(*state, &window);
    (new QVBoxLayout(&window))->addWidget(screen);
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return !screen->isLoading(); }));
    // Created after the list has loaded, so the text checked below comes from the journey.
    LogCapture log;
    runTask(screen->openJourney({{QStringLiteral("aggregate_lot_id"), QStringLiteral("AL-1")}}));
    EXPECT_TRUE(log.text().contains(QStringLiteral("[CustodyJourney] Load failed for lot AL-1:")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("lot not visible")));
    EXPECT_FALSE(window.findChild<ModalDialog *>(QStringLiteral("custodyJourneySheet")));

    // A holding without a lot id does nothing.
    m_backend.clearRequests();
    runTask(screen->openJourney({}));
    EXPECT_TRUE(m_backend.requests().isEmpty());

    // A journey with a statement without its number.
    answer(QStringLiteral("get_aggregate_lot_custody_journey"),
           FacilityAdminTest::obj(R"({"lot_code": "LOT-1", "outturn_statement": {"total_clean_green_kg": 410}})"));
    runTask(screen->openJourney({{QStringLiteral("aggregate_lot_id"), QStringLiteral("AL-1")}}));
    auto *sheet = window.findChild<ModalDialog *>(QStringLiteral("custodyJourneySheet"));
    ASSERT_TRUE(sheet);
    // The missing number leaves its place empty, hence the two spaces after MOS; the weight 410 is
    // written without decimals.
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("journeyOutturn"))->text(), QStringLiteral("MOS  · 410 kg green"));
    // The journey stands in the shared modal, headed by the lot's code.
    ASSERT_TRUE(sheet->modal());
    // At 900 pixels wide the modal is a dialog; the same call at 390 gives a sheet.
    EXPECT_EQ(sheet->modal()->form(), ResponsiveModal::Form::dialog);
    EXPECT_EQ(sheet->modal()->card()->findChild<QLabel *>(QStringLiteral("modalTitle"))->text(), QStringLiteral("LOT-1"));
    // The earlier failure's notice went as the journey opened.
    for (ToastWidget *notice : window.findChildren<ToastWidget *>())
        EXPECT_FALSE(notice->isVisible()) << notice->fullMessage().toStdString();
    saveSnapshot(&window, QStringLiteral("owner_coffee_journey_900"));
    // Turns null when the dialog is really destroyed. Waiting for that keeps the next lookup by
    // the same name from finding the old one.
    QPointer<ModalDialog> open(sheet);
    sheet->reject();
    ASSERT_TRUE(spinUntil([&] { return open.isNull(); }));

    // A narrow window shows it as a sheet.
    window.resize(390, 760);
    runTask(screen->openJourney({{QStringLiteral("aggregate_lot_id"), QStringLiteral("AL-1")}}));
    sheet = window.findChild<ModalDialog *>(QStringLiteral("custodyJourneySheet"));
    ASSERT_TRUE(sheet && sheet->modal());
    EXPECT_EQ(sheet->modal()->form(), ResponsiveModal::Form::sheet);
    saveSnapshot(&window, QStringLiteral("owner_coffee_journey_390"));
    sheet->reject();
}

} // namespace
