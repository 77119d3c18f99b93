#pragma once

#include "services/intake/intake_local_batches.h"
#include "services/printing/receipt_printer_config.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QRgb>

// Texts of the receive-produce workstation that follow from its state.
namespace ReceiveProduceTexts {

// The receipt printer row: "OFF" (disabled), "SETUP" (not configured), "TEST" (never
// printed), "READY".
QString printerStatusLabel(const ReceiptPrinterConfig &config);
// The chip colour of that label: READY green, TEST amber, SETUP blue, OFF grey.
QRgb printerStatusColour(const ReceiptPrinterConfig &config);
// "<device> • Auto ON|OFF" for an enabled, configured printer (ON needs the facility's
// permission and the device switch), else "Tap to pair • <paper> mm thermal".
QString printerSubtitle(const ReceiptPrinterConfig &config, bool facilityAllowsAutoPrint);

// The reference "Simulate Quick Scan" submits: the first batch's id, else "BTC-" + the
// year modulo 100 + "A-COF-01".
QString quickScanReference(const QList<IntakeLocalBatch> &batches, const QDate &today);

// "Delivery"/"Deliveries", "Bag"/"Total Bags" on the phone card; "Intake Delivery(ies)"
// or, at a dry mill, "Parchment delivery(ies)" on the desktop pane.
QString phoneDeliveryCaption(int count);
QString phoneBagCaption(int count);
QString paneDeliveryCaption(int count, bool dryMill);

} // namespace ReceiveProduceTexts
