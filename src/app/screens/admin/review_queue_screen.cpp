/*
 * Shows a queue of review cards whose rows and card contents come from a subclass through
 * loadRows() and cardOf(). The first showing runs start(), which refreshes the compliance status
 * and then calls reload(); reload() moves m_queue through its states, and render() turns that
 * state and the officer flag into the visible page. The coroutines hold a QPointer to the screen
 * and test it after an await before touching members, because the screen can be destroyed while
 * they are suspended.
 */
#include "screens/admin/review_queue_screen.h"

#include "l10n/user_error_text.h"
#include "navigation/safe_navigation.h"
#include "screens/admin/admin_review_components.h"
#include "screens/admin/review_card_delegate.h"
#include "screens/admin/review_card_model.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit_first_load.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/page_state_stack.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace {

QLabel *reviewQueueCentred(const QString &text, QRgb color, QWidget *parent, const QString &name)
{
    QLabel *label = ReviewUi::label(text, 14, 500, color, parent, name);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(24, 24, 24, 24);
    return label;
}

} // namespace

// Loads nothing itself: loadRows() is pure virtual and the subclass is not yet constructed here,
// so the first load waits for showEvent(). The closing render() needs neither virtual method and
// shows the denial or the busy indicator.
ReviewQueueScreen::ReviewQueueScreen(AppState &state, const Texts &texts, QWidget *parent)
    : QWidget(parent), m_state(state), m_texts(texts)
{
    auto *column = Kit::screenColumn(this, texts.objectName, "slate50");

    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("queueTitleBar"));
    bar->setFixedHeight(56);
    bar->setStyleSheet(AppTheme::sheet(QStringLiteral("#queueTitleBar { background: %white; border-bottom: 1px solid %slate100; }")));
    auto *row = Kit::row(bar, {8, 0, 12, 0});
    QToolButton *back = ReviewUi::iconButton(QStringLiteral("arrow_back"), 20, QColor(AppTheme::Palette::slate800),
                                             QStringLiteral("Back"), QStringLiteral("queueBack"), bar, false);
    connect(back, &QToolButton::clicked, this, [this] { SafeNavigation::popOrReplace(this); });
    row->addWidget(back);
    row->addWidget(ReviewUi::label(texts.title, 19, 700, ReviewUi::kValue, bar, QStringLiteral("queueTitle")), 1);
    m_refresh = ReviewUi::iconButton(QStringLiteral("refresh"), 20, QColor(AppTheme::Palette::slate800),
                                     QStringLiteral("Refresh"), QStringLiteral("queueRefresh"), bar, false);
    connect(m_refresh, &QToolButton::clicked, this, [this] { reload(); });
    row->addWidget(m_refresh);
    column->addWidget(bar);

    m_pages = new QStackedWidget(this);
    m_denied = reviewQueueCentred(texts.denied, AppTheme::Palette::slate600, m_pages, QStringLiteral("queueDenied"));
    m_pages->addWidget(m_denied);
    // Red, dark enough to read at 4.5:1 on the page.
    m_failureText = reviewQueueCentred(QString(), AppTheme::Palette::red500, m_pages, QStringLiteral("queueError"));
    m_pages->addWidget(m_failureText);
    // The page states form a stack inside the stack: denial and failure text are pages of m_pages,
    // while busy, empty and list are pages of m_states.
    m_states = new PageStateStack(QStringLiteral("queue"), m_pages);
    m_states->setObjectName(QStringLiteral("queueStates"));
    m_pages->addWidget(m_states);
    // The cards keep 16 px from the screen's edges.
    auto *listPage = new QWidget(m_pages);
    listPage->setObjectName(QStringLiteral("queueList"));
    listPage->setStyleSheet(AppTheme::sheet(QStringLiteral("#queueList { background: %slate50; }")));
    auto *listMargins = Kit::column(listPage, {16, 16, 16, 0});
    m_list = new QListView(listPage);
    m_list->setObjectName(QStringLiteral("queueListView"));
    listMargins->addWidget(m_list);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // With mouse tracking the view gets move events while no button is pressed.
    m_list->setMouseTracking(true);
    m_list->setSpacing(0);
    m_list->setStyleSheet(AppTheme::sheet(QStringLiteral("QListView { background: %slate50; border: none; }")));
    m_model = new ReviewCardModel(m_list);
    m_delegate = new ReviewCardDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    m_states->setContent(listPage);
    column->addWidget(m_pages, 1);

    connect(&m_state, &AppState::changed, this, &ReviewQueueScreen::render);
    render();
}

