/*
 * Shared building blocks for the exporter pages: a grid layout for cards, a scrolling page body, a
 * top bar with a back button, and helpers that build or configure them. The grid runs one routine
 * both to measure and to place, so the height it reports for a width matches what it then lays
 * out. The page body nests a column of children in a width-limited wrapper, picks its margins
 * again on resize, and announces refreshes by a signal that reloadOnRefresh ties to a page's
 * loader. The top bar settles its back button when shown, since only then is its place under a
 * Navigator known.
 */
#include "screens/exporter/exporter_responsive_layout.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "services/exporter/exporter_workflow_refresh.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/exporter/exporter_desktop_pane_scope.h"
#include "widgets/kit/kit.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/scroll_slack.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/responsive_content_wrapper.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <cmath>

// ---- Card grid ----

ExporterCardGridRule ExporterCardGridRule::compute(double width, double minCardWidth, double spacing)
{
    ExporterCardGridRule rule;
    // Below one and a half minimum widths a single card takes the whole width. With a minimum of
    // 300, a width of 440 gives one card of 440.
    if (width < 1.5 * minCardWidth) {
        rule.columns = 1;
        rule.cardWidth = width;
        return rule;
    }
    // The lower bound of 2 can make cards narrower than the minimum. With minimum 300 and spacing
    // 16, a width of 500 fits floor(500 / 316) = 1, is raised to 2, and gives cards of (500 - 16)
    // / 2 = 242. A width of 1000 gives 3 columns of about 322.67.
    rule.columns = qBound(2, int(std::floor(width / (minCardWidth + spacing))), 3);
    rule.cardWidth = (width - (rule.columns - 1) * spacing) / rule.columns;
    return rule;
}

ExporterCardGridLayout::ExporterCardGridLayout(QWidget *parent, int minCardWidth, int spacing)
    : QLayout(parent), m_minCardWidth(minCardWidth), m_spacing(spacing)
{
    // arrange() fills the whole rectangle it is given and reads no margins, so the style's default
    // margins are cleared to agree with that.
    setContentsMargins(0, 0, 0, 0);
}

