// The display rules of custody events, the audit certificate, the batch list and the
// aggregator home.
#include "services/app_state.h"
#include "services/custody/batch_views.h"
#include "services/custody/custody_events.h"
#include "services/custody/home_rules.h"
#include "services/farmer/batch_item.h"

#include "readiness/readiness_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Builds a sealed batch of 100 kg unless told otherwise; the totals further down count on that
// weight, four batches making 400. A lot given as QString() is a present but empty id, which is
// not the same as std::nullopt.
BatchItem custodyBatch(const QString &id, std::optional<QString> status, std::optional<QString> lot = std::nullopt,
                       bool sealed = true)
{
    BatchItem b;
    b.batchId = id;
    b.batchStatus = std::move(status);
    b.aggregateLotId = std::move(lot);
    b.isSealed = sealed;
    b.weight = 100;
    return b;
}

// Text that is not valid JSON, or not an object, gives an empty map without an error, so a typing
// slip in a test shows up as a failed expectation later.
QVariantMap custodyMap(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object().toVariantMap();
}

TEST(CustodyEventStyling, KeywordsAreTestedInOrderOnTheNormalisedType)
{
    // Several rows hold more than one keyword, and their labels fix the precedence:
    // "dispatch_held" is a dispatch before it is a hold, and "exception_resolved" a resolution
    // before it is an exception. "upgrade" shows that a keyword may sit inside a longer word. A
    // type without a keyword is shown in capitals with its underscores as spaces, and an empty
    // type stays empty.
    const struct {
        const char *type;
        const char *label;
    } cases[] = {
        {"COOP RECEIVED", "Intake Accepted at Collection Hub"},
        {"dispatch_held", "Dispatched to Destination Warehouse"},
        {"quality_release", "Quality & Moisture Inspection"},
        {"upgrade", "Quality & Moisture Inspection"},
        {"harvest_sealed", "Harvest Sealed at Origin Farm"},
        {"lot_allocated", "Allocated to Aggregated Processing Lot"},
        {"quarantine", "Held for Quality Exception / Quarantine"},
        {"exception_resolved", "Manager Exception Resolution Recorded"},
        {"weighbridge_check", "WEIGHBRIDGE CHECK"},
        {"Event", "EVENT"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EventStyling::fromType(QLatin1String(c.type)).label, QLatin1String(c.label)) << c.type;
    // The slate colour of a type that matches no keyword.
    EXPECT_EQ(EventStyling::fromType(QStringLiteral("weighbridge_check")).color, QColor(0x47, 0x55, 0x69));
    EXPECT_EQ(EventStyling::fromType(QStringLiteral("intake")).background, QColor(0xDC, 0xFC, 0xE7));
}

TEST(CustodyText, ActorRolesAndTimes)
{
    // A missing role and an empty one share the same fallback.
    EXPECT_EQ(CustodyText::formatActorRole(QVariant()), QStringLiteral("Authorized Custodian"));
    EXPECT_EQ(CustodyText::formatActorRole(QStringLiteral("")), QStringLiteral("Authorized Custodian"));
    // Each word gets a capital and the rest is lowered, so the stored casing does not matter.
    EXPECT_EQ(CustodyText::formatActorRole(QStringLiteral("facility_MANAGER")), QStringLiteral("Facility Manager"));
    // Splitting "a__b" gives "a", "" and "b"; joined again with single spaces, the empty middle
    // word leaves two spaces.
    EXPECT_EQ(CustodyText::formatActorRole(QStringLiteral("a__b")), QStringLiteral("A  B")) << "empty words stay empty";

    // Pins the local zone for this test. Nairobi is three hours ahead of UTC, so 06:05Z must read
    // 09:05 on any machine.
    ReadinessZone nairobi("Africa/Nairobi");
    EXPECT_EQ(CustodyText::formatDateTime(QVariant()), QStringLiteral("N/A"));
    EXPECT_EQ(CustodyText::formatDateTime(QStringLiteral("2026-03-03T06:05:00Z")), QStringLiteral("03 Mar 2026 • 09:05"));
    // Text that cannot be read as a time is returned unchanged; only a missing value becomes
    // "N/A".
    EXPECT_EQ(CustodyText::formatDateTime(QStringLiteral("yesterday")), QStringLiteral("yesterday"));
    // The short form drops the year and puts a comma where the long form has a bullet.
    EXPECT_EQ(CustodyText::formatShortDateTime(QStringLiteral("2026-03-03T06:05:00Z")), QStringLiteral("03 Mar, 09:05"));
}

TEST(CustodyText, PayloadPillsFollowTheKeyRules)
{
    // The keys come out in the map's sorted order, not in the order written here. Capitals sort
    // before small letters, so "Gross" leads, and "_" sorts before "s", so bag_count (4) precedes
    // bags (3). The null value and the text of 32 characters leave no pill, while evidence_path
    // and photo each give their own "Evidence Attached".
    const CustodyPayloadBreakdown b = CustodyText::payloadBreakdown(custodyMap(R"({
        "Gross": 250, "moisture_percent": 11.5, "grade": "AA", "lot_code": "LOT-1", "storage_location": "BAY-2",
        "evidence_path": "x/y.jpg", "photo": "p.jpg", "operator_note_long": "this text is much longer than 24",
        "shift": "B", "reason": "wet", "zreason": "very wet", "notes": "checked", "skipped": null,
        "weight_kg": 180, "bags": 3, "bag_count": 4, "net_weight_kg": 176.5})"));
    QStringList texts;
    for (const CustodyPayloadPill &p : b.pills)
        texts.append(p.text);
    // Field keys read as words: "weight_kg: 180 kg" and "bags: 3" were shown as stored.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Gross: 250 kg"), QStringLiteral("Bags: 4"), QStringLiteral("Bags: 3"),
                                  QStringLiteral("Evidence Attached"), QStringLiteral("Grade: AA"), QStringLiteral("Lot: LOT-1"),
                                  QStringLiteral("Moisture: 11.5%"), QStringLiteral("Net weight: 176.5 kg"),
                                  QStringLiteral("Evidence Attached"), QStringLiteral("Shift: B"), QStringLiteral("Storage: BAY-2"),
                                  QStringLiteral("Weight: 180 kg")}));
    // "reason" sorts before "zreason", so the second one visited overwrites the first.
    EXPECT_EQ(b.reason, QStringLiteral("very wet")) << "the later reason wins";
    // The long operator text is visited after "notes" and does not replace it.
    EXPECT_EQ(b.note, QStringLiteral("checked"));
    EXPECT_EQ(b.pills.first().color, QColor(0x43, 0x38, 0xCA));
}

