/*
 * Routes both Enter keys through submit(), as a button beside the field can, and leaves other keys
 * to QLineEdit.
 */
#include "widgets/wedge_entry_field.h"

#include <QtGui/QKeyEvent>

WedgeEntryField::WedgeEntryField(QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("wedgeEntryField"));
}

void WedgeEntryField::submit()
{
    const QString entry = text().trimmed();
    if (entry.isEmpty()) {
        Q_EMIT blankSubmitted();
        return;
    }
    // Cleared before the signal, so text that a directly connected slot sets stays in the field.
    if (m_clearOnSubmit)
        clear();
    Q_EMIT submitted(entry);
}

void WedgeEntryField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        submit();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
