#pragma once

#include "services/isar_database.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

// The pending outbox kept on disk while a reset deletes and recreates the store files, so
// that a kill in between loses no queued write. One file beside the store:
//   "KVOC1", u32 count, count x (i64 id, u32 length, record bytes), SHA-256 of all before it
// (integers little-endian). It is written whole through a temporary file and a rename.
namespace OutboxCarry {

// The side file of the store in `directory` (its name does not contain ".isar", so the
// reset's deletion of the store files leaves it).
QString pathIn(const QString &directory);

// The file's bytes for `records`, and their reading: nullopt for bytes that are not a
// whole, unchanged carry file.
QByteArray encode(const QList<RawRecord> &records);
std::optional<QList<RawRecord>> decode(const QByteArray &bytes);

// Writes the file owner-only and flushed to disk; false when it could not be written.
bool write(const QString &path, const QList<RawRecord> &records);

} // namespace OutboxCarry
