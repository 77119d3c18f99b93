/*
 * Holds a JSON value as a variant whose arrays and objects live in shared boxes, and writes it as
 * text with members in the order of their insertion. Values are built from scratch with array(),
 * object(), append and insert, or copied recursively from QJsonValue and QVariant trees. Copies
 * may share a box, so the two mutators first detach a box that has other holders. Reading a value
 * as the wrong kind gives an empty or zero result, and toJson walks the tree through write into a
 * single buffer.
 */
#include "utils/ordered_json.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <cmath>

namespace {

// Writes nothing in compact mode. Otherwise the depth is that of the line about to start: one
// deeper for an element, the container's own for its closing bracket.
void orderedJsonNewline(QByteArray &out, int indent, int depth)
{
    if (indent <= 0)
        return;
    out.append('\n');
    out.append(QByteArray(indent * depth, ' '));
}

void orderedJsonString(QByteArray &out, const QString &text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // Plain char may be signed; without the cast, the bytes of a multi-byte UTF-8 character
        // could compare below 0x20 and be escaped. As it is, they are copied unchanged.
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
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out.append(escaped);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

QString orderedJsonNumberText(double value)
{
    // JSON has no notation for NaN or the infinities.
    if (!std::isfinite(value))
        return QStringLiteral("null");
    constexpr double kExactLimit = 9007199254740992.0; // 2^53
    // Whole values below 2^53 are written as integers, so 5.0 gives "5" and negative zero gives
    // "0".
    if (value == std::trunc(value) && std::fabs(value) < kExactLimit)
        return QString::number(static_cast<qint64>(value));
    const double magnitude = std::fabs(value);
    // Fixed notation covers 1e-6 up to but not including 1e21, and exponents are used outside it.
    // Both use the fewest digits that read back as the same double.
    const char format = magnitude >= 1e-6 && magnitude < 1e21 ? 'f' : 'g';
    return QString::number(value, format, QLocale::FloatingPointShortest);
}

// members() returns a reference, so its empty result must outlive the call; one static list serves
// every value that is no object.
const QList<OrderedJson::Member> &orderedJsonNoMembers()
{
    static const QList<OrderedJson::Member> none;
    return none;
}

const QList<OrderedJson> &orderedJsonNoItems()
{
    static const QList<OrderedJson> none;
    return none;
}

} // namespace

OrderedJson OrderedJson::array()
{
    OrderedJson value;
    value.m_value = std::make_shared<ArrayBox>();
    return value;
}

OrderedJson OrderedJson::object()
{
    OrderedJson value;
    value.m_value = std::make_shared<ObjectBox>();
    return value;
}

OrderedJson OrderedJson::fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return OrderedJson(value.toBool());
    // JSON numbers are passed on as doubles, whole ones included; orderedJsonNumberText later
    // drops the fraction of a whole value.
    case QJsonValue::Double: return OrderedJson(value.toDouble());
    case QJsonValue::String: return OrderedJson(value.toString());
    case QJsonValue::Array: {
        OrderedJson out = array();
        for (const QJsonValue &element : value.toArray())
            out.append(fromJson(element));
        return out;
    }
    case QJsonValue::Object: {
        OrderedJson out = object();
        const QJsonObject object = value.toObject();
        // QJsonObject iterates in key order, so that is the order kept here, not the order of the
        // source text.
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(it.key(), fromJson(it.value()));
        return out;
    }
    // Null and undefined both end here.
    default: return OrderedJson();
    }
}

