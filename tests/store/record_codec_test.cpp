/*
 * Fixes the byte form of stored records and what reading gives for good, shortened and damaged
 * bytes. A record starts with the two-byte little-endian size of its fixed part, goes on with one
 * slot per property, and ends with the entries that text and list slots point to by three-byte
 * offsets, where 0 means absent. Golden tests compare encodeRecord with hand-laid hex, round trips
 * send records through decodeRecordAs and back, and error tests expect refusals by exception. The
 * date tests patch encoded bytes in place, so they rely on the slot positions the golden tests
 * pin.
 */
#include "services/record_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Spaces in the text only group the digits by slot or entry, so an expected record can be laid out
// the way it is read.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The millisecond count alone fixes the instant, so the expected bytes are the same in whatever
// time zone the tests run. Local time is also the spec that decoded dates carry.
QDateTime msAfterEpoch(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

// The owner is not set here, yet its slot points to an entry of length 0 instead of holding 0.
// That pointer is 0x15 = 21: the message entry starts at 16 and takes 3 length bytes plus the 2
// bytes of "hi".
TEST(RecordCodecGolden, SyncLogEmptyOwnerIsAnEmptyEntry)
{
    SyncLog r;
    r.message = QStringLiteral("hi");
    r.timestamp = msAfterEpoch(1);
    // S=16; slots: message@2, timestamp@5 (1000 us), userPhone@13; entries from 16.
    const QByteArray expected = hex("1000 100000 e803000000000000 150000"
                                    "020000 6869 000000");
    EXPECT_EQ(encodeRecord(r).toHex(' '), expected.toHex(' '));
}

// Entries follow in slot order, so each offset is the previous one plus the previous entry's size.
// activityId at 0x21 takes 3 + 1 bytes, which puts the list at 0x25. The list takes 3 bytes for
// its count, 9 for three element lengths and 3 for the text, which puts description at 0x34.
TEST(RecordCodecGolden, ActivityItemOptionalFlagsListsAndAbsentText)
{
    ActivityItem r;
    r.activityId = QStringLiteral("A");
    // Element lengths are stored plus one, which leaves 0 free for an absent element: "x" gives 2,
    // the null QString gives 1 and "yz" gives 3.
    r.complianceDetails = QStringList{QStringLiteral("x"), QString(), QStringLiteral("yz")};
    // A null QString counts as a value: the slot points to an entry of length 0, unlike photoPath,
    // which is left unset and stores 0 in the slot itself.
    r.description = QString();
    r.details = QStringLiteral("d");
    r.isEuCompliant = false;
    r.isSynced = true;
    r.timestamp = msAfterEpoch(0);
    r.type = QStringLiteral("T");
    r.userPhone = QStringLiteral("+1");
    const QByteArray expected = hex("2100"
                                    "210000 250000 340000 370000" // activityId, list, description, details
                                    "01 02"                       // isEuCompliant false, isSynced true
                                    "000000"                      // photoPath absent
                                    "0000000000000000"            // timestamp at the epoch
                                    "3b0000 3f0000"               // type, userPhone
                                    "010000 41"                   // "A"
                                    "030000 020000 010000 030000 78 797a" // ["x", "", "yz"]
                                    "000000"                      // "" (present, empty)
                                    "010000 64"
                                    "010000 54"
                                    "020000 2b31");
    EXPECT_EQ(encodeRecord(r).toHex(' '), expected.toHex(' '));

    // The copy differs only in the two properties reset here. Byte 5 is the list slot, behind the
    // size and the activityId slot. Byte 14 is the isEuCompliant flag, where absent is 0 and so
    // stays distinct from false, stored as 1.
    ActivityItem absent = r;
    absent.isEuCompliant.reset();
    absent.complianceDetails.reset();
    const QByteArray bytes = encodeRecord(absent);
    EXPECT_EQ(bytes.mid(5, 3), hex("000000"));
    EXPECT_EQ(bytes.at(14), 0);
}

// Numbers have no separate absence flag, so a reserved value stands for it: INT64_MIN for dates,
// NaN for lon. The point list stores the plain size of the embedded record, 0x12 = 2 + 8 + 8, not
// size plus one as in a list of strings. The list entry takes 3 + 3 + 18 = 24 bytes, which puts
// name at 0x2f + 24 = 0x47.
TEST(RecordCodecGolden, PlotEmbeddedPointsAndAbsentNumbers)
{
    Plot r;
    r.area = 1.5;
    r.boundaryPoints = {MapPoint{1.0, std::nullopt}};
    r.name = QStringLiteral("N");
    r.plotId = QStringLiteral("P");
    r.tenureType = QString();
    const QByteArray expected = hex("2f00"
                                    "000000000000f83f"   // area 1.5
                                    "2f0000 470000 4b0000"
                                    "000000"             // rejectionReason absent
                                    "0000000000000080"   // submittedAt absent: INT64_MIN
                                    "4f0000 520000"
                                    "000000"             // verificationStatus absent
                                    "0000000000000080"   // verifiedAt absent
                                    "010000"             // one point
                                    "120000 1200 000000000000f03f 000000000000f87f" // lat 1.0, lon NaN
                                    "010000 4e"
                                    "010000 50"
                                    "000000 000000");
    EXPECT_EQ(encodeRecord(r).toHex(' '), expected.toHex(' '));
}

// The table name is one character of two UTF-16 units and four UTF-8 bytes. The stored length
// counts the UTF-8 bytes, so userPhone follows at 0x2c + 3 + 4 = 0x33.
TEST(RecordCodecGolden, OutboxEventIntegerAndFourByteUtf8)
{
    OutboxEvent r;
    r.action = QStringLiteral("C");
    r.attempts = 3;
    r.recordId = QStringLiteral("r");
    r.serializedData = QString();
    r.tableName = QString::fromUtf8("\xF0\x9F\x98\x80");
    r.timestamp = msAfterEpoch(1);
    const QByteArray expected = hex("2100 210000 0300000000000000 250000 290000 2c0000 e803000000000000 330000"
                                    "010000 43 010000 72 000000 040000 f09f9880 000000");
    EXPECT_EQ(encodeRecord(r).toHex(' '), expected.toHex(' '));
    // The id is not among the bytes: the caller passes it in and the decoder puts it on the
    // record.
    OutboxEvent back = decodeRecordAs<OutboxEvent>(7, expected);
    EXPECT_EQ(back.tableName.value(), r.tableName.value());
    EXPECT_TRUE(back.serializedData->isEmpty());
    EXPECT_EQ(back.attempts, 3);
    EXPECT_EQ(back.id, 7);
}

// Both hand-made records claim a fixed part of 5 bytes: the size itself and one three-byte slot.
// Slots beyond that size are not looked for in the bytes but get a default by type, such as NaN,
// false, empty text, INT64_MIN or the epoch. This is how a record written before a property was
// added stays readable.
TEST(RecordCodecRead, AbsentListElementReadsEmptyAndOlderLayoutsReadDefaults)
{
    // AgrovetStore categoriesSupported = [absent, "a"] in a record that has only that slot.
    const QByteArray store = hex("0500 050000 020000 000000 020000 61");
    // The stored element lengths 0 and 2 mean absent and one byte of text. A QStringList has no
    // place for absence, so the first element comes out as empty text.
    AgrovetStore s = decodeRecordAs<AgrovetStore>(1, store);
    EXPECT_EQ(s.categoriesSupported, (QStringList{QString(), QStringLiteral("a")}));
    EXPECT_TRUE(std::isnan(s.distanceKm));
    EXPECT_FALSE(s.isVerified);
    EXPECT_EQ(s.name.value(), QString());

    // An OutboxEvent from a layout with only `action`: attempts is INT64_MIN, not 0.
    const QByteArray event = hex("0500 050000 010000 43");
    OutboxEvent e = decodeRecordAs<OutboxEvent>(1, event);
    EXPECT_EQ(e.attempts, std::numeric_limits<qint64>::min());
    EXPECT_EQ(e.timestamp->toMSecsSinceEpoch(), 0);
    EXPECT_EQ(e.timestamp->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(e.userPhone, QString());

    // Credit request without approvedAt: INT64_MIN stored, absent read; issuedAt missing -> epoch.
    AgrovetCreditRequest c;
    c.approvalStatus = QStringLiteral("pending");
    c.expiresAt = msAfterEpoch(5);
    c.farmerName = c.farmerPhone = c.itemsJson = c.requestId = c.storeId = QStringLiteral("x");
    c.issuedAt = msAfterEpoch(9);
    c.totalAmount = 1.0;
    const QByteArray cb = encodeRecord(c);
    // approvedAt was not set, so its slot, index 1 of the layout, must hold the marker, and
    // reading must turn that back into no value instead of a date in the far past.
    EXPECT_EQ(cb.mid(RecordLayouts::agrovetCreditRequest().offsets[1], 8), hex("0000000000000080"));
    EXPECT_FALSE(decodeRecordAs<AgrovetCreditRequest>(1, cb).approvedAt.has_value());
}

TEST(RecordCodecRead, OptionalValuesThatCannotBeKeptReadAbsentAndFlagsThreeStates)
{
    // 1 and 2 are the two real flag values. 0 reads as absent, and so does an unexpected byte such
    // as 7, without an error.
    for (int raw : {0, 1, 2, 7}) {
        ActivityItem a;
        a.activityId = a.description = a.details = a.type = QStringLiteral("v");
        a.isSynced = true;
        a.timestamp = msAfterEpoch(0);
        QByteArray bytes = encodeRecord(a);
        // The byte is patched after encoding because the record type itself has no way to express
        // 7.
        bytes[RecordLayouts::activityItem().offsets[4]] = char(raw);
        const ActivityItem back = decodeRecordAs<ActivityItem>(1, bytes);
        const std::optional<bool> expected = raw == 1 ? std::optional<bool>(false)
                                             : raw == 2 ? std::optional<bool>(true)
                                                        : std::nullopt;
        EXPECT_EQ(back.isEuCompliant, expected) << raw;
    }
    HarvestBatch b;
    b.bags = 2;
    b.batchId = b.commodity = b.grade = b.plotName = b.qrCodeData = b.variety = b.warehouseLocation = QStringLiteral("v");
    b.deductions = b.grossEarnings = b.marketPrice = b.netPayment = b.weight = 0.0;
    // NaN and INT64_MIN double as absence markers, so an optional property that holds one comes
    // back without a value. moisture is not optional in that sense, and the same NaN comes back as
    // NaN.
    b.moisture = std::nan("");
    b.declaredMoisturePercent = std::nan("");
    b.fullBagCount = std::numeric_limits<qint64>::min();
    b.isSealed = true;
    b.timestamp = msAfterEpoch(0);
    const HarvestBatch back = decodeRecordAs<HarvestBatch>(1, encodeRecord(b));
    EXPECT_FALSE(back.declaredMoisturePercent.has_value());
    EXPECT_FALSE(back.fullBagCount.has_value());
    EXPECT_TRUE(std::isnan(back.moisture.value()));
    EXPECT_EQ(back.netPayment.value(), 0.0);
}

// ---- round trips: decode(encode(x)) encodes to the same bytes and keeps the values ----

FarmerProfile fullProfile()
{
    FarmerProfile p;
    p.coopMemberNo = QStringLiteral("M-1");
    p.coopName = QStringLiteral("Kiambu Co-op");
    p.county = QString::fromUtf8("Nyer\xC3\xAB");
    p.deedDocumentPath = QString();
    p.dob = QStringLiteral("1990-01-01");
    // Two-byte and four-byte characters make the UTF-8 length differ from the number of UTF-16
    // units. A length taken from the wrong count would shift the entries behind it.
    p.fullName = QString::fromUtf8("W\xC5\xA9ngar\xC4\xA9 \xF0\x9F\x8C\xB1");
    p.gender = QStringLiteral("F");
    p.idDocumentPath = QStringLiteral("/a|/b");
    p.idType = QStringLiteral("National ID");
    // The second log is left at its defaults, so the list also covers an embedded record with
    // nothing filled in.
    p.inputCreditLogs = {InputCreditLog{120.5, QStringLiteral("01/02/2026"), QStringLiteral("Urea (x2)")}, InputCreditLog{}};
    p.isDeforestationFree = true;
    p.isLegalityCompliant = false;
    p.kycOrganizationId = p.kycPrimaryFacilityId = QString();
    p.kycStatus = QStringLiteral("Draft");
    // The odd 123 ms at the end would be lost if dates were kept in whole seconds.
    p.lockedUntil = msAfterEpoch(1767225600123);
    p.nationalId = QStringLiteral("123");
    p.outstandingInputCredit = 0.0;
    p.phoneNumber = QStringLiteral("+254700000001");
    p.pin = QString();
    p.primaryCommodity = QStringLiteral("Coffee");
    p.soilType = p.waterQuality = p.waterSource = QStringLiteral("x");
    p.failedPinAttempts = 4;
    return p;
}

template <typename R>
void expectStableRoundTrip(const R &r)
{
    // Comparing two encodings covers the stored properties without needing equality on R, and it
    // also works for NaN. It shows as well that decoding leaves no required property unset, since
    // encodeRecord would throw. The estimate has to be an upper bound on the real size.
    const QByteArray bytes = encodeRecord(r);
    EXPECT_LE(bytes.size(), estimateRecordSize(r));
    const R back = decodeRecordAs<R>(42, bytes);
    EXPECT_EQ(back.id, 42);
    EXPECT_EQ(encodeRecord(back).toHex(), bytes.toHex());
}

TEST(RecordCodecRoundTrip, EveryCollection)
{
    const FarmerProfile p = fullProfile();
    expectStableRoundTrip(p);
    const FarmerProfile pb = decodeRecordAs<FarmerProfile>(1, encodeRecord(p));
    EXPECT_EQ(pb.fullName.value(), p.fullName.value());
    EXPECT_EQ(pb.inputCreditLogs, p.inputCreditLogs);
    EXPECT_EQ(pb.lockedUntil, p.lockedUntil);
    // fullProfile sets neither of these two, so the defaults of a fresh profile must come out of
    // the round trip.
    EXPECT_EQ(pb.assignedRoles, QStringList{QStringLiteral("farmer")});
    EXPECT_EQ(pb.role, QStringLiteral("farmer"));

    Plot plot;
    plot.area = 2.25;
    // This many points push later offsets past one byte: the list entry takes 3 + 200 * (3 + 18) =
    // 4203 bytes, so name starts at 47 + 4203 = 4250.
    for (int i = 0; i < 200; ++i)
        plot.boundaryPoints.append(MapPoint{-1.0 - i * 1e-4, 36.8 + i * 1e-4});
    plot.name = plot.plotId = plot.tenureType = QStringLiteral("p");
    // Stored as -1500000 microseconds. Negative values are ordinary dates; only INT64_MIN means
    // absent.
    plot.submittedAt = msAfterEpoch(-1500); // before the epoch
    plot.verificationStatus = QStringLiteral("PENDING_VERIFICATION");
    expectStableRoundTrip(plot);
    const Plot plotBack = decodeRecordAs<Plot>(1, encodeRecord(plot));
    EXPECT_EQ(plotBack.boundaryPoints, plot.boundaryPoints);
    EXPECT_EQ(plotBack.submittedAt, plot.submittedAt);
    EXPECT_FALSE(plotBack.verifiedAt.has_value());

    HarvestBatch b;
    b.bagTypeId = QStringLiteral("jute");
    b.bags = 3;
    b.batchId = QStringLiteral("BATCH-1");
    b.commodity = b.grade = b.plotName = b.qrCodeData = b.variety = b.warehouseLocation = QStringLiteral("c");
    b.deductions = b.grossEarnings = b.marketPrice = b.netPayment = 0.0;
    b.moisture = 11.5;
    b.weight = 60.0;
    b.fullBagCount = 2;
    b.isSealed = true;
    b.timestamp = msAfterEpoch(1765000000000);
    expectStableRoundTrip(b);

    ActivityItem a;
    a.activityId = a.description = a.details = a.type = QStringLiteral("a");
    // An empty list is a value and must read back as an empty list, not as no list.
    a.complianceDetails = QStringList{};
    a.isSynced = false;
    a.timestamp = msAfterEpoch(5);
    expectStableRoundTrip(a);
    EXPECT_EQ(decodeRecordAs<ActivityItem>(1, encodeRecord(a)).complianceDetails, std::optional<QStringList>(QStringList{}));

    AgrovetStore s;
    s.location = s.name = s.storeId = QStringLiteral("s");
    expectStableRoundTrip(s);
    AgrovetProduct pr;
    pr.agrovetStoreId = pr.category = pr.description = pr.imagePath = pr.name = pr.productId = pr.vendor = QStringLiteral("p");
    pr.cost = 10.0;
    expectStableRoundTrip(pr);
    const AgrovetProduct prBack = decodeRecordAs<AgrovetProduct>(1, encodeRecord(pr));
    // pr sets none of the four properties checked here, so a fresh product's defaults must
    // survive, not zeros or false.
    EXPECT_EQ(prBack.stockQuantity, 50);
    EXPECT_EQ(prBack.reorderLevel, 10);
    EXPECT_EQ(prBack.unit, QStringLiteral("unit"));
    EXPECT_TRUE(prBack.isActive);
    AgrovetOperator op;
    op.operatorPhone = op.storeId = QStringLiteral("o");
    expectStableRoundTrip(op);
    AgrovetRepayment rp;
    rp.amountPaid = 5.0;
    rp.farmerPhone = rp.financingId = rp.paymentMethod = rp.repaymentId = QStringLiteral("r");
    rp.transactionRef = QString();
    rp.repaidAt = msAfterEpoch(3);
    expectStableRoundTrip(rp);
    EXPECT_EQ(decodeRecordAs<AgrovetRepayment>(1, encodeRecord(rp)).transactionRef, std::optional<QString>(QString()));
    SyncLog l;
    l.message = QStringLiteral("m");
    l.timestamp = msAfterEpoch(1);
    expectStableRoundTrip(l);
}

// ---- bad input ----

TEST(RecordCodecErrors, EveryTruncationIsReportedNeverACrash)
{
    // Each proper prefix has to be refused, down to the empty one. The view shortens the bytes
    // without copying them.
    const QByteArray bytes = encodeRecord(fullProfile());
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        FarmerProfile out;
        EXPECT_THROW(decodeRecord(QByteArrayView(bytes.constData(), n), out), RecordFormatError) << n;
    }
    // The loop above already proves that this cut throws; this block looks only at the wording,
    // which must name the record type.
    try {
        FarmerProfile out;
        decodeRecord(QByteArrayView(bytes.constData(), bytes.size() - 1), out);
    } catch (const RecordFormatError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Truncated FarmerProfile record"))) << e.what();
    }
}

TEST(RecordCodecErrors, UnknownPropertyIdAndBadUtf8)
{
    const QByteArray bytes = encodeRecord(fullProfile());
    for (int id : {30, -1, 1000}) {
        try {
            deserializeRecordProperty(RecordLayouts::farmerProfile(), bytes, id);
            ADD_FAILURE() << id;
        } catch (const RecordFormatError &e) {
            EXPECT_EQ(std::string(e.what()), "Unknown property with id " + std::to_string(id));
        }
    }
    EXPECT_EQ(deserializeRecordProperty(RecordLayouts::farmerProfile(), bytes, 21).toString(), QStringLiteral("+254700000001"));
    // Ids count the slots from 0 in layout order, so 8 is verificationStatus. Being unset, it
    // gives an invalid value, which a caller can tell from empty text.
    EXPECT_FALSE(deserializeRecordProperty(RecordLayouts::plot(), encodeRecord(Plot{
        .id = 1, .area = 1.0, .boundaryPoints = {}, .name = QStringLiteral("n"), .plotId = QStringLiteral("p"),
        .rejectionReason = {}, .submittedAt = {}, .tenureType = QStringLiteral("t"), .userPhone = {},
        .verificationStatus = {}, .verifiedAt = {}}), 8).isValid());
    // A point has two properties, lat with id 0 and lon with id 1, so 2 is the first id past the
    // end.
    EXPECT_THROW(deserializeRecordProperty(RecordLayouts::mapPoint(), hex("1200"), 2), RecordFormatError);

    // Size, offset and length all fit here, so only the text can be refused: c3 opens a two-byte
    // UTF-8 character and 28 cannot continue it.
    const QByteArray badUtf8 = hex("0500 050000 020000 c328");
    OutboxEvent e;
    EXPECT_THROW(decodeRecord(badUtf8, e), RecordFormatError);
}

TEST(RecordCodecErrors, RequiredPropertyNeverSetIsRefusedByName)
{
    // plotId is left out on purpose: encoding must stop with an error that names it rather than
    // store an empty id.
    Plot p;
    p.area = 1.0;
    p.name = QStringLiteral("n");
    p.tenureType = QStringLiteral("t");
    try {
        encodeRecord(p);
        ADD_FAILURE();
    } catch (const UninitializedFieldError &e) {
        EXPECT_NE(std::string(e.what()).find("plotId"), std::string::npos) << e.what();
    }
    SyncLog l;
    l.message = QStringLiteral("m");
    EXPECT_THROW(encodeRecord(l), UninitializedFieldError);
}

} // namespace

