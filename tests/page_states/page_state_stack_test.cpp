/*
 * Drives PageStateStack through its loading, content, empty and failed states in a shown window
 * and checks what ends up visible. The pattern is to change the state, let queued work finish
 * through settlePage, then read the widget tree by object name. A fixture gives each of its tests
 * a new window whose stack holds a scroll area as content. States are set by direct show calls,
 * except in one test where a followed PageLoad drives them. The sizing test builds its own scroll
 * areas, because it compares heights under both sizing choices.
 */
#include "platform/backend/backend_errors.h"
#include "support/test_environment.h"
#include "support/visual_checks.h"
#include "utils/state_error.h"
#include "widgets/app_error_state_view.h"
#include "widgets/page_load.h"
#include "widgets/page_state_stack.h"
#include "widgets/stack_page.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <memory>
#include <stdexcept>

namespace {

// Run this between a state change and checks on what is shown. Handling one event can post
// another, such as a layout request, so several passes are made.
void settlePage()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Outside a running event loop processEvents leaves deleteLater requests pending, so they are
    // flushed by hand. Without this, replaced pages would still be found by findChildren and the
    // counts of cards and titles would be too high.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Pass the concrete exception type: make_exception_ptr stores an object of the static type E, so
// an error handed over as its base class would be sliced and could no longer be caught as what it
// was.
template<typename E>
std::exception_ptr failureOf(E error)
{
    return std::make_exception_ptr(std::move(error));
}

// Looks at visible labels only, since a stack keeps its hidden pages as children and a name may
// match there too. An empty result means either that no such label is visible or that the visible
// one has no text.
QString shownText(QWidget *root, const char *name)
{
    for (QLabel *label : root->findChildren<QLabel *>(QLatin1String(name)))
        if (label->isVisible())
            return label->text();
    return {};
}

// Gives nullptr when no button of that name is visible, whether it is hidden or does not exist, so
// callers assert on the result before clicking.
QPushButton *shownButton(QWidget *root, const QString &name)
{
    for (QPushButton *button : root->findChildren<QPushButton *>(name))
        if (button->isVisible())
            return button;
    return nullptr;
}

class PageStateStackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window must be shown before any check, because isVisible is false for every child of
        // a hidden window.
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("pageStatesWindow"));
        // The selector matches the object name set above, so the two must change together; it also
        // keeps the background from applying to child widgets.
        window->setStyleSheet(QStringLiteral("#pageStatesWindow { background: #F8FAFC; }"));
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        // The tests look up names such as ordersLoading and ordersStateTitle, which start with the
        // word passed here. The stack's own object name is set separately.
        pages = new PageStateStack(QStringLiteral("orders"), window.get());
        pages->setObjectName(QStringLiteral("ordersPages"));
        list = new QScrollArea(pages);
        list->setObjectName(QStringLiteral("ordersList"));
        pages->setContent(list);
        column->addWidget(pages);
        window->resize(900, 640);
        window->show();
        settlePage();
    }

    // Owns the whole tree: the stack is a child of the window and the list lives inside the stack,
    // so the two raw pointers below are valid only while the window is and must not be deleted.
    std::unique_ptr<QWidget> window;
    PageStateStack *pages = nullptr;
    QScrollArea *list = nullptr;
};

