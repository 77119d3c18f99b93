#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace DesktopModalHelper {
inline constexpr int kDesktopWidth = 800;
}

// A bottom sheet that opens at a set share of its window's height and that the person
// drags between two others (shares from 0 to 1).
struct SheetExtent
{
    double initial = 0.5;
    double min = 0.25;
    double max = 0.9;
};

// Named options of a responsive modal.
struct ResponsiveModalOptions
{
    int desktopMaxWidth = 540;
    bool expandBody = true;
    std::optional<QColor> iconColor; // none: the primary green
    bool isDismissible = true;
    QString subtitle;
    QString title;
    QString titleIcon; // a ShellIcon name; empty: none
    // The dialog header's close cross; a dialog whose own actions include a way out (a
    // "Cancel") may leave it out.
    bool closeButton = true;
    // The card's colour; none: white. A body of another colour (the dark camera view of a
    // scanner) gives it, so that the sheet's handle row and the card's corners are of its
    // colour rather than a white strip around it.
    std::optional<QColor> surface;

    // The dialog's and the sheet's greatest height, as shares of the window's height.
    double desktopMaxHeight = 0.85;
    double sheetMaxHeight = 0.88;
    // A cap on the dialog's height in pixels besides its share; 0: none.
    int desktopMaxHeightPx = 0;
    // The dialog's width is the window's less dialogWindowMargin, at least dialogMinWidth
    // and at most desktopMaxWidth; dialogFullHeight makes it desktopMaxHeight tall whatever
    // its content.
    int dialogWindowMargin = 48;
    int dialogMinWidth = 200;
    bool dialogFullHeight = false;
    // A sheet of a set height that is dragged between two; none: as tall as its content.
    std::optional<SheetExtent> sheetExtent;
    // The sheet's greatest width at any window width; none: the window's width below
    // 800 px and at most 640 px above.
    std::optional<int> sheetMaxWidth;
    // The narrowest window that shows the dialog form; `alwaysDialog` shows it at any width
    // (a modal of a desktop workstation), `alwaysSheet` never (a sheet at any width, at
    // most 640 px wide and centred on a desktop window).
    int desktopMinWindowWidth = DesktopModalHelper::kDesktopWidth;
    bool alwaysDialog = false;
    bool alwaysSheet = false;
    // A full-screen dialog at any width: the card covers the whole window, square-cornered
    // (a camera view).
    bool fullWindow = false;
};

// A modal over its window: on windows of 800 px and more a centred white card (at most
// desktopMaxWidth wide and 85 % of the window high) with an optional header of icon,
// title, subtitle and a "Close" button; below 800 px a bottom sheet (at most 88 % high)
// with a drag handle and an optional icon-and-title row. The barrier closes it when
// dismissible; the sheet can always be dragged down to close. It deletes itself once
// closed.
//
// The card is as tall as its content up to its greatest height, and keeps its rounded
// corners at any height: the body scrolls inside it, and a row the body marks with
// markActions (its buttons) stays in view under the scrolling body.
class ResponsiveModal : public QWidget
{
    Q_OBJECT
public:
    enum class Form { dialog, sheet };
    using BodyBuilder = std::function<QWidget *(ResponsiveModal *modal)>;

    ResponsiveModal(QWidget *window, const BodyBuilder &body, ResponsiveModalOptions options);
    ~ResponsiveModal() override;

    // The form a modal of `options` takes over `window`.
    static Form formFor(const QWidget *window, const ResponsiveModalOptions &options);
    // The modal `widget` stands in; none outside any.
    static ResponsiveModal *of(const QWidget *widget);
    // Marks `row` (a widget of the body holding its buttons) as the modal's action row.
    static void markActions(QWidget *row);

    Form form() const { return m_form; }
    const ResponsiveModalOptions &options() const { return m_options; }
    QFrame *card() const { return m_card; }
    QWidget *body() const { return m_body; }
    bool hasHeader() const { return m_header != nullptr; }
    // The scroll area the body stands in (the body itself when it scrolls on its own).
    QWidget *bodyViewport() const { return m_scroll; }
    // The marked action row, under the body; none when the body marks none.
    QWidget *actionRow() const { return m_actions; }

