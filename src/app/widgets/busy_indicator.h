#pragma once

#include "widgets/kit/kit_spinner.h"

// A small turning arc shown while something loads.
class BusyIndicator : public Kit::TurningArc
{
    Q_OBJECT
public:
    explicit BusyIndicator(int side, QWidget *parent = nullptr, QColor colour = QColor(0x15, 0x80, 0x3D));
};
