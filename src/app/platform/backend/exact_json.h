#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QVariant>

#include <optional>

// JSON read into variants with every number in the form its text wrote it: an integer
// literal ("76") becomes a qlonglong, a literal with a fraction or an exponent ("76.0",
// "7.6e1") a double even when its value is whole. QJsonDocument keeps no such difference
// (it hands a whole real over as an integer), so a reply whose reals are shown as they were
// sent is read here. Objects become QVariantMap, arrays QVariantList and null a variant
// holding nullptr, as QJsonValue::toVariant gives them.
namespace ExactJson {

// The value of one JSON text; none when the text is not JSON.
std::optional<QVariant> read(const QByteArray &text);

} // namespace ExactJson
