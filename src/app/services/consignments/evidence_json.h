#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>
#include <utility>

// A JSON value whose records keep their members in insertion order, for documents that
// people and other systems read member by member (the evidence GeoJSON). Qt's own JSON
// types sort members by key, hence this small type of our own.
class EvidenceJson
{
public:
    enum class Kind { null, boolean, integer, number, text, list, record };
    using Member = std::pair<QString, EvidenceJson>;

    EvidenceJson() = default; // null
    EvidenceJson(bool value);
    EvidenceJson(int value);
    EvidenceJson(qint64 value);
    EvidenceJson(double value); // NaN and infinities are written as null
    EvidenceJson(const QString &value);
    EvidenceJson(const char *value);

    static EvidenceJson list();
    static EvidenceJson record();
    // A variant as it came from a backend reply: maps become records (in the map's key
    // order), lists lists, numbers and texts themselves; anything unknown is null.
    static EvidenceJson fromVariant(const QVariant &value);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::null; }

    // Appends to a list.
    EvidenceJson &append(EvidenceJson value);
    // Appends a member to a record, or replaces the value of one of that key in place.
    EvidenceJson &insert(const QString &key, EvidenceJson value);
    // The member of that key, or nullptr.
    const EvidenceJson *member(const QString &key) const;
    const QList<Member> &members() const { return m_members; }
    const QList<EvidenceJson> &items() const { return m_items; }

    bool toBool() const { return m_bool; }
    double toDouble() const;
    QString toString() const { return m_text; }
    // Scalars in their JSON text; lists and records empty.
    QString scalarText() const;

    // Standard JSON: one member or item per line, `indent` spaces per level, members in
    // insertion order, non-ASCII characters written as they are. UTF-8.
    QByteArray encode(int indent = 2) const;

private:
    void write(QByteArray &out, int indent, int depth) const;

    Kind m_kind = Kind::null;
    bool m_bool = false;
    qint64 m_integer = 0;
    double m_number = 0;
    QString m_text;
    QList<EvidenceJson> m_items;
    QList<Member> m_members;
};
