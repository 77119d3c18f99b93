#pragma once

#include "theme/palette.h"

#include <QtCore/QString>
#include <QtGui/QColor>

#include <chrono>

class QBoxLayout;
class QFrame;
class QLabel;
class QLayout;
class QPushButton;
class QWidget;

// The KYC pages' names for blocks of the widget kit (widgets/kit), kept for the screens that still
// call them; new code calls the kit.
namespace KycUi {

enum class Tone { success, warning, error, neutral };

QColor toneColour(Tone tone);
// A floating coloured snack bar at the bottom of the window of `context`.
void showNotice(QWidget *context, const QString &text, Tone tone,
                std::chrono::milliseconds duration = std::chrono::milliseconds(4000));

QLabel *label(const QString &text, int pixelSize, int weight, QRgb colour, QWidget *parent = nullptr);
QLabel *title(const QString &text, QWidget *parent = nullptr);
QLabel *subtitle(const QString &text, QWidget *parent = nullptr);
// The title ("kycStepTitle") and subtitle over a wizard step.
QWidget *stepHeader(const QString &title, const QString &subtitle, QWidget *parent);
// A white rounded card with a thin border; `accent` (when valid) colours the border.
QFrame *card(QWidget *parent = nullptr, const QColor &border = QColor(), int borderWidth = 1);
// A small round badge holding `glyph` (a short text such as "✓" or "PDF").
QLabel *badge(const QString &glyph, const QColor &foreground, const QColor &background, int size,
              QWidget *parent = nullptr);
// A small round badge holding the icon `icon` (an AppIcon name) in `foreground`.
QLabel *iconBadge(const QString &icon, const QColor &foreground, const QColor &background, int size,
                  QWidget *parent = nullptr);
// A flat round button showing only an icon, with `tip` as its tooltip.
// A round icon button `size` pixels across; its hover circle's radius follows the size.
QPushButton *iconButton(const QString &icon, const QColor &colour, const QString &tip, QWidget *parent = nullptr,
                        int size = 40);
// Puts `icon` before the button's caption.
void setButtonIcon(QPushButton *button, const QString &icon, const QColor &colour);
// A rounded chip label.
QLabel *chip(const QString &text, const QColor &foreground, const QColor &background, QWidget *parent = nullptr);
QPushButton *primaryButton(const QString &text, QWidget *parent = nullptr);
QPushButton *secondaryButton(const QString &text, QWidget *parent = nullptr);
QPushButton *textButton(const QString &text, QWidget *parent = nullptr);
// A top bar with an optional leading back button; returns the bar. `titleLabel` and
// `back` (when the pointers are given) receive the parts.
QFrame *topBar(const QString &titleText, bool withBack, QWidget *parent, QLabel **titleLabel = nullptr,
               QPushButton **back = nullptr);

// Deletes every item and widget of `layout` (nested layouts included).
void clearLayout(QLayout *layout);
// Shows now the widgets a rebuild put into `layout` (nested layouts included) and lays
// them out. Qt shows a widget added to a visible parent only on the next turn of the
// event loop, so a page rebuilt in place would otherwise be painted empty in between.
// Widgets hidden on purpose stay hidden.
void showRebuiltLayout(QLayout *layout);
// A change of look shown as a transition: `widget` fades from faint to full over
// `duration`. While it runs the widget's "kvTransition" property is true.
void animateChange(QWidget *widget, int durationMs);

inline constexpr QRgb green = AppTheme::Palette::green700;
inline constexpr QRgb lightGreen = AppTheme::Palette::green100;
inline constexpr QRgb amber = AppTheme::Palette::amber700;
inline constexpr QRgb lightAmber = AppTheme::Palette::amber100;
inline constexpr QRgb red = AppTheme::Palette::red600;
inline constexpr QRgb lightRed = AppTheme::Palette::red100;
inline constexpr QRgb blue = AppTheme::Palette::blue600;
inline constexpr QRgb lightBlue = AppTheme::Palette::blue100;
inline constexpr QRgb grey = AppTheme::Palette::slate500;
inline constexpr QRgb lightGrey = AppTheme::Palette::slate100;
inline constexpr QRgb dark = AppTheme::Palette::slate900;

} // namespace KycUi