    // Fits the card to its body again (a body that grew or shrank after it opened).
    void refit() { relayout(); }
    // Closes with a value (the body's own actions).
    void closeWith(const QVariant &value);
    // Closes without a value (barrier, close button, drag, Escape); ignored while locked.
    // With a dismiss handler the handler decides instead (it may close with closeDismissed).
    void dismiss();
    // Closes without a value at once, asking no handler.
    void closeDismissed();
    // What dismissing does instead of closing: a dialog that decides for itself whether it
    // closes (a mandatory step refuses).
    void setDismissHandler(std::function<void()> handler) { m_dismissHandler = std::move(handler); }
    // While locked only closeWith closes the modal: the body's work under way (a save) is
    // not left without its window. The header's close button is disabled meanwhile.
    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }
    // What the barrier does on a press outside the card.
    void pressBarrier();
    // Whether a press outside the card (or Escape) closes the modal; a form that holds what
    // the person typed turns it off, so a stray click loses nothing.
    void setDismissible(bool dismissible) { m_options.isDismissible = dismissible; }
    // What a drag of the sheet's handle by `distance` px downwards (upwards when negative)
    // does while it lasts and on release: a sheet of a set extent follows it between its
    // two heights and closes when dragged well below the lower one; any other sheet closes
    // after a long enough drag down and otherwise springs back.
    void moveDrag(int distance);
    void releaseDrag(int distance);

    static QColor iconColorOf(const ResponsiveModalOptions &options);

Q_SIGNALS:
    // Emitted once; `value` is none when dismissed.
    void finished(const std::optional<QVariant> &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildDialogHeader(QWidget *card);
    void buildSheetHeader(QWidget *card);
    void placeBody(QWidget *body);
    int naturalHeight(int width) const;
    void scheduleRefit();
    void relayout();
    void finish(std::optional<QVariant> value);

    Form m_form;
    ResponsiveModalOptions m_options;
    QFrame *m_card = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_handle = nullptr;
    QWidget *m_scroll = nullptr;
    QWidget *m_actions = nullptr;
    int m_dragStartY = 0;
    int m_dragOffset = 0;
    int m_sheetHeight = 0; // the set height of a sheet of a set extent, once opened
    bool m_refitQueued = false;
    bool m_dragging = false;
    bool m_finished = false;
    bool m_locked = false;
    std::function<void()> m_dismissHandler;
};

// The parts of a modal's header, for a body that heads itself (its title known only once
// it loaded) with the look of the modal's own header.
namespace ModalLook {
// The title in the modal's title type.
QLabel *title(const QString &text, QWidget *parent);
// The title icon: a ShellIcon on a light tint of `colour`, `box` px square.
QLabel *titleIcon(const QString &icon, const QColor &colour, int box, QWidget *parent);
// The close button of the header, with `toolTip`.
QToolButton *closeButton(const QString &toolTip, QWidget *parent);
// The row of a modal's buttons, in the order given (the one that leaves first, the main
// action last), each as wide as the widest and at least kActionMinWidth px (captions too
// long to share a width in the dialog keep their own): at the row's end on a dialog,
// sharing the row's width on a sheet (`modal` none: a dialog's row of the default width).
// The row is marked as the modal's action row, so it stays in view under a scrolling body.
inline constexpr int kActionMinWidth = 120;
QWidget *actionRow(const QList<QPushButton *> &buttons, const ResponsiveModal *modal, QWidget *parent);
// The same row for a modal of `form` at most `desktopMaxWidth` wide (one not open yet).
QWidget *actionRow(const QList<QPushButton *> &buttons, ResponsiveModal::Form form, int desktopMaxWidth, QWidget *parent);
} // namespace ModalLook

namespace DesktopModalHelper {

// True when `context`'s window is at least 800 logical px wide.
bool isDesktop(const QWidget *context);
bool isDesktopWidth(int windowWidth);

// Opens the modal over `context`'s window and returns it (it is already shown).
ResponsiveModal *open(QWidget *context, const ResponsiveModal::BodyBuilder &body,
                      const ResponsiveModalOptions &options = {});

// Opens the modal and waits, without a nested event loop, for the value it is closed
// with: none when dismissed, closed by its own button, or when `context` went away.
QCoro::Task<std::optional<QVariant>> showResponsiveModal(QWidget *context, ResponsiveModal::BodyBuilder body,
                                                         ResponsiveModalOptions options = {});

} // namespace DesktopModalHelper
