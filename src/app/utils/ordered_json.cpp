#include "utils/ordered_json.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <charconv>
#include <cmath>

namespace {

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

void orderedJsonNumber(QByteArray &out, double value)
{
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    constexpr double kExactLimit = 9007199254740992.0; // 2^53
    if (value == std::trunc(value) && std::fabs(value) < kExactLimit) {
        out.append(QByteArray::number(static_cast<qint64>(value)));
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, int(result.ptr - buffer));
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
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(it.key(), fromJson(it.value()));
        return out;
    }
    default: return OrderedJson();
    }
}

OrderedJson::Kind OrderedJson::kind() const
{
    switch (m_value.index()) {
    case 1: return Kind::boolean;
    case 2: return Kind::number;
    case 3: return Kind::string;
    case 4: return Kind::array;
    case 5: return Kind::object;
    default: return Kind::null;
    }
}

OrderedJson &OrderedJson::insert(const QString &key, OrderedJson value)
{
    if (kind() != Kind::object)
        m_value = std::make_shared<ObjectBox>();
    auto &box = std::get<std::shared_ptr<ObjectBox>>(m_value);
    if (box.use_count() > 1)
        box = std::make_shared<ObjectBox>(*box);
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
    return 0;
}

QByteArray OrderedJson::toJson(int indent) const
{
    QByteArray out;
    write(out, indent, 0);
    return out;
}

void OrderedJson::write(QByteArray &out, int indent, int depth) const
{
    switch (kind()) {
    case Kind::null: out.append("null"); return;
    case Kind::boolean: out.append(std::get<bool>(m_value) ? "true" : "false"); return;
    case Kind::number: orderedJsonNumber(out, std::get<double>(m_value)); return;
    case Kind::string: orderedJsonString(out, std::get<QString>(m_value)); return;
    case Kind::array: {
        const Elements &items = std::get<std::shared_ptr<ArrayBox>>(m_value)->items;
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
