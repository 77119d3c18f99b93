#pragma once

#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

// Readers for the loosely typed values that routes and desktop views carry as arguments.
namespace RouteValues {

// A key-value value as a text-keyed map (a map, a hash or a JSON object); none otherwise.
std::optional<QVariantMap> asMap(const QVariant &value);
// True for a value held as a whole number type (not a text or a floating number).
bool isInteger(const QVariant &value);
// The ordinary text form of a value ("7", "true", "[a, b]", "{k: v}"); none for an absent
// or null value.
std::optional<QString> textForm(const QVariant &value);

} // namespace RouteValues
