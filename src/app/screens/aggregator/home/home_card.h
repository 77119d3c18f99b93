#pragma once

#include "theme/palette.h"

#include <QtGui/QColor>

class QBoxLayout;
class QFrame;
class QWidget;

// The card of the facility home, batch and custody views: corners of 12, a 1 px border,
// both colours drawn opaque (white with the slate border unless given), and a vertical
// layout with `padding` on every side and 8 px between its items, handed back in `layout`.
QFrame *homeCard(QWidget *parent, QBoxLayout **layout, const QColor &fill = Qt::white,
                 const QColor &border = QColor(AppTheme::Palette::slate200), int padding = 16);
