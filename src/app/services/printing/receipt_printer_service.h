#pragma once

#include "services/printing/intake_receipt_document.h"
#include "services/printing/intake_receipt_escpos_builder.h"
#include "services/printing/receipt_printer_config.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

// One paired Bluetooth printer offered in the printer settings.
struct ReceiptPrinterDiscoveryDevice {
    QString name; // may be empty
    QString macAddress;

    bool operator==(const ReceiptPrinterDiscoveryDevice &) const = default;
};

// Delivers ESC/POS byte streams to the printer that a configuration names: raw bytes over
// TCP to a network printer, or through the device's Bluetooth printer link. Each connect and
// each write is bounded by eight seconds, so a dead printer fails a job instead of holding it.
// After a failure, lastError() holds the text to show; it is cleared when the next send starts.
class ReceiptPrinterService
{
public:
    using BuilderFactory = std::function<IntakeReceiptEscPosBuilder(int paperWidthMm)>;
    static BuilderFactory defaultBuilderFactory();

    static constexpr std::chrono::milliseconds transportTimeLimit{8000};

    explicit ReceiptPrinterService(BuilderFactory builderFactory = defaultBuilderFactory());

    QCoro::Task<bool> printIntakeReceipt(ReceiptPrinterConfig config, IntakeReceiptDocument document);
    QCoro::Task<bool> testPrint(ReceiptPrinterConfig config);
    QCoro::Task<bool> sendBytes(ReceiptPrinterConfig config, QByteArray bytes);
    QCoro::Task<bool> printNetwork(ReceiptPrinterConfig config, QByteArray bytes);
    QCoro::Task<bool> printBluetooth(ReceiptPrinterConfig config, QByteArray bytes);
    // The paired printers in the platform's order; empty (and lastError set) on a failure.
    QCoro::Task<QList<ReceiptPrinterDiscoveryDevice>> discoverBluetoothDevices();

    const std::optional<QString> &lastError() const { return m_lastError; }

private:
    QCoro::Task<bool> sendBuilt(ReceiptPrinterConfig config, std::optional<QDateTime> testAt,
                                std::optional<IntakeReceiptDocument> document);

    BuilderFactory m_builderFactory;
    std::optional<QString> m_lastError;
};
