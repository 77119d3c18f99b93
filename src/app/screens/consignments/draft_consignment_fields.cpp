/*
 * Builds the step bar and the captioned entries of the draft form. An entry takes over a line
 * edit, stacks caption, edit row and error label around it, and keeps its value in the edit alone.
 * The date entry adds a calendar button and a picker, but holds no date of its own: the
 * year-month-day text in its read-only edit is the state, written by setDay() or setStored() and
 * parsed again on each read. Both writers emit dayChanged(), which is how another field can follow
 * the day.
 */
#include "screens/consignments/draft_consignment_fields.h"

#include "platform/clock.h"
#include "screens/consignments/draft_consignment_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/field_errors.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

// ---- Step indicator ----

ConsignmentStepIndicator::ConsignmentStepIndicator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("consignmentStepIndicator"));
    // One sheet for every cell; a cell's "highlighted" property picks its look.
    setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel#consignmentStepCell { background: %slate200; color: %slate600; border-radius: 10px;"
                                 " font-weight: 600; font-size: 13px; }"
                                 "QLabel#consignmentStepCell[highlighted=\"true\"] { background: %green700; color: white;"
                                 " font-weight: 700; }")));
    auto *row = Kit::row(this, {0, 0, 0, 0}, 8);
    const QStringList names{QStringLiteral("Buyer"), QStringLiteral("Stock"), QStringLiteral("Terms"), QStringLiteral("Confirm")};
    for (int i = 0; i < names.size(); ++i) {
        auto *cell = new QLabel(QString::number(i + 1) + QStringLiteral(". ") + names.at(i), this);
        cell->setObjectName(QStringLiteral("consignmentStepCell"));
        cell->setAlignment(Qt::AlignCenter);
        cell->setMinimumHeight(34);
        // Four equal cells, whatever their captions' widths.
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(cell, 1);
        m_cells.append(cell);
    }
    // Runs after the loop because setStep() walks m_cells; the first cell starts highlighted.
    setStep(0);
}

void ConsignmentStepIndicator::setStep(int step)
{
    for (int i = 0; i < m_cells.size(); ++i) {
        QLabel *cell = m_cells.at(i);
        // Steps already passed stay highlighted along with the current one: step 2 lights cells 0,
        // 1 and 2, captioned 1 to 3.
        cell->setProperty("highlighted", i <= step);
        // A style sheet rule that selects on a property is not looked at again when the property
        // changes. Without this pair the cell would keep its former colours.
        cell->style()->unpolish(cell);
        cell->style()->polish(cell);
    }
}

// ---- Entries ----