OrderedJson OrderedJson::fromVariant(const QVariant &value)
{
    // Comes before the type switch so that a typed but null variant becomes JSON null, not a zero
    // or an empty text.
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return OrderedJson(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        // These types are widened to a signed 64-bit integer, so their digits stay exact.
        return OrderedJson(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        // Unsigned 64-bit values join the floating types because they may exceed the signed range;
        // beyond 2^53 they can lose their last digits.
        return OrderedJson(value.toDouble());
    case QMetaType::QString:
        return OrderedJson(value.toString());
    case QMetaType::QVariantMap: {
        OrderedJson out = object();
        const QVariantMap map = value.toMap();
        // QVariantMap is sorted by key, so members are inserted in that order.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out.insert(it.key(), fromVariant(it.value()));
        return out;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        OrderedJson out = array();
        const QVariantList items = value.toList();
        for (const QVariant &item : items)
            out.append(fromVariant(item));
        return out;
    }
    default:
        break;
    }
    // Other types, such as dates, become the text QVariant gives them; those without a text
    // conversion become null.
    if (value.canConvert<QString>())
        return OrderedJson(value.toString());
    return {};
}

OrderedJson::Kind OrderedJson::kind() const
{
    // The numbers are positions in m_value's list of alternatives and must follow any change to
    // its order. Positions 2 and 6, double and qint64, both count as numbers.
    switch (m_value.index()) {
    case 1: return Kind::boolean;
    case 2: return Kind::number;
    case 3: return Kind::string;
    case 4: return Kind::array;
    case 5: return Kind::object;
    case 6: return Kind::number;
    default: return Kind::null;
    }
}

// Searches linearly. The pointer leads into this value's box, so it must not be kept across an
// insert. A value that is no object has no members and gives null.
const OrderedJson *OrderedJson::member(const QString &key) const
{
    for (const Member &entry : members()) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

const QList<OrderedJson::Member> &OrderedJson::members() const
{
    if (kind() == Kind::object)
        return std::get<std::shared_ptr<ObjectBox>>(m_value)->members;
    return orderedJsonNoMembers();
}

const QList<OrderedJson> &OrderedJson::items() const
{
    if (kind() == Kind::array)
        return std::get<std::shared_ptr<ArrayBox>>(m_value)->items;
    return orderedJsonNoItems();
}

bool OrderedJson::toBool() const
{
    // Nothing is coerced: a number 1 or a text "true" reads as false.
    return kind() == Kind::boolean && std::get<bool>(m_value);
}

double OrderedJson::toDouble() const
{
    // Integers have their own alternative, so both must be tried. A numeric text is not parsed and
    // gives 0.
    if (const auto *integer = std::get_if<qint64>(&m_value))
        return double(*integer);
    if (const auto *number = std::get_if<double>(&m_value))
        return *number;
    return 0;
}

QString OrderedJson::toString() const
{
    if (const auto *text = std::get_if<QString>(&m_value))
        return *text;
    return {};
}

QString OrderedJson::scalarText() const
{
    switch (kind()) {
    case Kind::null: return QStringLiteral("null");
    case Kind::boolean: return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::number:
        // Formats the integer directly, as a detour through double would alter large values.
        if (const auto *integer = std::get_if<qint64>(&m_value))
            return QString::number(*integer);
        return orderedJsonNumberText(std::get<double>(m_value));
    case Kind::string: return toString();
    case Kind::array:
    // Containers have no scalar text and give an empty string.
    case Kind::object: break;
    }
    return {};
}

OrderedJson &OrderedJson::insert(const QString &key, OrderedJson value)
{
    // A value of another kind is discarded and becomes an object, so insert also works on a null
    // value.
    if (kind() != Kind::object)
        m_value = std::make_shared<ObjectBox>();
    auto &box = std::get<std::shared_ptr<ObjectBox>>(m_value);
    // Copy on write: other values holding this box must not see the change. The copy is shallow,
    // so nested containers remain shared until they are changed themselves.
    if (box.use_count() > 1)
        box = std::make_shared<ObjectBox>(*box);
    // A repeated key replaces the value but keeps its first position: setting a to 3 in
    // {"a":1,"b":2} gives {"a":3,"b":2}.
    for (auto &member : box->members) {
        if (member.first == key) {
            member.second = std::move(value);
            return *this;
        }
    }
    box->members.append({key, std::move(value)});
    return *this;
}

OrderedJson &OrderedJson::append(OrderedJson value)
{
    if (kind() != Kind::array)
        m_value = std::make_shared<ArrayBox>();
    auto &box = std::get<std::shared_ptr<ArrayBox>>(m_value);
    // Detaching also covers appending an array to itself: the argument still holds the old box, so
    // the new one contains the old content and no cycle forms.
    if (box.use_count() > 1)
        box = std::make_shared<ArrayBox>(*box);
    box->items.append(std::move(value));
    return *this;
}

int OrderedJson::size() const
{
    if (kind() == Kind::array)
        return int(std::get<std::shared_ptr<ArrayBox>>(m_value)->items.size());
    if (kind() == Kind::object)
        return int(std::get<std::shared_ptr<ObjectBox>>(m_value)->members.size());
    // Scalars, texts included, have size 0.
    return 0;
}

QByteArray OrderedJson::toJson(int indent) const
{
    QByteArray out;
    write(out, indent, 0);
    return out;
}

// Appends this value at the current end of the buffer and recurses for children. The caller has
// already placed the line break and indentation in front of it.
void OrderedJson::write(QByteArray &out, int indent, int depth) const
{
    switch (kind()) {
    case Kind::null: out.append("null"); return;
    case Kind::boolean: out.append(std::get<bool>(m_value) ? "true" : "false"); return;
    // Number text is plain ASCII, so Latin-1 loses nothing.
    case Kind::number: out.append(scalarText().toLatin1()); return;
    case Kind::string: orderedJsonString(out, std::get<QString>(m_value)); return;
    case Kind::array: {
        const Elements &items = std::get<std::shared_ptr<ArrayBox>>(m_value)->items;
        // Empty containers stay on one line even when indenting.
        if (items.isEmpty()) {
            out.append("[]");
            return;
        }
        out.append('[');
        for (int i = 0; i < items.size(); ++i) {
            if (i > 0)
                out.append(',');
            orderedJsonNewline(out, indent, depth + 1);
            items.at(i).write(out, indent, depth + 1);
        }
        // Back at the container's own depth, so with indent 2 the array [1] is written as "[", "
        // 1" and "]" on three lines.
        orderedJsonNewline(out, indent, depth);
        out.append(']');
        return;
    }
    case Kind::object: {
        const Members &members = std::get<std::shared_ptr<ObjectBox>>(m_value)->members;
        if (members.isEmpty()) {
            out.append("{}");
            return;
        }
        out.append('{');
        for (int i = 0; i < members.size(); ++i) {
            if (i > 0)
                out.append(',');
            orderedJsonNewline(out, indent, depth + 1);
            // Keys are escaped in the same way as text values.
            orderedJsonString(out, members.at(i).first);
            out.append(indent > 0 ? ": " : ":");
            members.at(i).second.write(out, indent, depth + 1);
        }
        orderedJsonNewline(out, indent, depth);
        out.append('}');
        return;
    }
    }
}
