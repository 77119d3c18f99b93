#include "widgets/notice_space.h"

#include <QtCore/QVariant>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTextEdit>

#include <algorithm>

namespace {

// Space kept between a notice and what it keeps clear of.
constexpr int kNoticeGap = 6;
// A notice never goes higher than this below the window's top.
constexpr int kNoticeTopLimit = 8;
// A view that gives up a strip to a notice keeps at least this much.
constexpr int kNoticeMinimumView = 48;

bool noticeFlagged(const QWidget *w, const char *property)
{
    return w->property(property).toBool();
}

bool noticeInside(const QWidget *w, const QWidget *root)
{
    for (; w && w != root; w = w->parentWidget()) {
        if (noticeFlagged(w, NoticeSpace::kNoticeProperty))
            return true;
    }
    return false;
}

bool noticeIsButton(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QTabBar *>(w);
}

bool noticeIsField(const QWidget *w)
{
    if (qobject_cast<const QLineEdit *>(w)) {
        const QWidget *parent = w->parentWidget();
        return !(parent && (qobject_cast<const QComboBox *>(parent) || qobject_cast<const QAbstractSpinBox *>(parent)));
    }
    if (qobject_cast<const QAbstractSlider *>(w))
        return !qobject_cast<const QScrollBar *>(w);
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
           || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w);
}

// A widget that paints words of its own (a chip, a pill), read as a label is.
bool noticeIsRead(const QWidget *w)
{
    return noticeFlagged(w, NoticeSpace::kReadProperty);
}

bool noticeIsFooter(const QWidget *w)
{
    return noticeFlagged(w, NoticeSpace::kKeepClearProperty) || qobject_cast<const QDialogButtonBox *>(w);
}

// The view a notice's place takes a strip from, judged as it stands without the strip.
struct NoticeHeld
{
    const QAbstractScrollArea *area = nullptr;
    int yield = 0;
};

// A widget's rectangle in `window`, clipped by its parents; a held view is taken whole.
QRect noticeShown(const QWidget *widget, const QWidget *window, const QRect &own, const NoticeHeld &held)
{
    if (!widget || !window || !window->isAncestorOf(widget))
        return {};
    QRect shown(widget->mapTo(window, own.topLeft()), own.size());
    for (const QWidget *p = widget->parentWidget(); p && p != window; p = p->parentWidget()) {
        QRect box(p->mapTo(window, QPoint(0, 0)), p->size());
        if (held.area && p == held.area->viewport())
            box.setBottom(box.bottom() + held.yield);
        shown &= box;
    }
    return shown & window->rect();
}

void noticeAppend(QList<QRect> &out, const QWidget *w, const QWidget *window, const NoticeHeld &held = {})
{
    const QRect r = noticeShown(w, window, w->rect(), held);
    if (!r.isEmpty())
        out.append(r);
}

// The front layer's widgets of one kind.
QList<QRect> noticeAreas(const QWidget *window, bool buttons, bool fields, bool footers, const NoticeHeld &held = {})
{
    QList<QRect> out;
    const QWidget *layer = NoticeSpace::topModalLayer(window);
    const QWidget *root = layer ? layer : window;
    const QList<QWidget *> all = root->findChildren<QWidget *>();
    for (const QWidget *w : all) {
        if (!w->isVisible() || w->isWindow())
            continue;
        const bool wanted = (footers && noticeIsFooter(w)) || (buttons && noticeIsButton(w)) || (fields && noticeIsField(w));
        if (wanted && !noticeInside(w, root))
            noticeAppend(out, w, window, held);
    }
    return out;
}

