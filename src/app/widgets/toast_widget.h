#pragma once

#include "widgets/toast_icon.h"

#include <QtCore/QMargins>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QFrame>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAbstractScrollArea;
class QLabel;
class QStackedWidget;
class Timer;

// How a floating notice looks.
struct ToastStyle {
    QColor background;
    QColor border;             // none when invalid
    QColor titleColour;
    QColor messageColour;
    ToastGlyph glyph = ToastGlyph::infoOutline;
    QColor glyphColour;
    QColor circleColour;
    int glyphSize = 20;
    int circleSize = 36;
    int maxMessageLines = 3;
    bool closeButton = false;
    bool showIcon = true;
};

// Where a floating notice sits at the bottom of its window: centred at a fixed width, or
// spanning the window less the side margins. The bottom margin applies either way.
struct NoticePlacement {
    std::optional<int> fixedWidth;
    QMargins margins;
};

// The rectangle of a notice `height` px tall in a window of `window` size.
QRect placeNotice(const QSize &window, int height, const NoticePlacement &placement);

// The floating notice behind toasts and snack bars: icon, optional title, message wrapped
// within the notice's width up to a number of lines (a word too long for a line breaks inside
// it), optional action and close button. It sits over its window's content,
// follows the window's size and closes itself when its time is up (timers of TimerFactory).
// A window shows one notice at a time.
//
// A notice belongs to the page that raised it: the nearest page around its context (a page
// of a stacked widget, a modal, a widget marked with markPage, or the screen directly in
// the window). It goes when that page is hidden or destroyed. A notice raised just before
// its page went away (a save that closes its dialog or leaves its page in the same step)
// stays with the page the person lands on.
//
// It never covers what the person reads or acts on: it sits at the bottom of the window, or
// higher where texts, buttons, fields or a marked footer stand there; where the page has no
// such room, the scrolling view under it gives up the strip it stands on for as long as it
// is shown (NoticeSpace::placeFor). While a modal is open it is drawn above the modal's
// scrim, clear of the modal's card where there is room.
class ToastWidget : public QFrame
{
    Q_OBJECT
public:
    // A function of the window's width (a plain function, or a rule that carries values).
    using PlacementRule = std::function<NoticePlacement(int windowWidth)>;

    // `context` is a widget of the raising page (or its window).
    ToastWidget(QWidget *context, const ToastStyle &style, const QString &title, const QString &message,
                PlacementRule placement);
    ~ToastWidget() override;

    // A text button at the end of the notice: pressing it runs `onPressed` and closes the
    // notice. Set before the notice is shown.
    void setAction(const QString &label, std::function<void()> onPressed);

    // Shows the notice and closes it after `duration`; a duration of zero or less keeps it
    // until it is closed, acted on, or its page goes.
    void showFor(std::chrono::milliseconds duration);
    // Hides the notice at once and deletes it later.
    void dismiss();

    // The notice goes as soon as `met` answers true: it is asked again after every input
    // and every change of layout in the window (a validation message whose condition the
    // person has since met).
    void setDismissWhen(std::function<bool()> met);
    static void dismissWhen(QWidget *notice, std::function<bool()> met);

    // Hides every notice currently shown in `window`.
    static void dismissAll(QWidget *window);
    // Hides the notices raised from `page` or from a widget inside it (a wizard that moves
    // to another step without a stacked widget).
    static void dismissFor(QWidget *page);
    // Hides the notices that belong to the window as a whole (raised with the window as
    // their context) when the window's page changes.
    static void windowPageChanged(QWidget *window);

    // Marks `page` as a page of its own: the notices raised inside it go with it.
    static void markPage(QWidget *page);
    // Marks `layer` (a modal over its window, opened from `opener`) and its `card`: while
    // the layer is shown, notices are drawn above it and keep clear of the card; a notice
    // raised inside it that outlives it belongs to the opener's page.
    static void markModalLayer(QWidget *layer, QWidget *card, QWidget *opener = nullptr);

    // Marks `area` (a page's footer with its primary actions) as never to be covered: a
    // notice of its window sits above it instead of at the window's bottom.
    static void keepClear(QWidget *area);

    // `text` laid out at `width` px in `font`, at most `maxLines` lines joined by "\n";
    // the last line ends in an ellipsis when text was cut.
    static QString elideToLines(const QString &text, const QFont &font, int width, int maxLines);

    const QString &fullMessage() const { return m_message; }
    // The page the notice belongs to; none until it has settled (after the step that raised it).
    QWidget *ownerPage() const { return m_owner; }

Q_SIGNALS:
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void settleOwner();
    void scheduleRefresh(bool relayoutToo = true);
    void refresh();
    void relayout();
    bool raisedFrom(const QWidget *page) const;
    // Takes `px` from the bottom of `area`'s view, giving back what another view gave.
    void yieldView(QAbstractScrollArea *area, int px);

    QString m_message;
    QString m_title;
    int m_maxLines;
    PlacementRule m_placement;
    QLabel *m_messageLabel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QWidget *m_window = nullptr;
    QPointer<QWidget> m_context;
    // The pages around the context, innermost first, each with the stacked widget it is a
    // page of (none for other pages); the window last.
    struct PageSlot {
        QPointer<QWidget> page;
        QPointer<QStackedWidget> stack;
    };
    QList<PageSlot> m_pages;
    QPointer<QWidget> m_owner;
    bool m_windowOwned = false;
    std::function<bool()> m_dismissWhen;
    std::unique_ptr<Timer> m_timer;
    bool m_dismissed = false;
    bool m_refreshQueued = false;
    bool m_relayoutQueued = false;
    QPointer<QAbstractScrollArea> m_yielding;
    int m_yield = 0;
};
