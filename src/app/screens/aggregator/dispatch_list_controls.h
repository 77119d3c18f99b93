#pragma once

#include "theme/palette.h"
#include "widgets/line_icons.h"

#include <QtGui/QAction>
#include <QtWidgets/QLineEdit>

// The controls the dispatch screens (cooperative, mill and graded dispatch, the dispatch
// history) put over their lists.

// The search field over a dispatch list, named `objectName`: `hint` while empty, a clear
// button, the search glyph in front, at least `minimumHeight` px tall.
inline QLineEdit *dispatchSearchField(const QString &objectName, const QString &hint, int minimumHeight,
                                      QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setClearButtonEnabled(true);
    field->setMinimumHeight(minimumHeight);
    field->addAction(LineIcons::search(18, QColor(AppTheme::Palette::slate500)), QLineEdit::LeadingPosition);
    return field;
}
