/*
 * Makes the application's push and tool buttons. Some take their look from a theme role: button
 * sets role, cursor and caption, and the primary, secondary, text and icon-caption variants go
 * through it. Others carry their own style sheet, with colours from the theme or from the caller.
 * No click is connected here; that is left to the caller, who also has to find an owner for a
 * button made without a parent.
 */
#include "widgets/kit/kit_buttons.h"

#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/button_caption.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace Kit {

QPushButton *button(const QString &caption, const char *role, QWidget *parent)
{
    auto *b = new QPushButton(buttonCaption(caption), parent);
    AppTheme::setRole(b, role);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton *primaryButton(const QString &caption, QWidget *parent)
{
    return button(caption, AppTheme::Role::primaryButton, parent);
}

QPushButton *secondaryButton(const QString &caption, QWidget *parent)
{
    return button(caption, AppTheme::Role::secondaryButton, parent);
}

QPushButton *textButton(const QString &caption, QWidget *parent)
{
    return button(caption, AppTheme::Role::textButton, parent);
}

QPushButton *iconCaptionButton(const QString &caption, const char *role, const QString &icon, QWidget *parent)
{
    QPushButton *b = button(caption, role, parent);
    if (!icon.isEmpty()) {
        // The name is kept beside the icon because a QIcon does not tell which name it was made
        // from.
        b->setProperty("iconName", icon);
        // Wrapping the role in a QByteArray compares the characters; comparing two plain char
        // pointers would compare addresses.
        const bool filled = QByteArray(role) == AppTheme::Role::primaryButton;
        b->setIcon(AppIcon::icon(icon, 18, filled ? QColor(Qt::white) : AppTheme::color(AppTheme::Color::primary)));
    }
    return b;
}

QPushButton *iconButton(const QString &icon, const QColor &colour, const QString &tip, QWidget *parent, int size)
{
    auto *b = new QPushButton(parent);
    b->setIcon(AppIcon::icon(icon, 20, colour));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tip);
    // The button has no caption, so the tip also serves as the name a screen reader announces.
    b->setAccessibleName(tip);
    b->setFixedSize(size, size);
    b->setCursor(Qt::PointingHandCursor);
    // The size goes into the style as well as into setFixedSize, so a button of another size keeps
    // a fitting shape. The theme's named colours are handled by sheet first; arg then fills %1.
    b->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: transparent; %1 } QPushButton:hover { background: %slate100; }"))
                         .arg(AppTheme::Pill::iconButton(size, size)));
    return b;
}

QToolButton *toolIconButton(const QString &icon, int size, const QColor &colour, const QString &toolTip,
                            const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    button->setIcon(AppIcon::icon(icon, size, colour));
    // The icon is drawn and shown at the same size, so it is not scaled to the style's default.
    button->setIconSize(QSize(size, size));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void setButtonIcon(QPushButton *button, const QString &icon, const QColor &colour)
{
    // Unlike iconCaptionButton, this leaves the "iconName" property alone, so a name stored
    // earlier stays as it was.
    button->setIcon(AppIcon::icon(icon, 18, colour));
    button->setIconSize(QSize(18, 18));
}

QPushButton *link(const QString &caption, const QColor &color, QWidget *parent)
{
    auto *b = new QPushButton(buttonCaption(caption), parent);
    b->setObjectName(QStringLiteral("farmerLink"));
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setIcon(AppIcon::icon(QStringLiteral("arrow_forward"), 16, color));
    // A push button puts its icon before the caption; the right-to-left direction moves the arrow
    // behind it.
    b->setLayoutDirection(Qt::RightToLeft);
    // QColor::name() writes #rrggbb, so an alpha in the colour is lost in the caption, while the
    // arrow receives the colour itself.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 700; border: none; padding: 2px 0; background: transparent; }")
                         .arg(color.name()));
    return b;
}

