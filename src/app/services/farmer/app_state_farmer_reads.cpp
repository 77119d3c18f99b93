// The farmer workspace's backend reads: the settlement statement, the paid-income
// summary and the scanner's dispatch checks and attempt log.
#include "services/farmer/app_state_farmer.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/app_state.h"
#include "services/farmer/scan_payload.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>

// Asks the backend for the farmer's money figures and for decisions about scanned dispatches.
// Apart from the token check, which is handed to AppState, each call first needs an active
// Supabase, the online flag and a client, and otherwise settles for an empty or negative answer.
// The statement and the destination check let a failed request reach the caller, while the summary
// and the scan log catch it and write a log line. Only the summary changes shared state, by
// replacing financialSummary.
Q_DECLARE_LOGGING_CATEGORY(lcFarmer)

QCoro::Task<QList<QVariantMap>> AppStateFarmer::loadDuvevoRettlementStatement()
{
    AppState &state = farmerCore();
    SupabaseClient *client = Backend::client();
    QList<QVariantMap> rows;
    // Being offline gives the same empty list as a farmer without settlements, so a caller that
    // must tell them apart has to check the connection itself.
    if (!state.isSupabaseActive() || !state.isOnline || !client)
        co_return rows;
    const QJsonArray reply = co_await client->from(QStringLiteral("farmer_settlement_statement"))
                                 .select()
                                 .order(QStringLiteral("paid_at"), false)
                                 .rows();
    for (const QJsonValue &row : reply) {
        if (row.isObject())
            rows.append(row.toObject().toVariantMap());
    }
    co_return rows;
}

QCoro::Task<> AppStateFarmer::refreshFarmerFinancialSummary()
{
    AppState &state = farmerCore();
    SupabaseClient *client = Backend::client();
    // Starts without an income, so every path that reads nothing ends with an unknown figure
    // instead of zero.
    FarmerFinancialSummary summary;
    if (state.isSupabaseActive() && state.isOnline && state.currentRole == UserRole::farmer && client) {
        try {
            const QJsonArray reply =
                co_await client->from(QStringLiteral("farmer_financial_summary")).select().limit(1).rows();
            if (!reply.isEmpty()) {
                const QJsonValue paid = reply.first().toObject().value(QStringLiteral("paid_income"));
                bool read = false;
                // The amount may arrive as a number or as text: " 1250.50 " is trimmed and read as
                // 1250.5. Null, or text that is not a number, leaves the income unset.
                if (paid.isDouble()) {
                    summary.paidIncome = paid.toDouble();
                } else if (paid.isString()) {
                    const double value = paid.toString().trimmed().toDouble(&read);
                    if (read)
                        summary.paidIncome = value;
                }
            }
        } catch (const std::exception &error) {
            qCWarning(lcFarmer).noquote() << QStringLiteral("Failed restoring farmer financial summary: ")
                                                 + QString::fromUtf8(error.what());
            summary = FarmerFinancialSummary{};
        }
    }
    // Assigned on every path, so an offline refresh or one under another role also clears the
    // earlier figure.
    financialSummary = summary;
}

QCoro::Task<std::optional<QVariantMap>> AppStateFarmer::verifyDispatchQrToken(QString token)
{
    co_return co_await farmerCore().verifyTraceToken(QStringLiteral("verify_dispatch_qr_token"), token);
}

QCoro::Task<bool> AppStateFarmer::canReceiveDispatchAtDestination(QString dispatchId)
{
    AppState &state = farmerCore();
    SupabaseClient *client = Backend::client();
    if (!state.isSupabaseActive() || !state.isOnline || !client)
        co_return false;
    QJsonObject params;
    params.insert(QStringLiteral("p_dispatch_id"), dispatchId);
    const QJsonValue reply = co_await client->rpc(QStringLiteral("can_receive_dispatch_at_destination"), params);
    // Only a JSON true allows the receipt; null, a number or the text "true" all count as no.
    co_return reply.isBool() && reply.toBool();
}

// Logging is best effort: offline it does nothing, and a failed call is swallowed so that it
// cannot disturb the scan it describes.
QCoro::Task<> AppStateFarmer::recordTraceScanAttempt(QString outcome, QString scanKind, QString scannedText)
{
    AppState &state = farmerCore();
    SupabaseClient *client = Backend::client();
    if (!state.isSupabaseActive() || !state.isOnline || !client)
        co_return;
    QJsonObject params;
    params.insert(QStringLiteral("p_scan_kind"), scanKind);
    params.insert(QStringLiteral("p_outcome"), outcome);
    // A digest goes to the log in place of the scanned text, so the token itself is not sent here.
    params.insert(QStringLiteral("p_token_digest"), ScanPayload::digest(scannedText));
    try {
        co_await client->rpc(QStringLiteral("record_trace_scan_attempt"), params);
    } catch (const std::exception &error) {
        qCInfo(lcFarmer).noquote() << QStringLiteral("[QrScanner] Scan attempt not logged: ") + QString::fromUtf8(error.what());
    } catch (...) {
    }
}
