#pragma once

#include "l10n/money.h"

#include <QtCore/QString>
#include <QtGui/QColor>

class AppState;
class QLabel;
class QPushButton;
class QWidget;

// Small building blocks shared by the farmer's agrovet screens.
namespace AgrovetUi {

// A word-wrapping label of `px` pixels and CSS `weight` in `color`.
QLabel *text(const QString &content, int px, int weight, const QColor &color, QWidget *parent);
// A label on one line that cuts its text with an ellipsis to the width it gets.
QLabel *elidedText(const QString &content, int px, int weight, const QColor &color, QWidget *parent);
// A filled green button.
QPushButton *primaryButton(const QString &label, QWidget *parent);
// The amount in the operating currency with `decimals` places, in the interface locale.
QString money(const AppState &state, Money amount, int decimals);

} // namespace AgrovetUi
