// Rows of a backend reply as maps: the lenient reading leaves out what is no object, the
// strict one refuses the whole reply.
#include "utils/json_rows.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

namespace {

const QJsonObject first{{QStringLiteral("id"), QStringLiteral("a")}};
const QJsonObject second{{QStringLiteral("id"), QStringLiteral("b")}, {QStringLiteral("kg"), 12}};

TEST(JsonRows, ObjectMapsKeepEveryObjectInOrder)
{
    const QList<QVariantMap> rows = JsonRows::objectMaps(QJsonArray{first, 7, second, QJsonValue()});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0), first.toVariantMap());
    EXPECT_EQ(rows.at(1), second.toVariantMap());
    EXPECT_TRUE(JsonRows::objectMaps(QJsonArray()).isEmpty());
}

TEST(JsonRows, StrictObjectMapsRefuseAnyOtherReply)
{
    const std::optional<QList<QVariantMap>> rows = JsonRows::strictObjectMaps(QJsonArray{first, second});
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, (QList<QVariantMap>{first.toVariantMap(), second.toVariantMap()}));
    EXPECT_EQ(JsonRows::strictObjectMaps(QJsonArray()), QList<QVariantMap>());
    EXPECT_FALSE(JsonRows::strictObjectMaps(QJsonArray{first, QStringLiteral("b")}));
    EXPECT_FALSE(JsonRows::strictObjectMaps(first));
    EXPECT_FALSE(JsonRows::strictObjectMaps(QJsonValue()));
}

} // namespace
