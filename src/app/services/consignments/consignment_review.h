#pragma once

#include "services/consignments/consignment_records.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>

#include <optional>

// The reply of get_exporter_consignment_review, split into its members. A missing
// `consignment` or `contract` is an empty map and a missing list an empty list; only the
// boolean true in `can_review` lets the signed-in user decide.
struct ConsignmentReviewBundle
{
    ConsignmentRecord consignment;
    QVariantMap contract;
    QList<QVariantMap> allocations;
    QList<QVariantMap> documents;
    bool canReview = false;
    // The recorded shipment and the buyer's receipt, once there are any.
    std::optional<QVariantMap> shipping;
    std::optional<QVariantMap> delivery;

    // Fails with "The consignment review service returned invalid data." when an
    // allocation or document is not an object.
    static ConsignmentReviewBundle fromReply(const QVariantMap &reply);
};

// The texts of the review screen's document tiles.
namespace ConsignmentDocuments {
// `document_type` with "_" as blanks, each blank-separated word capitalised; "Document"
// when absent.
QString tileTitle(const QVariantMap &document);
// The title handed to the document viewer: the type with "_" as blanks, then a blank and
// the `document_reference` when there is one; none without a type.
std::optional<QString> viewerTitle(const QVariantMap &document);
} // namespace ConsignmentDocuments
