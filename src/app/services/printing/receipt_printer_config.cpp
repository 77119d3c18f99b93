/*
 * Holds one device's printer settings and moves them to and from JSON text in Preferences, under a
 * key per facility. Saving goes through toJson and toJsonText; loading parses the text, restores
 * numbers written as reals, and lets fromJson check each field. Reading is tolerant: a missing or
 * unusable value falls back to a default, so damaged settings give a usable object instead of an
 * error. Whether the settings suffice for printing is decided later, by isConfigured.
 */
#include "services/printing/receipt_printer_config.h"

#include "platform/platform_registry.h"
#include "platform/preferences.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonValue>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <cmath>

namespace {

// Fixes which keys are stored and in what order. A field added to toJson must be added here as
// well, or it is not written.
const char *const configKeyNames[] = {"enabled",      "autoPrintOnIntake", "connectionKind",
                                      "bluetoothMacAddress", "bluetoothDeviceName", "networkHost",
                                      "networkPort",  "paperWidthMm",      "lastSuccessfulTestAt"};

// 12:05 at UTC+3 is stored as 09:05 with a Z, so the moment survives a change of time zone.
QString configIsoUtc(const QDateTime &time)
{
    // QDateTime holds milliseconds, so the microsecond digits never appear in what we write.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// The text form of a stored value. A number written with a fraction or an exponent is a
// real number and reads with its decimals ("58.0"), so it never passes for a whole number.
QString configTextForm(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        // The bound keeps the cast within qint64, and infinity and NaN are kept out. 58 held as a
        // double becomes "58.0", while 58.5 takes the shortest form below.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
            return QString::number(static_cast<qint64>(number)) + QStringLiteral(".0");
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    return value.toString();
}

// The top-level keys of a JSON object text whose value is a number written with a fraction
// or an exponent. The JSON reader hands 58.0 back as the integer 58, which would lose it.
QSet<QString> configRealNumberKeys(const QByteArray &text)
{
    QSet<QString> keys;
    // Counts open braces and brackets; 1 means directly inside the outer object. The scan expects
    // text that has already parsed as JSON, which load makes sure of.
    int depth = 0;
    QByteArray lastString;
    bool afterColon = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // Strings are skipped whole, so a brace, colon or digit inside one is not taken for
        // structure.
        if (c == '"') {
            const qsizetype start = i;
            for (++i; i < text.size() && text.at(i) != '"'; ++i) {
                // Steps over the escaped character, so \" does not end the string.
                if (text.at(i) == '\\')
                    ++i;
            }
            // Kept with both quotes, as it may be the key of the value that follows. If it was
            // itself a value, no number can follow before the next colon.
            lastString = text.mid(start, i - start + 1);
            afterColon = false;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
            afterColon = false;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ':') {
            // Numbers inside nested objects are ignored, because their colons stand at a greater
            // depth.
            afterColon = depth == 1;
        } else if (c == ',') {
            afterColon = false;
        } else if (afterColon && (c == '-' || (c >= '0' && c <= '9'))) {
            qsizetype end = i;
            while (end < text.size() && QByteArrayView("+-.eE0123456789").contains(text.at(end)))
                ++end;
            const QByteArray literal = text.mid(i, end - i);
            // In {"networkPort":9100.0} the literal is 9100.0, so networkPort is collected; a
            // plain 9100 is not.
            if (literal.contains('.') || literal.contains('e') || literal.contains('E')) {
                // Wrapped in an array, the key can be read by the JSON parser, which resolves its
                // escapes so that it matches the key in the parsed map.
                const QJsonDocument key = QJsonDocument::fromJson("[" + lastString + "]");
                keys.insert(key.array().first().toString());
            }
            // The loop's own ++i then lands on the character after the number, so a closing brace
            // or comma is still seen.
            i = end - 1;
            afterColon = false;
        }
    }
    return keys;
}

std::optional<int> configWholeNumber(const QString &text)
{
    bool ok = false;
    // "80" gives 80; "58.0", an empty text and a number beyond int give none, and the caller picks
    // the default.
    const int number = text.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

std::optional<QDateTime> configParseTime(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid()) {
        // ISO-8601 with microseconds: Qt reads at most milliseconds, so cut the extra digits.
        static const QRegularExpression fraction(QStringLiteral("^(.*T\\d\\d:\\d\\d:\\d\\d\\.\\d{3})\\d+(.*)$"));
        // "2025-03-04T09:05:00.123456Z" is split after .123; the 456 is dropped and the Z put
        // back, which keeps the time zone.
        const QRegularExpressionMatch match = fraction.match(text);
        if (match.hasMatch())
            time = QDateTime::fromString(match.captured(1) + match.captured(2), Qt::ISODateWithMs);
    }
    if (!time.isValid())
        return std::nullopt;
    // Same moment, shown in local time; what was stored as 09:05Z reads as 12:05 at UTC+3.
    return time.toLocalTime();
}

} // namespace

