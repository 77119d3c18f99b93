#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

#include <chrono>
#include <optional>

class QWidget;
class UserFacingError;
struct NoticePlacement;

// Floating snack bars at the bottom of the window. Showing one hides the notice shown.
class AppSnackBar
{
public:
    static constexpr std::chrono::milliseconds kErrorDuration{4000};

    // The error's icon, title and message (two lines at most) on a dark surface, for 4 s.
    static void showError(QWidget *context, const UserFacingError &error);
    // A notice on a coloured bar (green for success, red for failure), white text, at
    // most three lines; the bar carries its colour in the "kvColour" property. It sits
    // `bottomClearance` px higher than a plain snack bar (above a page's footer buttons).
    static void showColoured(QWidget *context, const QString &text, QRgb background,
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

    // The application-wide snack-bar width: 460 px from a window of 800 px up; below
    // that none (the bar spans the window).
    static std::optional<int> themeWidth(int windowWidth);
    // Where the error snack bar sits: 420 px wide from 600 px up, else 16 px margins.
    static NoticePlacement errorPlacement(int windowWidth);
    // Where plain snack bars sit: the theme width, else the default floating margins.
    static NoticePlacement messagePlacement(int windowWidth);
};
