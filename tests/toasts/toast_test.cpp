/*
 * Checks what toasts and snack bars show, how long they stay, how wide they are and whether their
 * text is whole and readable, then covers the error view and safe back navigation. The notice
 * tests share a window and look up visible notices among its direct children by object name, while
 * a fake clock stands in for waiting. Showing a notice replaces the one before it, whatever its
 * kind, so tests raise them one after another and fetch the current one anew each time. The
 * navigation tests drive a Navigator that is never shown and compare its route stack after each
 * call.
 */
#include "l10n/user_facing_error.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"
#include "support/visual_checks.h"
#include "theme/app_theme.h"
#include "widgets/app_error_state_view.h"
#include "widgets/app_snack_bar.h"
#include "widgets/app_toast.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace {

// Gives tests a window and a child widget to raise notices from. The child is placed by hand
// without a layout, so it stays 1000 px wide when the window is resized, and the widths expected
// below follow the window.
class ToastFixture : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        window->setStyleSheet(QStringLiteral("background: #F1F5F9;"));
        screen = new QWidget(window.get());
        screen->setGeometry(0, 0, 1000, 700);
        window->show();
    }
    void TearDown() override
    {
        // The window is destroyed and pending deletes are run before the base fixture takes the
        // platform away.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PlatformFixture::TearDown();
    }

    // Looks only at direct children of the window with the given name, "appToast" or
    // "appSnackBar", and leaves out hidden ones that still wait for deletion.
    QList<ToastWidget *> visibleNotices(const QString &name) const
    {
        QList<ToastWidget *> shown;
        for (ToastWidget *w : window->findChildren<ToastWidget *>(name, Qt::FindDirectChildrenOnly)) {
            if (w->isVisible())
                shown.append(w);
        }
        return shown;
    }
    // Returns the toast only when exactly one is visible, so nullptr stands for none as well as
    // for several. Tests that must tell these apart count visibleNotices instead.
    ToastWidget *toast() const
    {
        const auto shown = visibleNotices(QStringLiteral("appToast"));
        return shown.size() == 1 ? shown.first() : nullptr;
    }
    // Events are processed so that layouts and shown notices have reacted to the new width before
    // the caller measures.
    void resizeWindow(int width)
    {
        window->resize(width, 700);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    QWidget *screen = nullptr;
};

// One row of the duration table. A plain function pointer is enough because the lambdas stored in
// it capture nothing.
struct DurationCase {
    const char *name;
    void (*show)(QWidget *);
    std::chrono::milliseconds duration;
};

TEST_F(ToastFixture, EachKindStaysForItsDurationThenCloses)
{
    const DurationCase cases[] = {
        {"success", [](QWidget *w) { AppToast::success(w, QStringLiteral("Saved")); }, 3000ms},
        {"info", [](QWidget *w) { AppToast::info(w, QStringLiteral("Heads up")); }, 3000ms},
        {"warning", [](QWidget *w) { AppToast::warning(w, QStringLiteral("Check scale")); }, 4000ms},
        {"error", [](QWidget *w) { AppToast::error(w, QStringLiteral("Failed")); }, 5000ms},
        {"show default", [](QWidget *w) { AppToast::show(w, QStringLiteral("Note")); }, 4000ms},
        {"show custom", [](QWidget *w) { AppToast::show(w, QStringLiteral("Note"), {.duration = 1500ms}); }, 1500ms},
    };
    for (const DurationCase &c : cases) {
        c.show(screen);
        // QPointer turns null when the toast is deleted, which lets the test tell a hidden toast
        // from one whose memory has been released.
        QPointer<ToastWidget> shown = toast();
        ASSERT_TRUE(shown) << c.name;
        // Stops 100 ms short and then takes the last step, which pins the time from both sides: a
        // success toast is up at 2900 ms and gone at 3000 ms.
        clock().advance(c.duration - 100ms);
        EXPECT_TRUE(shown && shown->isVisible()) << c.name << " still up 0.1 s before its time";
        clock().advance(100ms);
        EXPECT_EQ(toast(), nullptr) << c.name << " gone at its time";
        // A closed toast is removed with a deferred delete, which runs only when sent from here.
        // After it the pointer has to be null, so toasts do not pile up under the window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isNull()) << c.name;
    }
}

