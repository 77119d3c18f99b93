/*
 * Gives the shared kit widgets one fixed look for these views: each function forwards to a Kit
 * call and adds the style, spacing or property name that callers would otherwise repeat. Nothing
 * here keeps state, so the functions can be called in any order.
 */
#include "screens/aggregator/home/home_ui.h"

#include "theme/app_theme.h"
#include "widgets/kit/kit.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace HomeUi {

QFrame *card(QWidget *parent, QBoxLayout **layout, const QColor &fill, const QColor &border, int padding)
{
    // The card's colours are drawn opaque.
    Kit::CardLook look = Kit::CardLooks::compact();
    look.fill = fill;
    // Alpha is forced after the copy, so a half-transparent colour such as alpha 128 is drawn at
    // 255 and the caller's own colour stays unchanged.
    look.fill.setAlpha(255);
    look.border = border;
    look.border.setAlpha(255);
    // Styled by a property, so that a card keeps its look under the name a screen gives it.
    QFrame *frame = Kit::card(parent, QStringLiteral("homeCard"), look);
    QVBoxLayout *box = Kit::cardColumn(frame, QMargins(padding, padding, padding, padding), 8);
    // A caller with no need of the layout may pass null.
    if (layout)
        *layout = box;
    return frame;
}

QLabel *text(const QString &content, int pixelSize, const QColor &color, bool bold, QWidget *parent)
{
    return Kit::text(content, {pixelSize, bold ? 700 : 400, color}, parent, Kit::TextLook::bare);
}

QWidget *detailRow(const QString &label, const QString &value, QWidget *parent, const QColor &valueColor)
{
    return Kit::detailRow(label, value, parent, valueColor, Kit::DetailLook::halves);
}

QPushButton *button(const QString &text, ButtonKind kind, QWidget *parent)
{
    // The danger case leaves the switch for the last return, so every path returns a button.
    switch (kind) {
    case ButtonKind::filled:
        return Kit::smallButton(text, Kit::SmallButton::filled, parent);
    case ButtonKind::outlined:
        return Kit::smallButton(text, Kit::SmallButton::outlined, parent);
    case ButtonKind::danger:
        break;
    }
    return Kit::smallButton(text, Kit::SmallButton::danger, parent);
}

void makeTappable(QWidget *widget, std::function<void()> onTap)
{
    Kit::makeTappable(widget, std::move(onTap), "homeTappable");
}

void clearLayout(QBoxLayout *layout)
{
    Kit::clearLayoutItems(layout);
}

} // namespace HomeUi
