#pragma once

#include <QtCore/QString>

class QLabel;
class QLineEdit;

// A field's error message and red border stay only until the person edits the field: a
// message about a value that is no longer there contradicts the screen.
namespace FieldErrors {

// Shows `message` under the field (an empty one hides it) and marks the field in error.
void show(QLineEdit *field, QLabel *error, const QString &message);
// Clears both as soon as the field's text changes, by typing or by a picker.
void clearWhenChanged(QLineEdit *field, QLabel *error);

} // namespace FieldErrors