TEST(CustodyText, AuditCertificateMatchesItsGolden)
{
    // Event times are written in local time, so the stored text can only match if the zone is
    // fixed.
    ReadinessZone nairobi("Africa/Nairobi");
    BatchItem batch = custodyBatch(QStringLiteral("HB-2026-0042"), QStringLiteral("allocated"));
    batch.commodity = QStringLiteral("Coffee");
    batch.variety = QStringLiteral("SL28");
    batch.plotName = QString();
    batch.weight = 250;
    batch.bags = 5;
    batch.grade = QStringLiteral("AA");
    batch.moisture = 11.26;
    // The events go from complete to nearly empty: the first has every field, the second an
    // unreadable time, an empty phone, an overlong value and a null one, and the third no type, a
    // null time and a list where the payload map belongs.
    const QList<QVariantMap> events{
        custodyMap(R"({"event_type": "harvest_sealed", "occurred_at": "2026-03-01T05:30:00Z", "actor_role": "farmer",
                       "actor_phone": "+254700000001", "payload": {"weight_kg": 250, "bags": 5}})"),
        custodyMap(R"({"event_type": "COOP RECEIVED", "occurred_at": "not a date", "actor_role": "facility_MANAGER",
                       "actor_phone": "", "payload": {"moisture_percent": 11.25, "long_note": "a value well beyond twenty-four characters", "empty": null}})"),
        custodyMap(R"({"occurred_at": null, "payload": ["ignored"]})"),
    };
    // The time of issue is passed in and not read from the clock, which keeps the output the same
    // on every run.
    const QString text =
        CustodyText::auditCertificate(batch, events, QDateTime(QDate(2026, 3, 4), QTime(14, 7, 9)));
    // The path is derived from this source's own location, so the golden directory must stay
    // beside it.
    QFile golden(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("golden/audit_certificate.txt")));
    // Opened without the Text flag, so line endings are compared as stored. An assertion, since
    // reading an unopened file would only report a misleading difference.
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(text, QString::fromUtf8(golden.readAll()));
    // The certificate is English in a Swahili session too ("5 bags", not "mifuko 5").
    AppState::instance().language = QStringLiteral("Kiswahili");
    const QString inSwahiliSession = CustodyText::auditCertificate(batch, events, QDateTime(QDate(2026, 3, 4), QTime(14, 7, 9)));
    // AppState::instance() is shared by the whole process; leaving it in Kiswahili would change
    // what later tests see.
    AppState::instance().language = QStringLiteral("English");
    EXPECT_EQ(inSwahiliSession, text);
    // The sum is not exactly 0.3 in binary, and the text keeps as many digits as are needed to
    // read the same double back.
    EXPECT_EQ(CustodyText::shortestDecimal(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    // A whole number keeps its ".0", unlike the capacity figures on the home screen.
    EXPECT_EQ(CustodyText::shortestDecimal(12), QStringLiteral("12.0"));
}

TEST(BatchViewsRules, StatusColoursAndLabels)
{
    // Without a status the seal decides between "sealed" and "active". Rows "f" and "g" have the
    // same status and differ only in the lot: an id that is present, though empty, reads
    // "Allocated to Lot", while std::nullopt lets the status through with its underscore as a
    // space.
    const struct {
        BatchItem batch;
        QColor color;
        const char *label;
    } cases[] = {
        {custodyBatch(QStringLiteral("a"), QStringLiteral("received_at_coop")), QColor(0x3B, 0x82, 0xF6), "received at coop"},
        {custodyBatch(QStringLiteral("b"), std::nullopt), QColor(0x15, 0x80, 0x3D), "sealed"},
        {custodyBatch(QStringLiteral("c"), std::nullopt, std::nullopt, false), QColor(0x64, 0x74, 0x8B), "active"},
        // A batch that left its lot's allocation (held, rejected, dispatched) reads what it is
        // now, lot id or not, as the tiles count it; an allocated one reads "Allocated to Lot".
        {custodyBatch(QStringLiteral("d"), QStringLiteral("dispatched"), QStringLiteral("LOT-1")), QColor(0x7A, 0x52, 0x30),
         "dispatched"},
        {custodyBatch(QStringLiteral("d2"), QStringLiteral("dispatched")), QColor(0x7A, 0x52, 0x30), "dispatched"},
        {custodyBatch(QStringLiteral("e"), QStringLiteral("held"), QStringLiteral("LOT-1")), QColor(0xEF, 0x44, 0x44), "held"},
        {custodyBatch(QStringLiteral("e1"), QStringLiteral("rejected"), QStringLiteral("LOT-1")), QColor(0xEF, 0x44, 0x44), "rejected"},
        {custodyBatch(QStringLiteral("e5"), QStringLiteral("received_destination"), QStringLiteral("LOT-1")),
         QColor(0x7A, 0x52, 0x30), "received destination"},
        {custodyBatch(QStringLiteral("e2"), QStringLiteral("rejected")), QColor(0xEF, 0x44, 0x44), "rejected"},
        {custodyBatch(QStringLiteral("e3"), QStringLiteral("received_destination")), QColor(0x7A, 0x52, 0x30),
         "received destination"},
        {custodyBatch(QStringLiteral("e4"), QStringLiteral("allocated"), QStringLiteral("LOT-1")), QColor(0x15, 0x80, 0x3D),
         "Allocated to Lot"},
        {custodyBatch(QStringLiteral("f"), QStringLiteral("in_review"), QString()), QColor(0x15, 0x80, 0x3D), "Allocated to Lot"},
        {custodyBatch(QStringLiteral("g"), QStringLiteral("in_review")), QColor(0x64, 0x74, 0x8B), "in review"},
    };
    for (const auto &c : cases) {
        // The batch id is printed with a failure, as the rows are otherwise hard to tell apart.
        EXPECT_EQ(BatchViews::statusColor(c.batch), c.color) << c.batch.batchId.toStdString();
        EXPECT_EQ(BatchViews::statusLabel(c.batch), QLatin1String(c.label)) << c.batch.batchId.toStdString();
    }
}

TEST(BatchViewsRules, FiltersSearchAndSummary)
{
    // HB-1 has the received status and a lot id, HB-2 a lot id but a dispatched status, and HB-4
    // no status. Between them they show where the lot id counts and where the status overrides it.
    QList<BatchItem> batches{custodyBatch(QStringLiteral("HB-1"), QStringLiteral("received_at_coop"), QStringLiteral("lot-abc")),
                             custodyBatch(QStringLiteral("HB-2"), QStringLiteral("dispatched"), QStringLiteral("LOT-9")),
                             custodyBatch(QStringLiteral("HB-3"), QStringLiteral("rejected")),
                             custodyBatch(QStringLiteral("HB-4"), std::nullopt),
                             custodyBatch(QStringLiteral("HB-5"), QStringLiteral("received_destination"))};
    batches[0].plotName = QStringLiteral("Upper Ridge");
    batches[3].plotName = QStringLiteral("Mary Wanjiku"); // a farmer's name is not searched beyond the plot
    // Dates run from 1 to 5 March in list order, so a result sorted newest first comes back
    // reversed.
    for (int i = 0; i < batches.size(); ++i)
        batches[i].timestamp = QDateTime(QDate(2026, 3, 1 + i), QTime(8, 0));
    // Reduces a filtered list to its ids, so each expectation checks both membership and order.
    auto ids = [&](const QString &q, BatchFilter f) {
        QStringList out;
        for (const BatchItem &b : BatchViews::filtered(batches, q, f))
            out.append(b.batchId);
        return out;
    };
    EXPECT_EQ(ids(QString(), BatchFilter::all), (QStringList{"HB-5", "HB-4", "HB-3", "HB-2", "HB-1"}));
    // The search ignores case and looks into the lot id; the next line finds the same batch
    // through its plot name.
    EXPECT_EQ(ids(QStringLiteral("LOT-ABC"), BatchFilter::all), QStringList{"HB-1"});
    EXPECT_EQ(ids(QStringLiteral("ridge"), BatchFilter::all), QStringList{"HB-1"});
    // HB-1 passes this filter and the allocated one too: the two overlap.
    EXPECT_EQ(ids(QString(), BatchFilter::received), QStringList{"HB-1"});
    // A dispatched batch is counted as dispatched, not again as allocated by its lot id.
    EXPECT_EQ(ids(QString(), BatchFilter::allocated), QStringList{"HB-1"});
    EXPECT_EQ(ids(QString(), BatchFilter::held), QStringList{"HB-3"});
    // A batch received at its destination still counts as dispatched.
    EXPECT_EQ(ids(QString(), BatchFilter::dispatched), (QStringList{"HB-5", "HB-2"}));
    // The search text and the filter must both match: HB-2 is found by its id but is not held.
    EXPECT_EQ(ids(QStringLiteral("HB-2"), BatchFilter::held), QStringList{});

    // HB-1 is counted under received and again under allocated, so the figures do not add up to
    // the number of batches. Each batch weighs 100 kg, so availableKg of 100 means that one of the
    // five is available.
    const BatchSummary s = BatchViews::summary(batches);
    EXPECT_EQ(s.received, 1);
    EXPECT_EQ(s.allocated, 1);
    EXPECT_EQ(s.dispatched, 2);
    EXPECT_DOUBLE_EQ(s.availableKg, 100);
    const BatchSummary none = BatchViews::summary({});
    EXPECT_EQ(none.received + none.allocated + none.dispatched, 0);
}

TEST(BatchViewsRules, DateGroupsStartTheWeekOnMonday)
{
    // The Monday of this week is 16 March, which is the edge the cases below test from both sides.
    const QDate thursday(2026, 3, 19);
    auto at = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(10, 0)); };
    // The narrowest heading wins: the 18th also lies in this week and this month but reads
    // "Yesterday".
    EXPECT_EQ(BatchViews::recentGroupHeader(at(2026, 3, 19), thursday), QStringLiteral("Today"));
    EXPECT_EQ(BatchViews::recentGroupHeader(at(2026, 3, 18), thursday), QStringLiteral("Yesterday"));
    EXPECT_EQ(BatchViews::recentGroupHeader(at(2026, 3, 16), thursday), QStringLiteral("This Week")) << "Monday";
    // Only four days back, yet in the week before, so calendar weeks count and not the last seven
    // days.
    EXPECT_EQ(BatchViews::recentGroupHeader(at(2026, 3, 15), thursday), QStringLiteral("This Month")) << "Sunday before";
    EXPECT_EQ(BatchViews::recentGroupHeader(at(2026, 3, 1), thursday), QStringLiteral("This Month"));
    EXPECT_EQ(BatchViews::recentGroupHeader(at(2026, 1, 1), thursday), QStringLiteral("This Year"));
    // Less than three months ago, but the year has changed, so it falls through to "Older".
    EXPECT_EQ(BatchViews::recentGroupHeader(at(2025, 12, 31), thursday), QStringLiteral("Older"));
    // Sunday belongs to the week that began on the Monday before it.
    EXPECT_EQ(BatchViews::recentGroupHeader(at(2026, 3, 16), QDate(2026, 3, 22)), QStringLiteral("This Week"));

    EXPECT_EQ(BatchViews::dayHeading(at(2026, 3, 18), thursday), QStringLiteral("Yesterday"));
    // Two days back this heading is already a full date, where recentGroupHeader would still name
    // the week.
    EXPECT_EQ(BatchViews::dayHeading(at(2026, 3, 17), thursday), QStringLiteral("17 March 2026"));
    // The {} is an absent status; only the timestamps set below matter for grouping.
    QList<BatchItem> sorted{custodyBatch(QStringLiteral("a"), {}), custodyBatch(QStringLiteral("b"), {}),
                            custodyBatch(QStringLiteral("c"), {})};
    sorted[0].timestamp = at(2026, 3, 19);
    // One hour earlier, 09:00 on the same day, so it shares a heading with the first batch. The
    // third, nine days back, opens a second group.
    sorted[1].timestamp = at(2026, 3, 19).addSecs(-3600);
    sorted[2].timestamp = at(2026, 3, 10);
    // The heading function is passed in, with today's date bound by the lambda, so the grouping
    // itself does not consult the clock.
    const auto groups = BatchViews::grouped(sorted, [&](const QDateTime &t) { return BatchViews::dayHeading(t, thursday); });
    // Asserted because at(0) below needs a group to be there.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0).second.size(), 2);
}

