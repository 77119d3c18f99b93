#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

// Chips, pills, badges and icon tiles of the widget kit. The words of each read at 4.5:1
// on its fill: the foreground is deepened where it is too light for it.
namespace Kit {

enum class ChipLook {
    // Bold 12 px, as wide as its word, fully rounded with 3 px above and below, 10 at the sides.
    tag,
    // Bold 12 px, centred, corners of 10, a translucent fill kept translucent.
    softTag,
};
QLabel *chip(const QString &text, const QColor &foreground, const QColor &background, QWidget *parent = nullptr,
             ChipLook look = ChipLook::tag);
// A fully rounded pill of bold plain text of `pixelSize` px (the theme's label font), 2 px
// above and below, 9 at the sides.
QLabel *pill(const QString &text, const QColor &foreground, const QColor &fill, QWidget *parent = nullptr,
             int pixelSize = 11);
// A pill with a round dot in `foreground` before the text (connectivity, sync states).
QWidget *dotPill(const QString &text, const QColor &foreground, const QColor &background, QWidget *parent);
// A small round badge holding `glyph` (a short text such as "✓" or "PDF").
QLabel *badge(const QString &glyph, const QColor &foreground, const QColor &background, int size,
              QWidget *parent = nullptr);
// A small round badge holding the icon `icon` (an AppIcon name) in `foreground`.
QLabel *iconBadge(const QString &icon, const QColor &foreground, const QColor &background, int size,
                  QWidget *parent = nullptr);
// An icon centred on a rounded square (or a circle) of `background`; on no background the
// icon nearly fills the tile.
QLabel *iconTile(const QString &icon, int size, const QColor &color, const QColor &background, QWidget *parent,
                 bool round = false);

// A chip that can be picked (a filter, a category): filled with `color` and white bold
// words when selected, else white with words and border in `color` (styleChoiceChip).
QPushButton *choiceChip(const QString &label, QWidget *parent);
void styleChoiceChip(QPushButton *chip, bool selected, const QColor &color);
// A row of grey quick-pick chips, each named `objectName` + "Chip"; `picked` gets the
// chip's label.
QWidget *quickChips(QWidget *parent, const QString &objectName, const QStringList &labels,
                    const std::function<void(const QString &)> &picked);

} // namespace Kit