ExporterCardGridLayout::~ExporterCardGridLayout()
{
    // The layout owns its items but not the widgets in them, which belong to their parent widget.
    // The loop ends when takeAt() returns null on the empty list.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ExporterCardGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int ExporterCardGridLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *ExporterCardGridLayout::itemAt(int index) const
{
    // value() yields null for an index out of range, which is how Qt's layout code detects the end
    // of the items.
    return m_items.value(index);
}

QLayoutItem *ExporterCardGridLayout::takeAt(int index)
{
    // QList::takeAt() requires a valid index, so the range is checked first; null also tells
    // callers that nothing is left.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QSize ExporterCardGridLayout::sizeHint() const
{
    return minimumSize();
}

QSize ExporterCardGridLayout::minimumSize() const
{
    // The height the cards take follows the width (heightForWidth); the least any width
    // needs is the tallest card. The cards stacked in one column are no minimum: a scroll
    // area holding the grid would keep that height at every width and scroll over blank.
    int width = 0;
    int height = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // A card's own minimum counts only up to m_minCardWidth, so one wide card cannot force the
        // page wider. The height is still measured at the larger of the two: a card needing 360
        // against a minimum of 300 adds 300 to the width but is measured at 360.
        width = qMax(width, qMin(item->minimumSize().width(), m_minCardWidth));
        const int cardWidth = qMax(item->minimumSize().width(), m_minCardWidth);
        height = qMax(height, item->hasHeightForWidth() ? item->heightForWidth(cardWidth) : item->sizeHint().height());
    }
    return {width, height};
}

int ExporterCardGridLayout::heightForWidth(int width) const
{
    // A dry run from y = 0 that moves nothing.
    return arrange(QRect(0, 0, width, 0), false);
}

void ExporterCardGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Lays the cards out row by row and returns the total height; with apply false it only measures.
// Hidden cards are dropped first, so they leave no gap, and a grid with none shown has height 0. A
// last row that is not full keeps the column width of the others.
int ExporterCardGridLayout::arrange(const QRect &rect, bool apply) const
{
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            shown.append(item);
    if (shown.isEmpty())
        return 0;
    const ExporterCardGridRule rule = ExporterCardGridRule::compute(rect.width(), m_minCardWidth, m_spacing);
    int y = rect.y();
    for (qsizetype start = 0; start < shown.size(); start += rule.columns) {
        int rowHeight = 0;
        const qsizetype end = qMin(start + rule.columns, shown.size());
        for (qsizetype i = start; i < end; ++i) {
            QLayoutItem *item = shown.at(i);
            // Measured at the same floored width that setGeometry() receives below, so wrapped
            // text gets the height it was measured for.
            const int w = int(std::floor(rule.cardWidth));
            const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
            rowHeight = qMax(rowHeight, h);
        }
        // A second pass is needed because every card in a row is given the height of the tallest,
        // known only once the whole row is measured.
        for (qsizetype i = start; i < end && apply; ++i) {
            const int column = int(i - start);
            // The position comes from the unrounded width, so rounding does not add up across
            // columns. For a width of 1000 with three columns and spacing 16, the cards start at
            // 0, 339 and 677, each 322 wide.
            const int x = rect.x() + int(std::round(column * (rule.cardWidth + m_spacing)));
            shown.at(i)->setGeometry(QRect(x, y, int(std::floor(rule.cardWidth)), rowHeight));
        }
        // Spacing goes between rows only. Rows of 100 and 80 with spacing 16 give 196.
        y += rowHeight + (end < shown.size() ? m_spacing : 0);
    }
    return y - rect.y();
}

// ---- List page ----

ExporterListView::ExporterListView(const QList<QWidget *> &children, std::optional<QMargins> padding, QWidget *parent)
    : QScrollArea(parent), m_padding(padding)
{
    setObjectName(QStringLiteral("exporterListView"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The view must be able to take focus for keyPressEvent() to receive the refresh keys.
    setFocusPolicy(Qt::StrongFocus);
    // The bar shows only when the page is longer than the view: a desktop has no pull to
    // refresh that would need a short page to scroll.
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea#exporterListView { background: transparent; }"));
    PullToRefresh::attachInstant(this, [this] { Q_EMIT refreshRequested(); });

    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("exporterListColumn"));
    m_columnLayout = Kit::column(m_column, {0, 0, 0, 0}, 16);
    m_wrapper = new ResponsiveContentWrapper(m_column, ExporterResponsiveLayout::kMaxContentWidth, QMargins());
    m_wrapper->setAttribute(Qt::WA_TranslucentBackground);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("exporterListPage"));
    auto *pageLayout = Kit::column(page, {0, 0, 0, 0});
    pageLayout->addWidget(m_wrapper);
    // The stretch takes the spare height of a short page, so the cards stay at the top at their
    // own height.
    pageLayout->addStretch(1);
    setWidget(page);
    setChildren(children);
    // Needs m_wrapper, and comes before the slack fitter, which then works on the margins set
    // here.
    applyPadding();
    ScrollSlack::absorb(this, m_wrapper->layout());
}

void ExporterListView::setChildren(const QList<QWidget *> &children)
{
    Kit::clearLayoutItems(m_columnLayout);
    // Null entries are skipped, so a caller may list a widget that exists only in some layouts.
    for (QWidget *child : children)
        if (child)
            m_columnLayout->addWidget(child);
}

void ExporterListView::applyPadding()
{
    // Set only when the padding the width asks for changes: the viewport's resizes (a scroll
    // bar shown or hidden) come here too, and resetting the margin then would undo the bottom
    // margin the slack fitter shortened, showing and hiding the bar for ever.
    const QMargins padding = m_padding.value_or(ExporterResponsiveLayout::bodyPadding(this));
    if (padding == m_appliedPadding)
        return;
    // Recorded before the margins change, so a resize caused by the change finds equal values and
    // stops at the check above.
    m_appliedPadding = padding;
    m_wrapper->layout()->setContentsMargins(padding);
}

void ExporterListView::pullToRefresh()
{
    // Back to the top first; a view without an attached PullToRefresh only scrolls.
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    if (PullToRefresh *pull = PullToRefresh::of(this))
        pull->refresh();
}

void ExporterListView::setAwaitedRefresh(std::function<QCoro::Task<>()> refresh)
{
    // The signal still goes out before the awaited work starts, so slots connected by
    // reloadOnRefresh() run in this mode too. The coroutine uses the captured function, so the
    // lambda object has to live until the wait ends.
    PullToRefresh::attach(this, [this, refresh = std::move(refresh)]() -> QCoro::Task<> {
        Q_EMIT refreshRequested();
        co_await refresh();
    });
}

void ExporterListView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    applyPadding();
}

