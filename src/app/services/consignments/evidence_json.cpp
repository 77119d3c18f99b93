/*
 * Holds a JSON value as a tree and writes it as indented text with its members in a fixed order.
 * Each node has a kind that tells which of its fields counts. Trees are built by hand with list(),
 * record(), append() and insert(), or converted from a QVariant by fromVariant. encode() starts
 * write() at depth 0, which recurses through lists and records and leaves the plain values to
 * scalarText.
 */
#include "services/consignments/evidence_json.h"

#include <QtCore/QLocale>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <cmath>

EvidenceJson::EvidenceJson(bool value) : m_kind(Kind::boolean), m_bool(value) {}
// Without this overload a plain int would be ambiguous between the bool, qint64 and double
// constructors.
EvidenceJson::EvidenceJson(int value) : m_kind(Kind::integer), m_integer(value) {}
EvidenceJson::EvidenceJson(qint64 value) : m_kind(Kind::integer), m_integer(value) {}
EvidenceJson::EvidenceJson(double value)
{
    // JSON cannot write NaN or infinity, so for those nothing is set and the value keeps its
    // default kind.
    if (std::isfinite(value)) {
        m_kind = Kind::number;
        m_number = value;
    }
}
EvidenceJson::EvidenceJson(const QString &value) : m_kind(Kind::text), m_text(value) {}
// Needed for string literals: without it a `const char *` would convert to bool before it
// converted to QString.
EvidenceJson::EvidenceJson(const char *value) : m_kind(Kind::text), m_text(QString::fromUtf8(value)) {}

EvidenceJson EvidenceJson::list()
{
    EvidenceJson value;
    value.m_kind = Kind::list;
    return value;
}

EvidenceJson EvidenceJson::record()
{
    EvidenceJson value;
    value.m_kind = Kind::record;
    return value;
}

EvidenceJson EvidenceJson::fromVariant(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return EvidenceJson(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return EvidenceJson(value.toLongLong());
    // Unsigned 64-bit values can exceed the range of qint64, so they are held as doubles; above
    // 2^53 not every integer is exact.
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return EvidenceJson(value.toDouble());
    case QMetaType::QString:
        return EvidenceJson(value.toString());
    case QMetaType::QVariantMap: {
        EvidenceJson out = record();
        // QVariantMap iterates in key order, so converted records have sorted members. Its keys
        // are unique, which makes insert()'s search for duplicates unnecessary.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out.m_members.append({it.key(), fromVariant(it.value())});
        return out;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        EvidenceJson out = list();
        const QVariantList items = value.toList();
        for (const QVariant &item : items)
            out.m_items.append(fromVariant(item));
        return out;
    }
    default:
        break;
    }
    // Other types that can become text, such as dates, are stored as their string form; the rest
    // give a default value.
    if (value.canConvert<QString>())
        return EvidenceJson(value.toString());
    return {};
}

// Returns the stored item so that nested values can be filled in place. A later append to the same
// list may move the items, so the reference must not be kept beyond it. Items are written only
// when the kind is list.
EvidenceJson &EvidenceJson::append(EvidenceJson value)
{
    m_items.append(std::move(value));
    return m_items.last();
}

EvidenceJson &EvidenceJson::insert(const QString &key, EvidenceJson value)
{
    // A repeated key replaces the value but keeps its place: inserting a=3 into {a:1, b:2} gives
    // {a:3, b:2}.
    for (Member &member : m_members) {
        if (member.first == key) {
            member.second = std::move(value);
            return member.second;
        }
    }
    m_members.append({key, std::move(value)});
    return m_members.last().second;
}

const EvidenceJson *EvidenceJson::member(const QString &key) const
{
    for (const Member &member : m_members) {
        if (member.first == key)
            return &member.second;
    }
    return nullptr;
}

double EvidenceJson::toDouble() const
{
    if (m_kind == Kind::integer)
        return double(m_integer);
    return m_kind == Kind::number ? m_number : 0;
}

namespace {

void orderedJsonQuote(QByteArray &out, const QString &text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // char may be signed, and the bytes of non-ASCII letters would then be negative and pass
        // the test for control characters. As unsigned they are at least 0x80 and are copied
        // unchanged as UTF-8.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (byte < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out.append("\\u00");
                out.append(hex[byte >> 4]);
                out.append(hex[byte & 0xF]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

} // namespace

QString EvidenceJson::scalarText() const
{
    switch (m_kind) {
    case Kind::null: return QStringLiteral("null");
    case Kind::boolean: return m_bool ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::integer: return QString::number(m_integer);
    // The shortest text that reads back as the same number, without an exponent below
    // 1e21 (as JavaScript writes numbers).
    case Kind::number:
        if (std::fabs(m_number) < 1e21)
            return QString::number(m_number, 'f', QLocale::FloatingPointShortest);
        return QString::number(m_number, 'g', QLocale::FloatingPointShortest);
    case Kind::text: return m_text;
    case Kind::list:
    case Kind::record: break;
    }
    return {};
}

void EvidenceJson::write(QByteArray &out, int indent, int depth) const
{
    // Starts a line at a nesting level: indent 2 at level 3 gives six blanks. With indent 0 the
    // line breaks remain.
    const auto newline = [&](int level) {
        out.append('\n');
        out.append(QByteArray(indent * level, ' '));
    };
    switch (m_kind) {
    case Kind::text:
        orderedJsonQuote(out, m_text);
        return;
    case Kind::list:
        if (m_items.isEmpty()) {
            out.append("[]");
            return;
        }
        out.append('[');
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (i > 0)
                out.append(',');
            newline(depth + 1);
            m_items.at(i).write(out, indent, depth + 1);
        }
        // Back at the depth of the opening bracket, one level less than the items, so the two
        // brackets line up.
        newline(depth);
        out.append(']');
        return;
    case Kind::record:
        if (m_members.isEmpty()) {
            out.append("{}");
            return;
        }
        out.append('{');
        for (qsizetype i = 0; i < m_members.size(); ++i) {
            if (i > 0)
                out.append(',');
            newline(depth + 1);
            orderedJsonQuote(out, m_members.at(i).first);
            out.append(": ");
            m_members.at(i).second.write(out, indent, depth + 1);
        }
        newline(depth);
        out.append('}');
        return;
    default:
        // Latin-1 loses nothing here, because text was handled above and null, booleans and
        // numbers are plain ASCII.
        out.append(scalarText().toLatin1());
    }
}

QByteArray EvidenceJson::encode(int indent) const
{
    QByteArray out;
    write(out, indent, 0);
    return out;
}
