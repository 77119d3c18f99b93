#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

// Form fields of the widget kit that carry their own label: a box named `objectName` + "Box"
// holding the label (semibold 13 px slate) above the input named `objectName`.
namespace Kit {

// A labelled text field with a help line below when given ("…Help", 12 px slate).
// `prefix` and `suffix` stand inside the field ("KES ", "days").
struct LabelledEdit {
    QWidget *box = nullptr;
    QLineEdit *edit = nullptr;
    QLabel *help = nullptr;
};
LabelledEdit labelledEdit(QWidget *parent, const QString &objectName, const QString &labelText, const QString &text,
                          const QString &helpText = {}, const QString &prefix = {}, const QString &suffix = {});

// A labelled drop-down over codes shown by `labelOf`, the current code selected. A current
// code the list does not offer is added rather than replaced by the first entry. Its code
// is comboValue() (kit_entry_fields.h).
struct LabelledCombo {
    QWidget *box = nullptr;
    QComboBox *combo = nullptr;
};
LabelledCombo labelledCombo(QWidget *parent, const QString &objectName, const QString &labelText,
                            const QStringList &codes, const std::function<QString(const QString &)> &labelOf,
                            const QString &current);

// A switch line: the title ("…Title", semibold 14 px) and, when given, a second line under it
// at the left, `toggle` (a checkable button, taken into the box and named `objectName`) at
// the right, on or off as `on` says.
struct SwitchLine {
    QWidget *box = nullptr;
    QAbstractButton *toggle = nullptr;
    QLabel *title = nullptr;
};
SwitchLine switchLine(QWidget *parent, const QString &objectName, const QString &title, bool on,
                      QAbstractButton *toggle, const QString &subtitle = {});

} // namespace Kit
