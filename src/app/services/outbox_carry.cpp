/*
 * Packs raw records into one self-checking file and reads such bytes back. The layout is the
 * magic, a 4-byte count, then an 8-byte id, a 4-byte length and the payload per record, and
 * finally a SHA-256 over everything before it. Decoding is all or nothing.
 */
#include "services/outbox_carry.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QSaveFile>

namespace {

const QByteArray kCarryMagic = QByteArrayLiteral("KVOC1");
constexpr qsizetype kCarryHashBytes = 32;

// Lowest byte first: 258 in four bytes is 02 01 00 00.
void appendLe(QByteArray &out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

quint64 readLe(const char *p, int bytes)
{
    quint64 v = 0;
    // The quint8 cast stops a negative char from spreading sign bits over the value.
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(p[i]);
    return v;
}

} // namespace

namespace OutboxCarry {

QString pathIn(const QString &directory)
{
    return QDir(directory).filePath(QStringLiteral("pending-outbox.carry"));
}

QByteArray encode(const QList<RawRecord> &records)
{
    QByteArray out = kCarryMagic;
    appendLe(out, quint64(records.size()), 4);
    for (const RawRecord &r : records) {
        appendLe(out, quint64(r.id), 8);
        appendLe(out, quint64(r.bytes.size()), 4);
        out.append(r.bytes);
    }
    out.append(QCryptographicHash::hash(out, QCryptographicHash::Sha256));
    return out;
}

std::optional<QList<RawRecord>> decode(const QByteArray &bytes)
{
    const qsizetype header = kCarryMagic.size() + 4;
    // An empty list takes 5 + 4 + 32 = 41 bytes; anything shorter is refused before a field is
    // read.
    if (bytes.size() < header + kCarryHashBytes || !bytes.startsWith(kCarryMagic))
        return std::nullopt;
    const qsizetype bodyEnd = bytes.size() - kCarryHashBytes;
    if (QCryptographicHash::hash(QByteArrayView(bytes.constData(), bodyEnd), QCryptographicHash::Sha256)
        != bytes.mid(bodyEnd))
        return std::nullopt;
    const quint64 count = readLe(bytes.constData() + kCarryMagic.size(), 4);
    QList<RawRecord> out;
    qsizetype at = header;
    for (quint64 i = 0; i < count; ++i) {
        // Each record starts with 12 fixed bytes, the id and the length.
        if (bodyEnd - at < 12)
            return std::nullopt;
        RawRecord r;
        r.id = qint64(readLe(bytes.constData() + at, 8));
        const quint64 length = readLe(bytes.constData() + at + 8, 4);
        at += 12;
        // Checked against the bytes left before the hash, so the position never passes bodyEnd.
        if (length > quint64(bodyEnd - at))
            return std::nullopt;
        r.bytes = bytes.mid(at, qsizetype(length));
        at += qsizetype(length);
        out.append(r);
    }
    // Bytes left over after the last counted record also make the data invalid.
    if (at != bodyEnd)
        return std::nullopt;
    return out;
}

bool write(const QString &path, const QList<RawRecord> &records)
{
    // QSaveFile replaces the target only on commit, so a failed write leaves an earlier file as it
    // was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = encode(records);
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace OutboxCarry
