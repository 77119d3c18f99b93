/*
 * Keeps AppState's automatic-receipt flag in step with the facility record and reads a batch's QR
 * text from the backend. Both operations reach the flag and connection state through the AppState
 * object this base is part of, and both answer doubtful data with the cautious result: no
 * permission, no text.
 */
#include "services/printing/app_state_printing.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/app_state.h"
#include "services/printing/printing_log.h"

Q_LOGGING_CATEGORY(lcPrinting, "kavendu.printing")

AppState &AppStatePrinting::printingCore()
{
    // Valid because AppState derives from this class; the protected constructor keeps it from
    // being created on its own.
    return static_cast<AppState &>(*this);
}

void AppStatePrinting::applyIntakeReceiptAutoPrintFromFacilityRecord(const QVariantMap &facilityRecord)
{
    const QVariant value = facilityRecord.value(QStringLiteral("intake_receipt_auto_print"));
    // The type is checked first because QVariant would also turn the text "true" or the number 1
    // into true.
    const bool allowed = value.typeId() == QMetaType::Bool && value.toBool();
    AppState &state = printingCore();
    if (allowed == state.intakeReceiptAutoPrint)
        return;
    state.intakeReceiptAutoPrint = allowed;
    state.notifyListeners();
}

QCoro::Task<std::optional<QString>> AppStatePrinting::fetchHarvestBatchQrCodeData(QString batchId)
{
    AppState &state = printingCore();
    const QString id = batchId.trimmed();
    SupabaseClient *client = Backend::client();
    if (!state.isSupabaseActive() || !state.isOnline || id.isEmpty() || !client)
        co_return std::nullopt;
    std::optional<QString> qrText;
    try {
        const std::optional<QJsonObject> row = co_await client->from(QStringLiteral("harvest_batches"))
                                                   .select(QStringLiteral("qr_code_data"))
                                                   .eq(QStringLiteral("batch_id"), id)
                                                   .maybeSingle();
        if (row) {
            const QJsonValue value = row->value(QStringLiteral("qr_code_data"));
            if (!value.isNull() && !value.isUndefined())
                qrText = value.toVariant().toString();
        }
    } catch (const std::exception &error) {
        // A failed query is caught here, so the caller gets no text instead of an exception.
        qCWarning(lcPrinting).noquote() << QStringLiteral("fetchHarvestBatchQrCodeData failed: ")
                                               + QString::fromUtf8(error.what());
        qrText.reset();
    }
    co_return qrText;
}
