#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <memory>

class QSettings;

// The per-device preferences store (language, remembered accounts, printers, caches).
// Values are plain: a secret never goes here; it belongs in SecureStore.
class Preferences
{
public:
    virtual ~Preferences() = default;

    virtual QVariant value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;
    virtual bool contains(const QString &key) const = 0;
    virtual QStringList keys() const = 0;

    // Typed reads; an absent key or a value of another type gives std::nullopt.
    std::optional<QString> string(const QString &key) const;
    std::optional<QStringList> stringList(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
};

// QSettings in INI format in the application's config location.
class SettingsPreferences final : public Preferences
{
public:
    SettingsPreferences();                                // the user's config location
    explicit SettingsPreferences(const QString &iniPath); // an explicit file
    ~SettingsPreferences() override;

    QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;
    bool contains(const QString &key) const override;
    QStringList keys() const override;

private:
    std::unique_ptr<QSettings> m_settings;
};

// Keeps everything in memory (tests, and the fallback when no file can be written).
class MemoryPreferences final : public Preferences
{
public:
    QVariant value(const QString &key) const override { return m_values.value(key); }
    void setValue(const QString &key, const QVariant &value) override { m_values.insert(key, value); }
    void remove(const QString &key) override { m_values.remove(key); }
    bool contains(const QString &key) const override { return m_values.contains(key); }
    QStringList keys() const override { return m_values.keys(); }

private:
    QVariantMap m_values;
};
