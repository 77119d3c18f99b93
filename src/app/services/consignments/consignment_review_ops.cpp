/*
 * Loads a consignment for review, sends the decision on it and obtains the address for viewing one
 * of its documents. Each operation first calls requireOnlineExporter and then awaits the backend.
 * A review reply passes through rpcMap and then fromReply, which splits it into typed members and
 * throws a StateError for a malformed row. The title helpers work on the document maps of that
 * bundle and need no backend.
 */
#include "services/app_state.h"
#include "services/consignments/app_state_consignments.h"
#include "services/consignments/consignment_review.h"
#include "services/exporter/exporter_values.h"
#include "utils/state_error.h"

#include <QtCore/QJsonObject>

namespace {

const QString kReviewInvalidMessage = QStringLiteral("The consignment review service returned invalid data.");

// Tolerates a missing list but not a damaged one: anything that is not a list gives no rows, while
// a single element that is not an object throws and so fails the whole reply.
QList<QVariantMap> reviewRowsOf(const QVariant &value)
{
    QList<QVariantMap> rows;
    if (value.typeId() != QMetaType::QVariantList)
        return rows;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            throw StateError(kReviewInvalidMessage);
        rows.append(element.toMap());
    }
    return rows;
}

QString reviewTypeWithBlanks(const QVariantMap &document)
{
    return ExporterValues::plainText(document.value(QStringLiteral("document_type"))).replace(QLatin1Char('_'), QLatin1Char(' '));
}

} // namespace

ConsignmentReviewBundle ConsignmentReviewBundle::fromReply(const QVariantMap &reply)
{
    ConsignmentReviewBundle bundle;
    bundle.consignment = reply.value(QStringLiteral("consignment")).toMap();
    bundle.contract = reply.value(QStringLiteral("contract")).toMap();
    bundle.allocations = reviewRowsOf(reply.value(QStringLiteral("allocations")));
    bundle.documents = reviewRowsOf(reply.value(QStringLiteral("documents")));
    const QVariant canReview = reply.value(QStringLiteral("can_review"));
    // The type is tested first because toBool() also converts other types: the number 1 or the
    // text "true" would otherwise grant the decision. Both leave canReview false here.
    bundle.canReview = canReview.typeId() == QMetaType::Bool && canReview.toBool();
    // Each key is paired with the address of the member it fills. A value that is absent, null or
    // not an object leaves the optional empty, so "not recorded yet" stays distinct from an empty
    // map.
    for (auto [key, part] : {std::pair{"shipping", &bundle.shipping}, std::pair{"delivery", &bundle.delivery}}) {
        const QVariant value = reply.value(QString::fromLatin1(key));
        if (value.typeId() == QMetaType::QVariantMap)
            *part = value.toMap();
    }
    return bundle;
}

namespace ConsignmentDocuments {

QString tileTitle(const QVariantMap &document)
{
    if (!document.contains(QStringLiteral("document_type")) || document.value(QStringLiteral("document_type")).isNull())
        return QStringLiteral("Document");
    QStringList words = reviewTypeWithBlanks(document).split(QLatin1Char(' '));
    // Only the first letter changes: "packing_list" becomes "Packing List". Two underscores in a
    // row leave an empty word, which has no first character to read; it is skipped, and join()
    // restores both blanks.
    for (QString &word : words)
        if (!word.isEmpty())
            word[0] = word.at(0).toUpper();
    return words.join(QLatin1Char(' '));
}

std::optional<QString> viewerTitle(const QVariantMap &document)
{
    if (!document.contains(QStringLiteral("document_type")) || document.value(QStringLiteral("document_type")).isNull())
        return std::nullopt;
    QString title = reviewTypeWithBlanks(document);
    const QVariant reference = document.value(QStringLiteral("document_reference"));
    // Unlike the tile title, the type keeps its case here: "packing_list" with reference "PL-7"
    // gives "packing list PL-7".
    if (!reference.isNull() && reference.isValid())
        title += QLatin1Char(' ') + ExporterValues::plainText(reference);
    return title;
}

} // namespace ConsignmentDocuments

// The id is taken by value because the coroutine suspends at co_await, when a reference to a
// caller's temporary could already dangle.
QCoro::Task<ConsignmentReviewBundle> AppStateConsignments::loadExporterConsignmentReview(QString consignmentId)
{
    AppState &state = consignmentsCore();
    state.requireOnlineExporter(QStringLiteral("Consignment review"));
    QJsonObject params;
    params.insert(QStringLiteral("p_consignment"), consignmentId);
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("get_exporter_consignment_review"), params);
    co_return ConsignmentReviewBundle::fromReply(AppState::rpcMap(reply, kReviewInvalidMessage));
}

QCoro::Task<QVariantMap> AppStateConsignments::reviewExporterConsignment(bool approve, QString consignmentId,
                                                                         std::optional<QString> reason)
{
    AppState &state = consignmentsCore();
    state.requireOnlineExporter(QStringLiteral("Consignment review"));
    QJsonObject params;
    params.insert(QStringLiteral("p_consignment"), consignmentId);
    params.insert(QStringLiteral("p_decision"), approve ? QStringLiteral("approve") : QStringLiteral("return"));
    // No reason goes out as JSON null, while a reason of blanks alone is trimmed and goes out as
    // empty text. The reason is sent for an approval as well as for a return.
    params.insert(QStringLiteral("p_reason"), reason ? QJsonValue(reason->trimmed()) : QJsonValue(QJsonValue::Null));
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("review_exporter_consignment"), params);
    const QVariantMap result = AppState::rpcMap(reply, kReviewInvalidMessage);
    // Comes after rpcMap on purpose of order: if the call or the reading of its reply throws, this
    // line is not reached and the role alerts are left alone.
    state.invalidateRoleAlerts();
    co_return result;
}

QCoro::Task<QString> AppStateConsignments::createExporterConsignmentDocumentSignedUrl(QString storagePath,
                                                                                      std::optional<QString> documentId,
                                                                                      std::optional<QString> title)
{
    AppState &state = consignmentsCore();
    state.requireOnlineExporter(QStringLiteral("Export document access"));
    co_return co_await state.createDocumentInspectionUrl(QStringLiteral("export_consignment"), storagePath, documentId, title);
}
