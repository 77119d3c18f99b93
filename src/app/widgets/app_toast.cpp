/*
 * Shows a toast in one dark style whose accent, glyph and line limit follow from the type.
 * success, info, warning and error fill in a duration and a type and call show(), which dismisses
 * the notices of the window before it creates the new one.
 */
#include "widgets/app_toast.h"

#include "widgets/toast_widget.h"

namespace {

constexpr int kDesktopMinWidth = 800;

ToastGlyph glyphFor(AppToastType type)
{
    switch (type) {
    case AppToastType::success: return ToastGlyph::checkCircle;
    case AppToastType::error: return ToastGlyph::errorOutline;
    case AppToastType::warning: return ToastGlyph::warningTriangle;
    // info leaves the switch and takes the return below, as a value outside the enumerators would.
    case AppToastType::info: break;
    }
    return ToastGlyph::infoOutline;
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

QColor AppToast::accentColour(AppToastType type)
{
    switch (type) {
    case AppToastType::success: return QColor(0x10, 0xB9, 0x81);
    case AppToastType::error: return QColor(0xEF, 0x44, 0x44);
    case AppToastType::warning: return QColor(0xF5, 0x9E, 0x0B);
    case AppToastType::info: break;
    }
    return QColor(0x15, 0x80, 0x3D);
}

int AppToast::maxMessageLines(AppToastType type)
{
    return type == AppToastType::error ? 5 : 3;
}

NoticePlacement AppToast::placement(int windowWidth)
{
    if (windowWidth >= kDesktopMinWidth)
        return {460, QMargins(0, 14, 0, 14)};
    return {std::nullopt, QMargins(16, 14, 16, 14)};
}

void AppToast::show(QWidget *context, const QString &message, const AppToastOptions &options)
{
    // Tested first, because the next step dereferences `context`.
    if (!context)
        return;
    QWidget *window = context->window();
    ToastWidget::dismissAll(window);

    // The accent colours glyph, border and circle; the last two use it at 35% and 20% opacity, so
    // the dark background shows through.
    const QColor accent = accentColour(options.type);
    ToastStyle style;
    style.background = QColor(0x0F, 0x17, 0x2A);
    style.border = withAlpha(accent, 0.35);
    style.titleColour = Qt::white;
    style.messageColour = Qt::white;
    style.glyph = glyphFor(options.type);
    style.glyphColour = accent;
    style.circleColour = withAlpha(accent, 0.20);
    style.glyphSize = 20;
    style.circleSize = 34;
    style.maxMessageLines = maxMessageLines(options.type);
    style.closeButton = true;

    auto *toast = new ToastWidget(context, style, options.title, message, &AppToast::placement);
    toast->setObjectName(QStringLiteral("appToast"));
    // Stored as the enumerator's position: success 0, error 1, warning 2, info 3.
    toast->setProperty("toastType", int(options.type));
    toast->showFor(options.duration);
}

void AppToast::success(QWidget *context, const QString &message, const QString &title)
{
    // Filled by position: duration, title, type. Reordering the fields of AppToastOptions breaks
    // this call and the three below.
    show(context, message, {kSuccessDuration, title, AppToastType::success});
}

void AppToast::info(QWidget *context, const QString &message, const QString &title)
{
    show(context, message, {kInfoDuration, title, AppToastType::info});
}

void AppToast::warning(QWidget *context, const QString &message)
{
    show(context, message, {kWarningDuration, {}, AppToastType::warning});
}

void AppToast::error(QWidget *context, const QString &message)
{
    show(context, message, {kErrorDuration, {}, AppToastType::error});
}
