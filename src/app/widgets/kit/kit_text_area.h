#pragma once

#include "theme/palette.h"
#include "widgets/kit/kit_text.h"

#include <QtCore/QString>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace Kit {

// Under its `label` (13 px semibold slate) in `column`, a text area named `objectName` that
// is `lines` lines tall.
inline QPlainTextEdit *addTextArea(QVBoxLayout *column, const QString &label, const QString &objectName, int lines,
                                   QWidget *parent)
{
    column->addWidget(text(label, {13, 600, AppTheme::Palette::slate600}, parent, TextLook::plain));
    auto *area = new QPlainTextEdit(parent);
    area->setObjectName(objectName);
    area->setFixedHeight(lines * area->fontMetrics().lineSpacing() + 24);
    column->addWidget(area);
    return area;
}

} // namespace Kit
