/*
 * Reads preferences with a check of their type, and keeps them in an INI file through QSettings.
 * The typed readers build on the virtual value(), so they behave alike over the file and over the
 * store in memory. They allow for INI files giving values back as text.
 */
#include "platform/preferences.h"

#include "platform/private_files.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

std::optional<QString> Preferences::string(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> Preferences::stringList(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    // INI files read a one-element list back as a plain string.
    if (v.typeId() == QMetaType::QString)
        return QStringList{v.toString()};
    if (v.typeId() == QMetaType::QVariantList)
        return v.toStringList();
    return std::nullopt;
}

std::optional<bool> Preferences::boolean(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // An INI file gives a stored bool back as text. Just these two spellings count; "True" or "1"
    // gives nullopt.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s == QLatin1String("true"))
            return true;
        if (s == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<qint64> Preferences::integer(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    // Text converts as well, so "42" from an INI file gives 42, while "abc" clears `ok` and gives
    // nullopt.
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

namespace {

// The preferences name remembered accounts and their phones: the folder and the file are
// the owner's alone. The file exists (private) before QSettings first writes it, and its
// rewrites keep the permissions of the file they replace.
QString privatePreferencesFile(const QString &iniPath)
{
    // The folder comes first, since the file cannot be created without it. The path is returned
    // whether or not these steps succeed.
    PrivateFiles::ensureDirectory(QFileInfo(iniPath).absolutePath());
    PrivateFiles::ensureFile(iniPath);
    return iniPath;
}

} // namespace

SettingsPreferences::SettingsPreferences()
    : SettingsPreferences(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.ini"))
{
}

// The argument is evaluated before QSettings is constructed, so the private file is in place when
// QSettings gets its path.
SettingsPreferences::SettingsPreferences(const QString &iniPath)
    : m_settings(std::make_unique<QSettings>(privatePreferencesFile(iniPath), QSettings::IniFormat))
{
}

// Defined here because destroying the unique_ptr needs the complete QSettings, which the header
// just declares.
SettingsPreferences::~SettingsPreferences() = default;

QVariant SettingsPreferences::value(const QString &key) const { return m_settings->value(key); }

void SettingsPreferences::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    // Written out at once rather than when the event loop next runs, so a change does not wait in
    // memory.
    m_settings->sync();
}

void SettingsPreferences::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
}

bool SettingsPreferences::contains(const QString &key) const { return m_settings->contains(key); }

QStringList SettingsPreferences::keys() const { return m_settings->allKeys(); }
