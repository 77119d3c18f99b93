#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QMargins>
#include <QtCore/QPoint>
#include <QtCore/QString>

#include <functional>
#include <optional>

class QEvent;
class QLayout;
class QWidget;
class ResponsiveModal;

// Layout helpers of the widget kit: emptying and refilling layouts, scroll areas, taps.
namespace Kit {

// A column (a row) laid out on `owner` (none: a layout to nest), with `margins` around its
// items and `spacing` between them (-1: the style's).
QVBoxLayout *column(QWidget *owner, QMargins margins, int spacing = -1);
QHBoxLayout *row(QWidget *owner, QMargins margins, int spacing = -1);
// The same keeping the margins a layout has by default: none when it is nested.
QVBoxLayout *column(QWidget *owner, int spacing);
QHBoxLayout *row(QWidget *owner, int spacing);

// Opens a screen: names `screen` `name`, paints its background in the palette colour
// `background` ("slate50") and lays a column without margins or spacing in it.
QVBoxLayout *screenColumn(QWidget *screen, const QString &name, const char *background);

// A frame named `objectName` and drawn by `styleSheet` (its rules find it by that name).
QFrame *styledFrame(QWidget *parent, const QString &objectName, const QString &styleSheet);

// Which ways a scroll area scrolls.
enum class Scrolling { both, vertical };
// A resizable scroll area without a frame, named `objectName` when one is given.
QScrollArea *scrollArea(QWidget *parent, const QString &objectName = {}, Scrolling scrolling = Scrolling::both);

// How the widgets a clear takes out of a layout stand until they are deleted: hidden at
// once, or left as they are (in sight, keeping the focus) until control returns to the loop.
enum class Removed { hidden, leftShown };
// Deletes every item of `layout`: its widgets once control returns to the loop (hidden
// now unless `removed` says otherwise), nested layouts with their widgets.
void clearLayout(QLayout *layout);
void clearLayout(QLayout *layout, Removed removed);
// Removes every item of `layout`; its own widgets are deleted once control returns to the
// loop (hidden now unless `removed` says otherwise). Widgets of nested layouts are left to
// their parent.
void clearLayoutItems(QLayout *layout);
void clearLayoutItems(QLayout *layout, Removed removed);
// Shows now the widgets a rebuild put into `layout` (nested layouts included) and lays
// them out. Qt shows a widget added to a visible parent only on the next turn of the
// event loop, so a page rebuilt in place would otherwise be painted empty in between.
// Widgets hidden on purpose stay hidden.
void showRebuiltLayout(QLayout *layout);
// Gives a scroller's rebuilt content its full height now. Left to itself the scroll area
// resizes the content a few event-loop turns after the new layout asks, and until then every
// row is squeezed into the old content's height.
void fitScrolledContent(QScrollArea *area);
// A change of look shown as a transition: `widget` fades from faint to full over
// `duration`. While it runs the widget's "kvTransition" property is true.
void animateChange(QWidget *widget, int durationMs);

// Lays `outer` out as a row that centres a column at most `maxWidth` px wide with `margins`
// around it, and returns the column: no margins of its own, `spacing` between its items.
// Its widget is the column's parentWidget().
QVBoxLayout *centredColumn(QWidget *outer, int maxWidth, QMargins margins, int spacing = 16);

// A resizable scroll area without a frame around `content`.
QScrollArea *scroll(QWidget *content, QWidget *parent);
// The same scrolling only up and down, its viewport named `viewportName` and transparent
// (scoped to the viewport itself: an unscoped rule would reach every button on the page).
QScrollArea *verticalScroller(QWidget *content, QWidget *parent, const QString &viewportName);
// A row of `strip` (chips, cards) that scrolls sideways when the page is narrower than it:
// as tall as the strip plus `barRoom` for the scroll bar, on the page's own background.
QScrollArea *sidewaysScroller(QWidget *strip, const QString &objectName, QWidget *parent, int barRoom = 12);

// Makes `widget` (a card, a row) run `onTap` when it is clicked, with the pointing cursor;
// its boolean property `marker` is set.
void makeTappable(QWidget *widget, std::function<void()> onTap, const char *marker = "kvTappable");
// Where the left button was released, for an item delegate's editorEvent; none for any
// other event.
std::optional<QPoint> leftRelease(const QEvent *event);
// Once the person types into a text field of `body` or picks in one of its drop-downs, a
// press outside `modal` (or Escape) no longer closes it: only its own buttons do, so that
// what was entered is not lost by a stray click.
void holdWhenEdited(ResponsiveModal *modal, QWidget *body);

} // namespace Kit