TEST_F(PageStateStackTest, LoadFailRetryThenContent)
{
    // No show call has been made yet, so this pins loading as the state a new stack starts in.
    EXPECT_EQ(pages->state(), PageStateStack::State::loading);
    EXPECT_TRUE(pages->findChild<QWidget *>(QStringLiteral("ordersLoading"))->isVisible());

    int retries = 0;
    pages->showFailure(QStringLiteral("Could not load the orders."),
                       failureOf(PostgrestException(QStringLiteral("XX000"), QStringLiteral("service unavailable"),
                                                    QStringLiteral("pool exhausted"), {}, 503)),
                       [&] {
                           ++retries;
                           // Changes the page while the click on that page's own button is still
                           // being handled, so the failed page has to outlive its own signal.
                           pages->showLoading();
                       });
    settlePage();
    EXPECT_EQ(pages->state(), PageStateStack::State::failed);
    EXPECT_TRUE(pages->isShowingFailure());
    EXPECT_EQ(shownText(window.get(), "errorStateTitle"), QStringLiteral("Could not load the orders."));
    // The message is worded for a reader and repeats neither "service unavailable" nor "pool
    // exhausted" from the exception; only the title comes from the caller.
    EXPECT_EQ(shownText(window.get(), "errorStateMessage"), QStringLiteral("The server could not send these records right now."));
    EXPECT_TRUE(VisualChecks::internalErrorTexts(window.get()).isEmpty())
        << VisualChecks::internalErrorTexts(window.get()).join(QLatin1Char('\n')).toStdString();
    saveSnapshot(window.get(), QStringLiteral("page_states_error_900"));

    // Created before the click, as a spy counts only later emissions. One click must both run the
    // callback once and emit the signal once.
    QSignalSpy retried(pages, &PageStateStack::retryRequested);
    QPushButton *retry = shownButton(window.get(), QStringLiteral("errorStateRetry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
    retry->click();
    settlePage();
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(retried.count(), 1);
    EXPECT_EQ(pages->state(), PageStateStack::State::loading);
    saveSnapshot(window.get(), QStringLiteral("page_states_loading_900"));

    pages->showContent();
    settlePage();
    EXPECT_EQ(pages->state(), PageStateStack::State::content);
    // The content is the page's own widget under its own name.
    EXPECT_EQ(pages->currentWidget(), list);
    EXPECT_EQ(window->findChild<QScrollArea *>(QStringLiteral("ordersList")), list);
    // findChildren also returns hidden widgets, so zero means the card has left the window's tree,
    // not merely that another page covers it.
    EXPECT_EQ(window->findChildren<AppErrorStateView *>().size(), 0) << "the failed load's card is gone";
}

// A page that keeps its rows (a list that reloads under the person's eyes) stays on them while
// a read runs and when one fails; with no rows the busy page and the error view stand in
// their place.
TEST_F(PageStateStackTest, APageThatKeepsItsRowsStaysOnThemThroughAReloadAndItsFailure)
{
    PageLoad<int> load;
    int rows = 0;
    int finished = 0;
    PageLoadView view;
    view.failureHeading = QStringLiteral("Could not load the orders.");
    view.retry = [] {};
    view.showLoaded = [&] { rows = load.value(); };
    view.finished = [&] { ++finished; };
    // Depends on rows, which only showLoaded changes. It is therefore false for the first two
    // loads and true once the second has delivered 3.
    view.keepsContent = [&] { return rows > 0; };
    pages->follow(&load, view);
    auto after = [](int value, bool fail) {
        // A lambda coroutine reads its captures through the closure object, even after it resumes.
        // Capturing by value lets the closure outlive the call to after, but the closure itself
        // must still exist until the coroutine ends.
        return [value, fail]() -> QCoro::Task<int> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            if (fail)
                throw std::runtime_error("offline");
            co_return value;
        };
    };
    // The argument is the running total of finished loads, failures included, not a count for one
    // load: the three loads wait for 1, 2 and 3. A timeout here ends only the lambda, so the
    // checks after the call still run.
    auto wait = [&](int outcomes) { ASSERT_TRUE(QTest::qWaitFor([&] { return finished == outcomes; }, 5000)); };

    load.start(after(0, true));
    // Checked before any events run, so start must switch the stack to loading synchronously.
    EXPECT_EQ(pages->state(), PageStateStack::State::loading);
    wait(1);
    EXPECT_EQ(pages->state(), PageStateStack::State::failed) << "nothing to keep: the failure shows";
    load.start(after(3, false));
    // Still loading rather than content: the first load failed, so rows is 0 and there is nothing
    // to keep.
    EXPECT_EQ(pages->state(), PageStateStack::State::loading);
    wait(2);
    EXPECT_EQ(pages->state(), PageStateStack::State::content);

    load.start(after(0, true));
    EXPECT_EQ(pages->state(), PageStateStack::State::content) << "a reload runs under the rows";
    wait(3);
    EXPECT_EQ(pages->state(), PageStateStack::State::content) << "a failed reload leaves the rows";
    // The failing loader throws before it returns its 0, so showLoaded does not run and the 3 from
    // the second load stays.
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(window->findChildren<AppErrorStateView *>().size(), 0);
}

TEST_F(PageStateStackTest, EmptyStateWithAndWithoutAction)
{
    int added = 0;
    pages->showEmpty({QStringLiteral("inbox"), QStringLiteral("No orders yet"),
                      QStringLiteral("Orders you place show here."), QStringLiteral("Place an order"), [&] { ++added; }});
    settlePage();
    EXPECT_EQ(pages->state(), PageStateStack::State::empty);
    EXPECT_EQ(shownText(window.get(), "ordersStateTitle"), QStringLiteral("No orders yet"));
    EXPECT_EQ(shownText(window.get(), "ordersStateLine"), QStringLiteral("Orders you place show here."));
    QPushButton *action = shownButton(window.get(), QStringLiteral("ordersStateAction"));
    ASSERT_NE(action, nullptr);
    // The callback runs inside click, which is why added is checked without settling first.
    action->click();
    EXPECT_EQ(added, 1);
    EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty())
        << VisualChecks::pageFaults(window.get()).join(QLatin1Char('\n')).toStdString();
    saveSnapshot(window.get(), QStringLiteral("page_states_empty_900"));

    // A second empty state replaces the first; one without an action has no button.
    pages->showEmpty({QStringLiteral("search_off"), QStringLiteral("No orders match"), QString(), QString(), {}});
    settlePage();
    EXPECT_EQ(shownText(window.get(), "ordersStateTitle"), QStringLiteral("No orders match"));
    EXPECT_EQ(shownButton(window.get(), QStringLiteral("ordersStateAction")), nullptr);
    // Hidden labels count here too, so exactly one title shows that the first empty page was
    // removed and not just covered.
    EXPECT_EQ(window->findChildren<QLabel *>(QStringLiteral("ordersStateTitle")).size(), 1);
}

