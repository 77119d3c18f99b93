#pragma once

#include <QtCore/QString>

class QLineEdit;
class QWidget;

// Text fields of the widget kit.
namespace Kit {

// A single-line field at least 40 px tall showing `hint` while empty, named `objectName`
// (tests and sheets find it by the name); its look is the theme's.
QLineEdit *lineField(const QString &hint, const QString &objectName, QWidget *parent);

} // namespace Kit
