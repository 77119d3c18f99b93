#pragma once

#include "theme/palette.h"

#include <QtCore/QMargins>
#include <QtCore/QString>
#include <QtGui/QColor>

class QFrame;
class QVBoxLayout;
class QWidget;

// Cards of the widget kit: a rounded frame with a thin border.
namespace Kit {

// How a card's sheet finds the card: by a boolean property named `key` (a card renamed by
// its screen keeps its look, frames inside it do not take it on), or by its object name
// `key` (the card is named so).
enum class CardScope { property, objectName };

struct CardLook {
    QColor fill = QColor::fromRgba(AppTheme::Palette::white);
    QColor border = QColor::fromRgba(AppTheme::Palette::slate200);
    int borderWidth = 1;
    int radius = 16;
    // Whether the card paints its own background also where no frame is drawn.
    bool styledBackground = false;
};

// The looks the screens use.
namespace CardLooks {
// White, a slate border, corners of 16 (forms, lists, summaries).
inline CardLook standard() { return {}; }
// White with a border of `border` (the slate one when invalid) `width` px wide, corners of 16.
inline CardLook bordered(const QColor &border, int width = 1)
{
    return {QColor::fromRgba(AppTheme::Palette::white), border.isValid() ? border : QColor::fromRgba(AppTheme::Palette::slate200), width};
}
// The same with the misty border of the farmer's screens.
inline CardLook misty() { return {QColor::fromRgba(AppTheme::Palette::white), QColor::fromRgba(AppTheme::Palette::mist100)}; }
// Corners of 14 (intake forms).
inline CardLook form() { return {QColor::fromRgba(AppTheme::Palette::white), QColor::fromRgba(AppTheme::Palette::slate200), 1, 14}; }
// Corners of 12 (the facility's compact batch cards).
inline CardLook compact() { return {QColor::fromRgba(AppTheme::Palette::white), QColor::fromRgba(AppTheme::Palette::slate200), 1, 12}; }
} // namespace CardLooks

QFrame *card(QWidget *parent, const QString &key, const CardLook &look = {}, CardScope scope = CardScope::property);
// Gives `card` a column layout with `margins` and `spacing` and returns it.
QVBoxLayout *cardColumn(QWidget *card, QMargins margins = QMargins(16, 16, 16, 16), int spacing = 10);

} // namespace Kit
