// The decisions of the five reviews, their documents and the document inspection links.
#include "services/app_state.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/backend/supabase_storage.h"
#include "utils/json_rows.h"
#include "utils/state_error.h"
#include "utils/supabase_config.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>

// Sends reviewers' decisions to the backend, lists the documents behind an application and
// produces links to open them. A decision method builds the procedure's parameters, waits for the
// answer and passes it through recordedDecision, which turns an unreadable answer into an empty
// map. Some of them also start a refresh of the shared queue counts, which runs on without being
// waited for. Links are first sought as an inspection ticket and otherwise signed directly in
// storage. The logging category is shared with the queue code, which defines it.
Q_DECLARE_LOGGING_CATEGORY(lcAdmin)

namespace {

// Keeps a missing text apart from an empty one: no value becomes JSON null, while a given "  "
// becomes "" when trimmed and stays as it is otherwise.
QJsonValue reviewTextOrNull(const std::optional<QString> &text, bool trim)
{
    if (!text)
        return QJsonValue(QJsonValue::Null);
    return trim ? text->trimmed() : *text;
}

// A missing id or title is still sent, as null, so the procedure receives the same four parameters
// each time.
QJsonObject reviewTicketParams(const QString &category, const QString &path, const std::optional<QString> &documentId,
                               const std::optional<QString> &title)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_category"), category);
    params.insert(QStringLiteral("p_document_id"), reviewTextOrNull(documentId, false));
    params.insert(QStringLiteral("p_storage_path"), path);
    params.insert(QStringLiteral("p_friendly_title"), reviewTextOrNull(title, false));
    return params;
}

// The verdict on one uploaded document, named by the procedure's `idParameter`; no note.
QJsonObject reviewDocumentParams(const char *idParameter, const QString &documentId, bool verified)
{
    QJsonObject params;
    params.insert(QLatin1String(idParameter), documentId);
    params.insert(QStringLiteral("p_verified"), verified);
    params.insert(QStringLiteral("p_note"), QJsonValue(QJsonValue::Null));
    return params;
}

// The ticket of an answer, when it is a map that holds one.
std::optional<QString> reviewTicketOf(const QJsonValue &answer)
{
    if (!answer.isObject())
        return std::nullopt;
    const QJsonValue ticket = answer.toObject().value(QStringLiteral("ticket"));
    if (ticket.isUndefined() || ticket.isNull())
        return std::nullopt;
    // A ticket that is not a string is converted through a variant, so the number 42 becomes "42".
    return ticket.isString() ? ticket.toString() : ticket.toVariant().toString();
}

SupabaseClient &reviewClient()
{
    return Backend::requiredClient(QStringLiteral("The backend client is not initialised."));
}

// Drops the counts that the refresh returns, since it leaves them in the state anyway. The pointer
// is used across the wait, so the AppState must live until the refresh ends.
QCoro::Task<> reviewCountRefresh(AppState *state)
{
    co_await state->refreshAdminQueueCounts();
}

} // namespace

QString AppStateAdmin::complianceOfficerRequiredMessage()
{
    return QStringLiteral("Compliance-officer authorization required.");
}

QString AppStateAdmin::platformAdminRequiredMessage()
{
    return QStringLiteral("Platform-administrator authorization required.");
}

// Meant for the time after the procedure has answered: a failure of the call itself is thrown
// earlier and does not pass here. An empty map therefore means that the decision went through but
// its details could not be read, and callers must not take it as a refusal. Exceptions other than
// StateError still pass on.
QVariantMap AppStateAdmin::recordedDecision(const QJsonValue &answer, const QString &message)
{
    try {
        return AppState::rpcMap(answer, message);
    } catch (const StateError &) {
        // The backend has acted on the decision; asking the reviewer to send it again
        // would record it twice.
        qCWarning(lcAdmin).noquote() << QStringLiteral("[AdminReview] ") + message
                                            + QStringLiteral(" The decision was recorded.");
        return {};
    }
}

// Returns without waiting for the answer, so the old counts may still be held when the caller goes
// on. A failed count request is logged inside refreshAdminQueueCounts and does not disturb the
// decision.
void AppStateAdmin::startAdminCountRefresh()
{
    // Owns itself; the counts follow whenever the answer comes.
    reviewCountRefresh(&adminCore());
}

