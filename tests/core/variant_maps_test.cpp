// Key-value values in a QVariant read as a text-keyed map: maps, hashes and JSON objects.
#include "utils/variant_maps.h"

#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(VariantMaps, ReadsMapsHashesAndJsonObjectsOnly)
{
    const QVariantMap map{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("Kibo")}};
    const QVariantHash hash{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("Kibo")}};
    const QJsonObject json{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("Kibo")}};
    // The hash must come back equal to the map. The JSON row expects toVariantMap() and not the
    // same map, so it does not rest on the number type that JSON gives the 7. A list that holds a
    // map and the text "{}" are refused, as is an empty QVariant.
    const struct {
        QVariant value;
        std::optional<QVariantMap> expected;
    } cases[] = {
        {QVariant(map), map},
        {QVariant(hash), map},
        {QVariant(json), json.toVariantMap()},
        {QVariant(QVariantList{map}), std::nullopt},
        {QVariant(QStringLiteral("{}")), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VariantMaps::asMap(c.value), c.expected) << c.value.typeName();
}

} // namespace