// While m_states is in front, the name comes from its own current page; otherwise from the page of
// the outer stack.
QString ReviewQueueScreen::currentPage() const
{
    if (m_pages->currentWidget() != m_states)
        return m_pages->currentWidget()->objectName();
    return m_states->currentWidget()->objectName();
}

// Show events come again each time the page returns; m_started goes to the helper so that start()
// belongs to the first showing.
void ReviewQueueScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Kit::startFirstLoad(this, m_started, [this] { start(); });
}

// The status is awaited before the rows, so render() inside reload() already works with the
// refreshed officer flag.
QCoro::Task<> ReviewQueueScreen::start()
{
    QPointer<ReviewQueueScreen> self(this);
    co_await m_state.refreshComplianceOfficerStatus();
    if (!self)
        co_return;
    co_await reload();
}

// Can run at any time and repeatedly, since it derives the page from the current state alone. The
// officer flag outranks the load: without it the denial shows, and Refresh is hidden, whatever
// m_queue says.
void ReviewQueueScreen::render()
{
    const bool officer = m_state.isComplianceOfficer;
    m_refresh->setVisible(officer);
    if (!officer) {
        m_pages->setCurrentWidget(m_denied);
        return;
    }
    m_pages->setCurrentWidget(m_states);
    // The empty state is built once per showing: a notification of AppState leaves it be.
    const auto showEmpty = [this] {
        if (m_states->state() == PageStateStack::State::empty)
            return;
        PageEmptyState empty;
        empty.title = m_texts.empty;
        m_states->showEmpty(empty);
    };
    // A queue not yet started looks like a loading one, so the page is busy from its first paint.
    switch (m_queue) {
    case Queue::notStarted:
    case Queue::loading:
        m_states->showLoading();
        break;
    case Queue::failed:
        if (m_texts.failureLooksEmpty) {
            showEmpty();
            break;
        }
        // The failure in words, in red; the title bar's Refresh tries again.
        m_pages->setCurrentWidget(m_failureText);
        break;
    case Queue::loaded:
        if (m_model->rowCount() == 0)
            showEmpty();
        else
            m_states->showContent();
        break;
    }
}

// Each call takes a new serial, and only the holder of the newest may publish. If Refresh is
// pressed while load 1 runs, m_loadSerial becomes 2; when load 1 returns, 1 differs from 2 and
// both its rows and its failure are dropped, whichever load ends first.
QCoro::Task<> ReviewQueueScreen::reload()
{
    QPointer<ReviewQueueScreen> self(this);
    const int serial = ++m_loadSerial;
    m_queue = Queue::loading;
    m_failure = nullptr;
    render();
    QList<QVariantMap> rows;
    std::exception_ptr failure;
    try {
        rows = co_await loadRows();
    } catch (...) {
        // Kept rather than handled here, so that the check for a closed screen or a later reload
        // covers failures as well as rows.
        failure = std::current_exception();
    }
    if (!self || serial != m_loadSerial)
        co_return; // a later reload shows its own list
    if (failure) {
        m_failure = failure;
        m_queue = Queue::failed;
        m_failureText->setText(UserErrorText::loadMessage(failure, m_texts.failureHeading));
    } else {
        QList<ReviewCard> cards;
        for (const QVariantMap &row : rows)
            cards.append(cardOf(row));
        // The model must be filled before render(), which chooses between the empty state and the
        // list by the row count. Until a load succeeds the model keeps its earlier cards, hidden
        // behind the busy or failure page.
        m_model->setCards(cards);
        m_queue = Queue::loaded;
    }
    render();
}
