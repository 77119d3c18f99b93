#pragma once

#include "widgets/auth/auth_glyph.h"

#include <QtGui/QColor>

#include <chrono>
#include <QtWidgets/QFrame>

class QLabel;
class QTextLayout;
enum class ToastGlyph;
class QVariantAnimation;

// The controls the sign-in views share.
namespace AuthControls {

inline constexpr QRgb kSuccessGreen = 0xFF065F46;
inline constexpr QRgb kWarningOrange = 0xFFC2410C;
inline constexpr QRgb kBrandGreen = 0xFF15803D;
inline constexpr QRgb kNavy = 0xFF0B1F3A;
inline constexpr QRgb kBlue = 0xFF2563EB;

// "Kavendu" in two tones and a small leaf; white first part on dark pages.
QWidget *brandLogo(bool isWhite, QWidget *parent);
// A small bold label above a field.
QLabel *fieldLabel(const QString &text, QWidget *parent);
// The floating feedback bar of the sign-in screen: 3 s, the colour as background, the
// icon and message in white; 400 px wide from a 600 px window, else spanning it.
void showFeedbackSnackBar(QWidget *context, const QString &message, QRgb colour, bool successIcon,
                          std::chrono::milliseconds duration = std::chrono::seconds(3));
// The same with a chosen icon (the fingerprint of the registration's fingerprint switch).
void showFeedbackSnackBar(QWidget *context, const QString &message, QRgb colour, ToastGlyph glyph,
                          std::chrono::milliseconds duration = std::chrono::seconds(3));
// Where the feedback bar sits in a window `windowWidth` px wide.
struct NoticePlacementInfo {
    int fixedWidth; // 0: spans the window
};
NoticePlacementInfo feedbackPlacement(int windowWidth);

} // namespace AuthControls

// The word mark "Kavendu": "Kave" in the first colour, "ndu" in the second, in the widget's
// font on one line, laid out as a label lays out rich text (each coloured part shaped on
// its own, the second set right after the first), at the left and centred in the height.
// It paints the two parts itself: a rich-text label builds a text document and its
// control for them, which costs more than the rest of the logo.
class AuthWordMark : public QWidget
{
    Q_OBJECT
public:
    AuthWordMark(QColor first, QColor second, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The word laid out on one line in the widget's font, the two colours as its formats.
    void layOut(QTextLayout &layout) const;

    QColor m_first;
    QColor m_second;
};

// The red-tinted alert with an error icon; hidden while it has no message.
class AuthErrorAlert : public QFrame
{
    Q_OBJECT
public:
    explicit AuthErrorAlert(QWidget *parent = nullptr);
    void setMessage(const QString &message); // empty hides the alert
    QString message() const;

private:
    QLabel *m_text = nullptr;
};

// A spinning arc.
class AuthSpinner : public QWidget
{
    Q_OBJECT
public:
    AuthSpinner(QColor colour, int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_colour;
    qreal m_angle = 0;
    QVariantAnimation *m_animation = nullptr;
};

// The registration header: a ring 56 px across showing the progress with the step text
// inside, beside the title over the subtitle.
class StepIndicator : public QWidget
{
    Q_OBJECT
public:
    StepIndicator(const QString &step, const QString &subtitle, const QString &title, double progress,
                  QWidget *parent = nullptr);
    double progress() const { return m_progress; }

private:
    double m_progress;
};

// One line of a registration checklist: done, current or pending.
class RegistrationProgressChip : public QWidget
{
    Q_OBJECT
public:
    RegistrationProgressChip(bool isCurrent, bool isDone, const QString &text, QWidget *parent = nullptr);
    QString state() const; // "done", "current" or "pending"

private:
    bool m_current;
    bool m_done;
};

// The layer that covers its window with a dimmed scrim and a blue spinner while a backend
// call runs: it takes every press and key, so the page under it cannot be used. The person
// cannot dismiss it; the view closes it when the call returns.
class BlockingProgressDialog : public QWidget
{
    Q_OBJECT
public:
    // `window` is the window it covers (it follows the window's size).
    explicit BlockingProgressDialog(QWidget *window);
    // Opens one over `context`'s window (no nested event loop).
    static BlockingProgressDialog *openOver(QWidget *context);
    // Closes and deletes `dialog` when it still exists.
    static void closeIfOpen(BlockingProgressDialog *dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};
