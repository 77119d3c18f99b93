#pragma once

#include "screens/aggregator/truck_dispatch/truck_dispatch_blocks.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_text.h"

#include <QtCore/QMargins>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

// Blocks the cooperative truck dispatch's two steps build alike.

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