TEST(HomeRulesTest, HeaderGreetingAndInitials)
{
    // The pairs 22/23 and 32/33 sit on either side of the two steps in size. The argument also
    // carries a space and an emoji, which takes two UTF-16 units in a QString, so 22 letters
    // arrive as a text of size 25.
    const struct {
        int letters;
        double size;
    } sizes[] = {{22, 16}, {23, 14}, {32, 14}, {33, 12.5}};
    for (const auto &c : sizes)
        EXPECT_DOUBLE_EQ(HomeRules::headerFontSize(QString(c.letters, QLatin1Char('a')) + QStringLiteral(" 👋")), c.size) << c.letters;
    // Noon opens the afternoon and 17 the evening; the hours just before them still get the
    // earlier greeting.
    const struct {
        int hour;
        const char *text;
    } hours[] = {{0, "Good morning,"}, {11, "Good morning,"}, {12, "Good afternoon,"}, {16, "Good afternoon,"}, {17, "Good evening,"},
                 {23, "Good evening,"}};
    for (const auto &c : hours)
        EXPECT_EQ(HomeRules::greeting(c.hour), QLatin1String(c.text)) << c.hour;
    // Two or more words give the first letters of the first two, so a third name is ignored. A
    // single word gives its first two letters, or one if it has no more. Blank names fall back to
    // "AG", and repeated or leading spaces do not count as words.
    const struct {
        const char *name;
        const char *initials;
    } names[] = {{"", "AG"}, {"   ", "AG"}, {"ann", "AN"}, {"z", "Z"}, {"ann  bell", "AB"}, {" wanjiru kamau mwangi", "WK"}};
    for (const auto &c : names)
        EXPECT_EQ(HomeRules::initials(QString::fromUtf8(c.name)), QLatin1String(c.initials)) << c.name;
}

