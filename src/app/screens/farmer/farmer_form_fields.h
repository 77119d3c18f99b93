#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QString>

class QWidget;

// Labelled fields of the farmer forms: a caption over the field and, under it, the
// field's error text (hidden while empty).
namespace FarmerFields {

QLabel *errorLabel(const QString &objectName, QWidget *parent);
// The caption, the field and its error under one another; the error clears on edit.
QWidget *labelled(const QString &caption, QLineEdit *field, QLabel *error, QWidget *parent);
QWidget *labelled(const QString &caption, QComboBox *field, QWidget *parent);
// Shows (or, with an empty message, hides) the field's error; true when it passed.
bool setError(QLineEdit *field, QLabel *error, const QString &message);

} // namespace FarmerFields
