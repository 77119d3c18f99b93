/*
 * Builds small labels, badges, icon tiles and pickable chips, each coloured by a style sheet of
 * its own. Words in a caller's colour are first fitted to their ground by AppTheme::readableOn,
 * while icons and the dot of a dot pill keep the colour as given. Where AppTheme::Pill::label
 * shapes the ends, it is handed the label's font, so size and weight must be settled before it. A
 * choice chip starts without colours and gets them from styleChoiceChip, which has to be called
 * again at each change of selection; quick chips report a click through a callback.
 */
#include "widgets/kit/kit_chips.h"

#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace Kit {

QLabel *chip(const QString &text, const QColor &foreground, const QColor &background, QWidget *parent, ChipLook look)
{
    auto *l = new QLabel(text, parent);
    // The soft tag takes its font from the sheet and returns early; the plain tag below sets a
    // QFont, because its rounding is worked out from that font.
    if (look == ChipLook::softTag) {
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; padding: 3px 10px; "
                                        "font-size: 12px; font-weight: 700; }")
                             .arg(AppTheme::readableOn(foreground, background).name(), rgbaFraction(background)));
        l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        return l;
    }
    QFont f = l->font();
    f.setPixelSize(12);
    f.setBold(true);
    l->setFont(f);
    // As wide as its word, never stretched across a row.
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // `f` must be the very font set on the label: another size or weight here would give padding
    // and corners for a different text height.
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; %3")
                         .arg(rgba(AppTheme::readableOn(foreground, background)), rgba(background), AppTheme::Pill::label(f, 3, 10)));
    return l;
}

QLabel *pill(const QString &text, const QColor &foreground, const QColor &fill, QWidget *parent, int pixelSize)
{
    auto *label = new QLabel(text, parent);
    QFont font = AppTheme::font(AppTheme::labelLarge());
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    // Without this QLabel guesses the format, and a text that looks like markup would be shown as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // HexArgb writes #AARRGGBB, so a translucent fill keeps its alpha; plain name() would drop it.
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; %3")
                             .arg(AppTheme::readableOn(foreground, fill).name(QColor::HexArgb), fill.name(QColor::HexArgb),
                                  AppTheme::Pill::label(font, 2, 9)));
    return label;
}

QWidget *dotPill(const QString &content, const QColor &foreground, const QColor &background, QWidget *parent)
{
    auto *pill = new QFrame(parent);
    pill->setObjectName(QStringLiteral("farmerDotPill"));
    // A QFrame has no text of its own, so the words are also kept here, readable without looking
    // for the inner label.
    pill->setProperty("text", content);
    // The leading dot matches QFrame itself and not its subclasses. QLabel is a subclass, so with
    // a plain "QFrame" the dot and the words would take on the fill and corners too.
    pill->setStyleSheet(QStringLiteral(".QFrame { background: %1; border-radius: 12px; }").arg(rgbaFraction(background)));
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *row = Kit::row(pill, {10, 4, 12, 4}, 6);
    auto *dot = new QLabel(pill);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 4px; }").arg(foreground.name()));
    row->addWidget(dot);
    // The dot keeps the accent; the words are deepened until they read on the tint.
    QLabel *label = text(content, {12, 700, AppTheme::readableOn(foreground, background)}, pill, TextLook::bodyRich);
    label->setObjectName(QStringLiteral("farmerDotPillText"));
    row->addWidget(label);
    return pill;
}

QLabel *badge(const QString &glyph, const QColor &foreground, const QColor &background, int size, QWidget *parent)
{
    auto *l = new QLabel(glyph, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(size, size);
    QFont f = l->font();
    // The glyph is two fifths of the badge, at least 9 px: a size of 40 gives 16, while 20 gives 8
    // and is raised to 9.
    f.setPixelSize(std::max(9, size * 2 / 5));
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px;")
                         .arg(rgba(AppTheme::readableOn(foreground, background)), rgba(background))
                         .arg(size / 2));
    return l;
}

QLabel *iconBadge(const QString &icon, const QColor &foreground, const QColor &background, int size, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(size, size);
    // The icon takes 11/20 of the badge, at least 12 px: 40 gives 22, while 20 gives 11 and is
    // raised to 12. Multiplying before dividing keeps the integer result from falling to 0.
    l->setPixmap(AppIcon::pixmap(icon, std::max(12, size * 11 / 20), foreground));
    // The pixmap does not tell which icon it was drawn from, so the name is kept beside it.
    l->setProperty("kvIcon", icon);
    l->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(rgba(background)).arg(size / 2));
    return l;
}

