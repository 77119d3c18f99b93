#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

#include <memory>
#include <variant>

// A JSON value whose objects keep their keys in insertion order, written with a chosen
// indentation. QJsonDocument sorts object keys and indents by four spaces; documents whose
// layout readers compare (exports, golden files, payloads shown to people) are built with
// this instead.
class OrderedJson
{
public:
    enum class Kind { null, boolean, number, string, array, object };

    OrderedJson() = default;
    OrderedJson(std::nullptr_t) {}
    OrderedJson(bool value) : m_value(value) {}
    OrderedJson(int value) : m_value(double(value)) {}
    OrderedJson(qint64 value) : m_value(double(value)) {}
    OrderedJson(double value) : m_value(value) {}
    OrderedJson(const QString &value) : m_value(value) {}
    OrderedJson(const char *value) : m_value(QString::fromUtf8(value)) {}

    static OrderedJson array();
    static OrderedJson object();
    // A copy of a QJsonValue; the keys of its objects come in QJsonObject's (sorted) order.
    static OrderedJson fromJson(const QJsonValue &value);

    Kind kind() const;
    bool isNull() const { return kind() == Kind::null; }

    // Objects: sets `key`, in place when present, else at the end. Arrays: appends.
    // Calling either on a value of another kind first turns it into that kind.
    OrderedJson &insert(const QString &key, OrderedJson value);
    OrderedJson &append(OrderedJson value);
    int size() const;

    // The text, indented by `indent` spaces per level ("key": value, one member or element
    // a line; [] and {} for empty ones); 0 writes it on one line without spaces. Whole
    // numbers of magnitude below 2^53 are written without a fraction, others in their
    // shortest round-trip form; a number that is not finite is written null.
    QByteArray toJson(int indent = 2) const;

private:
    using Members = QList<QPair<QString, OrderedJson>>;
    using Elements = QList<OrderedJson>;
    struct ArrayBox {
        Elements items;
    };
    struct ObjectBox {
        Members members;
    };
    void write(QByteArray &out, int indent, int depth) const;

    std::variant<std::monostate, bool, double, QString, std::shared_ptr<ArrayBox>, std::shared_ptr<ObjectBox>> m_value;
};