void ExporterListView::keyPressEvent(QKeyEvent *event)
{
    // F5 is tested by itself because the platform's standard refresh shortcut may be another key.
    // Returning here keeps the event from the scroll area; other keys go on to it for scrolling.
    if (event->key() == Qt::Key_F5 || event->matches(QKeySequence::Refresh)) {
        pullToRefresh();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

// ---- App bar ----

ExporterAppBar::ExporterAppBar(const QString &title, const QString &subtitle, const QList<QWidget *> &actions,
                               QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("exporterAppBar"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#exporterAppBar { background: %white; border-bottom: 1px solid %slate100; }")));
    setMinimumHeight(56);
    auto *row = Kit::row(this, {8, 6, 12, 6}, 8);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("appBarBack"));
    m_back->setToolTip(QStringLiteral("Back"));
    m_back->setAutoRaise(true);
    m_back->setIcon(ShellIcon::icon(QStringLiteral("arrow_back"), 20, QColor(AppTheme::Palette::slate800)));
    m_back->setIconSize(QSize(20, 20));
    // Hidden until showEvent(), as the bar is not yet placed in a page here.
    m_back->hide();
    // The handler is looked up at each click, so one set after construction takes effect; without
    // one the navigator decides where to go.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_backHandler)
            m_backHandler();
        else
            SafeNavigation::popOrReplace(this);
    });
    row->addWidget(m_back);
    auto *lines = Kit::column(nullptr, 0);
    m_title = Kit::text(title, {18, 700}, this, Kit::TextLook::bodyLine);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    lines->addWidget(m_title);
    m_subtitle =
        Kit::text(subtitle, {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, this, Kit::TextLook::bodyLine);
    m_subtitle->setObjectName(QStringLiteral("appBarSubtitle"));
    m_subtitle->setVisible(!subtitle.isEmpty());
    lines->addWidget(m_subtitle);
    row->addLayout(lines, 1);
    for (QWidget *action : actions) {
        // The bar takes ownership of the actions. Unlike the list's children, they must not be
        // null.
        action->setParent(this);
        row->addWidget(action);
    }
}

QString ExporterAppBar::title() const
{
    return m_title->text();
}

QString ExporterAppBar::subtitle() const
{
    return m_subtitle->text();
}

void ExporterAppBar::setAlwaysShowBack(bool on)
{
    m_alwaysShowBack = on;
    updateBack();
}

void ExporterAppBar::setBackAllowed(bool allowed)
{
    m_backAllowed = allowed;
    updateBack();
}

void ExporterAppBar::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    updateBack();
}

// Decides in order: a disallowed back button stays hidden even if m_alwaysShowBack is set, then
// m_alwaysShowBack shows it, and otherwise the page's position in the nearest Navigator counts.
void ExporterAppBar::updateBack()
{
    if (!m_backAllowed) {
        m_back->hide();
        return;
    }
    if (m_alwaysShowBack) {
        m_back->show();
        return;
    }
    // A tab's root page has nothing to go back to; a pushed page has.
    bool pushed = false;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            QWidget *page = nullptr;
            // Climbs again to find the ancestor directly below the navigator, which is the page it
            // knows. Index 0 is the root and hides the button, 1 or more shows it; a page it does
            // not know, or a bar placed straight in the navigator, hides it too. The innermost
            // navigator decides.
            for (QWidget *p = parentWidget(); p && p != navigator; p = p->parentWidget())
                page = p;
            pushed = page && navigator->indexOf(page) > 0;
            break;
        }
    }
    m_back->setVisible(pushed);
}

// ---- Helpers ----

