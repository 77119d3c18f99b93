/*
 * Shows a calendar in a modal and hands the chosen day back to a waiting coroutine.
 * DatePickerDialog limits the calendar to the request's range and emits picked() or cancelled();
 * it does not close anything itself. showDatePicker() connects those signals to the modal, keeps
 * the picked day in a shared value and returns it once the modal has closed, or nullopt when there
 * was no choice.
 */
#include "widgets/date_picker_dialog.h"

#include "widgets/button_caption.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"

#include <QtCore/QPointer>
#include <QtGui/QTextCharFormat>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

QDate DatePickerRequest::effectiveInitialDate() const
{
    QDate first = firstDate;
    QDate last = lastDate;
    // A range the wrong way round shrinks to its first day: from 10 May to 1 May counts as 10 May
    // alone.
    if (first.isValid() && last.isValid() && last < first)
        last = first;
    // Without a starting date the first day is used, else the last; with neither bound the result
    // is an invalid date, and the caller then leaves the calendar's own selection.
    if (!initialDate.isValid())
        return first.isValid() ? first : last;
    if (first.isValid() && initialDate < first)
        return first;
    if (last.isValid() && initialDate > last)
        return last;
    return initialDate;
}

DatePickerDialog::DatePickerDialog(const DatePickerRequest &request, QWidget *parent, const ResponsiveModal *modal)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("datePickerDialog"));
    auto *column = Kit::column(this, {24, 4, 24, 0}, 12);

    m_help = new QLabel(request.helpText, this);
    m_help->setObjectName(QStringLiteral("datePickerHelp"));
    m_help->setProperty("kvRole", QStringLiteral("secondaryText"));
    m_help->setWordWrap(true);
    m_help->setVisible(!request.helpText.isEmpty());
    column->addWidget(m_help);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setMinimumSize(360, 260);
    // Weekends read like every other day: the toolkit's red weekend is not the theme's.
    const QTextCharFormat weekday = m_calendar->weekdayTextFormat(Qt::Monday);
    // Monday's format serves as the pattern for an ordinary day and is copied onto both weekend
    // days.
    for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        m_calendar->setWeekdayTextFormat(day, weekday);
    // The month button is sized for the month shown first; the longest name must fit too.
    if (auto *month = m_calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_monthbutton")))
        month->setMinimumWidth(month->fontMetrics().horizontalAdvance(QStringLiteral("September")) + 36);
    QDate last = request.lastDate;
    // The same correction as in effectiveInitialDate(), so the starting date always falls inside
    // the range set here. The two must be changed together.
    if (request.firstDate.isValid() && last.isValid() && last < request.firstDate)
        last = request.firstDate;
    if (request.firstDate.isValid())
        m_calendar->setMinimumDate(request.firstDate);
    if (last.isValid())
        m_calendar->setMaximumDate(last);
    const QDate initial = request.effectiveInitialDate();
    // The selection follows the range, because the calendar keeps its selected date within the
    // limits in force at the time.
    if (initial.isValid())
        m_calendar->setSelectedDate(initial);
    column->addWidget(m_calendar);

    m_cancel = new QPushButton(buttonCaption(QStringLiteral("Cancel")), this);
    m_cancel->setObjectName(QStringLiteral("datePickerCancel"));
    m_cancel->setProperty("kvRole", QStringLiteral("text"));
    m_ok = new QPushButton(buttonCaption(QStringLiteral("OK")), this);
    m_ok->setObjectName(QStringLiteral("datePickerOk"));
    column->addWidget(ModalLook::actionRow({m_cancel, m_ok}, modal, this));

    connect(m_cancel, &QPushButton::clicked, this, [this] { Q_EMIT cancelled(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { Q_EMIT picked(selectedDate()); });
    // Activating a day in the calendar, by a double click or the Enter key, picks it at once
    // without the OK button.
    connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate &date) { Q_EMIT picked(date); });
}

QDate DatePickerDialog::selectedDate() const
{
    return m_calendar->selectedDate();
}

QCoro::Task<std::optional<QDate>> showDatePicker(QWidget *context, DatePickerRequest request)
{
    // Shared between this coroutine and the picker's handler, so the value stays valid whichever
    // of the two is finished first.
    auto outcome = std::make_shared<std::optional<QDate>>();
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Select date"),
                                                                       QStringLiteral("calendar"), 420);
    ResponsiveModal::BodyBuilder body = [request, outcome](ResponsiveModal *modal) -> QWidget * {
        auto *picker = new DatePickerDialog(request, nullptr, modal);
        // The handlers hold a guarded pointer, so a signal that comes after the modal is gone
        // closes nothing.
        QPointer<ResponsiveModal> guard(modal);
        QObject::connect(picker, &DatePickerDialog::cancelled, picker, [guard] {
            if (guard)
                guard->dismiss();
        });
        // The date is stored before the modal is told to close, so it is already in place when the
        // wait below ends.
        QObject::connect(picker, &DatePickerDialog::picked, picker, [guard, outcome](const QDate &date) {
            *outcome = date;
            if (guard)
                guard->closeWith(QVariant(date));
        });
        return picker;
    };
    const std::optional<QVariant> closed = co_await DesktopModalHelper::showResponsiveModal(context, body, options);
    // Cancel dismisses the modal without a value, and the caller gets nullopt.
    if (!closed)
        co_return std::nullopt;
    std::optional<QDate> result = *outcome;
    co_return result;
}
