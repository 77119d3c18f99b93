#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <array>

// One of the four roles an account can hold. The order is fixed (screens index by it)
// and a role's name is its text form: the enrolment key, the stored role choice and the
// value sent as p_role.
class UserRole
{
public:
    enum Value : quint8 { farmer, aggregator, agrovet, exporter };

    constexpr UserRole(Value value = farmer) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    QString name() const;

    // Lower-cases (does not trim) and matches the three non-farmer names; anything else,
    // an absent value included, is farmer.
    static UserRole fromDbValue(const QString &text);
    static UserRole fromDbValue(const QVariant &value);

    static constexpr std::array<Value, 4> values() { return {farmer, aggregator, agrovet, exporter}; }

private:
    Value m_value;
};