// Compares the category exactly, including case. Several spellings share a bucket, and whatever is
// not listed goes to the processor bucket, which is how the category "processor" gets there.
QString AppStateAdmin::documentInspectionBucket(const QString &category)
{
    if (category == QLatin1String("exporter"))
        return QStringLiteral("exporter-compliance-documents");
    if (category == QLatin1String("export_consignment") || category == QLatin1String("consignment")
        || category == QLatin1String("exporter_consignment"))
        return QStringLiteral("exporter-consignment-documents");
    if (category == QLatin1String("kyc") || category == QLatin1String("farmer_kyc"))
        return QStringLiteral("kyc-documents");
    return QStringLiteral("processor-compliance");
}

// Tries the ticket first and falls back to a signed storage link. An answer without a ticket takes
// the same path as a failed call, except that only the failure is logged. The caller sees an
// exception if the fallback is impossible or fails itself.
QCoro::Task<QString> AppStateAdmin::createDocumentInspectionUrl(QString category, QString storagePath,
                                                                std::optional<QString> documentId,
                                                                std::optional<QString> friendlyTitle)
{
    AppState &s = adminCore();
    std::optional<QString> ticket;
    std::exception_ptr failure;
    try {
        const QJsonObject params = reviewTicketParams(category, storagePath, documentId, friendlyTitle);
        const QJsonValue answer = co_await s.backendRpc(QStringLiteral("create_document_inspection_ticket"), params);
        ticket = reviewTicketOf(answer);
    } catch (...) {
        // Kept for later because C++ allows no co_await inside a handler, and the fallback below
        // has to wait for storage.
        failure = std::current_exception();
    }
    if (ticket)
        co_return SupabaseConfig::documentInspectionViewerUrl(*ticket);
    if (failure)
        qCWarning(lcAdmin).noquote() << QStringLiteral("[AppState] createDocumentInspectionUrl ticket error: ")
                                            + AppState::describe(failure);
    // Without a path there is nothing to sign, so a missing ticket is final here.
    if (storagePath.isEmpty())
        throw StateError(QStringLiteral("Could not generate document inspection URL."));
    const StorageBucket bucket = reviewClient().storage().from(documentInspectionBucket(category));
    // The link is valid for 900 seconds, that is 15 minutes, so it should be created when the
    // document is opened and not stored.
    const QUrl signedUrl = co_await bucket.createSignedUrl(storagePath, 900);
    co_return signedUrl.toString();
}

// The phone and the reason are trimmed, while the decision word is sent as passed in.
QCoro::Task<QVariantMap> AppStateAdmin::reviewFarmerKycApplication(QString decision, QString farmerPhone,
                                                                   std::optional<QString> reason)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_target_phone"), farmerPhone.trimmed());
    params.insert(QStringLiteral("p_decision"), decision);
    params.insert(QStringLiteral("p_reason"), reviewTextOrNull(reason, true));
    const QJsonValue answer = co_await adminCore().backendRpc(QStringLiteral("review_farmer_kyc_decision"), params);
    // Reached only when the call did not throw, so a decision that failed to arrive starts no
    // refresh. It comes before the answer is read and so does not depend on its shape.
    startAdminCountRefresh();
    co_return recordedDecision(answer, QStringLiteral("The farmer KYC review service returned an invalid response."));
}

QCoro::Task<QVariantMap> AppStateAdmin::reviewAggregatorFacilityApplication(QString applicantPhone, QString decision,
                                                                            QString primaryFacilityType,
                                                                            std::optional<QString> reason)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_applicant_phone"), applicantPhone.trimmed());
    params.insert(QStringLiteral("p_decision"), decision);
    // The reason keeps its outer spaces here, unlike in the other decisions.
    params.insert(QStringLiteral("p_reason"), reviewTextOrNull(reason, false));
    params.insert(QStringLiteral("p_evidence"), QJsonArray());
    // An empty facility type is left out of the parameters altogether and not sent as null or as
    // empty text.
    if (!primaryFacilityType.isEmpty())
        params.insert(QStringLiteral("p_primary_facility_type"), primaryFacilityType);
    const QJsonValue answer =
        co_await adminCore().backendRpc(QStringLiteral("review_aggregator_facility_application"), params);
    co_return recordedDecision(answer, QStringLiteral("Aggregator facility review did not return a status."));
}

