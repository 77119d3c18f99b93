#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

// The destination receipt's inputs: the received weight, the evidence list and the type
// of an evidence photo.
namespace DispatchEvidence {

// The typed weight as a number (blanks around it allowed, a dot as decimal separator);
// none when it is not a number or is zero or less.
std::optional<double> receivedWeight(const QString &typed);

// The typed references (one per line, trimmed, empty lines dropped), then the storage
// paths of the uploaded photos.
QStringList evidenceList(const QString &typedReferences, const QStringList &uploadedPaths);

// The content type of an evidence photo by its file name: "image/" and what follows the
// name's last "." as written, the whole name when it has no ".".
QString photoContentType(const QString &path);

// True when the receipt reply's status is "disputed".
bool isDisputed(const QVariantMap &reply);

// The receipt's initial weight text: the dispatch's total_weight_kg as text, "" without one.
QString initialWeightText(const QVariantMap &dispatch);

} // namespace DispatchEvidence