TEST_F(ToastFixture, TypesCarryTheirAccentAndLineLimit)
{
    EXPECT_EQ(AppToast::accentColour(AppToastType::success), QColor(QStringLiteral("#10B981")));
    EXPECT_EQ(AppToast::accentColour(AppToastType::error), QColor(QStringLiteral("#EF4444")));
    EXPECT_EQ(AppToast::accentColour(AppToastType::warning), QColor(QStringLiteral("#F59E0B")));
    EXPECT_EQ(AppToast::accentColour(AppToastType::info), QColor(QStringLiteral("#15803D")));

    // Forty copies of a 55-character sentence make 2200 characters, far more than any of the line
    // limits can hold, so both toasts below have to cut their text.
    QString longMessage;
    for (int i = 0; i < 40; ++i)
        longMessage += QStringLiteral("Weighbridge reading did not match the declared weight. ");
    AppToast::error(screen, longMessage);
    auto *message = toast()->findChild<QLabel *>(QStringLiteral("toastMessage"));
    // The toast wraps its own text and stores the breaks as newlines in the label, so counting the
    // pieces counts the lines. An error gets five, and a cut text ends in the single ellipsis
    // character U+2026.
    EXPECT_EQ(message->text().split(QLatin1Char('\n')).size(), 5);
    EXPECT_TRUE(message->text().endsWith(QChar(0x2026)));
    saveSnapshot(window.get(), QStringLiteral("toast_error"));

    AppToast::success(screen, longMessage, QStringLiteral("Saved"));
    // The label is looked up again because the success toast has replaced the error toast the old
    // pointer belonged to.
    message = toast()->findChild<QLabel *>(QStringLiteral("toastMessage"));
    // Success stops at three lines, with the title in a label of its own that does not count
    // towards them.
    EXPECT_EQ(message->text().split(QLatin1Char('\n')).size(), 3);
    EXPECT_EQ(toast()->findChild<QLabel *>(QStringLiteral("toastTitle"))->text(), QStringLiteral("Saved"));
    saveSnapshot(window.get(), QStringLiteral("toast_success"));

    AppToast::info(screen, QStringLiteral("Short"));
    message = toast()->findChild<QLabel *>(QStringLiteral("toastMessage"));
    EXPECT_EQ(message->text(), QStringLiteral("Short"));
}

TEST_F(ToastFixture, EmptyTitleShowsNoTitleLine)
{
    AppToast::success(screen, QStringLiteral("Saved"), QString());
    ASSERT_NE(toast(), nullptr);
    // With an empty title the label is not created at all, so it cannot leave a blank line or
    // spacing above the message.
    EXPECT_EQ(toast()->findChild<QLabel *>(QStringLiteral("toastTitle")), nullptr);
}

