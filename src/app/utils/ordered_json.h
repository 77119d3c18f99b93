#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QVariant>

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
    OrderedJson(int value) : m_value(qint64(value)) {}
    OrderedJson(qint64 value) : m_value(value) {}
    OrderedJson(double value) : m_value(value) {}
    OrderedJson(const QString &value) : m_value(value) {}
    OrderedJson(const char *value) : m_value(QString::fromUtf8(value)) {}

    static OrderedJson array();
    static OrderedJson object();
    // A copy of a QJsonValue; the keys of its objects come in QJsonObject's (sorted) order.
    static OrderedJson fromJson(const QJsonValue &value);
    // A variant as it came from a backend reply: maps become objects (in the map's key
    // order), lists arrays, numbers and strings themselves; anything else that has a text
    // is that text, the rest null.
    static OrderedJson fromVariant(const QVariant &value);

    Kind kind() const;
    bool isNull() const { return kind() == Kind::null; }

    // Objects: sets `key`, in place when present, else at the end. Arrays: appends.
    // Calling either on a value of another kind first turns it into that kind.
    OrderedJson &insert(const QString &key, OrderedJson value);
    OrderedJson &append(OrderedJson value);
    int size() const;

    using Member = QPair<QString, OrderedJson>;
    // An object's member of that key, or nullptr (also for values that are not objects).
    const OrderedJson *member(const QString &key) const;
    // An object's members in order, an array's elements; empty for other kinds.
    const QList<Member> &members() const;
    const QList<OrderedJson> &items() const;

    bool toBool() const;
    double toDouble() const; // 0 for what is not a number
    QString toString() const; // empty for what is not a string
    // A scalar's JSON text without quotes ("null", "true", "12.5", the string itself);
    // empty for arrays and objects.
    QString scalarText() const;

    // The text, indented by `indent` spaces per level ("key": value, one member or element
    // a line; [] and {} for empty ones); 0 writes it on one line without spaces. Non-ASCII
    // characters are written as they are (UTF-8). Integers are exact; whole doubles of
    // magnitude below 2^53 are written without a fraction, others in their shortest
    // round-trip form, without an exponent from 1e-6 up to 1e21 (as JavaScript writes
    // numbers); a number that is not finite is written null.
    QByteArray toJson(int indent = 2) const;

private:
    using Members = QList<Member>;
    using Elements = QList<OrderedJson>;
    struct ArrayBox {
        Elements items;
    };
    struct ObjectBox {
        Members members;
    };
    void write(QByteArray &out, int indent, int depth) const;

    std::variant<std::monostate, bool, double, QString, std::shared_ptr<ArrayBox>, std::shared_ptr<ObjectBox>, qint64>
        m_value;
};
