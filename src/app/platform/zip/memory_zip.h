#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

// ZIP archives made in memory through minizip, the zip library the workbook writer links
// (a second zip library in the process would clash with its symbols).
namespace MemoryZip {

struct Entry
{
    QString name;
    QByteArray bytes;
};

// The entries deflated, in order, each dated `stamp` (1 January 1980 when invalid); none
// when minizip refuses an entry.
std::optional<QByteArray> pack(const QList<Entry> &entries, const QDateTime &stamp = {});

} // namespace MemoryZip
