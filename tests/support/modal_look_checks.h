#pragma once

#include <QtCore/QStringList>

class QLabel;
class QToolButton;

namespace ModalLookChecks {

// How a dialog that heads itself differs from the modal's own header: its title's type
// and its close button's icon and tooltip. One line per difference; empty when they agree.
QStringList headerDifferences(const QLabel *title, const QToolButton *close);

} // namespace ModalLookChecks
