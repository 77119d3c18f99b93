#pragma once

#include <QStackedWidget>
#include <QString>
#include <exception>
#include <functional>

class PageLoadBase;
class QLabel;
class QPushButton;
class QVBoxLayout;
class UserFacingError;

// What a page shows when its read found nothing (or nothing matches a filter): a grey
// icon, a title, a line and, when `actionText` is given, a button under them.
struct PageEmptyState {
    QString icon = QStringLiteral("inbox");
    QString title;
    QString line;
    QString actionText;
    std::function<void()> onAction;
};

// What a page shows of its load (PageStateStack::follow).
struct PageLoadView {
    // The error view's heading ("Could not load the held grade outputs.") and Retry's
    // caption (empty: "Retry"); Retry runs `retry`.
    QString failureHeading;
    QString retryCaption;
    std::function<void()> retry;
    // Fills the content from the load's value; the content is shown after it.
    std::function<void()> showLoaded;
    // Runs after every outcome, failed or not (a screen's "load finished").
    std::function<void()> finished;
    // True while rows of the page's own stand on screen (none: never): a reload then runs
    // without the busy page, and one that fails leaves them in place and shows no failure.
    std::function<bool()> keepsContent;
};

// An empty state's page, for a page that places it itself (inside a list area). Its title,
// line and button are named `prefix` + "StateTitle", "StateLine" and "StateAction"; they
// come back through `title` and `action` when asked for.
QWidget *buildEmptyStatePage(const PageEmptyState &state, const QString &prefix, QWidget *parent,
                             QLabel **title = nullptr, QPushButton **action = nullptr);

// The states a page's read goes through, one page each: a centred busy indicator while it
// runs, an AppErrorStateView with Retry when it failed, an empty state when it found nothing,
// and the page's own content once it is done. Every list page shows its load this way, so
// the loading indicator, the error card and the empty state look and read the same on all.
//
// The pages are named `prefix` + "Loading", "Error" and "Empty" (the empty page only once
// showEmpty was called); the content keeps its own object name and widget (a scroll area
// stays the page's scroll area).
class PageStateStack : public QStackedWidget
{
    Q_OBJECT
public:
    enum class State { loading, failed, empty, content };
    // How large the stack is: as its largest page (a page of its own, which fills the room
    // it is given), or as the page it shows (a part of a scrolling column, such as a card's
    // list: the busy indicator or a short error leaves no blank the height of the list).
    // With `shownPage` the content should be a StackPage too.
    enum class Sizing { largestPage, shownPage };

    explicit PageStateStack(const QString &prefix, QWidget *parent = nullptr, Sizing sizing = Sizing::largestPage);

    // The page's content (set once; the stack takes it).
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    void showLoading();
    void showContent();
    void showEmpty(const PageEmptyState &state);
    // `heading` says in words what could not be loaded ("Could not load the held grade
    // outputs."); the failure is classified for the message and guidance, and Retry runs
    // `retry`. An empty `retryCaption` is the translation of "btn_retry".
    void showFailure(const QString &heading, const std::exception_ptr &error, std::function<void()> retry,
                     const QString &retryCaption = QString());
    // The same for a failure already classified.
    void showFailure(const QString &heading, const UserFacingError &error, std::function<void()> retry,
                     const QString &retryCaption = QString());

    // Shows `load` from now on: the busy page while it runs, the error view with Retry
    // when it failed, the content once `view.showLoaded` filled it (a page that keeps its
    // rows, `view.keepsContent`, stays on them while they stand).
    void follow(PageLoadBase *load, PageLoadView view);

    State state() const;
    bool isShowingFailure() const { return state() == State::failed; }
    QWidget *loadingPage() const { return m_loading; }
    QWidget *failurePage() const { return m_failure; }
    // None before the first showEmpty.
    QWidget *emptyPage() const { return m_empty; }
    // The column the failure card sits in (its margins are the page's to set).
    QVBoxLayout *failureColumn() const { return m_failureColumn; }

Q_SIGNALS:
    void retryRequested();

private:
    QString m_prefix;
    Sizing m_sizing;
    QWidget *m_loading;
    QWidget *m_failure;
    QVBoxLayout *m_failureColumn;
    QWidget *m_empty = nullptr;
    QVBoxLayout *m_emptyColumn = nullptr;
    QWidget *m_content = nullptr;
};
