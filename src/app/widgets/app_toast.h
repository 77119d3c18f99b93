#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

#include <chrono>

class QWidget;
struct NoticePlacement;

enum class AppToastType { success, error, warning, info };

struct AppToastOptions {
    std::chrono::milliseconds duration{4000};
    QString title; // no title line when empty
    AppToastType type = AppToastType::info;
};

// The floating notice by which a screen confirms success or reports a warning, an error
// or a piece of information. A new toast replaces the one shown at once.
class AppToast
{
public:
    static constexpr std::chrono::milliseconds kSuccessDuration{3000};
    static constexpr std::chrono::milliseconds kInfoDuration{3000};
    static constexpr std::chrono::milliseconds kWarningDuration{4000};
    static constexpr std::chrono::milliseconds kErrorDuration{5000};

    // `context` is any widget of the screen; a screen already gone (null) shows nothing.
    static void show(QWidget *context, const QString &message, const AppToastOptions &options = {});
    static void success(QWidget *context, const QString &message, const QString &title = {});
    static void info(QWidget *context, const QString &message, const QString &title = {});
    static void warning(QWidget *context, const QString &message);
    static void error(QWidget *context, const QString &message);

    static QColor accentColour(AppToastType type);
    static int maxMessageLines(AppToastType type); // 5 for errors, 3 otherwise
    // 460 px centred on desktop windows (800 px and wider), else 16 px side margins;
    // 14 px from the bottom.
    static NoticePlacement placement(int windowWidth);
};
