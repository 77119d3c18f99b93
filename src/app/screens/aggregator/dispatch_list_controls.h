#pragma once

#include "theme/palette.h"
#include "widgets/line_icons.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QSize>
#include <QtGui/QAction>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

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

// A flat icon button of a dispatch screen's bar or header, named `objectName`: the shell
// icon `icon`, `size` px square in `colour`, with `toolTip`.
inline QToolButton *dispatchIconButton(const QString &icon, int size, QRgb colour, const QString &toolTip,
                                       const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    button->setIcon(ShellIcon::icon(icon, size, QColor(colour)));
    button->setIconSize(QSize(size, size));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
