#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// What a role may do, derived on every read from the status word of its enrolment row.
enum class AggregatorAccessState { notStarted, draft, underReview, changesRequested, rejected, verified, suspended };
enum class FarmerAccessState { notStarted, draft, underReview, changesRequested, rejected, verified, suspended };
enum class AgrovetAccessState { notStarted, draft, underReview, changesRequested, rejected, verified, suspended };
enum class ExporterAccessState { notStarted, draft, underReview, rejected, verified, suspended };

namespace AccessStates {

// The row's "status" trimmed and lower-cased; an absent status is the empty text.
QString statusWord(const QVariantMap &row);

// No row: notStarted. Otherwise the status word decides.
AggregatorAccessState aggregatorFrom(const std::optional<QVariantMap> &row);
FarmerAccessState farmerFrom(const std::optional<QVariantMap> &row);
AgrovetAccessState agrovetFrom(const std::optional<QVariantMap> &row);
ExporterAccessState exporterFrom(const std::optional<QVariantMap> &row);

QString name(AggregatorAccessState state);
QString name(ExporterAccessState state);
QString name(AgrovetAccessState state);
// The value as text: "AgrovetAccessState." and its name.
QString text(AgrovetAccessState state);

} // namespace AccessStates
