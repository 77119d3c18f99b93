/*
 * Supplies the layouts, scroll areas and input hooks that pages and cards are built from. A page
 * rebuilt in place goes through three steps: clearLayout() or clearLayoutItems() empties the
 * layout, the page fills it again, and showRebuiltLayout() or fitScrolledContent() then shows and
 * sizes the new widgets within the same event-loop turn. Removed widgets are deleted with
 * deleteLater(), because a clear may be started by a signal from one of them. Helper objects such
 * as tap filters and animations are children of the widget they serve and go with it.
 */
#include "widgets/kit/kit_layout.h"

#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

void kitShowLaidOut(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget()) {
            // A new widget that was never shown also counts as hidden; the explicit flag beside it
            // tells that hide() or show() was called on it.
            const bool hiddenOnPurpose = w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden);
            if (!hiddenOnPurpose)
                w->show();
        } else if (QLayout *inner = item->layout()) {
            kitShowLaidOut(inner);
        }
    }
}

// Shows now what a layout would show on a later turn, through the layouts of the widgets
// in it too: Qt shows a widget added to a layout of a visible widget through a queued
// call, unless the widget was hidden on purpose.
void kitShowScrolled(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QLayout *inner = item->layout())
            kitShowScrolled(inner);
        QWidget *widget = item->widget();
        if (!widget)
            continue;
        if (widget->isHidden() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            widget->show();
        // A widget already on screen can have new children in its own layout, so the walk goes on
        // inside it whether or not it was just shown.
        if (widget->layout())
            kitShowScrolled(widget->layout());
    }
}

// Runs its action when the left button is released over the widget it watches.
class KitTapFilter : public QObject
{
public:
    KitTapFilter(QWidget *target, std::function<void()> onTap)
        : QObject(target)
        , m_onTap(std::move(onTap))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            auto *widget = static_cast<QWidget *>(watched);
            // A press that is dragged off the widget before the release does not count as a tap.
            // On a widget 100 px wide x runs from 0 to 99, so a release at x = 100 is passed on.
            if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint())) {
                m_onTap();
                // The release is eaten: neither older filters on the widget nor its own
                // mouseReleaseEvent() see it.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

namespace Kit {

namespace {

template <typename Box>
Box *spaced(Box *box, QMargins margins, int spacing)
{
    box->setContentsMargins(margins);
    // 0 is a real spacing and is set; a negative value leaves the style's spacing in place.
    if (spacing >= 0)
        box->setSpacing(spacing);
    return box;
}

} // namespace

QVBoxLayout *column(QWidget *owner, QMargins margins, int spacing)
{
    return spaced(new QVBoxLayout(owner), margins, spacing);
}

QHBoxLayout *row(QWidget *owner, QMargins margins, int spacing)
{
    return spaced(new QHBoxLayout(owner), margins, spacing);
}

QVBoxLayout *column(QWidget *owner, int spacing)
{
    auto *box = new QVBoxLayout(owner);
    box->setSpacing(spacing);
    return box;
}

QHBoxLayout *row(QWidget *owner, int spacing)
{
    auto *box = new QHBoxLayout(owner);
    box->setSpacing(spacing);
    return box;
}

// For the name "home" and the background "slate50" the text handed to AppTheme::sheet() is "#home
// { background: %slate50; }". The rule is tied to the object name, so child widgets do not take
// the background. `screen` must not have a layout yet, as a widget holds one at most.
QVBoxLayout *screenColumn(QWidget *screen, const QString &name, const char *background)
{
    screen->setObjectName(name);
    // Without this attribute a plain QWidget subclass does not paint a style sheet background.
    screen->setAttribute(Qt::WA_StyledBackground);
    screen->setStyleSheet(AppTheme::sheet(QLatin1Char('#') + name + QStringLiteral(" { background: %")
                                          + QLatin1String(background) + QStringLiteral("; }")));
    return column(screen, {0, 0, 0, 0}, 0);
}

QFrame *styledFrame(QWidget *parent, const QString &objectName, const QString &styleSheet)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setStyleSheet(styleSheet);
    return frame;
}

QScrollArea *scrollArea(QWidget *parent, const QString &objectName, Scrolling scrolling)
{
    auto *area = new QScrollArea(parent);
    if (!objectName.isEmpty())
        area->setObjectName(objectName);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // With the bar off, content whose minimum width exceeds the viewport is cut off at the side
    // instead of scrolled to.
    if (scrolling == Scrolling::vertical)
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

void clearLayout(QLayout *layout)
{
    clearLayout(layout, Removed::hidden);
}

// Takes items from the front until none is left and calls itself for nested layouts, so widgets at
// any depth of nested layouts are removed. A null layout is ignored.
void clearLayout(QLayout *layout, Removed removed)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            if (removed == Removed::hidden)
                w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner, removed);
        }
        // Deleting a widget's item leaves the widget to deleteLater(); for a nested layout the
        // item is the layout itself, emptied just before.
        delete item;
    }
}

void clearLayoutItems(QLayout *layout)
{
    clearLayoutItems(layout, Removed::hidden);
}

// Unlike clearLayout() this does not go into nested layouts: they are deleted, but their widgets
// stay with the parent widget, still in sight. `layout` must not be null.
void clearLayoutItems(QLayout *layout, Removed removed)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            if (removed == Removed::hidden)
                w->hide(); // gone from sight now, deleted once control returns to the loop
            w->deleteLater();
        }
        delete item;
    }
}

