#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRect>

#include <QtWidgets/QAbstractScrollArea>

class QLabel;
class QWidget;

// Where a floating notice may stand in its window without covering what the person acts on.
namespace NoticeSpace {

// Properties that mark the widgets a notice keeps clear of or belongs to.
inline constexpr char kNoticeProperty[] = "kvNotice";             // a floating notice
inline constexpr char kKeepClearProperty[] = "kvKeepClearOfNotices"; // a footer of primary actions
inline constexpr char kPageProperty[] = "kvNoticePage";           // a page of its own
inline constexpr char kModalLayerProperty[] = "kvModalLayer";     // a modal over its window
inline constexpr char kModalCardProperty[] = "kvModalCard";       // the card of a modal
inline constexpr char kReadProperty[] = "kvNoticeReads";          // a widget that paints its own text

// Marks `widget` (a chip, pill or badge that paints its own words) as read like a label: a
// notice keeps clear of it as it does of a label's text.
void markRead(QWidget *widget);

// The part of `widget` that shows in `window` (clipped by its parents), in the window's
// coordinates; empty when none shows.
QRect visibleRect(const QWidget *widget, const QWidget *window);

// The modal shown topmost over `window`, or none.
QWidget *topModalLayer(const QWidget *window);

// What the person can act on in the front layer of `window` (the top modal, else the whole
// window), each as its visible rectangle: buttons, tabs and fields when `fields` is true;
// buttons and tabs only otherwise. Marked footers are included either way. Widgets inside
// notices do not count.
QList<QRect> actionAreas(const QWidget *window, bool fields);

// The part of `label` the person reads, in the window's coordinates: the line of a
// single-line plain text as aligned, else the label's contents; for a picture (an icon, a
// photo, but not a backdrop of half the window each way) the label's contents; empty when
// it shows nothing.
QRect readRect(const QLabel *label, const QWidget *window);

// What the person reads in the front layer of `window`: the texts and pictures of labels, the
// widgets marked with markRead and the rows of item views, each as its visible rectangle.
// Widgets inside notices do not count.
QList<QRect> readAreas(const QWidget *window);

// A place for a notice, and the scrolling view that gives up the strip under it.
struct Place
{
    QRect rect;
    QPointer<QAbstractScrollArea> yielding; // none when no view gives up room
    int yield = 0;                          // px the view gives up at its bottom
};

// Where a notice that would stand at `preferred` goes: the lowest place at or above it that
// covers nothing the person reads or acts on in the front layer (labels, chips and pills
// marked with markRead, item rows, buttons,
// tabs, fields and marked footers) and, while a modal is open, none of the modal's card.
// When no such place exists and the notice can stand at the bottom of a scrolling view (a
// scroll area or a list) clear of everything outside that view, the view gives up the strip
// under it, so that what it shows is scrolled rather than covered. Failing that it covers
// text but no control, then fields but no button, then only what is not a marked footer;
// failing all, `preferred`. `held` and `heldYield` are the view and the px the notice's
// current place takes from it: the page is judged as it stands without them.
Place placeFor(const QWidget *window, const QRect &preferred, const QAbstractScrollArea *held = nullptr,
               int heldYield = 0);

// The rectangle of placeFor() (for callers that move no view).
QRect clearPlace(const QWidget *window, const QRect &preferred);

// Takes `px` more (or, negative, fewer) pixels from the bottom of `area`'s view.
void shortenView(QAbstractScrollArea *area, int px);
// The margins around `area`'s view (what its class and notices took from it).
QMargins viewMargins(const QAbstractScrollArea *area);

} // namespace NoticeSpace
