/*
 * Makes a named line edit with a placeholder; 40 px is a minimum, so layouts may stretch it.
 */
#include "widgets/kit/kit_line_field.h"

#include <QtWidgets/QLineEdit>

namespace Kit {

QLineEdit *lineField(const QString &hint, const QString &objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(40);
    return edit;
}

} // namespace Kit
