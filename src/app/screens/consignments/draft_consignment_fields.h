#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

// Four cells "1. Buyer" … "4. Confirm"; those up to the current step are green.
class ConsignmentStepIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit ConsignmentStepIndicator(QWidget *parent = nullptr);
    void setStep(int step);

private:
    QList<QLabel *> m_cells;
};

// One entry of the draft form: a small icon and caption, the line edit, and its message
// below, which goes as soon as the entry changes.
class ConsignmentEntry : public QWidget
{
    Q_OBJECT
public:
    QLineEdit *edit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    // Shows the message (none clears it); true when there is none.
    bool showError(const std::optional<QString> &message);
    QString error() const;
    // The small icon and bold caption above an entry, added to `into`.
    static QLabel *addCaption(const QString &label, const QString &icon, QWidget *parent, QBoxLayout *into);

protected:
    // `edit` is taken over (reparented and named `objectName`); the box is "<name>Box".
    ConsignmentEntry(const QString &objectName, const QString &label, const QString &icon, QLineEdit *edit,
                     QWidget *parent);
    // The row the line edit stands in, for controls beside it.
    QHBoxLayout *entryRow() const { return m_row; }

private:
    QLineEdit *m_edit = nullptr;
    QHBoxLayout *m_row = nullptr;
    QLabel *m_error = nullptr;
};

// A text or number entry.
class ConsignmentField : public ConsignmentEntry
{
    Q_OBJECT
public:
    enum class Keyboard { text, decimal, whole };
    // `edit` is an entry made earlier (a prefilled reserve); none makes a new one.
    ConsignmentField(const QString &objectName, const QString &label, const QString &icon, Keyboard keyboard,
                     QWidget *parent = nullptr, QLineEdit *edit = nullptr);
};

// A read-only day field ("Tap to select date") with a calendar button; either opens the
// date picker from the field's earliest day to 31 December ten years on. It holds its day
// as year-month-day text ("2026-04-09"), as the backend takes it.
class ConsignmentDateField : public ConsignmentEntry
{
    Q_OBJECT
public:
    ConsignmentDateField(const QString &objectName, const QString &label, QWidget *parent = nullptr);

    // The first day the picker offers; today when none is given.
    void setEarliest(std::optional<QDate> day) { m_earliest = day; }
    QCoro::Task<> pick();

    // The day the text names; none when it names no day.
    std::optional<QDate> day() const;
    void setDay(std::optional<QDate> day);
    // A stored day: its first ten characters ("2026-06-01" of "2026-06-01T00:00:00").
    void setStored(const QVariant &value);
    // The text as it stands: year-month-day once a day is picked.
    QString dayText() const;

Q_SIGNALS:
    void picked();
    void dayChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_label;
    QToolButton *m_calendar = nullptr;
    std::optional<QDate> m_earliest;
};
