#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

class QLabel;
class QToolButton;
class QWidget;

namespace ModalLookChecks {

// How a dialog that heads itself differs from the modal's own header: its title's type
// and its close button's icon and tooltip. One line per difference; empty when they agree.
QStringList headerDifferences(const QLabel *title, const QToolButton *close);

// The header title of the shared modal `body` stands in; "<not in a modal>" outside one,
// "<no header>" for a modal without a title.
QString modalTitle(const QWidget *body);

} // namespace ModalLookChecks