namespace ExporterResponsiveLayout {

QMargins bodyPadding(const QWidget *context)
{
    const int side = DesktopModalHelper::isDesktop(context) ? 24 : 20;
    return QMargins(side, side, side, side);
}

QWidget *wrapContent(const QWidget *context, QWidget *content, std::optional<QMargins> padding)
{
    return new ResponsiveContentWrapper(content, kMaxContentWidth, padding.value_or(bodyPadding(context)));
}

void fillPageGround(QWidget *page)
{
    // A plain widget does not paint its palette's Window colour unless auto fill is on.
    page->setAutoFillBackground(true);
    QPalette ground = page->palette();
    ground.setColor(QPalette::Window, QColor::fromRgba(AppTheme::Palette::slate50));
    page->setPalette(ground);
}

// The context is unused, because the list works out its own padding at each resize. The list has
// no parent until the caller places it.
ExporterListView *constrainedListView(const QWidget *, const QList<QWidget *> &children, std::optional<QMargins> padding)
{
    return new ExporterListView(children, padding);
}

void reloadOnRefresh(ExporterListView *list, QObject *context, std::function<void()> reload, bool onWorkflowTick)
{
    QObject::connect(list, &ExporterListView::refreshRequested, context, reload);
    // The refresh object is shared by all pages, so the context is what ends this connection when
    // a page is destroyed.
    if (onWorkflowTick)
        QObject::connect(&ExporterWorkflowRefresh::instance(), &ExporterWorkflowRefresh::changed, context, reload);
}

QWidget *cardGrid(const QList<QWidget *> &cards, int minCardWidth, int spacing)
{
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("exporterCardGrid"));
    auto *layout = new ExporterCardGridLayout(grid, minCardWidth, spacing);
    for (QWidget *card : cards)
        layout->addWidget(card);
    if (cards.isEmpty())
        grid->setFixedHeight(0);
    return grid;
}

int formMaxWidth(const QWidget *context)
{
    return DesktopModalHelper::isDesktop(context) ? 880 : 760;
}

QWidget *wrapFormBody(const QWidget *context, QWidget *form)
{
    return new ResponsiveContentWrapper(form, formMaxWidth(context), QMargins());
}

// Makes the view flow its items left to right in wrapped rows that are laid out again on resize.
// With both scroll bars off and a fixed vertical policy, the caller has to set a height that holds
// all rows, and set it again when they change; relayoutOnRowChanges() can trigger that.
void prepareCardList(QListView *view)
{
    view->setViewMode(QListView::ListMode);
    view->setFlow(QListView::LeftToRight);
    view->setWrapping(true);
    view->setMovement(QListView::Static);
    view->setResizeMode(QListView::Adjust);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
    view->setMouseTracking(true);
    view->viewport()->setAutoFillBackground(false);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFrame *footerBar(const QString &objectName, QWidget *parent)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(objectName);
    bar->setAttribute(Qt::WA_StyledBackground, true);
    // The theme colours are filled in before arg() inserts the name, so the name itself is not
    // searched for colour tokens.
    bar->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#%1 { background: %white; border-top: 1px solid %slate200; }")).arg(objectName));
    return bar;
}

ExporterAppBar *workstationAppBar(const QWidget *context, const QString &title, const QList<QWidget *> &actions,
                                  const QString &subtitle)
{
    // In a workstation pane there is no bar and the result is null. The actions are deleted there
    // since no bar takes them over, so callers give them up in both cases and must not use them
    // after a null result.
    if (ExporterDesktopPaneScope::isWorkstationPane(context)) {
        for (QWidget *action : actions)
            delete action;
        return nullptr;
    }
    return new ExporterAppBar(title, subtitle, actions);
}

void relayoutOnRowChanges(QAbstractItemModel *model, QObject *context, const std::function<void()> &relayout,
                          bool onDataChange)
{
    // These signals fire after the model has changed, so relayout sees the new row count.
    // onDataChange adds edits inside rows, for views whose row heights depend on their content.
    QObject::connect(model, &QAbstractItemModel::modelReset, context, relayout);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, context, relayout);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, context, relayout);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, context, relayout);
    if (onDataChange)
        QObject::connect(model, &QAbstractItemModel::dataChanged, context, relayout);
}

} // namespace ExporterResponsiveLayout