// Follows the same steps as the farmer review, but names the application by its id and sends the
// trimmed text as p_review_note.
QCoro::Task<QVariantMap> AppStateAdmin::reviewAgrovetRegistrationApplication(QString applicationId, QString decision,
                                                                             std::optional<QString> reviewNote)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_application_id"), applicationId);
    params.insert(QStringLiteral("p_decision"), decision);
    params.insert(QStringLiteral("p_review_note"), reviewTextOrNull(reviewNote, true));
    const QJsonValue answer = co_await adminCore().backendRpc(QStringLiteral("review_agrovet_registration"), params);
    startAdminCountRefresh();
    co_return recordedDecision(answer, QStringLiteral("The Agrovet review service returned an invalid response."));
}

QCoro::Task<QList<QVariantMap>> AppStateAdmin::loadExporterApplicationDocuments(QString applicationId)
{
    // Documents without a type are placed at the end of the list by the explicit null order.
    PostgrestQuery query = reviewClient().from(QStringLiteral("exporter_application_documents"));
    query.select(QStringLiteral("*"))
        .eq(QStringLiteral("exporter_application_id"), applicationId)
        .order(QStringLiteral("document_type"), false, PostgrestQuery::Nulls::last);
    const QJsonArray rows = co_await query.rows();
    co_return JsonRows::objectMaps(rows);
}

QCoro::Task<QVariantMap> AppStateAdmin::reviewExporterApplicationDecision(QString applicationId, QString decision,
                                                                          std::optional<QString> reason)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_exporter_application_id"), applicationId);
    params.insert(QStringLiteral("p_decision"), decision);
    params.insert(QStringLiteral("p_reason"), reviewTextOrNull(reason, true));
    // The approval's expiry is sent as null for every decision, so no date can be chosen through
    // this method.
    params.insert(QStringLiteral("p_approval_expires_at"), QJsonValue(QJsonValue::Null));
    const QJsonValue answer = co_await adminCore().backendRpc(QStringLiteral("review_exporter_application"), params);
    startAdminCountRefresh();
    co_return recordedDecision(answer, QStringLiteral("The exporter review service returned an invalid response."));
}

// The answer is dropped; a caller that awaits this learns of a failure only through an exception.
// The same holds for reviewProcessorDocument.
QCoro::Task<> AppStateAdmin::reviewExporterComplianceDocument(QString documentId, bool verified)
{
    const QJsonObject params = reviewDocumentParams("p_document_id", documentId, verified);
    co_await adminCore().backendRpc(QStringLiteral("review_exporter_compliance_document"), params);
}

// Takes a yes or no where the other reviews take a decision word, and names the application
// p_application. The counts are not refreshed from here.
QCoro::Task<QVariantMap> AppStateAdmin::reviewProcessorApplication(QString applicationId, bool approve,
                                                                   std::optional<QString> reason)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_application"), applicationId);
    params.insert(QStringLiteral("p_approve"), approve);
    params.insert(QStringLiteral("p_reason"), reviewTextOrNull(reason, true));
    const QJsonValue answer = co_await adminCore().backendRpc(QStringLiteral("review_processor_application"), params);
    co_return recordedDecision(answer, QStringLiteral("The processor review service returned an invalid response."));
}

QCoro::Task<> AppStateAdmin::reviewProcessorDocument(QString documentId, bool verified)
{
    // This procedure calls the id p_document, while the exporter's calls it p_document_id; the
    // name has to match the procedure's parameter.
    const QJsonObject params = reviewDocumentParams("p_document", documentId, verified);
    co_await adminCore().backendRpc(QStringLiteral("review_processor_document"), params);
}

// Despite the name, the result is a viewer link whenever a ticket was issued, and a signed storage
// link only in the fallback.
QCoro::Task<QString> AppStateAdmin::createProcessorDocumentSignedUrl(QString storagePath,
                                                                     std::optional<QString> documentId)
{
    const QString link = co_await createDocumentInspectionUrl(QStringLiteral("processor"), storagePath, documentId);
    co_return link;
}

// Hands the work to the loader on AppState, so reviewers get the rows exactly as that one returns
// them.
QCoro::Task<QList<QVariantMap>> AppStateAdmin::loadProcessorReviewDocuments(QString applicationId)
{
    AppState &s = adminCore();
    const QList<QVariantMap> rows = co_await s.loadProcessorApplicationDocuments(applicationId);
    co_return rows;
}
