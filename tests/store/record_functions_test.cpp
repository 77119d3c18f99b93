// The per-collection record functions the store writes and reads through, and the typed
// collection queries (accessor, equality filter, timestamp sort).
#include "services/isar_database.h"
#include "services/record_functions.h"
#include "services/store_collections.h"
#include "support/test_environment.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QByteArray storedBytes(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The expected hex is the one the codec tests fix for the same event, so these functions cannot
// drift from encodeRecord unnoticed.
TEST(RecordFunctions, OutboxEventFunctionsWriteAndReadTheStoredForm)
{
    OutboxEvent r;
    r.action = QStringLiteral("C");
    r.attempts = 3;
    r.recordId = QStringLiteral("r");
    r.serializedData = QString();
    r.tableName = QString::fromUtf8("\xF0\x9F\x98\x80");
    r.timestamp = QDateTime::fromMSecsSinceEpoch(1, Qt::LocalTime);
    const QList<quint16> &offsets = collectionOffsets<OutboxEvent>();
    ASSERT_EQ(offsets.size(), 8); // seven slots, then S
    EXPECT_EQ(offsets.last(), 0x21);

    const QByteArray expected = storedBytes("2100 210000 0300000000000000 250000 290000 2c0000 e803000000000000 330000"
                                    "010000 43 010000 72 000000 040000 f09f9880 000000");
    // The written record takes 33 + 21 = 54 bytes, while the estimate checked next gives 33 + 12 +
    // 15 = 60. A UTF-16 unit needs at most 3 bytes in UTF-8, and the 15 covers five three-byte
    // lengths, so the record fits.
    EXPECT_EQ(outboxEventSerialize(r, offsets).toHex(' '), expected.toHex(' '));
    // S + 3 per code unit of action, recordId, serializedData, tableName and userPhone + 15.
    EXPECT_EQ(outboxEventEstimateSize(r, offsets), 0x21 + 3 * (1 + 1 + 0 + 2 + 0) + 15);

    const OutboxEvent back = outboxEventDeserialize(7, expected, offsets);
    EXPECT_EQ(back.id, 7);
    EXPECT_EQ(back.attempts, 3);
    EXPECT_EQ(back.tableName.value(), r.tableName.value());
    // Id 4 is tableName, and the offset passed with it has to be that property's own slot.
    EXPECT_EQ(outboxEventDeserializeProp(expected, 4, offsets[4]).toString(), r.tableName.value());
    try {
        // The seven properties have ids 0 to 6, so 7 is the first one past the end, and the error
        // must speak of the id and not of the offset.
        outboxEventDeserializeProp(expected, 7, 0);
        ADD_FAILURE() << "property 7 read";
    } catch (const RecordFormatError &e) {
        EXPECT_EQ(std::string(e.what()), "Unknown property with id 7");
    }

    EXPECT_EQ(outboxEventGetId(back), 7);
    EXPECT_TRUE(outboxEventGetLinks(back).isEmpty());
    OutboxEvent fresh;
    // A new record carries kAutoIncrementId until attach gives it the id the store assigned.
    EXPECT_EQ(outboxEventGetId(fresh), kAutoIncrementId);
    outboxEventAttach(fresh, 42);
    EXPECT_EQ(fresh.id, 42);

    // Another collection's placement would misread every slot.
    EXPECT_THROW(outboxEventSerialize(r, collectionOffsets<SyncLog>()), std::invalid_argument);
    // offsets[3] belongs to serializedData. Both slots hold text, so a mismatch would hand back
    // the wrong property with nothing to show it.
    EXPECT_THROW(outboxEventDeserializeProp(expected, 4, offsets[3]), std::invalid_argument);
}

TEST(RecordFunctions, EmbeddedRecordsHaveTheirOwnWriterAndReader)
{
    // Embedded records go through the same kind of functions, with the offsets taken from their
    // own layout.
    const QList<quint16> offsets = recordOffsets(RecordLayouts::inputCreditLog());
    InputCreditLog log{250.5, QStringLiteral("03/05/2026"), std::nullopt};
    const QByteArray bytes = inputCreditLogSerialize(log, offsets);
    EXPECT_EQ(inputCreditLogDeserialize(bytes, offsets), log);
    EXPECT_EQ(inputCreditLogDeserializeProp(bytes, 1, offsets[1]).toString(), QStringLiteral("03/05/2026"));
    EXPECT_LE(bytes.size(), inputCreditLogEstimateSize(log, offsets));
    // The missing lon is stored as NaN and must return as no value; a NaN would make the
    // comparison fail.
    const MapPoint point{-0.4, std::nullopt};
    EXPECT_EQ(mapPointDeserialize(mapPointSerialize(point, recordOffsets(RecordLayouts::mapPoint())),
                                  recordOffsets(RecordLayouts::mapPoint())),
              point);
}

class StoreCollectionsTest : public PlatformFixture
{
protected:
    // Each test gets its own store file. The directory is made first, because opening a database
    // file does not create missing directories.
    void SetUp() override
    {
        PlatformFixture::SetUp();
        const QString dir = tempPath(QStringLiteral("collections"));
        QDir().mkpath(dir);
        db = IsarDatabase::open(QDir(dir).filePath(QStringLiteral("default.isar")));
    }
    // Writes one line for the given owner; the hour alone decides where it sorts.
    void log(const QString &owner, const QString &message, int hour)
    {
        SyncLog line;
        line.userPhone = owner;
        line.message = message;
        line.timestamp = QDateTime(QDate(2026, 3, 1), QTime(hour, 0), Qt::LocalTime);
        db->put(line);
        EXPECT_NE(line.id, kAutoIncrementId) << "the assigned id is attached to the record";
    }
    std::unique_ptr<IsarDatabase> db;
};

TEST_F(StoreCollectionsTest, FiltersAreExactAndSortsFollowTheTimestamp)
{
    // Lines go in by ascending hour, so the descending result below cannot be mere insertion
    // order. The third owner differs only in case and must not match.
    log(QStringLiteral("abc"), QStringLiteral("nine"), 9);
    log(QStringLiteral("abc"), QStringLiteral("ten"), 10);
    log(QStringLiteral("ABC"), QStringLiteral("upper"), 11);

    const auto mine = SyncLogQueryFilter::userPhoneEqualTo(GetSyncLogCollection::syncLogs(*db), QStringLiteral("abc"));
    QStringList messages;
    for (const SyncLog &l : SyncLogQuerySortBy::sortByTimestampDesc(mine).findAll())
        messages << l.message.value();
    EXPECT_EQ(messages, (QStringList{QStringLiteral("ten"), QStringLiteral("nine")}));
    // Sorting returned a separate query, and mine still stands for the same two lines.
    EXPECT_EQ(mine.count(), 2);
    EXPECT_EQ(GetSyncLogCollection::syncLogs(*db).count(), 3);
    // mine already filters by owner; a second such filter is refused instead of replacing or
    // joining the first.
    EXPECT_THROW(SyncLogQueryFilter::userPhoneEqualTo(mine, QStringLiteral("x")), std::logic_error);

    // Deleting through the filtered query removes its two matches and must leave the "ABC" line
    // alone.
    EXPECT_EQ(mine.deleteAll(), 2);
    const std::optional<SyncLog> left = GetSyncLogCollection::syncLogs(*db).findFirst();
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->message.value(), QStringLiteral("upper"));
}

} // namespace
