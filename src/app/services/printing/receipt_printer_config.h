#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class Preferences;

// How this device reaches its receipt printer. Stored by value name.
enum class ReceiptPrinterConnectionKind { bluetooth, network };

QString receiptPrinterConnectionKindName(ReceiptPrinterConnectionKind kind);

// The fields a copy changes; a field left empty keeps its value (a field cannot be cleared
// this way, so giving no time keeps the last successful print).
struct ReceiptPrinterConfigChanges {
    std::optional<bool> enabled;
    std::optional<bool> autoPrintOnIntake;
    std::optional<ReceiptPrinterConnectionKind> connectionKind;
    std::optional<QString> bluetoothMacAddress;
    std::optional<QString> bluetoothDeviceName;
    std::optional<QString> networkHost;
    std::optional<int> networkPort;
    std::optional<int> paperWidthMm;
    std::optional<QDateTime> lastSuccessfulTestAt;
};

// This device's receipt printer settings for one facility: an immutable value, changed only
// by making a copy. The default value is what a device has before anything was saved; it
// is disabled, so nothing prints until the device is set up.
class ReceiptPrinterConfig
{
public:
    ReceiptPrinterConfig() = default;

    bool enabled() const { return m_enabled; }
    bool autoPrintOnIntake() const { return m_autoPrintOnIntake; }
    ReceiptPrinterConnectionKind connectionKind() const { return m_connectionKind; }
    const QString &bluetoothMacAddress() const { return m_bluetoothMacAddress; }
    const QString &bluetoothDeviceName() const { return m_bluetoothDeviceName; }
    const QString &networkHost() const { return m_networkHost; }
    int networkPort() const { return m_networkPort; }
    int paperWidthMm() const { return m_paperWidthMm; }
    // Local time of the last print that succeeded (a test print or an automatic one).
    const std::optional<QDateTime> &lastSuccessfulTestAt() const { return m_lastSuccessfulTestAt; }

    // Enabled, and the chosen transport has what it needs: a trimmed host and a port in
    // 1..65535, or a trimmed MAC address of at least 8 characters.
    bool isConfigured() const;

    ReceiptPrinterConfig copyWith(const ReceiptPrinterConfigChanges &changes) const;

    // The nine keys in their fixed order; the time as UTC ISO-8601 with milliseconds
    // (microseconds when present) and "Z", or null.
    QVariantMap toJson() const;
    // The serialised form: compact JSON text with the keys in their fixed order.
    QByteArray toJsonText() const;
    // Never fails: every key falls back to its default by its own rule.
    static ReceiptPrinterConfig fromJson(const QVariantMap &json);

    bool operator==(const ReceiptPrinterConfig &other) const;

private:
    bool m_enabled = false;
    bool m_autoPrintOnIntake = true;
    ReceiptPrinterConnectionKind m_connectionKind = ReceiptPrinterConnectionKind::bluetooth;
    QString m_bluetoothMacAddress;
    QString m_bluetoothDeviceName;
    QString m_networkHost;
    int m_networkPort = 9100;
    int m_paperWidthMm = 80;
    std::optional<QDateTime> m_lastSuccessfulTestAt;
};

// Reads and writes the device's receipt printer settings in the preferences store, one
// value per facility. Made by open() for a single load or save; nothing keeps it.
class ReceiptPrinterConfigStore
{
public:
    static QCoro::Task<ReceiptPrinterConfigStore> open();

    // The key of a facility: "receipt_printer_config_v1_" + the trimmed id, or the bare
    // "receipt_printer_config_v1" when no id is known (none, empty or blank). The one
    // place the key is built.
    static QString scopedKey(const std::optional<QString> &facilityId);

    // Missing, empty, malformed or non-object text gives the default configuration.
    ReceiptPrinterConfig load(const std::optional<QString> &facilityId) const;
    // Replaces the stored value; completes once the preferences store has taken it.
    QCoro::Task<> save(ReceiptPrinterConfig config, std::optional<QString> facilityId);

private:
    explicit ReceiptPrinterConfigStore(Preferences &preferences) : m_preferences(&preferences) {}
    Preferences *m_preferences;
};