// What a label shows the person, in its own coordinates: its text, or a picture no larger
// than half its window each way (an icon, a badge, a photo; not a backdrop); empty when it
// shows neither.
QRect noticeLabelText(const QLabel *label)
{
    if (!label->pixmap().isNull()) {
        const QWidget *window = label->window();
        const bool backdrop = label->width() * 2 > window->width() && label->height() * 2 > window->height();
        return backdrop ? QRect() : label->contentsRect();
    }
    if (label->text().trimmed().isEmpty())
        return {};
    const QRect box = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (rich || label->wordWrap() || label->text().contains(QLatin1Char('\n')))
        return box;
    return label->style()->itemTextRect(label->fontMetrics(), box, int(label->alignment()), true, label->text()) & box;
}

// The rows an item view shows, in its viewport's coordinates: from its top to the end of
// its last row. `extra` px below the viewport count as part of it (a strip it gave up).
QRect noticeViewRows(const QAbstractItemView *view, int extra)
{
    const QAbstractItemModel *model = view->model();
    if (!model || model->rowCount(view->rootIndex()) == 0)
        return {};
    const int rows = model->rowCount(view->rootIndex());
    const QRect last = view->visualRect(model->index(rows - 1, 0, view->rootIndex()));
    const QRect viewport = view->viewport()->rect().adjusted(0, 0, 0, extra);
    if (!last.isValid())
        return viewport;
    QRect shown = viewport;
    shown.setBottom(std::min(viewport.bottom(), last.bottom()));
    return shown;
}

QList<QRect> noticeReadAreas(const QWidget *window, const NoticeHeld &held)
{
    QList<QRect> out;
    const QWidget *layer = NoticeSpace::topModalLayer(window);
    const QWidget *root = layer ? layer : window;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->isWindow() || noticeInside(label, root))
            continue;
        const QRect text = noticeLabelText(label);
        if (text.isEmpty())
            continue;
        const QRect r = noticeShown(label, window, text, held);
        if (!r.isEmpty())
            out.append(r);
    }
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        if (noticeIsRead(w) && w->isVisible() && !w->isWindow() && !noticeInside(w, root))
            noticeAppend(out, w, window, held);
    }
    for (const QAbstractItemView *view : root->findChildren<QAbstractItemView *>()) {
        if (!view->isVisible() || view->isWindow() || noticeInside(view, root))
            continue;
        const QRect rows = noticeViewRows(view, held.area == view ? held.yield : 0);
        if (rows.isEmpty())
            continue;
        const QRect r = noticeShown(view->viewport(), window, rows, held.area == view ? NoticeHeld{} : held);
        if (!r.isEmpty())
            out.append(r);
    }
    return out;
}

// The lowest place for `preferred` moved up, clear of `obstacles`; empty when none.
QRect noticeLowestClear(const QRect &preferred, const QList<QRect> &obstacles)
{
    QList<QRect> padded;
    padded.reserve(obstacles.size());
    for (const QRect &r : obstacles) {
        const QRect grown = r.adjusted(0, -kNoticeGap, 0, kNoticeGap);
        if (grown.left() <= preferred.right() && grown.right() >= preferred.left())
            padded.append(grown);
    }
    QList<int> bottoms{preferred.bottom()};
    for (const QRect &r : std::as_const(padded)) {
        if (r.top() - 1 < preferred.bottom())
            bottoms.append(r.top() - 1);
    }
    std::sort(bottoms.begin(), bottoms.end(), std::greater<int>());
    for (const int bottom : std::as_const(bottoms)) {
        QRect candidate = preferred;
        candidate.moveBottom(bottom);
        if (candidate.top() < kNoticeTopLimit)
            break;
        const bool clear = std::none_of(padded.cbegin(), padded.cend(),
                                        [&candidate](const QRect &r) { return r.intersects(candidate); });
        if (clear)
            return candidate;
    }
    return {};
}

// A view's margins are set by the view's own class; a notice sets the strip it takes.
struct NoticeViewMargins : QAbstractScrollArea
{
    static QMargins of(const QAbstractScrollArea *area)
    {
        const auto getter = &NoticeViewMargins::viewportMargins;
        return (area->*getter)();
    }
    static void set(QAbstractScrollArea *area, const QMargins &margins)
    {
        const auto setter = static_cast<void (QAbstractScrollArea::*)(const QMargins &)>(&NoticeViewMargins::setViewportMargins);
        (area->*setter)(margins);
    }
};

