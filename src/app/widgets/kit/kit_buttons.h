#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

class QPushButton;
class QToolButton;
class QWidget;

// Buttons of the widget kit.
namespace Kit {

// A button in one of the theme's roles (AppTheme::Role: primaryButton, secondaryButton,
// textButton, dangerButton), its caption as buttonCaption gives it, the pointing cursor.
QPushButton *button(const QString &caption, const char *role, QWidget *parent = nullptr);
QPushButton *primaryButton(const QString &caption, QWidget *parent = nullptr);
QPushButton *secondaryButton(const QString &caption, QWidget *parent = nullptr);
QPushButton *textButton(const QString &caption, QWidget *parent = nullptr);
// A role button with `icon` (an AppIcon name, kept in the "iconName" property) before its
// caption: white on a filled button, else the primary green.
QPushButton *iconCaptionButton(const QString &caption, const char *role, const QString &icon, QWidget *parent);
// A round icon button `size` pixels across with `tip` as its tooltip and accessible name;
// its hover circle's radius follows the size.
QPushButton *iconButton(const QString &icon, const QColor &colour, const QString &tip, QWidget *parent = nullptr,
                        int size = 40);
// A flat tool button of a bar or header, named `objectName`: the AppIcon `icon`, `size` px
// square in `colour`, with `toolTip`, raised only under the pointer.
QToolButton *toolIconButton(const QString &icon, int size, const QColor &colour, const QString &toolTip,
                            const QString &objectName, QWidget *parent);
// Puts `icon` (18 px) before the button's caption.
void setButtonIcon(QPushButton *button, const QString &icon, const QColor &colour);
// A flat link: the caption in `color` with a forward arrow after it.
QPushButton *link(const QString &caption, const QColor &color, QWidget *parent);
// The default button of a form, at least 44 px tall, named `objectName`; with `role`, in
// that role.
QPushButton *formButton(const QString &caption, QWidget *parent, const QString &objectName, const char *role = nullptr);

// The style sheet of a compact button on a card (34 px filled green, 30 px outlined green).
QString compactButtonStyle(bool filled);
// Buttons styled by their own sheet, their caption as given (no accelerator handling).
// Filled green, 12 px corners and 10 by 18 padding.
QPushButton *solidButton(const QString &caption, QWidget *parent);
// White, outlined in `color`, the caption in it darkened until it reads on white.
QPushButton *outlineButton(const QString &caption, const QColor &color, QWidget *parent);
// A 34 px button of the batch views: filled green, outlined green, or outlined red (a
// manager's exception action).
enum class SmallButton { filled, outlined, danger };
QPushButton *smallButton(const QString &caption, SmallButton kind, QWidget *parent);

} // namespace Kit
