#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

#include <chrono>
#include <functional>
#include <optional>

enum class ToastGlyph;
class QWidget;
class UserFacingError;
struct NoticePlacement;
struct ToastStyle;

// Floating snack bars at the bottom of the window. Showing one hides the notice shown.
class AppSnackBar
{
public:
    static constexpr std::chrono::milliseconds kErrorDuration{4000};
    // A message bar's text wraps within the bar up to this many lines (an error bar's
    // message, under its title, up to two).
    static constexpr int kMessageLines = 4;

    // The error's icon, title and message (two lines at most) on a dark surface, for 4 s.
    static void showError(QWidget *context, const UserFacingError &error);
    // A notice on a coloured bar (green for success, red for failure), white text, at
    // most three lines; the bar carries its colour in the "kvColour" property. It sits
    // `bottomClearance` px higher than a plain snack bar (above a page's footer buttons).
    // Returns the bar (none when the context is gone).
    static QWidget *showColoured(QWidget *context, const QString &text, QRgb background,
                                 std::chrono::milliseconds duration = std::chrono::milliseconds(4000),
                                 int bottomClearance = 0);
    // The same bar in exactly `background`, for screens whose design names the bar's colour
    // (showColoured darkens a light colour until its white text reads at 4.5:1).
    static QWidget *showInNamedColour(QWidget *context, const QString &text, QRgb background,
                                      std::chrono::milliseconds duration = std::chrono::milliseconds(4000),
                                      int bottomClearance = 0);
    // A plain one-line notice.
    static void showMessage(QWidget *context, const QString &text,
                            std::chrono::milliseconds duration = std::chrono::milliseconds(4000));

    // A one-line notice on a coloured surface: green for a success, red for a refusal or a
    // failure, amber for a missing selection or input.
    enum class Tone { success, warning, error, neutral };
    static QColor toneColour(Tone tone);
    // Returns the bar (named `objectName`, its "tone" property set) for tests to find. It
    // sits `bottomClearance` px higher than usual (above a page's footer buttons).
    static QWidget *showToned(QWidget *context, const QString &text, Tone tone,
                              std::chrono::milliseconds duration = std::chrono::milliseconds(4000),
                              const QString &objectName = QStringLiteral("appSnackBar"), int bottomClearance = 0);

    // What a snack bar offers besides its text: an icon before the text (none when empty)
    // and an action at its end ("OPEN HULLING"), which closes the bar when pressed.
    struct Action {
        QString label; // no action button when empty
        std::function<void()> onPressed;
        std::optional<ToastGlyph> icon;
    };
    static constexpr std::chrono::milliseconds kUntilDismissed{0};
    // A toned bar with `action`. With kUntilDismissed it stays, with a close button, until
    // it is closed, acted on, or its page goes. Returns the bar (named `objectName`).
    static QWidget *showWithAction(QWidget *context, const QString &text, Tone tone, const Action &action,
                                   std::chrono::milliseconds duration = kUntilDismissed,
                                   const QString &objectName = QStringLiteral("appSnackBar"));

    // The application-wide snack-bar width: 460 px from a window of 800 px up; below
    // that none (the bar spans the window).
    static std::optional<int> themeWidth(int windowWidth);
    // Where the error snack bar sits: 420 px wide from 600 px up, else 16 px margins.
    static NoticePlacement errorPlacement(int windowWidth);
    // Where plain snack bars sit: the theme width, else the default floating margins.
    static NoticePlacement messagePlacement(int windowWidth);
    // The look every bar starts from: white words on `background`. Making it dismisses the
    // bars shown in the window of `context`, which the new bar replaces.
    static ToastStyle replacingBar(QWidget *context, const QColor &background);
};