TEST_F(ToastFixture, ANewToastReplacesTheShownOneAtOnce)
{
    // The first toast would last 5000 ms and the second lasts 3000 ms, so the two times cannot be
    // confused when the clock is moved on.
    AppToast::error(screen, QStringLiteral("First"));
    AppToast::success(screen, QStringLiteral("Second"));
    const auto shown = visibleNotices(QStringLiteral("appToast"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->fullMessage(), QStringLiteral("Second"));
    // By now the second toast's own time is up. An empty list shows that it closed on schedule and
    // that the first, with 2000 ms left, did not come back.
    clock().advance(3000ms);
    EXPECT_TRUE(visibleNotices(QStringLiteral("appToast")).isEmpty()) << "the first one's timer does not linger";
}

TEST_F(ToastFixture, ToastForAClosedScreenShowsNothing)
{
    QPointer<QWidget> closed = new QWidget(window.get());
    // Deleting the widget clears the QPointer, so the calls below receive a null pointer, as late
    // callbacks do once their screen has closed.
    delete closed.data();
    AppToast::error(closed, QStringLiteral("Too late"));
    AppSnackBar::showError(closed, UserFacingError::network());
    // The search has no name and no visibility filter, so even a notice that was created but
    // stayed hidden would make this fail.
    EXPECT_TRUE(window->findChildren<ToastWidget *>().isEmpty());
}

TEST_F(ToastFixture, CloseButtonHidesAtOnce)
{
    AppToast::info(screen, QStringLiteral("Info"));
    auto *close = toast()->findChild<QToolButton *>(QStringLiteral("toastClose"));
    ASSERT_NE(close, nullptr);
    // No events are processed after the click, so the toast has to hide within the click itself.
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(toast(), nullptr);
}

TEST_F(ToastFixture, ToastIs460WideOnDesktopElseHasSideMargins)
{
    struct Case {
        int windowWidth;
        int left;
        int width;
    };
    // From 800 px on the toast is 460 wide and centred: (800 - 460) / 2 = 170 on the left. Below
    // that it keeps 16 px on both sides, so 799 gives 767 and 400 gives 368.
    for (const Case c : {Case{800, (800 - 460) / 2, 460}, Case{1200, (1200 - 460) / 2, 460}, Case{799, 16, 799 - 32},
                         Case{400, 16, 400 - 32}}) {
        resizeWindow(c.windowWidth);
        AppToast::info(screen, QStringLiteral("Sized"));
        const QRect g = toast()->geometry();
        EXPECT_EQ(g.x(), c.left) << c.windowWidth;
        EXPECT_EQ(g.width(), c.width) << c.windowWidth;
        // QRect's bottom is one less than top plus height, hence the added 1. The toast ends 14 px
        // above the window's lower edge, at 686.
        EXPECT_EQ(g.bottom() + 1, 700 - 14) << c.windowWidth;
    }
    // A shown toast follows the window across the desktop threshold.
    resizeWindow(1000);
    AppToast::info(screen, QStringLiteral("Follows"));
    // No new toast is raised, so the one on screen has to change from 460 to 668 px by itself.
    resizeWindow(700);
    EXPECT_EQ(toast()->geometry().width(), 700 - 32);
}

// themeWidth gives no value below 800, which leaves the width to the caller's margins, so the
// result must be tested before it is used. A width of 0 is treated like any other narrow window.
TEST(SnackBarWidth, ThemeWidthIs460From800Up)
{
    EXPECT_FALSE(AppSnackBar::themeWidth(799).has_value());
    EXPECT_EQ(AppSnackBar::themeWidth(800), 460);
    EXPECT_EQ(AppSnackBar::themeWidth(1920), 460);
    EXPECT_FALSE(AppSnackBar::themeWidth(0).has_value());
}

// Computes placements without creating a window. At 599 the bar keeps 16 px margins and is 567
// wide; at 600 it is 420 wide and starts at (600 - 420) / 2 = 90. In both cases a 60 px bar in an
// 800 px high window starts at 724.
TEST(SnackBarWidth, ErrorSnackBarIs420From600Up)
{
    EXPECT_EQ(placeNotice(QSize(599, 800), 60, AppSnackBar::errorPlacement(599)), QRect(16, 800 - 16 - 60, 599 - 32, 60));
    EXPECT_EQ(placeNotice(QSize(600, 800), 60, AppSnackBar::errorPlacement(600)), QRect(90, 800 - 16 - 60, 420, 60));
}

TEST_F(ToastFixture, ErrorSnackBarShowsTranslatedTitleForFourSeconds)
{
    resizeWindow(1000);
    const UserFacingError error = UserFacingError::sync();
    AppSnackBar::showError(screen, error);
    auto bars = visibleNotices(QStringLiteral("appSnackBar"));
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.first()->findChild<QLabel *>(QStringLiteral("toastTitle"))->text(), error.getTitle());
    EXPECT_EQ(bars.first()->fullMessage(), error.getMessage());
    // At this window width a plain bar would take the 460 px theme width, so 420 shows that the
    // error bar uses its own placement.
    EXPECT_EQ(bars.first()->width(), 420);
    saveSnapshot(window.get(), QStringLiteral("snack_bar_error"));
    // A toast and a snack bar share one place: showing either kind removes the other.
    AppToast::info(screen, QStringLiteral("replaces the bar"));
    EXPECT_TRUE(visibleNotices(QStringLiteral("appSnackBar")).isEmpty());

    AppSnackBar::showError(screen, error);
    // The bar is raised afresh so that its time starts from zero, then checked just before and
    // exactly at 4000 ms.
    clock().advance(3900ms);
    EXPECT_EQ(visibleNotices(QStringLiteral("appSnackBar")).size(), 1);
    clock().advance(100ms);
    EXPECT_TRUE(visibleNotices(QStringLiteral("appSnackBar")).isEmpty());
}

