// The ordered JSON writer: members in insertion order, two-space indent, escapes and
// number forms that read back as the same values.
#include "services/consignments/evidence_json.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

#include <limits>

// Builds small documents with EvidenceJson and checks the encoded bytes in two ways: against
// literal text, where order, indent and spelling matter, and by parsing them again with Qt's JSON
// reader, where the values matter.
TEST(EvidenceJsonWriter, KeepsInsertionOrderAndIndentsByTwo)
{
    EvidenceJson inner = EvidenceJson::list();
    inner.append(1);
    inner.append(EvidenceJson());
    EvidenceJson doc = EvidenceJson::record();
    doc.insert(QStringLiteral("zeta"), QStringLiteral("z"));
    doc.insert(QStringLiteral("alpha"), inner);
    doc.insert(QStringLiteral("empty_list"), EvidenceJson::list());
    doc.insert(QStringLiteral("empty_record"), EvidenceJson::record());
    doc.insert(QStringLiteral("zeta"), true); // replaced in place
    EXPECT_EQ(doc.encode(2).toStdString(),
              "{\n  \"zeta\": true,\n  \"alpha\": [\n    1,\n    null\n  ],\n  \"empty_list\": [],\n"
              "  \"empty_record\": {}\n}");
}

TEST(EvidenceJsonWriter, TextsAndNumbersReadBackUnchanged)
{
    const QString text = QStringLiteral("quote \" back \\ tab \t nl \n bell \a caf\u00e9 \u2014");
    const double numbers[] = {0.1, -1.287654, 36.812345, 1200, 1e25, 5e-7, -0.0};
    EvidenceJson doc = EvidenceJson::record();
    doc.insert(QStringLiteral("text"), text);
    for (int i = 0; i < int(std::size(numbers)); ++i)
        doc.insert(QStringLiteral("n%1").arg(i), numbers[i]);
    // JSON has no form for NaN; the writer puts null in its place, so the document still parses.
    doc.insert(QStringLiteral("nan"), std::numeric_limits<double>::quiet_NaN());
    doc.insert(QStringLiteral("big"), qint64(9007199254740993));
    const QByteArray bytes = doc.encode(2);
    EXPECT_TRUE(bytes.contains("caf\xc3\xa9 \xe2\x80\x94")); // written as they are
    // A whole double has neither ".0" nor an exponent. The comma in the searched text shows that
    // the digits end there.
    EXPECT_TRUE(bytes.contains("\"n3\": 1200,"));
    EXPECT_TRUE(bytes.contains("\"n1\": -1.287654,"));

    QJsonParseError error{};
    const QJsonObject read = QJsonDocument::fromJson(bytes, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << bytes.toStdString();
    EXPECT_EQ(read.value(QStringLiteral("text")).toString(), text);
    // Compared without a tolerance, so the writer has to put out enough digits to give the same
    // double again.
    for (int i = 0; i < int(std::size(numbers)); ++i)
        EXPECT_EQ(read.value(QStringLiteral("n%1").arg(i)).toDouble(), numbers[i]) << i;
    EXPECT_TRUE(read.value(QStringLiteral("nan")).isNull());
    EXPECT_TRUE(bytes.contains("\"big\": 9007199254740993"));
}