// The front layer's controls and texts, each with the widget it belongs to.
struct NoticeObstacle
{
    QRect rect;
    const QWidget *owner;
};

// A place at the bottom of a scrolling view of `root`, clear of everything outside that
// view; the view gives up the strip from the notice's top down. Empty when no view can.
NoticeSpace::Place noticeYieldPlace(const QWidget *window, const QWidget *root, const QRect &preferred,
                                    const NoticeHeld &held)
{
    QList<NoticeObstacle> obstacles;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->isWindow() || noticeInside(w, root))
            continue;
        if (noticeIsFooter(w) || noticeIsButton(w) || noticeIsField(w)) {
            if (const QRect r = noticeShown(w, window, w->rect(), held); !r.isEmpty())
                obstacles.append({r, w});
        } else if (noticeIsRead(w)) {
            if (const QRect r = noticeShown(w, window, w->rect(), held); !r.isEmpty())
                obstacles.append({r, w});
        } else if (const auto *label = qobject_cast<const QLabel *>(w)) {
            const QRect text = noticeLabelText(label);
            if (const QRect r = text.isEmpty() ? QRect() : noticeShown(label, window, text, held); !r.isEmpty())
                obstacles.append({r, w});
        } else if (const auto *view = qobject_cast<const QAbstractItemView *>(w)) {
            const QRect rows = noticeViewRows(view, held.area == view ? held.yield : 0);
            if (const QRect r = rows.isEmpty() ? QRect() : noticeShown(view->viewport(), window, rows, held); !r.isEmpty())
                obstacles.append({r, view->viewport()});
        }
    }
    struct Candidate
    {
        QAbstractScrollArea *area;
        QRect view;
    };
    QList<Candidate> candidates;
    for (QAbstractScrollArea *area : root->findChildren<QAbstractScrollArea *>()) {
        if (!area->isVisible() || area->isWindow() || noticeInside(area, root)
            || !(qobject_cast<QScrollArea *>(area) || qobject_cast<QListView *>(area)))
            continue;
        const int extra = held.area == area ? held.yield : 0;
        const QRect view = noticeShown(area->viewport(), window, area->viewport()->rect().adjusted(0, 0, 0, extra), held);
        if (!view.isEmpty())
            candidates.append({area, view});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return qint64(a.view.width()) * a.view.height() > qint64(b.view.width()) * b.view.height();
    });
    for (const Candidate &c : std::as_const(candidates)) {
        QRect start = preferred;
        start.moveBottom(std::min(preferred.bottom(), c.view.bottom()));
        QList<QRect> outside;
        for (const NoticeObstacle &o : std::as_const(obstacles)) {
            if (o.owner != c.area->viewport() && !c.area->viewport()->isAncestorOf(o.owner))
                outside.append(o.rect);
        }
        const QRect place = noticeLowestClear(start, outside);
        if (place.isEmpty())
            continue;
        int top = place.top() - kNoticeGap;
        // The view ends above a text it would cut across: half a line left over the strip
        // reads as covered by the notice.
        for (bool moved = true; moved;) {
            moved = false;
            for (const NoticeObstacle &o : std::as_const(obstacles)) {
                const bool inside = o.owner == c.area->viewport() || c.area->viewport()->isAncestorOf(o.owner);
                if (inside && o.rect.top() < top && o.rect.bottom() >= top && o.rect.top() > c.view.top()) {
                    top = o.rect.top();
                    moved = true;
                }
            }
        }
        // The view keeps at least as much as the notice takes.
        if (top - c.view.top() < std::max(place.height(), kNoticeMinimumView))
            continue;
        const int bottom = c.area->viewport()->mapTo(window, QPoint(0, c.area->viewport()->height() - 1)).y()
                           + (held.area == c.area ? held.yield : 0);
        return {place, c.area, bottom - top + 1};
    }
    return {};
}

} // namespace

