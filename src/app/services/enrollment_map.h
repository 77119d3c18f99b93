#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// The account's enrolment rows by role text, in the order they were loaded. The order
// matters: the assigned roles follow it and the first one is the fallback role.
class EnrollmentMap
{
public:
    // A key already present keeps its position and gets the new row.
    void insert(const QString &role, const QVariantMap &row)
    {
        for (auto &entry : m_entries) {
            if (entry.first == role) {
                entry.second = row;
                return;
            }
        }
        m_entries.append({role, row});
    }
    bool contains(const QString &role) const { return find(role) != nullptr; }
    std::optional<QVariantMap> value(const QString &role) const
    {
        const QVariantMap *row = find(role);
        return row ? std::optional<QVariantMap>(*row) : std::nullopt;
    }
    QStringList keys() const
    {
        QStringList names;
        for (const auto &entry : m_entries)
            names.append(entry.first);
        return names;
    }
    void remove(const QString &role)
    {
        m_entries.removeIf([&](const auto &entry) { return entry.first == role; });
    }
    void clear() { m_entries.clear(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }

private:
    const QVariantMap *find(const QString &role) const
    {
        for (const auto &entry : m_entries) {
            if (entry.first == role)
                return &entry.second;
        }
        return nullptr;
    }

    QList<QPair<QString, QVariantMap>> m_entries;
};