namespace {

// Reads the eight timestamp bytes at offset 5, behind the size and the message slot, from the most
// significant down. The quint8 cast keeps a byte above 0x7f from spreading sign bits over the
// higher bytes.
qint64 storedMicros(const QByteArray &syncLogBytes)
{
    qint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | quint8(syncLogBytes.at(5 + i));
    return v;
}

// The array is taken by value, so the caller's base record stays unchanged and can be patched
// again for the next date.
QByteArray withStoredMicros(QByteArray syncLogBytes, qint64 micros)
{
    for (int i = 0; i < 8; ++i)
        syncLogBytes[5 + i] = char((quint64(micros) >> (8 * i)) & 0xFF);
    return syncLogBytes;
}

} // namespace

TEST(RecordCodecDates, ExtremeStoredDatesSurviveReencoding)
{
    SyncLog base;
    base.message = QStringLiteral("m");
    base.timestamp = msAfterEpoch(0);
    const QByteArray bytes = encodeRecord(base);
    // The smallest stored values above the "absent" marker decode to a millisecond below
    // them; written again they must not run past the range of the slot.
    const qint64 extremes[] = {std::numeric_limits<qint64>::min() + 1, std::numeric_limits<qint64>::min() + 999,
                               std::numeric_limits<qint64>::max(), -1, 1};
    // INT64_MIN + 1 falls in millisecond -9223372036854776, and 1000 times that is 192 below the
    // smallest qint64, so the write needs a limit. Elsewhere, rounding down to a whole millisecond
    // moves a value by at most 999, as when -1 becomes -1000.
    for (const qint64 micros : extremes) {
        SyncLog first;
        decodeRecord(withStoredMicros(bytes, micros), first);
        const QByteArray again = encodeRecord(first);
        const qint64 written = storedMicros(again);
        EXPECT_NE(written, std::numeric_limits<qint64>::min()) << micros << ": a present date never reads as absent";
        // The subtraction is unsigned because the signed difference of two far-apart values could
        // overflow.
        const quint64 distance = written > micros ? quint64(written) - quint64(micros) : quint64(micros) - quint64(written);
        EXPECT_LT(distance, 1000u) << micros << " came back as " << written;
        SyncLog second;
        decodeRecord(again, second);
        // Rounding may happen once, on the first read; after that a date must not drift with
        // further rewrites.
        EXPECT_EQ(second.timestamp.value(), first.timestamp.value()) << micros;
    }
}

