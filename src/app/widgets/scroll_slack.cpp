#include "widgets/scroll_slack.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace {

// Runs its look at an area once the events of the moment are handled, however often it is
// asked in between.
class QueuedLook : public QObject
{
public:
    using QObject::QObject;

protected:
    void schedule()
    {
        if (m_queued)
            return;
        m_queued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_queued = false;
            look();
        }, Qt::QueuedConnection);
    }
    virtual void look() = 0;

private:
    bool m_queued = false;
};

class SlackFitter : public QueuedLook
{
public:
    SlackFitter(QScrollArea *area, QLayout *padded, int most)
        : QueuedLook(area)
        , m_area(area)
        , m_padded(padded)
        , m_natural(padded->contentsMargins().bottom())
        , m_set(m_natural)
        , m_most(most)
    {
        // The fitter goes with the layout it shortens (a step's content replaced).
        connect(padded, &QObject::destroyed, this, &QObject::deleteLater);
        m_viewport = area->viewport();
        m_viewport->installEventFilter(this);
        m_content = area->widget();
        if (m_content)
            m_content->installEventFilter(this);
        schedule();
    }

protected:
    // Events reach the filter while the area is being destroyed too (its viewport and content
    // go after it has stopped being a scroll area), so the watched objects are told apart by
    // the pointers kept here and the area itself is not touched.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((watched == m_viewport && event->type() == QEvent::Resize)
            || (watched == m_content && event->type() == QEvent::LayoutRequest))
            schedule();
        return QObject::eventFilter(watched, event);
    }

private:
    void look() override { fit(); }

    // The content's height at `width`, as the area sizes a resizable content.
    static int contentHeight(QWidget *content, int width)
    {
        int height = content->minimumSizeHint().height();
        if (content->hasHeightForWidth())
            height = std::max(height, content->heightForWidth(width));
        else if (content->layout() && content->layout()->hasHeightForWidth())
            height = std::max(height, content->layout()->totalHeightForWidth(width));
        return std::max(height, content->minimumHeight());
    }

    void fit()
    {
        QWidget *content = m_area ? m_area->widget() : nullptr;
        if (!content || !m_padded)
            return;
        QMargins margins = m_padded->contentsMargins();
        // The page set a margin of its own since: that is the full one now.
        if (margins.bottom() != m_set)
            m_natural = margins.bottom();
        const int taken = m_natural - margins.bottom();
        // The view without a vertical bar: a page that fits needs none.
        const int frame = 2 * m_area->frameWidth();
        const int width = m_area->width() - frame;
        int view = m_area->height() - frame;
        if (m_area->horizontalScrollBar()->isVisible())
            view -= m_area->horizontalScrollBar()->height();
        const int overrun = contentHeight(content, width) + taken - view;
        const int wanted = (overrun > 0 && overrun <= m_most && overrun <= m_natural) ? m_natural - overrun : m_natural;
        if (wanted != margins.bottom()) {
            margins.setBottom(wanted);
            m_padded->setContentsMargins(margins);
        }
        m_set = wanted;
        // A bar shown while the page was taller stays once it fits: the area asks the page
        // for its height at the narrower width the bar leaves, where wrapped lines make it
        // taller again. A page that fits the whole view is asked again without the bar.
        QScrollBar *bar = m_area->verticalScrollBar();
        if (bar->isVisible() && m_area->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded
            && contentHeight(content, width) <= view) {
            m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        }
    }

    QPointer<QScrollArea> m_area;
    QPointer<QLayout> m_padded;
    QPointer<QObject> m_viewport;
    QPointer<QObject> m_content;
    int m_natural = 0;
    int m_set = 0;
    int m_most = 0;
};

class IdleBarDropper : public QueuedLook
{
public:
    explicit IdleBarDropper(QAbstractScrollArea *area) : QueuedLook(area), m_area(area), m_viewport(area->viewport())
    {
        m_viewport->installEventFilter(this);
        connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { schedule(); });
        schedule();
    }

protected:
    // As in the fitter: the viewport's own events come while the area is being destroyed,
    // when it is no scroll area any more, so it is told by the pointer kept here.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_viewport && event->type() == QEvent::Resize)
            schedule();
        return QObject::eventFilter(watched, event);
    }

private:
    void look() override { ask(); }

    void ask()
    {
        if (m_asking)
            return;
        QScrollBar *bar = m_area ? m_area->verticalScrollBar() : nullptr;
        if (!bar || !bar->isVisible() || m_area->verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
            return;
        // Asked before at this width and range: the content did not fit then either.
        const QPair<int, int> asked{m_area->viewport()->width(), bar->maximum()};
        if (asked == m_refused)
            return;
        m_asking = true;
        m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (auto *view = qobject_cast<QAbstractItemView *>(m_area.data()))
            view->doItemsLayout();
        const bool fits = bar->maximum() <= bar->minimum();
        m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        if (auto *view = qobject_cast<QAbstractItemView *>(m_area.data()); view && !fits)
            view->doItemsLayout();
        m_asking = false;
        m_refused = fits ? QPair<int, int>{-1, -1} : QPair<int, int>{m_area->viewport()->width(), bar->maximum()};
    }

    QPointer<QAbstractScrollArea> m_area;
    QPointer<QObject> m_viewport;
    QPair<int, int> m_refused{-1, -1};
    bool m_asking = false;
};

} // namespace

namespace ScrollSlack {

void dropIdleBar(QAbstractScrollArea *area)
{
    if (area)
        new IdleBarDropper(area);
}


void absorb(QScrollArea *area, QLayout *padded, int most)
{
    if (area && padded)
        new SlackFitter(area, padded, most);
}

} // namespace ScrollSlack
