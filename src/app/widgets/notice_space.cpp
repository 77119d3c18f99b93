#include "widgets/notice_space.h"

#include <QtCore/QVariant>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTextEdit>

#include <algorithm>

namespace {

// Space kept between a notice and what it keeps clear of.
constexpr int kNoticeGap = 6;
// A notice never goes higher than this below the window's top.
constexpr int kNoticeTopLimit = 8;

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

bool noticeIsFooter(const QWidget *w)
{
    return noticeFlagged(w, NoticeSpace::kKeepClearProperty) || qobject_cast<const QDialogButtonBox *>(w);
}

void noticeAppend(QList<QRect> &out, const QWidget *w, const QWidget *window)
{
    const QRect r = NoticeSpace::visibleRect(w, window);
    if (!r.isEmpty())
        out.append(r);
}

// The front layer's widgets of one kind.
QList<QRect> noticeAreas(const QWidget *window, bool buttons, bool fields, bool footers)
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
            noticeAppend(out, w, window);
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

QRect clearPlace(const QWidget *window, const QRect &preferred)
{
    if (!window)
        return preferred;
    QList<QList<QRect>> tiers;
    if (const QWidget *layer = topModalLayer(window)) {
        QList<QRect> cards = noticeAreas(window, false, false, true);
        for (const QWidget *w : layer->findChildren<QWidget *>()) {
            if (w->isVisible() && noticeFlagged(w, kModalCardProperty))
                noticeAppend(cards, w, window);
        }
        // The page's marked footer under the scrim stays clear as well: a notice never lies
        // over the page's primary actions, even while they wait behind a modal.
        for (const QWidget *w : window->findChildren<QWidget *>()) {
            if (w->isVisible() && !w->isWindow() && noticeIsFooter(w) && !layer->isAncestorOf(w) && !noticeInside(w, window))
                noticeAppend(cards, w, window);
        }
        tiers.append(cards);
    }
    tiers.append(noticeAreas(window, true, true, true));
    tiers.append(noticeAreas(window, true, false, true));
    tiers.append(noticeAreas(window, false, false, true));
    for (const QList<QRect> &obstacles : std::as_const(tiers)) {
        const QRect place = noticeLowestClear(preferred, obstacles);
        if (!place.isEmpty())
            return place;
    }
    return preferred;
}

} // namespace NoticeSpace
