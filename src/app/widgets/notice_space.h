#pragma once

#include <QtCore/QList>
#include <QtCore/QRect>

class QWidget;

// Where a floating notice may stand in its window without covering what the person acts on.
namespace NoticeSpace {

// Properties that mark the widgets a notice keeps clear of or belongs to.
inline constexpr char kNoticeProperty[] = "kvNotice";             // a floating notice
inline constexpr char kKeepClearProperty[] = "kvKeepClearOfNotices"; // a footer of primary actions
inline constexpr char kPageProperty[] = "kvNoticePage";           // a page of its own
inline constexpr char kModalLayerProperty[] = "kvModalLayer";     // a modal over its window
inline constexpr char kModalCardProperty[] = "kvModalCard";       // the card of a modal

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

// Where a notice that would stand at `preferred` goes: the lowest place at or above it
// that covers no control of the front layer and, while a modal is open, none of the modal's
// card. When no such place exists it covers fields but no button, then only what is not a
// marked footer; failing all, `preferred`.
QRect clearPlace(const QWidget *window, const QRect &preferred);

} // namespace NoticeSpace