TEST(HomeRulesTest, FiguresStorageAndCompliance)
{
    EXPECT_EQ(HomeRules::capacityText(12), QStringLiteral("12"));
    EXPECT_EQ(HomeRules::capacityText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(HomeRules::weightFigure(999), QStringLiteral("999 KG"));
    // From 1000 kg the figure changes to tonnes with two decimals; 999 is still shown in
    // kilograms.
    EXPECT_EQ(HomeRules::weightFigure(1000), QStringLiteral("1.00 MT"));
    // 60000 kg in a 50 tonne store would be 120 %, but the result is capped at 100.
    EXPECT_DOUBLE_EQ(HomeRules::utilisationPercent(60000, 50), 100);
    // A capacity of 0 gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(HomeRules::utilisationPercent(1000, 0), 0);
    // Both limits are exclusive: exactly 0.65 is still green and exactly 0.85 still amber, and the
    // colour changes just above them.
    const struct {
        double fill;
        QColor color;
    } bars[] = {{0.85, QColor(0xD9, 0x77, 0x06)}, {0.851, QColor(0xDC, 0x26, 0x26)}, {0.65, QColor(0x15, 0x80, 0x3D)},
                {0.651, QColor(0xD9, 0x77, 0x06)}};
    for (const auto &c : bars)
        EXPECT_EQ(HomeRules::storageBarColor(c.fill), c.color) << c.fill;

    // Stored and (without the record's figure) received weight sum every local batch,
    // whatever its status; the batch count without the record's counts those at the facility.
    const QList<BatchItem> batches{custodyBatch(QStringLiteral("a"), QStringLiteral("received_at_coop")),
                                   custodyBatch(QStringLiteral("b"), QStringLiteral("allocated")),
                                   custodyBatch(QStringLiteral("c"), QStringLiteral("dispatched")),
                                   custodyBatch(QStringLiteral("d"), std::nullopt)};
    EXPECT_DOUBLE_EQ(HomeRules::storedKg(batches), 400);
    EXPECT_DOUBLE_EQ(HomeRules::receivedWeightKg({}, batches), 400);
    // Only "a" and "b" count here: the dispatched batch has left and "d" has no status, though
    // both add their weight to the 400 above.
    EXPECT_EQ(HomeRules::receivedBatchCount({}, batches), 2);
    // A weight in the dashboard record replaces the local sum, even when the two disagree.
    EXPECT_DOUBLE_EQ(HomeRules::receivedWeightKg(custodyMap(R"({"received_weight_kg": 5})"), batches), 5);

    // A recorded value stands (the registered commodities too); a missing one reads the
    // panel's fixed words.
    const QVariantMap record = custodyMap(R"({"permit_number": "WM/2026/77", "kra_pin": " ", "commodities": ["Coffee", "Macadamia"]})");
    // The blank kra_pin in the record is treated as missing and reads "On File", as it does with
    // no record at all. The commodities list is joined with commas, and each key has its own
    // fallback.
    const struct {
        QVariantMap dashboard;
        const char *key;
        const char *shown;
    } rows[] = {
        {record, "permit_number", "WM/2026/77"},
        {record, "kra_pin", "On File"},
        {record, "commodities", "Coffee, Macadamia"},
        {{}, "permit_number", "Verified Active"},
        {{}, "kra_pin", "On File"},
        {{}, "commodities", "Coffee (Arabica, Robusta)"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(HomeRules::complianceValue(r.dashboard, QLatin1String(r.key)), QLatin1String(r.shown)) << r.key;
    EXPECT_EQ(HomeRules::overviewSubtitle(custodyMap(R"({"county": "Nyeri", "storage_capacity_mt": 12.5, "commodities": ["Coffee"]})")),
              QStringLiteral("Nyeri • 12.5 MT registered capacity • Coffee"));
    // With no part to show, the subtitle becomes a fixed phrase and not an empty line.
    EXPECT_EQ(HomeRules::overviewSubtitle({}), QStringLiteral("Verified collection hub"));
}

TEST(HomeRulesTest, ApplicationStatusCardPerAccessState)
{
    using S = AggregatorAccessState;
    // Editable and rejected go together: a refused application may be changed and sent again,
    // while one under review or suspended is locked. The review text belongs to the third progress
    // step, read with at(2) below.
    const struct {
        S state;
        const char *title;
        bool editable;
        const char *review;
    } cases[] = {
        {S::notStarted, "Activate your collection hub", true, "Pending"},
        {S::draft, "Finish facility registration", true, "Pending"},
        {S::underReview, "Facility application under review", false, "In review"},
        {S::changesRequested, "Changes requested", true, "Action required"},
        {S::rejected, "Facility application needs attention", true, "Action required"},
        {S::suspended, "Collection-hub access unavailable", false, "Unavailable"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(HomeRules::statusCard(c.state, std::nullopt).title, QLatin1String(c.title));
        EXPECT_EQ(HomeRules::isEditableApplication(c.state), c.editable) << c.title;
        EXPECT_EQ(HomeRules::progressSteps(c.state).at(2).status, QLatin1String(c.review)) << c.title;
    }
    // The role label is woven into the message, here "dry_mill" as "Dry mill". The optional that
    // facilityRoleLabel returns goes straight into statusCard, which also takes std::nullopt, as
    // the loop above does.
    EXPECT_EQ(HomeRules::statusCard(S::underReview, HomeRules::facilityRoleLabel(QStringLiteral("dry_mill"))).message,
              QStringLiteral("County officers are verifying your registration as a Dry mill. Operations unlock automatically after approval."));
    EXPECT_FALSE(HomeRules::facilityRoleLabel(QString()).has_value());
    // The last step reads the same whatever facility was registered.
    for (const S state : {S::notStarted, S::underReview, S::rejected}) {
        const QList<ApplicationProgressStep> steps = HomeRules::progressSteps(state);
        // Stops the test before at(3) if the number of steps ever changes.
        ASSERT_EQ(steps.size(), 4);
        EXPECT_EQ(steps.at(3).label, QStringLiteral("Collection hub activated"));
        EXPECT_FALSE(steps.at(3).done);
        EXPECT_EQ(steps.at(3).status, QStringLiteral("Pending"));
    }
    // "hub" has a label of its own, "Collection hub", and is not merely given a capital.
    EXPECT_EQ(HomeRules::facilityRoleLabel(QStringLiteral("hub")), QStringLiteral("Collection hub"));
    ReadinessZone nairobi("Africa/Nairobi");
    // Day and month carry no leading zero but the time does, and 06:05Z is again shown three hours
    // later.
    EXPECT_EQ(HomeRules::formatApplicationDate(QStringLiteral("2026-03-03T06:05:00Z")), QStringLiteral("3/3/2026 09:05"));
    // A stored text that is no date is shown as it stands.
    EXPECT_EQ(HomeRules::formatApplicationDate(QStringLiteral("soon")), QStringLiteral("soon"));
}

} // namespace
