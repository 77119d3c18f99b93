#pragma once

#include "services/printing/intake_receipt_document.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppState;
class ReceiptPrinterService;

// What became of the automatic intake receipt.
struct IntakeReceiptPrintResult {
    bool attempted = false;
    bool success = true;
    std::optional<QString> message;

    static IntakeReceiptPrintResult notAttempted() { return {}; }
    static IntakeReceiptPrintResult printed() { return {true, true, std::nullopt}; }
    static IntakeReceiptPrintResult failed(const QString &message) { return {true, false, message}; }

    bool operator==(const IntakeReceiptPrintResult &) const = default;
};

// Runs after every successful reception intake: decides whether the receipt prints by
// itself (the facility allows it and this device is enabled, set to print automatically
// and configured), makes sure the receipt carries the batch's QR text, prints it, and moves
// the device's last successful print forward. It never fails and never undoes the intake.
class IntakeReceiptPrintCoordinator
{
public:
    explicit IntakeReceiptPrintCoordinator(std::shared_ptr<ReceiptPrinterService> service = nullptr);
    ~IntakeReceiptPrintCoordinator();

    ReceiptPrinterService &service() const { return *m_service; }

    QCoro::Task<IntakeReceiptPrintResult> maybePrintAfterIntake(AppState &state, IntakeReceiptDocument document,
                                                                std::optional<QString> facilityId,
                                                                QVariantMap intakeResult);

private:
    std::shared_ptr<ReceiptPrinterService> m_service;
};
