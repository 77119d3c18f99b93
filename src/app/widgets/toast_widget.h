#pragma once

#include "widgets/toast_icon.h"

#include <QtCore/QMargins>
#include <QtGui/QColor>
#include <QtWidgets/QFrame>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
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

// The floating notice behind toasts and snack bars: icon, optional title, message cut to
// a number of lines, optional close button. It sits over its window's content, follows
// the window's size and closes itself when its time is up (timers of TimerFactory).
// A window shows one notice at a time.
class ToastWidget : public QFrame
{
    Q_OBJECT
public:
    // A function of the window's width (a plain function, or a rule that carries values).
    using PlacementRule = std::function<NoticePlacement(int windowWidth)>;

    ToastWidget(QWidget *window, const ToastStyle &style, const QString &title, const QString &message,
                PlacementRule placement);
    ~ToastWidget() override;

    // Shows the notice and closes it after `duration`.
    void showFor(std::chrono::milliseconds duration);
    // Hides the notice at once and deletes it later.
    void dismiss();

    // Hides every notice currently shown in `window`.
    static void dismissAll(QWidget *window);

    // Marks `area` (a page's footer with its primary actions) as never to be covered: a
    // notice of its window sits above it instead of at the window's bottom.
    static void keepClear(QWidget *area);

    // `text` laid out at `width` px in `font`, at most `maxLines` lines joined by "\n";
    // the last line ends in an ellipsis when text was cut.
    static QString elideToLines(const QString &text, const QFont &font, int width, int maxLines);

    const QString &fullMessage() const { return m_message; }

Q_SIGNALS:
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();

    QString m_message;
    int m_maxLines;
    PlacementRule m_placement;
    QLabel *m_messageLabel = nullptr;
    QWidget *m_window = nullptr;
    std::unique_ptr<Timer> m_timer;
    bool m_dismissed = false;
};
