// Reading JSON with each number in the form its text wrote it.
#include "platform/backend/exact_json.h"

#include <gtest/gtest.h>

#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <limits>

// The spelling decides the type: 76 is read as an integer, while 76.0 and 7.6e1 have the same
// value but a fraction or an exponent, and become doubles. The value check alone could not tell
// them apart.
TEST(ExactJson, NumbersKeepTheFormTheyWereWrittenIn)
{
    struct Case {
        const char *text;
        int type;
        double value;
    };
    const Case cases[] = {
        {"76", QMetaType::LongLong, 76},
        {"-3", QMetaType::LongLong, -3},
        {"0", QMetaType::LongLong, 0},
        {"76.0", QMetaType::Double, 76},
        {"76.00", QMetaType::Double, 76},
        {"-0.5", QMetaType::Double, -0.5},
        {"7.6e1", QMetaType::Double, 76},
        {"1E2", QMetaType::Double, 100},
        {"2.5E-1", QMetaType::Double, 0.25},
        // Beyond qint64 an integer literal can only be a double.
        {"123456789012345678901234", QMetaType::Double, 1.2345678901234568e23},
    };
    for (const Case &c : cases) {
        const std::optional<QVariant> read = ExactJson::read(c.text);
        ASSERT_TRUE(read.has_value()) << c.text;
        EXPECT_EQ(read->typeId(), c.type) << c.text;
        EXPECT_DOUBLE_EQ(read->toDouble(), c.value) << c.text;
    }
    // Compared as an integer, because a double cannot hold this number and would round it up by
    // one.
    EXPECT_EQ(ExactJson::read("9223372036854775807")->toLongLong(), std::numeric_limits<qlonglong>::max());
}

TEST(ExactJson, ReadsTheStructureAsQJsonValueWould)
{
    const std::optional<QVariant> read = ExactJson::read(
        R"( [ {"a": 76.0, "b": [1, 2.0, true, false, null], "c": {}, "d": [],)"
        R"( "e": "tab\tquote\" slash\/ back\\ \u00e9 \ud83d\ude00 caf\u00c3 é", "" : "empty key"} , "x" ] )");
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->typeId(), QMetaType::QVariantList);
    const QVariantList top = read->toList();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top.at(1).toString(), QStringLiteral("x"));
    const QVariantMap row = top.at(0).toMap();
    EXPECT_EQ(row.value("a").typeId(), QMetaType::Double);
    const QVariantList b = row.value("b").toList();
    ASSERT_EQ(b.size(), 5);
    EXPECT_EQ(b.at(0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(b.at(1).typeId(), QMetaType::Double);
    EXPECT_EQ(b.at(2), QVariant(true));
    EXPECT_EQ(b.at(3), QVariant(false));
    EXPECT_TRUE(b.at(4).isNull());
    // isNull() is also true for an invalid QVariant. The type shows that a JSON null was really
    // read.
    EXPECT_EQ(b.at(4).typeId(), QMetaType::Nullptr);
    // The type is checked as well because toMap() returns an empty map for a value of another type
    // too.
    EXPECT_EQ(row.value("c").typeId(), QMetaType::QVariantMap);
    EXPECT_TRUE(row.value("c").toMap().isEmpty());
    EXPECT_EQ(row.value("d").typeId(), QMetaType::QVariantList);
    EXPECT_EQ(row.value("e").toString(),
              QStringLiteral("tab\tquote\" slash/ back\\ \u00e9 ") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral(" caf\u00c3 é"));
    EXPECT_EQ(row.value("").toString(), QStringLiteral("empty key"));
}

TEST(ExactJson, ScalarsAndRefusals)
{
    EXPECT_EQ(ExactJson::read("\"MOS-1\"")->toString(), QStringLiteral("MOS-1"));
    EXPECT_EQ(ExactJson::read(" 12.50 ")->typeId(), QMetaType::Double);
    // A JSON null is a successful read that holds a null value, unlike the empty optional that
    // marks a refusal below.
    EXPECT_TRUE(ExactJson::read("null")->isNull());
    // What the rest of the backend layer accepts is accepted here too (QJsonDocument takes "1.").
    EXPECT_EQ(ExactJson::read("1.")->typeId(), QMetaType::Double);
    // Among these are a trailing comma, a leading zero, a cut-off word, an unclosed string and a
    // second value after the first.
    for (const char *bad : {"", "{", "[1,]", "{\"a\":}", "01", "nul", "\"open", "[1] [2]", "{'a':1}"})
        EXPECT_FALSE(ExactJson::read(bad).has_value()) << bad;
}
