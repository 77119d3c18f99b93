/*
 * Builds form fields out of a box holding a label, an editor and a hidden error line, and returns
 * pointers to the parts in a plain struct. The struct owns nothing: the widgets belong to their Qt
 * parents. The parts are added from top to bottom, so the order of the calls is the order on
 * screen. setEntryError shows or clears a message, and the user's next edit hides it through a
 * signal. Filling and reading drop-downs, check rows and tinted notes complete the set.
 */
#include "widgets/kit/kit_entry_fields.h"

#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_resize.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include <algorithm>

namespace Kit {

namespace {

QLabel *entryErrorLine(QWidget *parent, const QString &objectName)
{
    auto *error = new QLabel(parent);
    error->setObjectName(objectName + QStringLiteral("Error"));
    AppTheme::setRole(error, "errorText");
    error->setWordWrap(true);
    // Hidden from the start, so the column keeps no room for it until there is a message.
    error->hide();
    return error;
}

// Makes the box of a field named `objectName` + "Box": a column 6 px apart that starts with
// the field's label. Returns the column.
QVBoxLayout *entryBox(QWidget *parent, const QString &objectName, const QString &labelText, QWidget *&box,
                      QLabel *&label)
{
    // `box` and `label` are references to the caller's pointers, so the field's struct is filled
    // in here while the column is returned for the parts that follow.
    box = new QWidget(parent);
    box->setObjectName(objectName + QStringLiteral("Box"));
    auto *column = Kit::column(box, {0, 0, 0, 0}, 6);
    label = text(labelText, TextRole::fieldLabel(), box);
    label->setObjectName(objectName + QStringLiteral("Label"));
    column->addWidget(label);
    return column;
}

// The 18 px icon at the start of `editor`, named `objectName` + "Icon"; clicks go through it.
QLabel *entryIcon(const QString &icon, const QString &objectName, QWidget *editor)
{
    QLabel *glyph = AppIcon::label(icon, 18, QColor::fromRgba(AppTheme::Palette::slate500), editor);
    glyph->setObjectName(objectName + QStringLiteral("Icon"));
    glyph->setFixedSize(18, 18);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    return glyph;
}

void showEntryError(QLabel *error, const QString &message)
{
    error->setText(message);
    error->setVisible(!message.isEmpty());
}

// Puts the editor and the error line under it into the field's column; the editor's
// `changed` signal hides the error and takes the error mark off the editor.
template <typename Editor, typename Signal>
void finishEntry(Entry<Editor> &field, QVBoxLayout *column, const QString &objectName, Signal changed)
{
    // The box and the editor must already be set in `field`; the error line is created here.
    column->addWidget(field.edit);
    field.error = entryErrorLine(field.box, objectName);
    column->addWidget(field.error);
    QLabel *error = field.error;
    Editor *edit = field.edit;
    // The lambda copies the two pointers and not `field`, which is a local of the calling function
    // and gone when the signal comes. The error line is the context, so its destruction ends the
    // connection.
    QObject::connect(edit, changed, error, [error, edit] {
        error->hide();
        AppTheme::setError(edit, false);
    });
}

template <typename Editor>
void markEntryError(const Entry<Editor> &field, const QString &message)
{
    showEntryError(field.error, message);
    // The line and the mark follow the same message, so an empty one clears both.
    AppTheme::setError(field.edit, !message.isEmpty());
}

} // namespace

EntryField entryField(QWidget *parent, const QString &objectName, const QString &labelText, const QString &hint,
                      const QString &icon, QLineEdit *editor)
{
    EntryField field;
    QVBoxLayout *column = entryBox(parent, objectName, labelText, field.box, field.label);
    field.edit = editor ? editor : new QLineEdit(field.box);
    // Moves a caller's editor into the box, which then owns it; for a line edit made here the
    // parent is already the box.
    field.edit->setParent(field.box);
    field.edit->setObjectName(objectName);
    field.edit->setPlaceholderText(hint);
    field.edit->setMinimumHeight(44);
    if (!icon.isEmpty())
        field.edit->addAction(AppIcon::icon(icon, 18, QColor::fromRgba(AppTheme::Palette::slate500)),
                              QLineEdit::LeadingPosition);
    // textEdited comes only from the user's editing, not from setText, so a value filled in by
    // code leaves the error standing.
    finishEntry(field, column, objectName, &QLineEdit::textEdited);
    return field;
}

void setEntryError(const EntryField &field, const QString &message)
{
    markEntryError(field, message);
}

// The height is fixed from the font: with a line spacing of 16 px, three lines give 16 * 3 + 24 =
// 72 px. A count below 1 is taken as 1. A longer text scrolls inside the field.
EntryLines entryLines(QWidget *parent, const QString &objectName, const QString &labelText, int lines,
                      const QString &icon)
{
    EntryLines field;
    QVBoxLayout *column = entryBox(parent, objectName, labelText, field.box, field.label);
    field.edit = new QPlainTextEdit(field.box);
    field.edit->setObjectName(objectName);
    // Tab moves on to the next field instead of putting a tab character in the text.
    field.edit->setTabChangesFocus(true);
    field.edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // As tall as its lines, with the padding a one-line field has above and below.
    field.edit->setFixedHeight(field.edit->fontMetrics().lineSpacing() * std::max(1, lines) + 24);
    if (!icon.isEmpty()) {
        // QPlainTextEdit has no leading action as QLineEdit has, so the icon is a label laid over
        // the editor. It stays at the first line and needs no moving on resize.
        QLabel *glyph = entryIcon(icon, objectName, field.edit);
        glyph->move(12, 12);
        // The icon ends at 12 + 18 = 30 px, so the text is pushed in beyond it.
        field.edit->setStyleSheet(QStringLiteral("QPlainTextEdit { padding-left: 32px; }"));
    }
    // Its check text goes as soon as its text changes, typed or picked.
    finishEntry(field, column, objectName, &QPlainTextEdit::textChanged);
    return field;
}

void setEntryError(const EntryLines &field, const QString &message)
{
    markEntryError(field, message);
}

// Writing a new text emits textChanged, which hides the error. When both are to be set, set the
// text first and the error after it.
void setEntryText(const EntryLines &field, const QString &text)
{
    if (field.edit->toPlainText() != text)
        field.edit->setPlainText(text);
}

EntryChoice entryChoice(QWidget *parent, const QString &objectName, const QString &labelText,
                        const QString &helpText, const QString &icon)
{
    EntryChoice choice;
    QVBoxLayout *column = entryBox(parent, objectName, labelText, choice.box, choice.label);
    choice.combo = new QComboBox(choice.box);
    choice.combo->setObjectName(objectName);
    choice.combo->setMinimumHeight(44);
    // The width is worked out from the minimum length of 8 characters below and not from the
    // longest entry, so a long label cannot widen the form.
    choice.combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    choice.combo->setMinimumContentsLength(8);
    if (!icon.isEmpty()) {
        QLabel *glyph = entryIcon(icon, objectName, choice.combo);
        // Leaves 8 px between the end of the icon, at 12 + 18 = 30 px, and the words.
        choice.combo->setStyleSheet(QStringLiteral("QComboBox { padding-left: 38px; }"));
        // The icon stays centred on the left edge whatever height the drop-down takes.
        QComboBox *combo = choice.combo;
        // In a drop-down of 44 px the 18 px icon sits at (44 - 18) / 2 = 13 px from the top.
        onResizeOrShow(combo, glyph, [combo, glyph] { glyph->move(12, (combo->height() - glyph->height()) / 2); });
    }
    column->addWidget(choice.combo);
    // Without a help text `choice.help` stays null, so check it before use.
    if (!helpText.isEmpty()) {
        choice.help = text(helpText, TextRole::help(), choice.box);
        choice.help->setObjectName(objectName + QStringLiteral("Help"));
        column->addWidget(choice.help);
    }
    choice.error = entryErrorLine(choice.box, objectName);
    column->addWidget(choice.error);
    QLabel *error = choice.error;
    // `activated` is sent when the user picks an entry, even the one already chosen, and not when
    // code changes the index.
    QObject::connect(choice.combo, &QComboBox::activated, error, [error] { error->hide(); });
    return choice;
}

void setEntryError(const EntryChoice &choice, const QString &message)
{
    // Only the line changes: the drop-down gets no error mark, which is why picking an entry has
    // just the line to hide.
    showEntryError(choice.error, message);
}

void setComboItems(QComboBox *combo, const QList<QPair<QString, QString>> &items, const QString &current,
                   const QStringList &disabled)
{
    // Clearing and refilling would otherwise report passing selections. The combo's signals stay
    // blocked until the return, so a caller that depends on the new choice has to act on it
    // itself.
    const QSignalBlocker blocker(combo);
    combo->clear();
    // The label is what the user sees; the value goes in as the entry's data, where findData and
    // comboValue look for it.
    for (const auto &[value, text] : items)
        combo->addItem(text, value);
    // Single entries can be disabled through a QStandardItemModel, which a QComboBox has by
    // default. With a model of another kind `disabled` has no effect.
    if (auto *model = qobject_cast<QStandardItemModel *>(combo->model())) {
        for (int i = 0; i < combo->count(); ++i) {
            if (disabled.contains(combo->itemData(i).toString()))
                model->item(i)->setEnabled(false);
        }
    }
    // Must come last, because adding the first entry to an empty combo selects it. findData gives
    // -1 for a value not listed, which also clears the choice. An entry with an empty value cannot
    // be preselected, while a disabled one still can.
    combo->setCurrentIndex(current.isEmpty() ? -1 : combo->findData(current));
}

QString comboValue(const QComboBox *combo)
{
    // An entry whose value is empty reads the same as no choice.
    if (!combo || combo->currentIndex() < 0)
        return QString();
    return combo->currentData().toString();
}

QCheckBox *checkRow(QWidget *parent, const QString &objectName, const QString &title, const QString &subtitle,
                    QWidget **rowOut)
{
    auto *row = new QWidget(parent);
    row->setObjectName(objectName + QStringLiteral("Row"));
    auto *column = Kit::column(row, {0, 4, 0, 4}, 2);
    auto *box = new QCheckBox(buttonCaption(title), row);
    box->setObjectName(objectName);
    QFont f = box->font();
    f.setWeight(QFont::DemiBold);
    box->setFont(f);
    column->addWidget(box);
    if (!subtitle.isEmpty()) {
        QLabel *sub = text(subtitle, TextRole::help(), row);
        sub->setContentsMargins(26, 0, 0, 0);
        column->addWidget(sub);
    }
    // The check box is already inside the row, so a caller that hides or moves the whole entry
    // needs the row and not the returned box.
    if (rowOut)
        *rowOut = row;
    return box;
}

QFrame *tintedNote(QWidget *parent, const QString &objectName, QRgb foreground, QRgb background, QLabel **textOut)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(objectName);
    auto *column = Kit::column(frame, {12, 10, 12, 10});
    // Starts empty; the caller fills it through `textOut` or finds it by name.
    QLabel *words = text(QString(), {13, 500, QColor::fromRgba(foreground)}, frame);
    words->setObjectName(objectName + QStringLiteral("Text"));
    column->addWidget(words);
    // Has to follow setObjectName, as the frame's selector is made from its name.
    setTintedNoteColours(frame, words, foreground, background);
    if (textOut)
        *textOut = words;
    return frame;
}

void setTintedNoteColours(QFrame *frame, QLabel *text, QRgb foreground, QRgb background)
{
    // The selector uses the name the frame has now, so after renaming it call this again.
    // Selecting by name also keeps the fill and corners off the label, which is a QFrame too.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                             .arg(frame->objectName(), rgba(QColor::fromRgba(background))));
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(QColor::fromRgba(foreground))));
}

} // namespace Kit
