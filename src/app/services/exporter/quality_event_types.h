#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

// The kinds of warehouse quality events, in the order of the choice list. One table
// serves the form, the success message and the history cards.
namespace WarehouseQualityEventType {

enum class Tone { neutral, positive, alert };

struct Entry
{
    QString value;
    QString label;
    Tone tone;
    QString icon; // a ShellIcon name
};

const QList<Entry> &all();
// The entry of a value; none for a value the table lacks.
const Entry *find(const QString &value);
// The label, or the value in words when the table lacks it ("fumigation" reads "Fumigation").
QString labelOf(const QString &value);
Tone toneOf(const QString &value);
// The entry's icon; "checklist" for any other value, the empty text included.
QString iconOf(const QString &value);
// The suggested type when it is one of the six, else "sample_drawn".
QString startingType(const QString &suggested);

} // namespace WarehouseQualityEventType
