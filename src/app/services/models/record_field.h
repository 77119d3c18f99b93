#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

// The id of a record that has not been written yet: the store assigns the next free id
// when it writes such a record and writes that id back into the object.
inline constexpr qint64 kAutoIncrementId = std::numeric_limits<qint64>::min();

// A property that has no start value: it must be given one before the record's first
// write, and the writer refuses a record in which it was never set.
template <typename T>
class Required
{
public:
    Required() = default;
    Required(T value) : m_value(std::move(value)), m_set(true) {} // NOLINT: implicit by design

    Required &operator=(T value)
    {
        m_value = std::move(value);
        m_set = true;
        return *this;
    }

    bool isSet() const { return m_set; }
    const T &value() const { return m_value; }
    T &mut() { m_set = true; return m_value; }
    operator const T &() const { return m_value; } // NOLINT: implicit by design
    const T *operator->() const { return &m_value; }

    friend bool operator==(const Required &a, const Required &b)
    {
        return a.m_set == b.m_set && a.m_value == b.m_value;
    }

private:
    T m_value{};
    bool m_set = false;
};
