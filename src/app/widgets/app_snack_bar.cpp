/*
 * Prepares the look and place of each snack bar and hands both to a ToastWidget. `context` is
 * tested for null first, and only then is replacingBar asked for the base style, which dismisses
 * the notices of that window. The style is then adjusted, the widget created and started with
 * showFor. The toned, coloured and action bars all pass through showColouredBar and differ in
 * colour, clearance and action.
 */
#include "widgets/app_snack_bar.h"

#include "l10n/user_facing_error.h"
#include "theme/app_theme.h"
#include "widgets/toast_widget.h"

namespace {

const QColor kSurface(0x1F, 0x29, 0x37);

} // namespace

// `context` must not be null here; the show functions test it first. Fetch the style only when a
// bar will follow, as the call dismisses the old ones.
ToastStyle AppSnackBar::replacingBar(QWidget *context, const QColor &background)
{
    ToastWidget::dismissAll(context->window());
    ToastStyle style;
    style.background = background;
    style.titleColour = Qt::white;
    style.messageColour = Qt::white;
    return style;
}

std::optional<int> AppSnackBar::themeWidth(int windowWidth)
{
    if (windowWidth >= 800)
        return 460;
    return std::nullopt;
}

NoticePlacement AppSnackBar::errorPlacement(int windowWidth)
{
    // With a fixed width the side margins are 0; at 599 px and below the width is open and the
    // margins of 16 set it.
    if (windowWidth >= 600)
        return {420, QMargins(0, 16, 0, 16)};
    return {std::nullopt, QMargins(16, 16, 16, 16)};
}

NoticePlacement AppSnackBar::messagePlacement(int windowWidth)
{
    return {themeWidth(windowWidth), QMargins(15, 5, 15, 10)};
}

void AppSnackBar::showError(QWidget *context, const UserFacingError &error)
{
    if (!context)
        return;
    ToastStyle style = replacingBar(context, kSurface);
    // White at about 78% opacity (200 of 255) sets the message back behind the title.
    style.messageColour = QColor(255, 255, 255, 200);
    style.glyph = glyphForErrorIcon(error.icon());
    style.glyphColour = QColor(0xEF, 0x44, 0x44);
    style.circleColour = QColor(0xFE, 0xE2, 0xE2);
    style.glyphSize = 20;
    style.circleSize = 36;
    style.maxMessageLines = 2;

    auto *bar = new ToastWidget(context, style, error.getTitle(), error.getMessage(), &AppSnackBar::errorPlacement);
    bar->setObjectName(QStringLiteral("appSnackBar"));
    bar->showFor(kErrorDuration);
}

void AppSnackBar::showMessage(QWidget *context, const QString &text, std::chrono::milliseconds duration)
{
    if (!context)
        return;
    ToastStyle style = replacingBar(context, kSurface);
    style.showIcon = false;
    style.maxMessageLines = AppSnackBar::kMessageLines;

    auto *bar = new ToastWidget(context, style, {}, text, &AppSnackBar::messagePlacement);
    bar->setObjectName(QStringLiteral("appSnackBar"));
    bar->showFor(duration);
}

QColor AppSnackBar::toneColour(Tone tone)
{
    switch (tone) {
    case Tone::success:
        return AppTheme::color(AppTheme::Color::successBar);
    case Tone::warning:
        return AppTheme::color(AppTheme::Color::warningBar);
    case Tone::error:
        return AppTheme::color(AppTheme::Color::dangerBar);
    // There is no default label, so a compiler can warn when a new tone has no case; neutral falls
    // out to the dark surface.
    case Tone::neutral:
        break;
    }
    return kSurface;
}

// A coloured one-message bar, white text, `bottomClearance` px above the plain place.
static ToastWidget *showColouredBar(QWidget *context, const QString &text, const QColor &background,
                                    std::chrono::milliseconds duration, int maxLines, int bottomClearance,
                                    const AppSnackBar::Action *action = nullptr)
{
    if (!context)
        return nullptr;
    ToastStyle style = AppSnackBar::replacingBar(context, background);
    style.showIcon = false;
    style.maxMessageLines = maxLines;
    // Without an action icon the bar shows text alone, whatever glyph the style holds.
    if (action && action->icon) {
        style.showIcon = true;
        style.glyph = *action->icon;
        style.glyphColour = Qt::white;
        style.circleColour = QColor(255, 255, 255, 40);
        style.glyphSize = 18;
        style.circleSize = 30;
    }
    // A bar that stays until it is closed can be closed.
    style.closeButton = duration <= std::chrono::milliseconds::zero();

    // A negative clearance counts as 0. With 60 the bottom margin becomes 10 + 60 = 70.
    const int lift = qMax(0, bottomClearance);
    // Captures `lift` by value, so the rule can be called after this function has returned.
    auto placement = [lift](int windowWidth) {
        NoticePlacement rule = AppSnackBar::messagePlacement(windowWidth);
        rule.margins.setBottom(rule.margins.bottom() + lift);
        return rule;
    };
    auto *bar = new ToastWidget(context, style, {}, text, placement);
    bar->setObjectName(QStringLiteral("appSnackBar"));
    // name() gives "#rrggbb", so any alpha in the colour is not in the property.
    bar->setProperty("kvColour", background.name());
    if (action && !action->label.isEmpty())
        bar->setAction(action->label, action->onPressed);
    bar->showFor(duration);
    return bar;
}

QWidget *AppSnackBar::showToned(QWidget *context, const QString &text, Tone tone, std::chrono::milliseconds duration,
                                const QString &objectName, int bottomClearance)
{
    ToastWidget *bar = showColouredBar(context, text, toneColour(tone), duration, kMessageLines, bottomClearance);
    // Null when `context` was null. The name given here replaces the "appSnackBar" set in
    // showColouredBar.
    if (bar) {
        bar->setObjectName(objectName);
        bar->setProperty("tone", static_cast<int>(tone));
    }
    return bar;
}

QWidget *AppSnackBar::showColoured(QWidget *context, const QString &text, QRgb background,
                                   std::chrono::milliseconds duration, int bottomClearance)
{
    // The bar's white text reads at 4.5:1 whatever colour the caller names.
    return showColouredBar(context, text, AppTheme::readableOn(QColor::fromRgba(background), Qt::white), duration,
                           kMessageLines, bottomClearance);
}

QWidget *AppSnackBar::showInNamedColour(QWidget *context, const QString &text, QRgb background,
                                        std::chrono::milliseconds duration, int bottomClearance)
{
    // fromRgba reads the alpha as well: an opaque bar needs 0xFF in the top byte, as in
    // 0xFF15803D.
    return showColouredBar(context, text, QColor::fromRgba(background), duration, kMessageLines, bottomClearance);
}

QWidget *AppSnackBar::showWithAction(QWidget *context, const QString &text, Tone tone, const Action &action,
                                     std::chrono::milliseconds duration, const QString &objectName)
{
    // The default duration, kUntilDismissed, is 0 and so brings the close button; 4000 ms would
    // not.
    ToastWidget *bar = showColouredBar(context, text, toneColour(tone), duration, kMessageLines, 0, &action);
    if (bar) {
        bar->setObjectName(objectName);
        bar->setProperty("tone", static_cast<int>(tone));
    }
    return bar;
}
