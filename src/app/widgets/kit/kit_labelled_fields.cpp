/*
 * Builds the labelled inputs of a form: a text field, a drop-down and a switch line. Each starts
 * from a box made on the caller's parent, fills it and returns a small struct of plain pointers to
 * widgets that the box owns, so they live as long as the box does. The caller still has to put the
 * box into a layout of its own.
 */
#include "widgets/kit/kit_labelled_fields.h"

#include "theme/palette.h"
#include "widgets/affix_line_edit.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_text.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace Kit {

namespace {

QLabel *fieldText(const QString &text, int px, int weight, QRgb colour, QWidget *parent)
{
    return Kit::text(text, {px, weight, QColor::fromRgba(colour)}, parent, TextLook::plain);
}

// The box of a field, named after its input.
QWidget *fieldBox(QWidget *parent, const QString &objectName)
{
    auto *box = new QWidget(parent);
    box->setObjectName(objectName + QStringLiteral("Box"));
    return box;
}

// The column of a labelled field's box, the label on top when there is one.
QVBoxLayout *labelledColumn(QWidget *box, const QString &labelText)
{
    auto *column = Kit::column(box, {0, 0, 0, 0}, 6);
    // An empty label adds no item at all, so no 6 px gap is left above the input.
    if (!labelText.isEmpty())
        column->addWidget(fieldText(labelText, 13, 600, AppTheme::Palette::slate700, box));
    return column;
}

} // namespace

// For the name "rent" the box is "rentBox", the input "rent" and the help line "rentHelp". Without
// a help text `help` stays null, so callers check it before use.
LabelledEdit labelledEdit(QWidget *parent, const QString &objectName, const QString &labelText, const QString &text,
                          const QString &helpText, const QString &prefix, const QString &suffix)
{
    LabelledEdit field;
    field.box = fieldBox(parent, objectName);
    QVBoxLayout *column = labelledColumn(field.box, labelText);
    field.edit = new AffixLineEdit(prefix, suffix, field.box);
    field.edit->setObjectName(objectName);
    field.edit->setText(text);
    column->addWidget(field.edit);
    if (!helpText.isEmpty()) {
        field.help = fieldText(helpText, 12, 400, AppTheme::Palette::slate500, field.box);
        field.help->setObjectName(objectName + QStringLiteral("Help"));
        column->addWidget(field.help);
    }
    return field;
}

LabelledCombo labelledCombo(QWidget *parent, const QString &objectName, const QString &labelText,
                            const QStringList &codes, const std::function<QString(const QString &)> &labelOf,
                            const QString &current)
{
    LabelledCombo choice;
    choice.box = fieldBox(parent, objectName);
    QVBoxLayout *column = labelledColumn(choice.box, labelText);
    choice.combo = new QComboBox(choice.box);
    choice.combo->setObjectName(objectName);
    for (const QString &code : codes)
        choice.combo->addItem(labelOf(code), code);
    // With codes KES and USD and the current code EUR, findData() gives -1, so EUR is appended at
    // index 2 and selected below. `labelOf` must therefore cope with codes outside the list.
    if (!current.isEmpty() && choice.combo->findData(current) < 0)
        choice.combo->addItem(labelOf(current), current);
    const int index = choice.combo->findData(current);
    // An empty current code that matches no entry leaves the combo on the entry Qt selected when
    // the list was filled.
    if (index >= 0)
        choice.combo->setCurrentIndex(index);
    column->addWidget(choice.combo);
    return choice;
}

// `toggle` must not be null and must already be checkable, since setChecked() does nothing on a
// button that is not. A handler connected to toggled() before this call hears the change when `on`
// differs from the button's state.
SwitchLine switchLine(QWidget *parent, const QString &objectName, const QString &title, bool on,
                      QAbstractButton *toggle, const QString &subtitle)
{
    SwitchLine out;
    out.box = fieldBox(parent, objectName);
    auto *row = Kit::row(out.box, {0, 4, 0, 4}, 12);
    auto *texts = Kit::column(nullptr, 2);
    out.title = fieldText(title, 14, 600, AppTheme::Palette::slate900, out.box);
    out.title->setObjectName(objectName + QStringLiteral("Title"));
    texts->addWidget(out.title);
    if (!subtitle.isEmpty())
        texts->addWidget(fieldText(subtitle, 12, 400, AppTheme::Palette::slate500, out.box));
    row->addLayout(texts, 1);
    toggle->setParent(out.box);
    toggle->setObjectName(objectName);
    toggle->setChecked(on);
    // The title is a separate label, so the button needs the words itself for screen readers.
    toggle->setAccessibleName(title);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    out.toggle = toggle;
    return out;
}

} // namespace Kit
