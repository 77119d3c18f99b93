#pragma once

#include "utils/money.h"

#include <QtCore/QString>
#include <QtGui/QColor>

class AppState;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Small building blocks shared by the farmer's agrovet screens. Their looks are the widget kit's
// (widgets/kit): new code calls the kit, and takes only the money texts and the field from here.
namespace AgrovetUi {

// The style sheet of those labels: `px` pixels, CSS `weight`, `color`, no fill.
QString textStyle(int px, int weight, const QColor &color);
// A word-wrapping label of `px` pixels and CSS `weight` in `color`.
QLabel *text(const QString &content, int px, int weight, const QColor &color, QWidget *parent);
// A label on one line that cuts its text with an ellipsis to the width it gets.
QLabel *elidedText(const QString &content, int px, int weight, const QColor &color, QWidget *parent);
// A filled green button.
QPushButton *primaryButton(const QString &label, QWidget *parent);
// An outlined button in `color`.
QPushButton *outlinedButton(const QString &label, const QColor &color, QWidget *parent);
// A rounded chip: filled with `color` and white bold text when selected, else white with
// text and border in `color`.
QPushButton *chip(const QString &label, QWidget *parent);
void styleChip(QPushButton *chip, bool selected, const QColor &color);
// A single-line field with a hint; `objectName` names it for tests.
QLineEdit *field(const QString &hint, const QString &objectName, QWidget *parent);
// A small red error line under a field, hidden until set.
QLabel *errorLine(const QString &objectName, QWidget *parent);
// "KES " and the amount with `decimals` places, whatever the facility's currency (the
// operator's screens).
QString kes(Money amount, int decimals);

// The amount in the operating currency with `decimals` places, in the interface locale.
QString money(const AppState &state, Money amount, int decimals);

} // namespace AgrovetUi
