#pragma once

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QCalendarWidget;
class QLabel;
class QPushButton;
class ResponsiveModal;

// What a date picker offers: the selectable range (both ends included), the day it opens
// on and an optional help text above the calendar ("Completion date"). An initial day
// outside the range (or none) opens on the nearest end, so the calendar always shows a
// day the user may pick.
struct DatePickerRequest {
    QDate firstDate;
    QDate lastDate;
    QDate initialDate;
    QString helpText;

    // The day the picker opens on: the initial date held inside the range; the first date
    // when the initial date is not valid.
    QDate effectiveInitialDate() const;
};

// The body of the date picker: a month calendar limited to the request's range and the
// "Cancel" and "OK" buttons. It sends nothing itself; `showDatePicker` puts it in a
// responsive modal and hands back the day picked.
class DatePickerDialog : public QWidget
{
    Q_OBJECT
public:
    // `modal` (none: a dialog's) sets how the row of buttons stands.
    explicit DatePickerDialog(const DatePickerRequest &request, QWidget *parent = nullptr,
                              const ResponsiveModal *modal = nullptr);

    QCalendarWidget *calendar() const { return m_calendar; }
    QDate selectedDate() const;

Q_SIGNALS:
    void picked(const QDate &date);
    void cancelled();

private:
    QCalendarWidget *m_calendar = nullptr;
    QLabel *m_help = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Opens the picker over `context`'s window and waits (no nested event loop) for the day
// picked; none when cancelled, dismissed or when `context` went away. A double click on a
// day picks it too.
QCoro::Task<std::optional<QDate>> showDatePicker(QWidget *context, DatePickerRequest request);