QString receiptPrinterConnectionKindName(ReceiptPrinterConnectionKind kind)
{
    // These names are the stored form that fromJson compares with, so changing one would make
    // saved settings read differently.
    return kind == ReceiptPrinterConnectionKind::network ? QStringLiteral("network") : QStringLiteral("bluetooth");
}

bool ReceiptPrinterConfig::isConfigured() const
{
    // A switched-off printer counts as not configured, even with a complete address.
    if (!m_enabled)
        return false;
    if (m_connectionKind == ReceiptPrinterConnectionKind::network)
        return !m_networkHost.trimmed().isEmpty() && m_networkPort >= 1 && m_networkPort <= 65535;
    // Checks just the trimmed length, not the form of the address; a blank or very short entry is
    // refused.
    return m_bluetoothMacAddress.trimmed().size() >= 8;
}

// Presence decides, not content: a given false or empty text replaces the old value, and a field
// that is not given keeps it.
ReceiptPrinterConfig ReceiptPrinterConfig::copyWith(const ReceiptPrinterConfigChanges &changes) const
{
    ReceiptPrinterConfig copy = *this;
    if (changes.enabled)
        copy.m_enabled = *changes.enabled;
    if (changes.autoPrintOnIntake)
        copy.m_autoPrintOnIntake = *changes.autoPrintOnIntake;
    if (changes.connectionKind)
        copy.m_connectionKind = *changes.connectionKind;
    if (changes.bluetoothMacAddress)
        copy.m_bluetoothMacAddress = *changes.bluetoothMacAddress;
    if (changes.bluetoothDeviceName)
        copy.m_bluetoothDeviceName = *changes.bluetoothDeviceName;
    if (changes.networkHost)
        copy.m_networkHost = *changes.networkHost;
    if (changes.networkPort)
        copy.m_networkPort = *changes.networkPort;
    if (changes.paperWidthMm)
        copy.m_paperWidthMm = *changes.paperWidthMm;
    if (changes.lastSuccessfulTestAt)
        copy.m_lastSuccessfulTestAt = *changes.lastSuccessfulTestAt;
    return copy;
}

QVariantMap ReceiptPrinterConfig::toJson() const
{
    QVariantMap json;
    json.insert(QStringLiteral("enabled"), m_enabled);
    json.insert(QStringLiteral("autoPrintOnIntake"), m_autoPrintOnIntake);
    json.insert(QStringLiteral("connectionKind"), receiptPrinterConnectionKindName(m_connectionKind));
    json.insert(QStringLiteral("bluetoothMacAddress"), m_bluetoothMacAddress);
    json.insert(QStringLiteral("bluetoothDeviceName"), m_bluetoothDeviceName);
    json.insert(QStringLiteral("networkHost"), m_networkHost);
    json.insert(QStringLiteral("networkPort"), m_networkPort);
    json.insert(QStringLiteral("paperWidthMm"), m_paperWidthMm);
    // No time is written as an explicit null, which fromJson reads back as none.
    json.insert(QStringLiteral("lastSuccessfulTestAt"),
                m_lastSuccessfulTestAt ? QVariant(configIsoUtc(*m_lastSuccessfulTestAt)) : QVariant::fromValue(nullptr));
    return json;
}