// One failure and what its card must say; name only labels the trace when a check fails.
struct CardCase {
    const char *name;
    std::exception_ptr error;
    bool namesDeviceSettings;
};

// Every kind of failure a read can end with shows the same card: the page's heading, a
// message and guidance without internal text, and Retry.
TEST_F(PageStateStackTest, EveryKindOfFailureShowsTheCardWithRetry)
{
    // The raw messages hold table, column and C++ names on purpose, so a card that echoed them
    // would show internal text. Only the camera error expects guidance that mentions Settings.
    const CardCase cases[] = {
        {"network", failureOf(NetworkException(QStringLiteral("Connection refused"), NetworkException::Kind::connection)),
         false},
        {"timeout", failureOf(NetworkException(QStringLiteral("timed out"), NetworkException::Kind::timeout)), false},
        {"server", failureOf(PostgrestException(QStringLiteral("XX000"), QStringLiteral("service unavailable"), {}, {}, 500)),
         false},
        {"refusal", failureOf(PostgrestException(QStringLiteral("42501"),
                                                 QStringLiteral("permission denied for table farmer_batch_settlements"), {},
                                                 {}, 403)),
         false},
        {"not_found", failureOf(PostgrestException(QStringLiteral("PGRST116"), QStringLiteral("JSON object requested"), {}, {}, 406)),
         false},
        {"device", failureOf(std::runtime_error("camera_access_denied")), true},
        {"state", failureOf(StateError(QStringLiteral("Bad state: Column lot_id is not text"))), false},
        {"unknown", failureOf(std::logic_error("std::out_of_range in QList::at")), false},
    };
    for (const CardCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The callback refers to this pass's flag, so Retry has to be clicked before the pass
        // ends.
        bool retried = false;
        pages->showFailure(QStringLiteral("Could not load the orders."), c.error, [&] { retried = true; });
        settlePage();
        EXPECT_EQ(shownText(window.get(), "errorStateTitle"), QStringLiteral("Could not load the orders."));
        EXPECT_FALSE(shownText(window.get(), "errorStateMessage").isEmpty());
        EXPECT_TRUE(VisualChecks::internalErrorTexts(window.get()).isEmpty())
            << VisualChecks::internalErrorTexts(window.get()).join(QLatin1Char('\n')).toStdString();
        const QString guidance = shownText(window.get(), "errorStateGuidanceText");
        // Checks both directions: the word must appear for the device case and must be absent for
        // the other seven.
        EXPECT_EQ(guidance.contains(QLatin1String("Settings")), c.namesDeviceSettings) << guidance.toStdString();
        QPushButton *retry = shownButton(window.get(), QStringLiteral("errorStateRetry"));
        ASSERT_NE(retry, nullptr);
        retry->click();
        EXPECT_TRUE(retried);
        EXPECT_EQ(window->findChildren<AppErrorStateView *>().size(), 1) << "a new failure replaces the card";
        EXPECT_TRUE(VisualChecks::clippedTexts(window.get()).isEmpty())
            << VisualChecks::clippedTexts(window.get()).join(QLatin1Char('\n')).toStdString();
        // Retry stands at the theme's button height.
        EXPECT_TRUE(VisualChecks::oversizedButtons(window.get()).isEmpty())
            << VisualChecks::oversizedButtons(window.get()).join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(PageStateStackTest, SnapshotsAtNarrowWidth)
{
    // Resized before the page is built, so the texts are wrapped and measured at the narrow width.
    window->resize(360, 640);
    pages->showFailure(QStringLiteral("Could not load the held grade outputs."),
                       failureOf(NetworkException(QStringLiteral("Connection refused"), NetworkException::Kind::connection)),
                       [] {});
    settlePage();
    EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty())
        << VisualChecks::pageFaults(window.get()).join(QLatin1Char('\n')).toStdString();
    saveSnapshot(window.get(), QStringLiteral("page_states_error_360"));
    pages->showEmpty({QStringLiteral("inbox"), QStringLiteral("No grade outputs are currently on hold."),
                      QStringLiteral("All processed outputs have been verified and released for dispatch orders."),
                      QString(), {}});
    settlePage();
    EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty())
        << VisualChecks::pageFaults(window.get()).join(QLatin1Char('\n')).toStdString();
    saveSnapshot(window.get(), QStringLiteral("page_states_empty_360"));
}