QLabel *iconTile(const QString &icon, int size, const QColor &color, const QColor &background, QWidget *parent, bool round)
{
    auto *tile = new QLabel(parent);
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    tile->setProperty("kvIcon", icon);
    // A tile of 40 px gets a radius of 20 when round, else 10; a square one of 20 px would get 5
    // and is raised to 6.
    const int radius = round ? size / 2 : qMax(6, size / 4);
    tile->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }").arg(rgbaFraction(background)).arg(radius));
    // On a tinted ground the glyph leaves the ground a margin; without a ground the tile is
    // the icon itself and the glyph nearly fills it (at 55 % an 18 px icon was a 10 px speck).
    const double glyph = background.alpha() == 0 ? 0.8 : 0.55;
    // The product is cut to a whole number: a tile of 40 px gives a glyph of 22 on a tint and 32
    // without a ground, and one of 18 px without a ground gives 14.
    tile->setPixmap(AppIcon::pixmap(icon, qMax(10, int(size * glyph)), color));
    return tile;
}

QPushButton *choiceChip(const QString &label, QWidget *parent)
{
    // QPushButton reads a single "&" as the mark of a shortcut key and hides it; doubled, it is
    // shown. The property below keeps the label with its single "&".
    auto *button = new QPushButton(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    button->setProperty("label", label);
    button->setCursor(Qt::PointingHandCursor);
    // This is the 30 px of the sheets in styleChoiceChip plus a border of 1 px above and below;
    // change them together.
    button->setFixedHeight(32);
    return button;
}

// Replaces the chip's whole sheet. Both states share the same border width, padding and height, so
// a chip does not grow taller or shorter when picked.
void styleChoiceChip(QPushButton *chip, bool selected, const QColor &color)
{
    // The sheets do not select on this property: it only records the state, and setting it alone
    // leaves the colours as they were.
    chip->setProperty("selected", selected);
    // The chip's words read at 4.5:1 in any tone: white on the tone deepened where it is light
    // (a status green or amber), the tone darkened as text on white.
    chip->setStyleSheet(selected ? QStringLiteral("QPushButton { background: %1; color: white; font-weight: 700; border: 1px solid %1;"
                                                  " border-radius: 15px; padding: 0px 14px; min-height: 30px; max-height: 30px; font-size: 13px; }")
                                       .arg(AppTheme::deepenedUnder(Qt::white, color).name())
                                 : QStringLiteral("QPushButton { background: white; color: %1; font-weight: 600; border: 1px solid %2;"
                                                  " border-radius: 15px; padding: 0px 14px; min-height: 30px; max-height: 30px; font-size: 13px; }")
                                       .arg(AppTheme::readableOn(color, Qt::white).name(), color.lighter(160).name()));
}

QWidget *quickChips(QWidget *parent, const QString &objectName, const QStringList &labels,
                    const std::function<void(const QString &)> &picked)
{
    auto *row = new QWidget(parent);
    row->setObjectName(objectName);
    auto *line = Kit::row(row, {0, 0, 0, 0}, 6);
    // Built once before the loop, since the chips all share the same sheet.
    const QString look = AppTheme::sheet(QStringLiteral(
        "QPushButton { min-height: 0; padding: 5px 10px; border-radius: 14px; background: %slate100; color: %slate700;"
        " border: 1px solid %slate300; font-size: 12px; }"
        "QPushButton:disabled { color: %slate400; }"));
    for (const QString &text : labels) {
        auto *chip = new QPushButton(buttonCaption(text), row);
        chip->setObjectName(objectName + QStringLiteral("Chip"));
        // Keeps the label as given, since the button shows what buttonCaption makes of it.
        chip->setProperty("chipLabel", text);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(look);
        // The callback and the text are captured by copy because both references are gone by the
        // time of a click. `picked` must hold a function, as it is called without a check. With
        // the row as context, the connection ends when the row is destroyed.
        QObject::connect(chip, &QPushButton::clicked, row, [picked, text] { picked(text); });
        line->addWidget(chip);
    }
    // Takes up the spare width, so the chips stay together at the start of the row.
    line->addStretch(1);
    return row;
}

} // namespace Kit