ConsignmentEntry::ConsignmentEntry(const QString &objectName, const QString &label, const QString &icon, QLineEdit *edit,
                                   QWidget *parent)
    : QWidget(parent), m_edit(edit)
{
    setObjectName(objectName + QStringLiteral("Box"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 4);
    addCaption(label, icon, this, column);
    m_edit->setParent(this);
    m_edit->setObjectName(objectName);
    m_edit->setProperty("fieldLabel", label);
    // Reparenting hides a widget, and a reserve edit made earlier was hidden on purpose, so the
    // edit has to be shown again here.
    m_edit->show();
    m_row = Kit::row(nullptr, 6);
    m_row->addWidget(m_edit, 1);
    column->addLayout(m_row);
    m_error = new QLabel(this);
    m_error->setObjectName(objectName + QStringLiteral("Error"));
    m_error->setWordWrap(true);
    AppTheme::setRole(m_error, AppTheme::Role::errorText);
    m_error->hide();
    column->addWidget(m_error);
    FieldErrors::clearWhenChanged(m_edit, m_error);
}

QLabel *ConsignmentEntry::addCaption(const QString &label, const QString &icon, QWidget *parent, QBoxLayout *into)
{
    auto *top = Kit::row(nullptr, 6);
    top->addWidget(Kit::iconLabel(icon, 14, QColor::fromRgba(AppTheme::Palette::slate500), parent));
    QLabel *caption =
        Kit::text(label, {12, 700, QColor::fromRgba(AppTheme::Palette::slate600)}, parent, Kit::TextLook::body);
    top->addWidget(caption, 1);
    into->addLayout(top);
    return caption;
}

QString ConsignmentEntry::text() const
{
    return m_edit->text();
}

void ConsignmentEntry::setText(const QString &text)
{
    m_edit->setText(text);
}

bool ConsignmentEntry::showError(const std::optional<QString> &message)
{
    FieldErrors::show(m_edit, m_error, message.value_or(QString()));
    // The answer lets a caller join several fields into one verdict while each field still shows
    // its own message.
    return !message.has_value();
}

QString ConsignmentEntry::error() const
{
    // isVisible() is also false while a parent is hidden, so a message on a step that is not on
    // display reads as empty.
    return m_error->isVisible() ? m_error->text() : QString();
}

ConsignmentField::ConsignmentField(const QString &objectName, const QString &label, const QString &icon, Keyboard keyboard,
                                   QWidget *parent, QLineEdit *edit)
    : ConsignmentEntry(objectName, label, icon, edit ? edit : new QLineEdit, parent)
{
    // These are hints to an on-screen keyboard and not a check: other text can still get in, so
    // whoever reads the entry has to parse it.
    if (keyboard == Keyboard::decimal)
        this->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    else if (keyboard == Keyboard::whole)
        this->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
}

ConsignmentDateField::ConsignmentDateField(const QString &objectName, const QString &label, QWidget *parent)
    : ConsignmentEntry(objectName, label, QStringLiteral("calendar"), new QLineEdit, parent), m_label(label)
{
    edit()->setReadOnly(true);
    edit()->setPlaceholderText(QStringLiteral("Tap to select date"));
    // The edit takes no typing, so its clicks and keys are watched here to open the picker.
    edit()->installEventFilter(this);
    m_calendar = new QToolButton(this);
    m_calendar->setObjectName(objectName + QStringLiteral("Calendar"));
    m_calendar->setToolTip(label);
    m_calendar->setIcon(ShellIcon::icon(QStringLiteral("calendar"), 18, QColor::fromRgba(AppTheme::Palette::green700)));
    m_calendar->setAutoRaise(true);
    entryRow()->addWidget(m_calendar);
    connect(m_calendar, &QToolButton::clicked, this, [this] { pick(); });
}

// A left release opens the picker and then goes on to the edit as usual. Space, Return and Enter
// open it too but are swallowed, so the edit does not act on them as well; other keys, such as
// Tab, pass through.
bool ConsignmentDateField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edit() && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        pick();
    } else if (watched == edit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            pick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Waits for the picker without blocking, then stores the answer through setDay(). A cancelled
// picker leaves the field as it was and emits nothing.
QCoro::Task<> ConsignmentDateField::pick()
{
    // The field can be destroyed while the picker is open, so everything after the wait goes
    // through this guarded pointer.
    QPointer<ConsignmentDateField> self(this);
    const QDate today = Clock::current().now().date();
    DatePickerRequest request;
    request.firstDate = m_earliest.value_or(today);
    request.lastDate = QDate(today.year() + 10, 12, 31);
    const std::optional<QDate> current = day();
    // A day outside the range, or a text that names none, opens the picker at its first day: with
    // an earliest day of 2026-06-10, a field holding 2026-06-01 opens at 2026-06-10.
    request.initialDate = current && *current >= request.firstDate && *current <= request.lastDate ? *current
                                                                                                   : request.firstDate;
    request.helpText = m_label;
    const std::optional<QDate> picked = co_await showDatePicker(this, request);
    if (!self || !picked)
        co_return;
    self->setDay(*picked);
    // Follows the dayChanged() that setDay() has emitted. A day set by code gives dayChanged()
    // alone.
    Q_EMIT self->picked();
}

void ConsignmentDateField::setDay(std::optional<QDate> day)
{
    setText(day && day->isValid() ? DraftConsignmentRules::dayText(*day) : QString());
    // Emitted for an emptied field and for an unchanged day too, so listeners must accept repeats.
    Q_EMIT dayChanged();
}

void ConsignmentDateField::setStored(const QVariant &value)
{
    // The stored value's first ten characters, as they came: a full timestamp shows its
    // day, a text that holds no day stays for the field's check to name.
    setText(DraftConsignmentRules::dateInput(value));
    Q_EMIT dayChanged();
}

std::optional<QDate> ConsignmentDateField::day() const
{
    // Parsed on each call, so a stored text that is no day gives none here while dayText() still
    // returns it.
    return DraftConsignmentRules::parseDay(text());
}

QString ConsignmentDateField::dayText() const
{
    return text();
}
