#pragma once

#include "widgets/kit/kit_spinner.h"

// A small turning arc that says "working" (inside a busy button, beside a heading).
class BusySpinner : public Kit::TurningArc
{
    Q_OBJECT
public:
    BusySpinner(int size, const QColor &color, QWidget *parent = nullptr);
};
