/*
 * Shows a QTabBar at its full natural width inside a scroll area whose view is cut to whole tabs.
 * Arrow clicks, a change of the current tab, resizing, showing and changes to the tabs all end in
 * refit(), which settles the first and last tab shown, the view's width, the scroll position and
 * the arrows. step() and showTab() only propose a new m_first; refit() may still correct it. The
 * event filter watches the viewport and the bar for changes that do not resize the strip itself.
 */
#include "widgets/whole_tab_strip.h"

#include "widgets/shell/shell_icon.h"

#include <QtCore/QEvent>
#include <QtCore/QScopedValueRollback>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <algorithm>

namespace {

constexpr int kArrowSize = 28;
constexpr int kArrowGap = 4;

QToolButton *wholeTabArrow(const QString &name, const QString &icon, const QString &tip, QWidget *parent)
{
    auto *arrow = new QToolButton(parent);
    arrow->setObjectName(name);
    arrow->setIcon(ShellIcon::icon(icon, 16, QColor(0x33, 0x41, 0x55)));
    arrow->setIconSize(QSize(16, 16));
    arrow->setToolTip(tip);
    arrow->setCursor(Qt::PointingHandCursor);
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setFixedSize(kArrowSize, kArrowSize);
    arrow->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 14px; }"
                                        "QToolButton:hover { background: #E2E8F0; }"));
    arrow->hide();
    return arrow;
}

} // namespace

WholeTabStrip::WholeTabStrip(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_view = new QScrollArea(this);
    m_view->setObjectName(QStringLiteral("tabStripView"));
    m_view->setFrameShape(QFrame::NoFrame);
    // The scroll area must not size the bar: refit() gives it its natural width, which may exceed
    // the view.
    m_view->setWidgetResizable(false);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_view->viewport()->setAutoFillBackground(false);
    m_bar = new QTabBar;
    m_bar->setExpanding(false);
    m_bar->setUsesScrollButtons(false);
    m_bar->setElideMode(Qt::ElideNone);
    m_bar->setAutoFillBackground(false);
    m_view->setWidget(m_bar);
    // A title set anew changes the bar's width; its request to be laid out again comes to
    // the view's viewport, where no layout takes it.
    m_view->viewport()->installEventFilter(this);
    m_bar->installEventFilter(this);
    m_back = wholeTabArrow(QStringLiteral("tabStripBack"), QStringLiteral("chevron_left"), QStringLiteral("Previous tabs"), this);
    m_forward =
        wholeTabArrow(QStringLiteral("tabStripForward"), QStringLiteral("chevron_right"), QStringLiteral("More tabs"), this);
    connect(m_back, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_forward, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_bar, &QTabBar::currentChanged, this, [this](int index) { showTab(index); });
}

// Width in pixels from the left edge of `first` to the right edge of `last`. QRect::right() is the
// last pixel inside, hence the + 1: tabs covering 0..99 and 100..179 give 179 - 0 + 1 = 180.
int WholeTabStrip::span(int first, int last) const
{
    return m_bar->tabRect(last).right() - m_bar->tabRect(first).left() + 1;
}

// Returns at least `first`, even when that tab alone is wider than `room`, so the line is never
// empty; refit() then limits the view to the strip's width.
int WholeTabStrip::lastFitting(int first, int room) const
{
    int last = first;
    while (last + 1 < m_bar->count() && span(first, last + 1) <= room)
        ++last;
    return last;
}

// Width left for tabs once both arrows are shown, with a gap beside each: a strip of 300 px leaves
// 300 - 56 - 8 = 236.
int WholeTabStrip::room() const
{
    return std::max(0, width() - 2 * kArrowSize - 2 * kArrowGap);
}

void WholeTabStrip::step(int by)
{
    m_first = std::clamp(m_first + by, 0, std::max(0, m_bar->count() - 1));
    refit();
}

void WholeTabStrip::showTab(int index)
{
    if (index < 0 || index >= m_bar->count())
        return;
    // When the whole bar fits, m_first needs no choice, as refit() sets it back to 0.
    if (m_bar->sizeHint().width() > width()) {
        if (index < m_first) {
            m_first = index;
        } else if (index > m_last) {
            // The first tab after which `index` still shows whole.
            m_first = index;
            // Walks back from `index` while the tabs up to it still fit. With room for 236 px and
            // tabs of 100 px, index 4 gives first tab 3: two tabs take 200, three would take 300.
            while (m_first > 0 && span(m_first - 1, index) <= room())
                --m_first;
        }
    }
    refit();
}

void WholeTabStrip::refit()
{
    // Setting the height and resizing the bar below can bring resize or layout events back here;
    // the flag ends such nested calls and is restored on every return.
    if (m_fitting)
        return;
    const QScopedValueRollback<bool> fitting(m_fitting, true);
    const QSize natural = m_bar->sizeHint();
    if (minimumHeight() != natural.height() || maximumHeight() != natural.height())
        setFixedHeight(natural.height());
    m_bar->resize(natural);
    const int count = m_bar->count();
    const int top = 0;
    if (count == 0 || natural.width() <= width()) {
        m_first = 0;
        m_last = std::max(0, count - 1);
        m_back->hide();
        m_forward->hide();
        m_view->setGeometry(0, top, std::min(natural.width(), width()), natural.height());
        m_view->horizontalScrollBar()->setValue(0);
        return;
    }
    const int available = room();
    m_first = std::clamp(m_first, 0, count - 1);
    m_last = lastFitting(m_first, available);
    // Moved to the end, the line shows as many tabs as fit rather than leaving room unused.
    while (m_first > 0 && m_last == count - 1 && span(m_first - 1, m_last) <= available) {
        // A step past this point is undone here: with five 100 px tabs and 236 px of room, m_first
        // = 4 goes back to 3, since tabs 3 and 4 fit together.
        --m_first;
        m_last = lastFitting(m_first, available);
    }
    m_view->setGeometry(0, top, std::min(span(m_first, m_last), width()), natural.height());
    // Set after the geometry, because the scroll bar clamps its value to a range that depends on
    // the view's width.
    m_view->horizontalScrollBar()->setValue(m_bar->tabRect(m_first).left());
    const int arrowTop = std::max(0, (natural.height() - kArrowSize) / 2);
    m_forward->move(width() - kArrowSize, arrowTop);
    m_back->move(width() - 2 * kArrowSize - kArrowGap, arrowTop);
    m_back->setEnabled(m_first > 0);
    m_forward->setEnabled(m_last < count - 1);
    m_back->show();
    m_forward->show();
}

void WholeTabStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refit();
}

void WholeTabStrip::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refit();
}

bool WholeTabStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::LayoutRequest)
        refit();
    // The bar measures its tabs in the new style or font once it has taken it.
    else if (watched == m_bar && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange))
        QMetaObject::invokeMethod(this, &WholeTabStrip::refit, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}
