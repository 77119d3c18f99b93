#pragma once

#include "widgets/widget_forwards.h"

#include <QtWidgets/QWidget>

// Pieces of the account sheets (change PIN, update phone).
namespace AccountSheetParts {

// The drag handle, the icon and the title row; returns the title label.
QLabel *header(QVBoxLayout *into, QWidget *parent, int glyph);
QLineEdit *field(const QString &objectName, const QString &hint, QWidget *parent, int maxLength = 0, bool obscured = false);
QPushButton *mainButton(const QString &text, const QString &objectName, QWidget *parent);
// The main button of a step: disabled with a spinner while loading.
void setLoading(QPushButton *button, bool loading, const QString &label);
// The green confirmation shown after a sheet closed with success (4 s).
void showSuccess(QWidget *context, const QString &text);

} // namespace AccountSheetParts
