/*
 * Switches one stack between a busy page, an error page, an empty page and the page's own content.
 * follow() ties it to a load: started leads to showLoading(), finished to showFailure() or
 * showContent(), with the callbacks of the view deciding what is kept or filled. showContent(),
 * showEmpty() and showFailure() clear the failure column before they switch, so an earlier error
 * card does not linger. The state is not stored: state() works it out from the widget that is
 * current.
 */
#include "widgets/page_state_stack.h"

#include "l10n/user_error_text.h"
#include "l10n/user_facing_error.h"
#include "widgets/app_error_state_view.h"
#include "widgets/app_icon.h"
#include "widgets/busy_page.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/page_load.h"
#include "widgets/stack_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *emptyStateLabel(const QString &text, const QString &name, const char *style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    // Plain text, so a title or line that holds a character such as < shows it as written instead
    // of being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QLatin1String(style));
    return label;
}

} // namespace

QWidget *buildEmptyStatePage(const PageEmptyState &state, const QString &prefix, QWidget *parent, QLabel **title,
                             QPushButton **action)
{
    auto *page = new QWidget(parent);
    page->setObjectName(prefix + QStringLiteral("EmptyState"));
    auto *column = Kit::column(page, {16, 32, 16, 32}, 10);
    column->addWidget(AppIcon::label(state.icon, 52, QColor(0x94, 0xA3, 0xB8), page), 0, Qt::AlignHCenter);
    QLabel *heading = emptyStateLabel(state.title, prefix + QStringLiteral("StateTitle"),
                                      "color: #0F172A; font-size: 17px; font-weight: 700; background: transparent;", page);
    // The label is made even without a text, only hidden, so `title` hands back a real pointer. A
    // caller that fills it in later must also show it.
    heading->setVisible(!state.title.isEmpty());
    column->addWidget(heading);
    if (title)
        *title = heading;
    QLabel *line = emptyStateLabel(state.line, prefix + QStringLiteral("StateLine"),
                                   "color: #64748B; font-size: 13px; background: transparent;", page);
    line->setVisible(!state.line.isEmpty());
    column->addWidget(line);
    // Asking for `action` forces a button even when the caption is empty, so that pointer is set
    // too. With neither a caption nor `action` there is no button, and `onAction` is not
    // connected.
    if (!state.actionText.isEmpty() || action) {
        auto *button = new QPushButton(buttonCaption(state.actionText), page);
        button->setObjectName(prefix + QStringLiteral("StateAction"));
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumWidth(180);
        if (state.onAction)
            QObject::connect(button, &QPushButton::clicked, page, state.onAction);
        column->addWidget(button, 0, Qt::AlignHCenter);
        if (action)
            *action = button;
    }
    column->addStretch(1);
    return page;
}

PageStateStack::PageStateStack(const QString &prefix, QWidget *parent, Sizing sizing)
    : QStackedWidget(parent)
    , m_prefix(prefix)
    , m_sizing(sizing)
{
    const bool onlyShown = sizing == Sizing::shownPage;
    m_loading = new StackPage(this, onlyShown);
    m_loading->setObjectName(prefix + QStringLiteral("Loading"));
    layOutBusyPage(m_loading);
    // QStackedWidget makes the first page added its current one, so a new stack stands on the busy
    // page and state() gives loading before any other call.
    addWidget(m_loading);

    m_failure = new StackPage(this, onlyShown);
    m_failure->setObjectName(prefix + QStringLiteral("Error"));
    m_failureColumn = Kit::column(m_failure, {24, 24, 24, 24});
    addWidget(m_failure);

}

void PageStateStack::setContent(QWidget *content)
{
    // A null or second content is ignored, and the stack does not take over a widget it turned
    // down.
    if (m_content || !content)
        return;
    m_content = content;
    addWidget(content);
}

void PageStateStack::showLoading()
{
    // The failure column is left alone here; an old error card stays on its hidden page until the
    // next outcome clears it.
    setCurrentWidget(m_loading);
}

void PageStateStack::showContent()
{
    Kit::clearLayoutItems(m_failureColumn);
    if (m_content)
        setCurrentWidget(m_content);
}

void PageStateStack::showEmpty(const PageEmptyState &state)
{
    Kit::clearLayoutItems(m_failureColumn);
    // Made on first use, so a page that draws its own empty state has no second one.
    if (!m_empty) {
        m_empty = new StackPage(this, m_sizing == Sizing::shownPage);
        m_empty->setObjectName(m_prefix + QStringLiteral("Empty"));
        m_emptyColumn = Kit::column(m_empty, {0, 0, 0, 0});
        addWidget(m_empty);
    }
    // The empty page itself is kept between calls, but its column is filled anew from `state` each
    // time.
    Kit::clearLayoutItems(m_emptyColumn);
    m_emptyColumn->addWidget(buildEmptyStatePage(state, m_prefix, m_empty));
    setCurrentWidget(m_empty);
}

void PageStateStack::showFailure(const QString &heading, const std::exception_ptr &error, std::function<void()> retry,
                                 const QString &retryCaption)
{
    // `heading` serves twice: it goes into the classification and stands as the heading of the
    // card.
    showFailure(heading, UserErrorText::classifyLoad(error, heading), std::move(retry), retryCaption);
}

void PageStateStack::showFailure(const QString &heading, const UserFacingError &error, std::function<void()> retry,
                                 const QString &retryCaption)
{
    Kit::clearLayoutItems(m_failureColumn);
    auto *view = new AppErrorStateView(heading, error, std::move(retry), m_failure, retryCaption);
    // The view's signal is passed on as the stack's own, so a page can listen to retryRequested as
    // well as hand in `retry`.
    connect(view, &AppErrorStateView::retryRequested, this, &PageStateStack::retryRequested);
    m_failureColumn->addWidget(view, 1);
    setCurrentWidget(m_failure);
}

void PageStateStack::follow(PageLoadBase *load, PageLoadView view)
{
    // Only signals from now on count; the load's present status is not read, so follow() belongs
    // before the load is started. With `this` as context the connection ends with the stack.
    connect(load, &PageLoadBase::started, this, [this, load, keeps = view.keepsContent] {
        // The load may already have ended when this slot runs, for example through an earlier slot
        // on started, and the busy page would then cover its outcome. PageLoad::complete() passes
        // here too, but its finished signal follows within the same call.
        if (load->isRunning() && !(keeps && keeps()))
            showLoading();
    });
    connect(load, &PageLoadBase::finished, this, [this, load, view] {
        if (load->status() == PageLoadBase::Status::failed) {
            // Asked again rather than remembered from the start, since the rows may have come or
            // gone while the load ran.
            if (view.keepsContent && view.keepsContent())
                showContent();
            else
                showFailure(view.failureHeading, load->error(), view.retry, view.retryCaption);
        } else {
            if (view.showLoaded)
                view.showLoaded();
            // With a content set, this replaces any page that `showLoaded` switched to. A page
            // that wants showEmpty() after a load can call it from `finished`, which runs later.
            showContent();
        }
        if (view.finished)
            view.finished();
    });
}

PageStateStack::State PageStateStack::state() const
{
    QWidget *shown = currentWidget();
    if (shown == m_failure)
        return State::failed;
    // m_empty and m_content may still be null, so `shown` is tested first to keep a null current
    // widget from matching them. Whatever matches none of the three counts as loading.
    if (shown && shown == m_empty)
        return State::empty;
    if (shown && shown == m_content)
        return State::content;
    return State::loading;
}
