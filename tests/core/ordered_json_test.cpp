// The ordered JSON value and writer: members in insertion order, two-space indent, escapes and
// number forms that read back as the same values.
#include "utils/ordered_json.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(OrderedJsonWriter, ReplacesInPlaceAndWritesEmptyContainersShort)
{
    OrderedJson inner = OrderedJson::array();
    inner.append(1);
    inner.append(OrderedJson());
    OrderedJson doc = OrderedJson::object();
    doc.insert(QStringLiteral("zeta"), QStringLiteral("z"));
    doc.insert(QStringLiteral("alpha"), inner);
    doc.insert(QStringLiteral("empty_list"), OrderedJson::array());
    doc.insert(QStringLiteral("empty_record"), OrderedJson::object());
    doc.insert(QStringLiteral("zeta"), true); // replaced in place
    EXPECT_EQ(doc.toJson(2).toStdString(),
              "{\n  \"zeta\": true,\n  \"alpha\": [\n    1,\n    null\n  ],\n  \"empty_list\": [],\n"
              "  \"empty_record\": {}\n}");
}

TEST(OrderedJsonWriter, TextsAndNumbersReadBackUnchanged)
{
    const QString text = QStringLiteral("quote \" back \\ tab \t nl \n bell \a caf\u00e9 \u2014");
    const double numbers[] = {0.1, -1.287654, 36.812345, 1200, 1e25, 5e-7, -0.0};
    OrderedJson doc = OrderedJson::object();
    doc.insert(QStringLiteral("text"), text);
    for (int i = 0; i < int(std::size(numbers)); ++i)
        doc.insert(QStringLiteral("n%1").arg(i), numbers[i]);
    doc.insert(QStringLiteral("nan"), std::numeric_limits<double>::quiet_NaN());
    doc.insert(QStringLiteral("big"), qint64(9007199254740993));
    const QByteArray bytes = doc.toJson(2);
    EXPECT_TRUE(bytes.contains("caf\xc3\xa9 \xe2\x80\x94")); // written as they are
    EXPECT_TRUE(bytes.contains("\"n3\": 1200,"));
    EXPECT_TRUE(bytes.contains("\"n1\": -1.287654,"));

    QJsonParseError error{};
    const QJsonObject read = QJsonDocument::fromJson(bytes, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << bytes.toStdString();
    EXPECT_EQ(read.value(QStringLiteral("text")).toString(), text);
    for (int i = 0; i < int(std::size(numbers)); ++i)
        EXPECT_EQ(read.value(QStringLiteral("n%1").arg(i)).toDouble(), numbers[i]) << i;
    EXPECT_TRUE(read.value(QStringLiteral("nan")).isNull());
    EXPECT_TRUE(bytes.contains("\"big\": 9007199254740993"));
}

TEST(OrderedJsonWriter, KeepsInsertionOrderAndTwoSpaceIndent)
{
    OrderedJson object = OrderedJson::object();
    object.insert(QStringLiteral("zeta"), 1);
    object.insert(QStringLiteral("alpha"), OrderedJson::array());
    object.insert(QStringLiteral("mid"), OrderedJson::object());
    OrderedJson list = OrderedJson::array();
    list.append(1.5);
    list.append(nullptr);
    list.append(QStringLiteral("q\"\\\n\x01é"));
    object.insert(QStringLiteral("list"), list);
    object.insert(QStringLiteral("zeta"), true); // replaced in place
    EXPECT_EQ(object.toJson(2), QByteArray("{\n"
                                           "  \"zeta\": true,\n"
                                           "  \"alpha\": [],\n"
                                           "  \"mid\": {},\n"
                                           "  \"list\": [\n"
                                           "    1.5,\n"
                                           "    null,\n"
                                           "    \"q\\\"\\\\\\n\\u0001\xc3\xa9\"\n"
                                           "  ]\n"
                                           "}"));
    EXPECT_EQ(object.toJson(0), QByteArray("{\"zeta\":true,\"alpha\":[],\"mid\":{},\"list\":[1.5,null,\"q\\\"\\\\\\n\\u0001\xc3\xa9\"]}"));
    struct Number {
        double value;
        const char *text;
    };
    for (const Number n : {Number{60, "60"}, {-0.4167, "-0.4167"}, {36.952, "36.952"}, {1e300, "1e+300"},
                           {std::nan(""), "null"}, {0.1 + 0.2, "0.30000000000000004"}})
        EXPECT_EQ(OrderedJson(n.value).toJson(), QByteArray(n.text)) << n.text;
}

TEST(OrderedJsonWriter, ReadsBackendVariantsAndLooksUpMembers)
{
    const QVariantMap reply{{QStringLiteral("b"), 2},
                            {QStringLiteral("a"), QVariantList{true, QVariant(), 2.5, QStringLiteral("x")}},
                            {QStringLiteral("c"), QVariantMap{{QStringLiteral("id"), qint64(9007199254740993)}}}};
    const OrderedJson json = OrderedJson::fromVariant(reply);
    ASSERT_EQ(json.kind(), OrderedJson::Kind::object);
    EXPECT_EQ(json.members().first().first, QStringLiteral("a")); // the map's key order
    EXPECT_EQ(json.member(QStringLiteral("b"))->scalarText(), QStringLiteral("2"));
    EXPECT_EQ(json.member(QStringLiteral("c"))->member(QStringLiteral("id"))->scalarText(),
              QStringLiteral("9007199254740993"));
    const QList<OrderedJson> &items = json.member(QStringLiteral("a"))->items();
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items.at(0).toBool());
    EXPECT_TRUE(items.at(1).isNull());
    EXPECT_EQ(items.at(2).toDouble(), 2.5);
    EXPECT_EQ(items.at(3).toString(), QStringLiteral("x"));
    EXPECT_EQ(json.member(QStringLiteral("missing")), nullptr);
    EXPECT_EQ(items.at(3).member(QStringLiteral("a")), nullptr); // not an object
    EXPECT_TRUE(items.at(3).items().isEmpty());
}