// A stack that is a part of a scrolling column (a card's list) is as tall as the page it
// shows: its busy indicator leaves no blank the height of the list it replaces, and the
// column scrolls only while the list shows. A stack sized to its largest page keeps the
// list's height whatever it shows.
TEST(PageStateStackSizing, AStackSizedToItsShownPageIsAsTallAsThatPage)
{
    for (const PageStateStack::Sizing sizing : {PageStateStack::Sizing::shownPage, PageStateStack::Sizing::largestPage}) {
        // Doubles as the expected answer below: true wants a short stack and no scroll bar while
        // loading, false wants the opposite.
        const bool shown = sizing == PageStateStack::Sizing::shownPage;
        SCOPED_TRACE(shown ? "sized to the page shown" : "sized to the largest page");
        QScrollArea area;
        area.setWidgetResizable(true);
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        auto *stack = new PageStateStack(QStringLiteral("documents"), column, sizing);
        auto *list = new StackPage(stack, shown);
        auto *tall = new QWidget(list);
        // Twice the 300 px height of the area, so the column has to scroll whenever the list sets
        // the stack's height.
        tall->setFixedHeight(600);
        (new QVBoxLayout(list))->addWidget(tall);
        stack->setContent(list);
        layout->addWidget(stack);
        // Takes the spare height of the resizable column. Without it the stack could be stretched
        // to fill the view, and its height would no longer tell the size of its page.
        layout->addStretch(1);
        area.setWidget(column);
        area.resize(400, 300);
        area.show();

        stack->showLoading();
        settlePage();
        EXPECT_EQ(stack->height() < 100, shown) << stack->height();
        EXPECT_EQ(area.verticalScrollBar()->isVisible(), !shown);
        stack->showContent();
        settlePage();
        EXPECT_GE(stack->height(), 600);
        EXPECT_TRUE(area.verticalScrollBar()->isVisible());
        // Repeats the loading check once the list has been the current page, which catches a
        // height left over from it.
        stack->showLoading();
        settlePage();
        EXPECT_EQ(stack->height() < 100, shown) << stack->height() << " after the list showed";
    }
}

} // namespace