QByteArray ReceiptPrinterConfig::toJsonText() const
{
    // QJsonObject orders its keys alphabetically; the stored text keeps the fixed order.
    const QVariantMap json = toJson();
    QByteArray text = "{";
    bool first = true;
    for (const char *name : configKeyNames) {
        if (!first)
            text += ',';
        first = false;
        const QString key = QLatin1String(name);
        // A JSON document needs an array or object at its root, so the key is wrapped in one and
        // the brackets are cut off: ["enabled"] becomes "enabled", quoted and escaped.
        text += QJsonDocument(QJsonArray{QJsonValue(key)}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        text += ':';
        const QJsonValue value = QJsonValue::fromVariant(json.value(key));
        text += QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }
    text += '}';
    return text;
}

ReceiptPrinterConfig ReceiptPrinterConfig::fromJson(const QVariantMap &json)
{
    ReceiptPrinterConfig config;
    const QVariant enabled = json.value(QStringLiteral("enabled"));
    // Printing must be switched on by a real boolean true; a missing value or the text "true"
    // leaves it off.
    config.m_enabled = enabled.typeId() == QMetaType::Bool && enabled.toBool();
    const QVariant autoPrint = json.value(QStringLiteral("autoPrintOnIntake"));
    // The opposite default: only a real false turns this off, so a missing value reads as on.
    config.m_autoPrintOnIntake = !(autoPrint.typeId() == QMetaType::Bool && !autoPrint.toBool());

    const QVariant kind = json.value(QStringLiteral("connectionKind"));
    const QString kindText = kind.isValid() && !kind.isNull() ? configTextForm(kind) : QStringLiteral("bluetooth");
    // Any text other than "network", even one in capitals, selects Bluetooth.
    config.m_connectionKind = kindText == QLatin1String("network") ? ReceiptPrinterConnectionKind::network
                                                                   : ReceiptPrinterConnectionKind::bluetooth;

    config.m_bluetoothMacAddress = configTextForm(json.value(QStringLiteral("bluetoothMacAddress")));
    config.m_bluetoothDeviceName = configTextForm(json.value(QStringLiteral("bluetoothDeviceName")));
    config.m_networkHost = configTextForm(json.value(QStringLiteral("networkHost")));
    // No range check here: 70000 is kept and refused later by isConfigured. A port stored as 515.0
    // is not a whole number and becomes 9100.
    config.m_networkPort = configWholeNumber(configTextForm(json.value(QStringLiteral("networkPort")))).value_or(9100);
    // By the same rule 58 stays 58, but 58.0 becomes the default 80.
    config.m_paperWidthMm = configWholeNumber(configTextForm(json.value(QStringLiteral("paperWidthMm")))).value_or(80);
    config.m_lastSuccessfulTestAt = configParseTime(configTextForm(json.value(QStringLiteral("lastSuccessfulTestAt"))));
    return config;
}

bool ReceiptPrinterConfig::operator==(const ReceiptPrinterConfig &other) const
{
    // The times are compared only when both exist. QDateTime compares moments, so UTC and local
    // forms of one instant are equal.
    const bool sameTime = m_lastSuccessfulTestAt.has_value() == other.m_lastSuccessfulTestAt.has_value()
        && (!m_lastSuccessfulTestAt || *m_lastSuccessfulTestAt == *other.m_lastSuccessfulTestAt);
    return m_enabled == other.m_enabled && m_autoPrintOnIntake == other.m_autoPrintOnIntake
        && m_connectionKind == other.m_connectionKind && m_bluetoothMacAddress == other.m_bluetoothMacAddress
        && m_bluetoothDeviceName == other.m_bluetoothDeviceName && m_networkHost == other.m_networkHost
        && m_networkPort == other.m_networkPort && m_paperWidthMm == other.m_paperWidthMm && sameTime;
}

QCoro::Task<ReceiptPrinterConfigStore> ReceiptPrinterConfigStore::open()
{
    co_return ReceiptPrinterConfigStore(PlatformRegistry::get<Preferences>());
}

QString ReceiptPrinterConfigStore::scopedKey(const std::optional<QString> &facilityId)
{
    const QString base = QStringLiteral("receipt_printer_config_v1");
    const QString id = facilityId ? facilityId->trimmed() : QString();
    // " F1 " gives receipt_printer_config_v1_F1; without an id, or with a blank one, the base key
    // is used. Load and save both build their key here, so they meet at the same entry.
    return id.isEmpty() ? base : base + QLatin1Char('_') + id;
}

ReceiptPrinterConfig ReceiptPrinterConfigStore::load(const std::optional<QString> &facilityId) const
{
    const QVariant stored = m_preferences->value(scopedKey(facilityId));
    const QString text = stored.isValid() ? stored.toString() : QString();
    // Nothing stored, text that does not parse and JSON that is not an object all end in the
    // default settings.
    if (text.isEmpty())
        return ReceiptPrinterConfig();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return ReceiptPrinterConfig();
    QVariantMap json = document.object().toVariantMap();
    // Turns the collected values back into doubles, so that configTextForm gives them their ".0"
    // and fromJson can tell 58.0 from 58.
    for (const QString &key : configRealNumberKeys(text.toUtf8()))
        json.insert(key, json.value(key).toDouble());
    return ReceiptPrinterConfig::fromJson(json);
}

QCoro::Task<> ReceiptPrinterConfigStore::save(ReceiptPrinterConfig config, std::optional<QString> facilityId)
{
    // Replaces the whole entry for this facility, so the config passed in must hold every setting
    // that is to be kept.
    m_preferences->setValue(scopedKey(facilityId), QString::fromUtf8(config.toJsonText()));
    co_return;
}
