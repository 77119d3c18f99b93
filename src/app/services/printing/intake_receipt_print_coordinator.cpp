/*
 * Carries a recorded intake through to a printed receipt: replay check, permission and device
 * settings, QR text, print, then the saved time of the last success. Each early exit reports "not
 * attempted", which counts as success, so only a failed print yields a message. The other
 * arguments are held by value across the waits, but `state` is a reference and must outlive the
 * task.
 */
#include "services/printing/intake_receipt_print_coordinator.h"

#include "platform/clock.h"
#include "services/app_state.h"
#include "services/printing/receipt_printer_config.h"
#include "services/printing/receipt_printer_service.h"

namespace {

// The text form of a reply value; none for a missing or null value.
std::optional<QString> coordinatorText(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace

// Without a given service the coordinator creates its own, so m_service is not null.
IntakeReceiptPrintCoordinator::IntakeReceiptPrintCoordinator(std::shared_ptr<ReceiptPrinterService> service)
    : m_service(service ? std::move(service) : std::make_shared<ReceiptPrinterService>())
{
}

IntakeReceiptPrintCoordinator::~IntakeReceiptPrintCoordinator() = default;

QCoro::Task<IntakeReceiptPrintResult> IntakeReceiptPrintCoordinator::maybePrintAfterIntake(
    AppState &state, IntakeReceiptDocument document, std::optional<QString> facilityId, QVariantMap intakeResult)
{
    // Keeps the service alive however the caller treats the coordinator meanwhile.
    const std::shared_ptr<ReceiptPrinterService> service = m_service;

    // A resubmission that the backend had already recorded printed its receipt then.
    const QVariant replayed = intakeResult.value(QStringLiteral("replayed"));
    // Only the boolean true counts as a replay; a missing key or the text "true" lets printing go
    // on.
    if (replayed.typeId() == QMetaType::Bool && replayed.toBool())
        co_return IntakeReceiptPrintResult::notAttempted();

    // Read before the first wait, so a change of the flag during the waits does not affect this
    // receipt.
    const bool facilityAllows = state.intakeReceiptAutoPrint;
    ReceiptPrinterConfigStore store = co_await ReceiptPrinterConfigStore::open();
    const ReceiptPrinterConfig config = store.load(facilityId);
    // Facility and device must both agree. isConfigured also checks that the chosen connection has
    // a usable address.
    if (!facilityAllows || !config.enabled() || !config.autoPrintOnIntake() || !config.isConfigured())
        co_return IntakeReceiptPrintResult::notAttempted();

    IntakeReceiptDocument receipt = std::move(document);
    // The backend is asked only when the receipt has no code; finding none leaves it blank and the
    // receipt still prints, without a symbol.
    if (receipt.qrText.trimmed().isEmpty()) {
        const std::optional<QString> batchId = coordinatorText(intakeResult, "batch_id");
        if (batchId && !batchId->isEmpty()) {
            const std::optional<QString> found = co_await state.fetchHarvestBatchQrCodeData(*batchId);
            if (found && !found->trimmed().isEmpty())
                receipt = receipt.copyWith(found->trimmed());
        }
    }
    // Applied last, so a code in the intake reply replaces both the document's own and a fetched
    // one.
    const std::optional<QString> resultQr = coordinatorText(intakeResult, "qr_code_data");
    if (resultQr && !resultQr->trimmed().isEmpty())
        receipt = receipt.copyWith(resultQr->trimmed());

    const bool printed = co_await service->printIntakeReceipt(config, receipt);
    if (printed) {
        ReceiptPrinterConfigChanges changes;
        // Real receipts move this time too, not just test prints. The other settings are carried
        // over by copyWith.
        changes.lastSuccessfulTestAt = Clock::current().now();
        ReceiptPrinterConfigStore saver = co_await ReceiptPrinterConfigStore::open();
        co_await saver.save(config.copyWith(changes), facilityId);
        co_return IntakeReceiptPrintResult::printed();
    }
    QString message = QStringLiteral("Print failed.");
    // The service's own message, when there is one, replaces the general text.
    if (service->lastError())
        message = *service->lastError();
    co_return IntakeReceiptPrintResult::failed(message);
}
