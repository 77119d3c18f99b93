#pragma once

#include "widgets/shell/modal_parts.h"

#include <QtWidgets/QBoxLayout>

namespace Kit {

// The answers of a yes-or-no dialog in a row at the foot of its `column`, at the right
// end: `no` then `yes`, closing `modal` with false and with true.
inline void addAnswerRow(QVBoxLayout *column, ResponsiveModal *modal, QPushButton *no, QPushButton *yes)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    DesktopModalHelper::addAnswerButtons(buttons, modal, no, yes);
    column->addLayout(buttons);
}

} // namespace Kit