namespace NoticeSpace {

QRect visibleRect(const QWidget *widget, const QWidget *window)
{
    if (!widget || !window || !window->isAncestorOf(widget))
        return {};
    QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget *p = widget->parentWidget(); p && p != window; p = p->parentWidget())
        shown &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return shown & window->rect();
}

void markRead(QWidget *widget)
{
    if (widget)
        widget->setProperty(kReadProperty, true);
}

QWidget *topModalLayer(const QWidget *window)
{
    if (!window)
        return nullptr;
    const QObjectList &children = window->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *w = qobject_cast<QWidget *>(*it);
        if (w && w->isVisible() && !w->isWindow() && noticeFlagged(w, kModalLayerProperty))
            return w;
    }
    return nullptr;
}

QList<QRect> actionAreas(const QWidget *window, bool fields)
{
    return noticeAreas(window, true, fields, true);
}

QRect readRect(const QLabel *label, const QWidget *window)
{
    if (!label)
        return {};
    const QRect text = noticeLabelText(label);
    return text.isEmpty() ? QRect() : noticeShown(label, window, text, {});
}

QList<QRect> readAreas(const QWidget *window)
{
    return window ? noticeReadAreas(window, {}) : QList<QRect>();
}

Place placeFor(const QWidget *window, const QRect &preferred, const QAbstractScrollArea *held, int heldYield)
{
    if (!window)
        return {preferred, {}, 0};
    const NoticeHeld hold{held, held ? heldYield : 0};
    const QWidget *layer = topModalLayer(window);
    if (layer) {
        QList<QRect> cards = noticeAreas(window, false, false, true, hold);
        for (const QWidget *w : layer->findChildren<QWidget *>()) {
            if (w->isVisible() && noticeFlagged(w, kModalCardProperty))
                noticeAppend(cards, w, window, hold);
        }
        // The page's marked footer under the scrim stays clear as well: a notice never lies
        // over the page's primary actions, even while they wait behind a modal.
        for (const QWidget *w : window->findChildren<QWidget *>()) {
            if (w->isVisible() && !w->isWindow() && noticeIsFooter(w) && !layer->isAncestorOf(w) && !noticeInside(w, window))
                noticeAppend(cards, w, window, hold);
        }
        if (const QRect place = noticeLowestClear(preferred, cards); !place.isEmpty())
            return {place, {}, 0};
    }
    const QList<QRect> controls = noticeAreas(window, true, true, true, hold);
    const QList<QRect> read = noticeReadAreas(window, hold);
    if (const QRect place = noticeLowestClear(preferred, controls + read); !place.isEmpty())
        return {place, {}, 0};
    if (Place place = noticeYieldPlace(window, layer ? layer : window, preferred, hold); !place.rect.isEmpty())
        return place;
    const QList<QList<QRect>> tiers{controls, noticeAreas(window, true, false, true, hold),
                                    noticeAreas(window, false, false, true, hold)};
    for (const QList<QRect> &obstacles : tiers) {
        if (const QRect place = noticeLowestClear(preferred, obstacles); !place.isEmpty())
            return {place, {}, 0};
    }
    return {preferred, {}, 0};
}

QRect clearPlace(const QWidget *window, const QRect &preferred)
{
    return placeFor(window, preferred).rect;
}

QMargins viewMargins(const QAbstractScrollArea *area)
{
    return area ? NoticeViewMargins::of(area) : QMargins();
}

void shortenView(QAbstractScrollArea *area, int px)
{
    if (!area || px == 0)
        return;
    QMargins margins = NoticeViewMargins::of(area);
    margins.setBottom(std::max(0, margins.bottom() + px));
    NoticeViewMargins::set(area, margins);
}

} // namespace NoticeSpace
