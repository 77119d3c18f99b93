#pragma once

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The phones of the accounts registered on this device without a backend, with their
// names, in the order they were added (the order "registry_phones" keeps).
class DeviceRegistry
{
public:
    // A phone already present keeps its place and takes the new name.
    void insert(const QString &phone, const QString &name)
    {
        for (auto &entry : m_entries) {
            if (entry.first == phone) {
                entry.second = name;
                return;
            }
        }
        m_entries.append({phone, name});
    }
    bool contains(const QString &phone) const
    {
        for (const auto &entry : m_entries) {
            if (entry.first == phone)
                return true;
        }
        return false;
    }
    QString value(const QString &phone, const QString &fallback = {}) const
    {
        for (const auto &entry : m_entries) {
            if (entry.first == phone)
                return entry.second;
        }
        return fallback;
    }
    QStringList keys() const
    {
        QStringList phones;
        for (const auto &entry : m_entries)
            phones.append(entry.first);
        return phones;
    }
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }

private:
    QList<QPair<QString, QString>> m_entries;
};
