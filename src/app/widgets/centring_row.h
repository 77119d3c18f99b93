#pragma once

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QWidget>
#include "widgets/kit/kit_layout.h"

// A row that centres `content`: the stretches on either side share the width left over,
// and the content takes the rest up to its own greatest width.
inline QHBoxLayout *centringRow(QWidget *content)
{
    auto *row = Kit::row(nullptr, 0);
    row->addStretch(1);
    row->addWidget(content, 1000);
    row->addStretch(1);
    return row;
}
