#pragma once

#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_text.h"

#include <QtCore/QMargins>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

// Blocks the cooperative truck dispatch's two steps build alike.

// A plain-text label named `name`: `pixelSize` px, CSS `weight`, in `colour`.
inline QLabel *coopDispatchLabel(const QString &text, const char *name, int pixelSize, int weight, QRgb colour,
                                 QWidget *parent)
{
    QLabel *label = Kit::text(text, {pixelSize, weight, QColor::fromRgba(colour)}, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// `child` moved into `holder` at most `maxWidth` wide and centred between two stretches,
// inside `padding`, `spacing` px apart (the style's spacing when negative).
inline void coopDispatchCentre(QWidget *holder, QWidget *child, int maxWidth, QMargins padding, int spacing)
{
    auto *row = Kit::row(holder, padding, spacing);
    child->setParent(holder);
    child->setMaximumWidth(maxWidth);
    row->addStretch(1);
    row->addWidget(child, 1000);
    row->addStretch(1);
}