TEST_F(ToastFixture, PlainSnackBarFollowsTheThemeWidth)
{
    for (const int width : {799, 800}) {
        resizeWindow(width);
        AppSnackBar::showMessage(screen, QStringLiteral("Exporter verification pending"));
        auto bars = visibleNotices(QStringLiteral("appSnackBar"));
        ASSERT_EQ(bars.size(), 1);
        // Below the threshold a plain bar is 30 px narrower than the window, 769 at 799. That is
        // not the toast's 32 px, so the two kinds cannot share one expected value.
        EXPECT_EQ(bars.first()->width(), width >= 800 ? 460 : width - 30) << width;
    }
}

// Every label of a notice has the width its text needs: no line runs past the notice's edge.
QStringList cutLines(ToastWidget *notice)
{
    QStringList out;
    for (QLabel *label : notice->findChildren<QLabel *>()) {
        // Each label is measured with its own font, since a title and a message may differ in size
        // or weight.
        const QFontMetrics metrics(label->font());
        for (const QString &line : label->text().split(QLatin1Char('\n'))) {
            // The label's text already holds the line breaks, so every piece is one drawn line and
            // has to fit the label's inner width. Each line that does not is returned with the
            // label's name, and an empty list means nothing is cut.
            if (metrics.horizontalAdvance(line) > label->contentsRect().width())
                out.append(label->objectName() + QStringLiteral(": ") + line);
        }
    }
    // A layout squeezed below its minimum can clip children even when every label's text would
    // fit, so the notice's own width is checked as well.
    if (notice->width() < notice->minimumSizeHint().width())
        out.append(QStringLiteral("the notice is %1 px wide but needs %2").arg(notice->width()).arg(notice->minimumSizeHint().width()));
    return out;
}

