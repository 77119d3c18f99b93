// A keyboard-wedge scanner types a code and presses Enter.
#include "support/test_environment.h"
#include "widgets/wedge_entry_field.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace {

class WedgeEntryFieldTest : public PlatformFixture {};

TEST_F(WedgeEntryFieldTest, EnterSubmitsTheTrimmedCodeAndKeepsTheText)
{
    WedgeEntryField field;
    // Both spies are attached before the first key, because a spy records just the signals sent
    // after it was created.
    QSignalSpy submitted(&field, &WedgeEntryField::submitted);
    QSignalSpy blank(&field, &WedgeEntryField::blankSubmitted);
    field.show();
    QTest::keyClicks(&field, QStringLiteral("  KV1:H:9f2c  "));
    QTest::keyClick(&field, Qt::Key_Return);
    ASSERT_EQ(submitted.count(), 1);
    EXPECT_EQ(submitted.at(0).at(0).toString(), QStringLiteral("KV1:H:9f2c"));
    // Trimming applies to the signal alone; by default the field keeps what was typed, blanks
    // included.
    EXPECT_EQ(field.text(), QStringLiteral("  KV1:H:9f2c  "));

    EXPECT_EQ(blank.count(), 0);

    // The keypad's Enter works as well; blanks and an empty field submit nothing and are
    // reported as blank.
    field.clear();
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(blank.count(), 1);
    QTest::keyClicks(&field, QStringLiteral("   "));
    // The counts run on from the steps above: submitted stays at 1, while blank rises from 1 for
    // the empty field to 2 for the three blanks.
    QTest::keyClick(&field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(submitted.count(), 1);
    EXPECT_EQ(blank.count(), 2);
    EXPECT_EQ(field.text(), QStringLiteral("   "));
    field.clear();
    QTest::keyClicks(&field, QStringLiteral("WAYBILL-2025-0042"));
    QTest::keyClick(&field, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(submitted.count(), 2);
    EXPECT_EQ(submitted.at(1).at(0).toString(), QStringLiteral("WAYBILL-2025-0042"));
}

TEST_F(WedgeEntryFieldTest, ScansInARowEachSubmitOnceWhenClearing)
{
    WedgeEntryField field;
    // Without clearing, the second scan would be typed behind the first and submitted as
    // BATCH-1BATCH-2. The field must therefore be empty again before the next key arrives.
    field.setClearOnSubmit(true);
    QSignalSpy submitted(&field, &WedgeEntryField::submitted);
    field.show();
    for (const QString &code : {QStringLiteral("BATCH-1"), QStringLiteral("BATCH-2")}) {
        QTest::keyClicks(&field, code);
        QTest::keyClick(&field, Qt::Key_Return);
    }
    ASSERT_EQ(submitted.count(), 2);
    EXPECT_EQ(submitted.at(0).at(0).toString(), QStringLiteral("BATCH-1"));
    EXPECT_EQ(submitted.at(1).at(0).toString(), QStringLiteral("BATCH-2"));
    EXPECT_TRUE(field.text().isEmpty());
}

} // namespace
