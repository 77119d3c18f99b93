#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/qrgb.h>

#include <functional>

class QWidget;

// Entry fields of the widget kit: a label above (13 px semibold), the editor, an error line
// below hidden until set. Each part is named after the editor's `objectName`: the box
// "<name>Box", the label "<name>Label", the error "<name>Error".
namespace Kit {

// The parts of a field whose editor is an `Editor`.
template <typename Editor>
struct Entry {
    QWidget *box = nullptr;
    QLabel *label = nullptr;
    Editor *edit = nullptr;
    QLabel *error = nullptr;
};

// A text field, at least 44 px tall; typing hides its error.
using EntryField = Entry<QLineEdit>;
// `editor` replaces the plain line edit (a WedgeEntryField); it is reparented. `icon` (an
// AppIcon name) stands at its start.
EntryField entryField(QWidget *parent, const QString &objectName, const QString &labelText, const QString &hint = {},
                      const QString &icon = {}, QLineEdit *editor = nullptr);
// Shows (or, with an empty text, hides) the field's error and marks the editor.
void setEntryError(const EntryField &field, const QString &message);

// A text field of `lines` lines; any change of its text hides its error.
using EntryLines = Entry<QPlainTextEdit>;
EntryLines entryLines(QWidget *parent, const QString &objectName, const QString &labelText, int lines,
                      const QString &icon = {});
void setEntryError(const EntryLines &field, const QString &message);
// Puts `text` in the field unless it holds it already (the cursor stays where it is then).
void setEntryText(const EntryLines &field, const QString &text);

// A drop-down, at least 44 px tall, with an optional help line ("<name>Help") under it;
// picking hides its error.
struct EntryChoice {
    QWidget *box = nullptr;
    QLabel *label = nullptr;
    QComboBox *combo = nullptr;
    QLabel *help = nullptr;
    QLabel *error = nullptr;
};
// `icon` stands at the start of the drop-down, as a text field's does.
EntryChoice entryChoice(QWidget *parent, const QString &objectName, const QString &labelText,
                        const QString &helpText = {}, const QString &icon = {});
void setEntryError(const EntryChoice &choice, const QString &message);
// Replaces the entries (value, label) without signalling; selects `current` when listed,
// else nothing. Entries whose value is in `disabled` cannot be chosen.
void setComboItems(QComboBox *combo, const QList<QPair<QString, QString>> &items, const QString &current,
                   const QStringList &disabled = {});
// The value of the chosen entry (empty when none is chosen or there is no drop-down).
QString comboValue(const QComboBox *combo);

// A check box with a semibold title and a grey line under it, in a row "<name>Row".
QCheckBox *checkRow(QWidget *parent, const QString &objectName, const QString &title, const QString &subtitle,
                    QWidget **row = nullptr);

// A box of wrapped 13 px text ("<name>Text") in `foreground` on `background`, corners of 10.
QFrame *tintedNote(QWidget *parent, const QString &objectName, QRgb foreground, QRgb background,
                   QLabel **text = nullptr);
void setTintedNoteColours(QFrame *note, QLabel *text, QRgb foreground, QRgb background);

} // namespace Kit