TEST_F(ToastFixture, ALongMessageWrapsWithinTheNoticeAndNoLineIsCut)
{
    const QString sentence = QStringLiteral("The weighbridge reading for this delivery did not match the declared weight; ask the driver to weigh again.");
    // Holds an unbroken run of more than 100 characters. Wrapping at spaces cannot make it fit, so
    // the notice has to break inside the word.
    const QString longWord = QStringLiteral("Receipt saved to https://kavendu.example/receipts/2026/intake-") + QString(60, QLatin1Char('7'));
    struct Case
    {
        const char *name;
        std::function<void(QWidget *, const QString &)> show;
        const char *objectName;
        bool wholeSentence; // the sentence fits the kind's lines at every width (a success toast
                            // stops at three lines, too few for it at 360 px)
    };
    const Case cases[] = {
        {"plain snack bar", [](QWidget *s, const QString &t) { AppSnackBar::showMessage(s, t); }, "appSnackBar", true},
        {"toned snack bar", [](QWidget *s, const QString &t) { AppSnackBar::showToned(s, t, AppSnackBar::Tone::error); }, "appSnackBar", true},
        {"coloured snack bar", [](QWidget *s, const QString &t) { AppSnackBar::showColoured(s, t, 0xFF15803D); }, "appSnackBar", true},
        {"error toast", [](QWidget *s, const QString &t) { AppToast::error(s, t); }, "appToast", true},
        {"success toast with a long title",
         [](QWidget *s, const QString &t) { AppToast::success(s, t, QStringLiteral("Cooperative intake confirmed and queued for the cloud")); },
         "appToast", false},
    };
    // Covers a phone-like width, the last width before the desktop size and a desktop width. Every
    // kind is shown with both texts at each of them.
    for (const int width : {360, 799, 1000}) {
        resizeWindow(width);
        for (const Case &c : cases) {
            for (const QString &text : {sentence, longWord}) {
                c.show(screen, text);
                QCoreApplication::processEvents();
                const auto shown = visibleNotices(QString::fromLatin1(c.objectName));
                ASSERT_EQ(shown.size(), 1) << c.name;
                const QStringList cut = cutLines(shown.first());
                EXPECT_TRUE(cut.isEmpty()) << c.name << " at " << width << ": " << cut.join(QStringLiteral("; ")).toStdString();
                // Only the sentence is compared in full, as breaks inside the long word would turn
                // into spaces here. Joining the lines must give the sentence back exactly, so a
                // text shortened with an ellipsis fails.
                if (c.wholeSentence && text == sentence) {
                    QString read = shown.first()->findChild<QLabel *>(QStringLiteral("toastMessage"))->text();
                    EXPECT_EQ(read.replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified().toStdString(), sentence.toStdString())
                        << c.name << " at " << width;
                }
            }
        }
    }
}

// Every kind of notice carries its words at 4.5:1 or more as drawn, whatever colour a caller
// names for a bar (a warning's amber or orange, a light green).
TEST_F(ToastFixture, EveryNoticeReadsAtFourAndAHalfToOne)
{
    const QString text = QStringLiteral("Scale reading differs from the declared weight.");
    struct Case
    {
        const char *name;
        std::function<void(QWidget *)> show;
    };
    // The lambdas capture text by reference, which holds because the table is used only within
    // this test.
    const Case cases[] = {
        {"success toast", [&](QWidget *s) { AppToast::success(s, text, QStringLiteral("Saved")); }},
        {"info toast", [&](QWidget *s) { AppToast::info(s, text, QStringLiteral("Note")); }},
        {"warning toast", [&](QWidget *s) { AppToast::warning(s, text); }},
        {"error toast", [&](QWidget *s) { AppToast::error(s, text); }},
        {"plain snack bar", [&](QWidget *s) { AppSnackBar::showMessage(s, text); }},
        {"success snack bar", [&](QWidget *s) { AppSnackBar::showToned(s, text, AppSnackBar::Tone::success); }},
        {"warning snack bar", [&](QWidget *s) { AppSnackBar::showToned(s, text, AppSnackBar::Tone::warning); }},
        {"error snack bar", [&](QWidget *s) { AppSnackBar::showToned(s, text, AppSnackBar::Tone::error); }},
        {"amber bar", [&](QWidget *s) { AppSnackBar::showColoured(s, text, 0xFFD97706); }},
        {"orange bar", [&](QWidget *s) { AppSnackBar::showColoured(s, text, 0xFFF59E0B); }},
        {"light green bar", [&](QWidget *s) { AppSnackBar::showColoured(s, text, 0xFF22C55E); }},
        {"error red bar", [&](QWidget *s) { AppSnackBar::showColoured(s, text, AppTheme::Color::error); }},
    };
    for (const Case &c : cases) {
        c.show(screen);
        QCoreApplication::processEvents();
        // Both kinds are collected together, so a size of 1 also shows that no notice of the other
        // kind was left behind.
        QList<ToastWidget *> shown = visibleNotices(QStringLiteral("appToast")) + visibleNotices(QStringLiteral("appSnackBar"));
        ASSERT_EQ(shown.size(), 1) << c.name;
        // The check runs on the notice as drawn, so for the coloured bars the text has to suit
        // whatever background the caller picked.
        EXPECT_EQ(VisualChecks::lowContrastTexts(shown.first()), QStringList()) << c.name;
        // Clears the window so that the next kind is measured alone.
        ToastWidget::dismissAll(window.get());
        QCoreApplication::processEvents();
    }
}

