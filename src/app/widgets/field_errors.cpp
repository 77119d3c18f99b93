/*
 * Sets and clears a line edit's error mark together with the label that carries its message; both
 * functions accept a null label.
 */
#include "widgets/field_errors.h"

#include "theme/app_theme.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace FieldErrors {

void show(QLineEdit *field, QLabel *error, const QString &message)
{
    if (error) {
        error->setText(message);
        error->setVisible(!message.isEmpty());
    }
    AppTheme::setError(field, !message.isEmpty());
}

void clearWhenChanged(QLineEdit *field, QLabel *error)
{
    if (!field)
        return;
    // Guarded pointers, because the label may be destroyed while the field and its connection live
    // on.
    QPointer<QLabel> label(error);
    QPointer<QLineEdit> edit(field);
    QObject::connect(field, &QLineEdit::textChanged, field, [label, edit] {
        if (label && !label->isHidden())
            label->hide();
        AppTheme::setError(edit, false);
    });
}

} // namespace FieldErrors