TEST(RecordCodecDates, DatesBeyondTheSlotAreClampedNotWrapped)
{
    // A qint64 of microseconds reaches about 292000 years either side of 1970, so year 300000 does
    // not fit. Wrapped, it would come back in the distant past; clamped, it lands a little after
    // year 294000.
    SyncLog far;
    far.message = QStringLiteral("m");
    far.timestamp = QDateTime(QDate(300000, 1, 1), QTime(0, 0), Qt::UTC);
    SyncLog read;
    decodeRecord(encodeRecord(far), read);
    EXPECT_GT(read.timestamp.value(), QDateTime(QDate(294000, 1, 1), QTime(0, 0), Qt::UTC))
        << "the far future stays in the future: " << read.timestamp.value().toString(Qt::ISODate).toStdString();

    SyncLog past;
    past.message = QStringLiteral("m");
    // The lower limit has to stay above INT64_MIN, since that value marks an absent date.
    past.timestamp = QDateTime(QDate(-300000, 1, 1), QTime(0, 0), Qt::UTC);
    decodeRecord(encodeRecord(past), read);
    EXPECT_LT(read.timestamp.value(), QDateTime(QDate(-290000, 1, 1), QTime(0, 0), Qt::UTC));
}

namespace {

// What reading gives for `bytes`: empty when they read, else the reader's error text.
template <typename R>
std::string readVerdict(QByteArrayView bytes)
{
    // Only RecordFormatError becomes text; another exception leaves the helper and fails the test.
    // R is not part of the parameters, so callers have to name it.
    try {
        R out;
        decodeRecord(bytes, out);
        return {};
    } catch (const RecordFormatError &e) {
        return e.what();
    }
}

template <typename R>
std::string checkVerdict(QByteArrayView bytes)
{
    try {
        // Only the layout and the bytes go in; no record is filled.
        checkRecordBytes(layoutOf<R>(), bytes);
        return {};
    } catch (const RecordFormatError &e) {
        return e.what();
    }
}

// Every truncation and every byte of `record` overwritten with a few telling values: the
// check refuses exactly what the reader refuses, with the reader's words.
template <typename R>
void expectCheckAgreesWithReader(const R &record)
{
    const QByteArray bytes = encodeRecord(record);
    // The intact bytes must pass first, or agreement on damaged ones would mean little. A failed
    // ASSERT leaves only this helper, so the caller goes on with its next record.
    ASSERT_EQ(checkVerdict<R>(bytes), "");
    int refused = 0;
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        const QByteArrayView cut(bytes.constData(), n);
        ASSERT_EQ(checkVerdict<R>(cut), readVerdict<R>(cut)) << "cut at " << n;
    }
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        // 00 clears an offset or length, and the larger values can push one out of range. Within
        // text, 7f is a valid character, 80 a continuation byte, c3 the start of a two-byte
        // character, and ff does not occur in UTF-8.
        for (const char value : {'\x00', '\x7f', '\x80', '\xc3', '\xff'}) {
            QByteArray damaged = bytes;
            damaged[at] = value;
            const std::string read = readVerdict<R>(damaged);
            ASSERT_EQ(checkVerdict<R>(damaged), read) << "byte " << at << " set to " << int(uchar(value));
            // Counts refusals so that the test cannot pass merely because both sides accepted all
            // the damage.
            refused += read.empty() ? 0 : 1;
        }
    }
    EXPECT_GT(refused, 0) << "the damage reaches the entries";
}

} // namespace

TEST(RecordCodecErrors, TheCheckOfStoredBytesRefusesExactlyWhatTheReaderRefuses)
{
    expectCheckAgreesWithReader(fullProfile()); // strings, a list of strings, embedded records
    Plot plot;
    plot.area = 2.25;
    plot.boundaryPoints = {MapPoint{-1.0, 36.8}, MapPoint{}, MapPoint{-1.1, 36.9}};
    plot.name = QString::fromUtf8("Shamba la Kahawa \xE2\x80\x93 juu");
    plot.plotId = QStringLiteral("PLOT-7");
    plot.tenureType = QStringLiteral("Owner");
    plot.verificationStatus = QStringLiteral("PENDING_VERIFICATION");
    expectCheckAgreesWithReader(plot);
    ActivityItem a;
    a.activityId = a.description = a.type = QStringLiteral("a");
    a.details = QString::fromUtf8("Mb\xC3\xA9gu");
    a.complianceDetails = QStringList{QStringLiteral("one"), QString(), QString::fromUtf8("\xF0\x9F\x98\x80")};
    a.isSynced = false;
    a.timestamp = msAfterEpoch(5);
    expectCheckAgreesWithReader(a);
}