// Adds nothing to the platform fixture. It only gives the error view's tests a group name of their
// own.
class ErrorStateViewTest : public PlatformFixture
{
};

TEST_F(ErrorStateViewTest, ShowsTheErrorAndRetryAlwaysCallsBack)
{
    for (const UserFacingError &error :
         {UserFacingError::network(), UserFacingError::generic(QStringLiteral("Lot LT-7 is already closed."))}) {
        // Declared before the view, whose callback holds a reference to it, so the counter
        // outlives the view.
        int calls = 0;
        AppErrorStateView view(error, [&calls] { ++calls; });
        view.resize(480, 640);
        view.show();
        // The signal and the callback passed to the constructor are two separate ways to hear of a
        // retry. One click must trigger both exactly once.
        QSignalSpy spy(&view, &AppErrorStateView::retryRequested);
        EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("errorStateTitle"))->text(), error.getTitle());
        EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("errorStateMessage"))->text(), error.getMessage());
        EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("errorStateGuidanceText"))->text(), error.getGuidance());
        // A missing translation would leave the key itself as the title, so the two being
        // different shows that the lookup worked.
        EXPECT_NE(error.getTitle(), error.titleKey()) << "texts come from the translation table";
        auto *retry = view.findChild<QPushButton *>(QStringLiteral("errorStateRetry"));
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
        QTest::mouseClick(retry, Qt::LeftButton);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(calls, 1);
        // Only the generic error carries a detail, and that text is shown as the message word for
        // word. The network error has none, so it is the one saved as a picture.
        if (error.detail())
            EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("errorStateMessage"))->text(), *error.detail());
        else
            saveSnapshot(&view, QStringLiteral("error_state_view"));
    }
}

TEST_F(ErrorStateViewTest, ItsTextsTakeTheWidthThereIsUpToTheirMeasure)
{
    // The view's margins are 24 px a side; its texts stand in a column of at most 440 px.
    for (const int width : {300, 360, 480, 900}) {
        AppErrorStateView view(UserFacingError::network(), [] {});
        view.resize(width, 640);
        view.show();
        QCoreApplication::processEvents();
        // Takes off 24 px a side and caps the rest: 300 gives 252, 360 gives 312 and 480 gives
        // 432, while 900 would leave 852 and is held at 440.
        const int column = std::min(440, width - 48);
        auto *guidance = view.findChild<QWidget *>(QStringLiteral("errorStateGuidance"));
        ASSERT_NE(guidance, nullptr);
        EXPECT_EQ(guidance->width(), column) << width;
        auto *retry = view.findChild<QPushButton *>(QStringLiteral("errorStateRetry"));
        EXPECT_EQ(retry->height(), AppTheme::Metric::buttonMinHeight) << width << ": the theme's button";
    }
}