void showRebuiltLayout(QLayout *layout)
{
    // Under a parent that is not visible nothing needs forcing: the new widgets appear together
    // with it.
    if (!layout || !layout->parentWidget() || !layout->parentWidget()->isVisible())
        return;
    // Showing comes before activate(), because a layout gives hidden widgets no room.
    kitShowLaidOut(layout);
    layout->activate();
    // The layouts around it (a scroll area's page among them) take the new size now too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void fitScrolledContent(QScrollArea *area)
{
    if (!area || !area->widget() || !area->widget()->layout())
        return;
    kitShowScrolled(area->widget()->layout());
    area->widget()->layout()->activate();
    // Sent directly rather than posted, so the scroll area has resized its content before this
    // function returns.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(area, &request);
}

void animateChange(QWidget *widget, int durationMs)
{
    if (!widget)
        return;
    // The effect starts at the animation's start value, so a paint before the first step does not
    // flash at full opacity. The widget owns the effect, and setting it replaces any effect the
    // widget had.
    auto *fade = new QGraphicsOpacityEffect(widget);
    fade->setOpacity(0.35);
    widget->setGraphicsEffect(fade);
    widget->setProperty("kvTransition", true);
    auto *animation = new QPropertyAnimation(fade, "opacity", widget);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0.35);
    animation->setEndValue(1.0);
    QPointer<QWidget> target(widget);
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [target] {
        if (!target)
            return;
        // Clearing the effect also deletes it, and the widget is painted directly again.
        target->setGraphicsEffect(nullptr);
        target->setProperty("kvTransition", false);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// With `outer` 1000 px wide, side margins of 24 and `maxWidth` 600, the content is 600 px wide and
// starts at x = 200. On a narrower page it shrinks with the space between the margins.
QVBoxLayout *centredColumn(QWidget *outer, int maxWidth, QMargins margins, int spacing)
{
    auto *centre = new QHBoxLayout(outer);
    centre->setContentsMargins(margins);
    auto *content = new QWidget(outer);
    content->setMaximumWidth(maxWidth);
    centre->addWidget(content, 1);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

QScrollArea *scroll(QWidget *content, QWidget *parent)
{
    QScrollArea *area = scrollArea(parent);
    area->setWidget(content);
    return area;
}

QScrollArea *verticalScroller(QWidget *content, QWidget *parent, const QString &viewportName)
{
    QScrollArea *area = scrollArea(parent, {}, Scrolling::vertical);
    area->setWidget(content);
    area->viewport()->setObjectName(viewportName);
    area->viewport()->setStyleSheet(QStringLiteral("QWidget#%1 { background: transparent; }").arg(viewportName));
    return area;
}

QScrollArea *sidewaysScroller(QWidget *strip, const QString &objectName, QWidget *parent, int barRoom)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(objectName);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->viewport()->setObjectName(objectName + QStringLiteral("Viewport"));
    area->viewport()->setStyleSheet(QStringLiteral("QWidget#%1Viewport { background: transparent; }").arg(objectName));
    area->setWidget(strip);
    // The height is fixed once, from the strip as it is now: a hint of 44 with `barRoom` 12 gives
    // 56. Fill the strip before the call, since later growth does not change the area's height.
    strip->adjustSize();
    area->setFixedHeight(strip->sizeHint().height() + barRoom);
    return area;
}

// The widget owns the filter. Qt asks the newest filter first and this one eats the tap, so after
// a second call on the same widget only the later action runs.
void makeTappable(QWidget *widget, std::function<void()> onTap, const char *marker)
{
    widget->setCursor(Qt::PointingHandCursor);
    widget->setProperty(marker, true);
    widget->installEventFilter(new KitTapFilter(widget, std::move(onTap)));
}

std::optional<QPoint> leftRelease(const QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return std::nullopt;
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return std::nullopt;
    return mouse->position().toPoint();
}

// Looks up the fields that exist at the time of the call, so it belongs after the form is built
// and filled; fields added later are not watched. The hold is one-way: nothing here makes the
// modal dismissible again.
void holdWhenEdited(ResponsiveModal *modal, QWidget *body)
{
    if (!modal || !body)
        return;
    QPointer<ResponsiveModal> guard(modal);
    auto hold = [guard] {
        if (guard)
            guard->setDismissible(false);
    };
    for (QLineEdit *edit : body->findChildren<QLineEdit *>()) {
        // A drop-down's own line edit reports through the drop-down.
        if (!qobject_cast<QComboBox *>(edit->parentWidget()))
            QObject::connect(edit, &QLineEdit::textEdited, modal, hold);
    }
    // Connected once the form has put in its own starting texts.
    for (QPlainTextEdit *edit : body->findChildren<QPlainTextEdit *>())
        QObject::connect(edit, &QPlainTextEdit::textChanged, modal, hold);
    // activated() comes from a pick by the person, not from setCurrentIndex(), so preselecting an
    // entry does not hold the modal.
    for (QComboBox *box : body->findChildren<QComboBox *>())
        QObject::connect(box, &QComboBox::activated, modal, hold);
}

} // namespace Kit
