/*
 * Turns the printer configuration, batch list and counts of the receive screen into the short
 * texts and colours it shows. The functions only read their arguments. printerStatusColour takes
 * its case from printerStatusLabel, so a changed label has to be changed in both.
 */
#include "services/intake/receive_produce_texts.h"

namespace ReceiveProduceTexts {

// The checks run from the most basic one up, and the first that fails names the state: a disabled
// printer reads OFF even if it is fully configured and tested.
QString printerStatusLabel(const ReceiptPrinterConfig &config)
{
    if (!config.enabled())
        return QStringLiteral("OFF");
    if (!config.isConfigured())
        return QStringLiteral("SETUP");
    if (!config.lastSuccessfulTestAt())
        return QStringLiteral("TEST");
    return QStringLiteral("READY");
}

QRgb printerStatusColour(const ReceiptPrinterConfig &config)
{
    const QString label = printerStatusLabel(config);
    if (label == QLatin1String("READY"))
        return 0xFF16A34A;
    if (label == QLatin1String("TEST"))
        return 0xFFD97706;
    if (label == QLatin1String("SETUP"))
        return 0xFF2563EB;
    // OFF lands here, as would a label that has no colour of its own above.
    return 0xFF64748B;
}

QString printerSubtitle(const ReceiptPrinterConfig &config, bool facilityAllowsAutoPrint)
{
    if (config.enabled() && config.isConfigured()) {
        QString device;
        if (config.connectionKind() == ReceiptPrinterConnectionKind::bluetooth) {
            // A Bluetooth printer without a name is shown by its hardware address, so the row
            // still identifies a device.
            device = config.bluetoothDeviceName();
            if (device.isEmpty())
                device = config.bluetoothMacAddress();
        } else {
            device = config.networkHost() + QLatin1Char(':') + QString::number(config.networkPort());
        }
        const bool autoOn = facilityAllowsAutoPrint && config.autoPrintOnIntake();
        return device + QStringLiteral(" • Auto ") + (autoOn ? QStringLiteral("ON") : QStringLiteral("OFF"));
    }
    return QStringLiteral("Tap to pair • ") + QString::number(config.paperWidthMm()) + QStringLiteral(" mm thermal");
}

QString quickScanReference(const QList<IntakeLocalBatch> &batches, const QDate &today)
{
    if (!batches.isEmpty())
        return batches.first().id;
    // In 2026 this gives "BTC-26A-COF-01".
    return QStringLiteral("BTC-") + QString::number(today.year() % 100) + QStringLiteral("A-COF-01");
}

QString phoneDeliveryCaption(int count)
{
    return count == 1 ? QStringLiteral("Delivery") : QStringLiteral("Deliveries");
}

QString phoneBagCaption(int count)
{
    // Zero takes the plural wording, as it does in the other captions.
    return count == 1 ? QStringLiteral("Bag") : QStringLiteral("Total Bags");
}

QString paneDeliveryCaption(int count, bool dryMill)
{
    if (dryMill)
        return count == 1 ? QStringLiteral("Parchment delivery") : QStringLiteral("Parchment deliveries");
    return count == 1 ? QStringLiteral("Intake Delivery") : QStringLiteral("Intake Deliveries");
}

} // namespace ReceiveProduceTexts