// Registers five small routes on a Navigator without a parent window. Each page has a single
// button, so a test can start navigation from a widget inside the page, as a real back button
// would.
class SafeNavigationTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        navigator = std::make_unique<Navigator>();
        for (const char *route : {"/", "/dashboard", "/post_auth_router", "/detail", "/edit"}) {
            navigator->registerRoute(QString::fromLatin1(route), [](const QVariant &, QWidget *parent) {
                auto *page = new QWidget(parent);
                new QPushButton(QStringLiteral("Back"), page);
                return page;
            });
        }
    }
    void TearDown() override
    {
        // Pages already popped may still wait for their deferred delete, so the queue is flushed
        // after the navigator is gone and before the platform goes.
        navigator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PlatformFixture::TearDown();
    }
    // Finds the button of the page that is on top at the time of the call. After any navigation
    // the result belongs to an earlier page, so callers that want the current one must ask again.
    QWidget *backButtonOfTop() const { return navigator->currentWidget()->findChild<QPushButton *>(); }

    std::unique_ptr<Navigator> navigator;
};

TEST_F(SafeNavigationTest, FirstRouteIsReplacedByTheFallback)
{
    navigator->pushNamed(QStringLiteral("/detail"));
    // The detail page is the only route, so there is nothing to pop to. With no fallback named, it
    // is replaced by the dashboard and the stack is never left empty.
    SafeNavigation::popOrReplace(backButtonOfTop());
    EXPECT_EQ(navigator->routeStack(), QStringList{QStringLiteral("/dashboard")});

    // resetTo leaves one route on the stack, which brings back the situation of an only page for
    // the next fallback.
    navigator->resetTo(QStringLiteral("/detail"));
    SafeNavigation::popOrPostAuth(backButtonOfTop());
    EXPECT_EQ(navigator->routeStack(), QStringList{QStringLiteral("/post_auth_router")});

    navigator->resetTo(QStringLiteral("/detail"));
    SafeNavigation::popOrReplace(backButtonOfTop(), QStringLiteral("/"));
    EXPECT_EQ(navigator->routeStack(), QStringList{QStringLiteral("/")});
}

TEST_F(SafeNavigationTest, PopsWithTheResultWhenAPageLiesBelow)
{
    navigator->pushNamed(QStringLiteral("/"));
    navigator->pushNamed(QStringLiteral("/edit"));
    QSignalSpy popped(navigator.get(), &Navigator::popped);
    // A fallback is passed but must not be used, since a page lies below. The stack ends as "/"
    // alone, and the result travels out with the popped signal next to the route that was left.
    SafeNavigation::popOrReplace(backButtonOfTop(), QStringLiteral("/dashboard"), QStringLiteral("saved"));
    EXPECT_EQ(navigator->routeStack(), QStringList{QStringLiteral("/")});
    ASSERT_EQ(popped.count(), 1);
    EXPECT_EQ(popped.at(0).at(0).toString(), QStringLiteral("/edit"));
    EXPECT_EQ(popped.at(0).at(1).toString(), QStringLiteral("saved"));
}

TEST_F(SafeNavigationTest, SecondTapOnAPoppedScreenDoesNotPopThePageBelow)
{
    navigator->pushNamed(QStringLiteral("/"));
    navigator->pushNamed(QStringLiteral("/detail"));
    // Three routes are needed to see a wrong second pop: it would leave only "/", while the right
    // result still has the detail page on top.
    navigator->pushNamed(QStringLiteral("/edit"));
    // The pointer is kept on purpose. It stays valid after the pop because the page is deleted
    // later, and no events run between the two calls.
    QWidget *back = backButtonOfTop();
    SafeNavigation::popOrReplace(back);
    SafeNavigation::popOrReplace(back); // the page is popped but not deleted yet
    EXPECT_EQ(navigator->routeStack(), (QStringList{QStringLiteral("/"), QStringLiteral("/detail")}));
    // From here on the kept button no longer exists and must not be used, so the last call passes
    // null. It has to leave the stack as it is.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SafeNavigation::popOrReplace(nullptr); // the screen is gone
    EXPECT_EQ(navigator->routeStack(), (QStringList{QStringLiteral("/"), QStringLiteral("/detail")}));
}

} // namespace
