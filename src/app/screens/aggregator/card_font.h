#pragma once

#include <QtGui/QFont>

// `base` at `pixelSize` px, bold or not: the fonts the card delegates paint their texts in.
inline QFont paintedCardFont(const QFont &base, int pixelSize, bool bold)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}