QPushButton *formButton(const QString &caption, QWidget *parent, const QString &objectName, const char *role)
{
    auto *b = new QPushButton(buttonCaption(caption), parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    // Without a role the button keeps the application's default button look.
    if (role)
        AppTheme::setRole(b, role);
    return b;
}

QString compactButtonStyle(bool filled)
{
    // Filled and outlined come out equally tall: a style sheet's min-height excludes the border,
    // so 34 px without one matches 30 px plus two borders of 2 px. Changing one height or the
    // border width means changing the other.
    if (filled)
        return AppTheme::sheet(QStringLiteral(
                   "QPushButton { min-height: 34px; padding: 0 16px; font-size: 14px; font-weight: 700; border-radius: 12px;"
                   " border: none; background: %1; color: white; }"
                   "QPushButton:hover { background: %2; }"
                   "QPushButton:disabled { background: %slate200; color: %slate400; }"))
            .arg(AppTheme::cssColor(AppTheme::Color::filledButton), AppTheme::cssColor(AppTheme::Color::filledButtonHover));
    return AppTheme::sheet(QStringLiteral(
        "QPushButton { min-height: 30px; padding: 0 16px; font-size: 14px; font-weight: 700; border-radius: 12px;"
        " border: 2px solid %green700; background: transparent; color: %green700; }"
        "QPushButton:hover { background: %green100; }"
        "QPushButton:disabled { border-color: %slate200; color: %slate400; }"));
}

QPushButton *solidButton(const QString &caption, QWidget *parent)
{
    // The caption goes in unprocessed, and Qt reads a single ampersand in it as a shortcut marker;
    // a literal one has to be doubled. The same holds for outlineButton and smallButton.
    auto *button = new QPushButton(caption, parent);
    button->setCursor(Qt::PointingHandCursor);
    // The zero min-height lets the padding and the font decide the height instead of a minimum
    // from the application's sheet.
    button->setStyleSheet(AppTheme::sheet(QStringLiteral(
        "QPushButton { background: %green700; color: white; border: none; border-radius: 12px; padding: 10px 18px;"
        " font-size: 14px; font-weight: 700; min-height: 0px; }"
        "QPushButton:disabled { background: %slate200; color: %slate500; }")));
    return button;
}

QPushButton *outlineButton(const QString &caption, const QColor &color, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setCursor(Qt::PointingHandCursor);
    // The caption in the tone, darkened where the tone is too light to read on white; the
    // border keeps the tone itself.
    button->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; border-radius: 12px;"
                                                         " padding: 9px 16px; font-size: 14px; font-weight: 700; min-height: 0px; }"
                                                         "QPushButton:disabled { color: %slate400; border-color: %slate200; }"))
                              .arg(AppTheme::readableOn(color, Qt::white).name(), color.name()));
    return button;
}

QPushButton *smallButton(const QString &caption, SmallButton kind, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setCursor(Qt::PointingHandCursor);
    // Sized by its own padding, not by the application's tall default buttons.
    const QString base = QStringLiteral(" min-height: 34px; max-height: 34px; border-radius: 8px; padding: 0px 14px; font-size: 13px; font-weight: 600; }");
    // Each case opens the QPushButton rule with its colours, and base continues and closes it.
    // Base therefore has to stand between those declarations and the hover and disabled rules, or
    // the braces no longer match.
    switch (kind) {
    case SmallButton::filled:
        b->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: %green700; color: white; border: none;")) + base
                         + AppTheme::sheet(QStringLiteral(" QPushButton:hover { background: %green800; } QPushButton:disabled { background: %slate400; }")));
        break;
    case SmallButton::outlined:
        b->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: white; color: %green700; border: 1px solid %green700;")) + base
                         + AppTheme::sheet(QStringLiteral(" QPushButton:hover { background: %green50; }"
                                                          " QPushButton:disabled { background: white; color: %slate400; border-color: %slate300; }")));
        break;
    case SmallButton::danger:
        // The caption and the border take separate theme colours, both filled in by arg before
        // base is appended. The call binds to the first literal only, so the later parts must not
        // count on %1 or %2.
        b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;")
                             .arg(AppTheme::cssColor(AppTheme::Color::dangerText), AppTheme::cssColor(AppTheme::Color::error)) + base
                         + AppTheme::sheet(QStringLiteral(" QPushButton:hover { background: %red50; }"
                                                          " QPushButton:disabled { background: white; color: %slate400; border-color: %slate300; }")));
        break;
    }
    return b;
}

} // namespace Kit
