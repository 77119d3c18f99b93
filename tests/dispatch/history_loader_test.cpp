/*
 * Runs the facility dispatch history and the full waybill of one dispatch through their loaders on
 * the state object, against a fake backend whose tables the tests fill by hand. Each test seeds
 * rows or arms a failing reply first, then runs the load to its end and checks the returned
 * records, and in places the recorded requests or the captured log. The waybill fixture builds on
 * the history fixture: it keeps the dispatch rows and replaces the line and lot tables with richer
 * ones for a single dispatch. Changing a seeded dispatch therefore affects both groups of tests.
 */
#include "dispatch_fixture.h"

#include "platform/backend/backend_errors.h"
#include "support/log_capture.h"
#include "utils/state_error.h"

namespace {

// Builds one dispatch row. The default origin and phone are the very values the filter tests
// expect in the query, so a row built with defaults matches both filters, and a row meant to be
// excluded must override both.
QJsonObject loaderDispatch(const char *id, const char *waybill, const char *dispatchedAt, const char *origin = "FAC-HUB-1",
                           const char *phone = "+254711000222")
{
    QJsonObject row{{"dispatch_id", id}, {"waybill_number", waybill}, {"origin_facility_id", origin},
                    {"dispatcher_phone", phone}, {"total_weight_kg", 600.0}, {"total_bags", 12},
                    {"destination", "Karatina Dry Mill"}, {"truck_number", "KDA 123A"}, {"qr_token", "tok"}};
    // A null pointer stores an explicit JSON null instead of leaving the key out, which is how a
    // dispatch without a dispatch time is represented for the sort-order check.
    if (dispatchedAt)
        row.insert("dispatched_at", dispatchedAt);
    else
        row.insert("dispatched_at", QJsonValue());
    return row;
}

// Seeds four dispatches, three of them belonging to the facility and phone under test. Row counts
// in the tests follow from that: 3 means a filter was applied, 4 means the read was unfiltered.
class HistoryLoaderTest : public DispatchFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the rows below are added on top of what it
        // prepares.
        DispatchFixture::SetUp();
        addRow(QStringLiteral("coop_dispatches"), loaderDispatch("D-1", "WB-1", "2025-03-01T08:00:00Z"));
        addRow(QStringLiteral("coop_dispatches"), loaderDispatch("D-2", "WB-2", "2025-03-04T08:00:00Z"));
        // No dispatch time, so this row must sort behind the dated ones.
        addRow(QStringLiteral("coop_dispatches"), loaderDispatch("D-3", "WB-3", nullptr));
        // Differs in both facility and phone, so neither filter alone nor the two combined let it
        // through. It is also the newest row, so it would come first if the filter were lost.
        addRow(QStringLiteral("coop_dispatches"), loaderDispatch("D-X", "WB-X", "2025-03-05T08:00:00Z", "FAC-OTHER", "+254799"));
        // D-1: one batch, one lot that no longer exists, one grade lot without code but grade AA.
        addRow(QStringLiteral("coop_dispatch_batch_items"), QJsonObject{{"dispatch_id", "D-1"}, {"batch_id", "BATCH-1"}});
        addRow(QStringLiteral("coop_dispatch_aggregate_lot_items"), QJsonObject{{"dispatch_id", "D-1"}, {"aggregate_lot_id", "GONE"}});
        addRow(QStringLiteral("processed_lot_dispatch_items"),
               QJsonObject{{"dispatch_id", "D-1"}, {"processed_inventory_lot_id", "PIL-1"}});
        // The code is an empty string, not null, which makes the label fall through to the grade.
        addRow(QStringLiteral("processed_inventory_lots"),
               QJsonObject{{"processed_inventory_lot_id", "PIL-1"}, {"output_lot_code", ""}, {"produced_grade", "AA"}});
        // D-2: three batches, a lot with a code and one whose code is null.
        for (const char *b : {"B-1", "B-2", "B-3"})
            addRow(QStringLiteral("coop_dispatch_batch_items"), QJsonObject{{"dispatch_id", "D-2"}, {"batch_id", b}});
        addRow(QStringLiteral("coop_dispatch_aggregate_lot_items"), QJsonObject{{"dispatch_id", "D-2"}, {"aggregate_lot_id", "LOT-7"}});
        addRow(QStringLiteral("coop_dispatch_aggregate_lot_items"), QJsonObject{{"dispatch_id", "D-2"}, {"aggregate_lot_id", "LOT-8"}});
        addRow(QStringLiteral("aggregate_lots"), QJsonObject{{"aggregate_lot_id", "LOT-7"}, {"lot_code", "AGG-0007"}});
        // Here the code is null while the lot row exists, so the label falls back to the lot id.
        // That differs from D-1's lot, which has no row at all and gets a generic label.
        addRow(QStringLiteral("aggregate_lots"), QJsonObject{{"aggregate_lot_id", "LOT-8"}, {"lot_code", QJsonValue()}});
    }

    // Reduces the rows to their ids in the order returned, so one comparison checks both
    // membership and sorting.
    QStringList ids(const QList<DispatchRecord> &rows)
    {
        QStringList out;
        for (const DispatchRecord &r : rows)
            out << r.value(QStringLiteral("dispatch_id")).toString();
        return out;
    }
    // A missing key and an empty list both come back as an empty list here, so an emptiness check
    // on the result does not tell them apart.
    static QStringList labels(const DispatchRecord &row)
    {
        return row.value(QStringLiteral("manifest_labels")).toStringList();
    }
};

} // namespace

// Covers the normal load: sort order, the wording of each label, the counts per line table and the
// single request behind the dispatch rows.
TEST_F(HistoryLoaderTest, RowsNewestFirstWithTheirManifestLabels)
{
    const QList<DispatchRecord> rows = runTask(state->loadFacilityDispatchHistory());
    EXPECT_EQ(ids(rows), (QStringList{"D-2", "D-1", "D-3"}));
    const DispatchRecord d1 = rows[1];
    // Labels run batches, then aggregate lots, then processed lots. One batch takes the singular
    // wording, and the lot without a row is still counted and labelled.
    EXPECT_EQ(labels(d1), (QStringList{"1 harvest batch", "Aggregate lot", "Grade AA"}));
    EXPECT_EQ(d1.value(QStringLiteral("batch_count")).toLongLong(), 1);
    EXPECT_EQ(d1.value(QStringLiteral("aggregate_lot_count")).toLongLong(), 1);
    EXPECT_EQ(d1.value(QStringLiteral("processed_lot_count")).toLongLong(), 1);
    // Batches collapse into one counted label, while each lot gets its own: LOT-7 shows its code
    // and LOT-8, whose code is null, shows its id.
    EXPECT_EQ(labels(rows[0]), (QStringList{"3 harvest batches", "AGG-0007", "LOT-8"}));
    EXPECT_TRUE(labels(rows[2]).isEmpty());
    EXPECT_EQ(rows[2].value(QStringLiteral("batch_count")).toLongLong(), 0);

    const auto dispatchReads = reads(QStringLiteral("coop_dispatches"));
    ASSERT_EQ(dispatchReads.size(), 1);
    // With both values known they are joined by "or", so a dispatch matching either one is
    // included.
    EXPECT_EQ(param(dispatchReads[0], QStringLiteral("or")),
              QStringLiteral("(origin_facility_id.eq.FAC-HUB-1,dispatcher_phone.eq.+254711000222)"));
    // PostgreSQL puts nulls first in a descending sort, so without "nullslast" the undated D-3
    // would lead the list.
    EXPECT_EQ(param(dispatchReads[0], QStringLiteral("order")), QStringLiteral("dispatched_at.desc.nullslast"));
}

// Checks that a single known value becomes a plain column filter and that no filter is sent when
// both are unknown.
TEST_F(HistoryLoaderTest, FiltersFollowWhatIsKnown)
{
    struct Case {
        const char *name;
        QString facility;
        QString phone;
        // The column expected to carry the filter. An empty key marks the case where no filter is
        // expected and selects the other branch below.
        QString key;
        QString value;
    } cases[] = {
        {"only the facility", kDispatchFacility, QString(), QStringLiteral("origin_facility_id"), QStringLiteral("eq.FAC-HUB-1")},
        {"only the phone", QString(), kDispatchPhone, QStringLiteral("dispatcher_phone"), QStringLiteral("eq.+254711000222")},
        {"neither", QString(), QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Requests from the previous case must be dropped, since the first recorded dispatch read
        // is taken as the one this case made.
        m_backend.clearRequests();
        answerFacility(c.facility);
        state->sessionPhone = c.phone;
        const QList<DispatchRecord> rows = runTask(state->loadFacilityDispatchHistory());
        const auto read = reads(QStringLiteral("coop_dispatches")).first();
        EXPECT_TRUE(param(read, QStringLiteral("or")).isEmpty());
        if (c.key.isEmpty()) {
            EXPECT_TRUE(param(read, QStringLiteral("origin_facility_id")).isEmpty());
            EXPECT_TRUE(param(read, QStringLiteral("dispatcher_phone")).isEmpty());
            EXPECT_EQ(rows.size(), 4); // unfiltered: whatever the backend lets the operator read
        } else {
            EXPECT_EQ(param(read, c.key), c.value);
            EXPECT_EQ(rows.size(), 3);
        }
    }
}

// The armed error hits only the filtered read, so the second, unfiltered read succeeds and brings
// in D-X as the fourth row.
TEST_F(HistoryLoaderTest, AFailedFilteredReadFallsBackToAFullSelect)
{
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "or-filter timeout"}}), QStringLiteral("/rest/v1/coop_dispatches"));
    LogCapture log;
    const QList<DispatchRecord> rows = runTask(state->loadFacilityDispatchHistory());
    const auto dispatchReads = reads(QStringLiteral("coop_dispatches"));
    ASSERT_EQ(dispatchReads.size(), 2);
    // The same columns and order, with no filter at all: whatever the backend lets the operator read.
    EXPECT_TRUE(param(dispatchReads[1], QStringLiteral("or")).isEmpty());
    EXPECT_TRUE(param(dispatchReads[1], QStringLiteral("origin_facility_id")).isEmpty());
    EXPECT_TRUE(param(dispatchReads[1], QStringLiteral("dispatcher_phone")).isEmpty());
    // Compared with the first request instead of a literal, so the column list can change without
    // touching this test as long as both reads stay alike.
    EXPECT_EQ(param(dispatchReads[1], QStringLiteral("select")), param(dispatchReads[0], QStringLiteral("select")));
    EXPECT_EQ(param(dispatchReads[1], QStringLiteral("order")), param(dispatchReads[0], QStringLiteral("order")));
    EXPECT_EQ(rows.size(), 4);
    EXPECT_TRUE(log.text().contains(QStringLiteral("[DispatchHistory] Direct filtered query failed: ")));
    EXPECT_TRUE(log.text().contains(QStringLiteral(", falling back to full select")));
}

// Separates three outcomes: a backend failure throws the backend's exception, being offline throws
// a state error, and a successful read without rows gives an empty list.
TEST_F(HistoryLoaderTest, AHistoryThatCannotBeReadIsAFailureNotAnEmptyList)
{
    // Two failures are needed, one for the filtered read and one for its fallback. With a single
    // one the fallback would succeed and nothing would be thrown.
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "down"}}), QStringLiteral("/rest/v1/coop_dispatches"), 2);
    LogCapture log;
    EXPECT_THROW(runTask(state->loadFacilityDispatchHistory()), PostgrestException);
    EXPECT_TRUE(log.text().contains(QStringLiteral("[DispatchHistory] Fallback select failed: ")));

    state->isOnline = false;
    EXPECT_THROW(runTask(state->loadFacilityDispatchHistory()), StateError);
    // Must be restored before the last load, which would otherwise throw instead of returning an
    // empty list.
    state->isOnline = true;

    // A facility with no dispatches is an empty list.
    m_backend.table(QStringLiteral("coop_dispatches")).clear();
    EXPECT_TRUE(runTask(state->loadFacilityDispatchHistory()).isEmpty());
}

// Shows two depths of failure. Losing the lot lines removes both the lot label and its count,
// whereas losing only the processed lot details keeps the line and gives it the generic label.
TEST_F(HistoryLoaderTest, ALineTableThatCannotBeReadLeavesOnlyItsLabelsOut)
{
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "lot lines down"}}),
                       QStringLiteral("/rest/v1/coop_dispatch_aggregate_lot_items"));
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "grade lots down"}}),
                       QStringLiteral("/rest/v1/processed_inventory_lots"));
    const QList<DispatchRecord> rows = runTask(state->loadFacilityDispatchHistory());
    // The grade line still counts, without its code.
    EXPECT_EQ(labels(rows[1]), (QStringList{"1 harvest batch", "Processed lot"}));
    EXPECT_EQ(rows[1].value(QStringLiteral("aggregate_lot_count")).toLongLong(), 0);
    EXPECT_EQ(labels(rows[0]), (QStringList{"3 harvest batches"}));
}

// Checks that the line lookup for a long history is split over several requests and that no
// dispatch loses or doubles its lines at the seams.
TEST_F(HistoryLoaderTest, ManyDispatchesAreReadInPieces)
{
    m_backend.table(QStringLiteral("coop_dispatches")).clear();
    // The new ids run from D-0 to D-249 and so reuse D-1 and D-2. Left in place, the seeded batch
    // lines would raise their counts to 2 and 4.
    m_backend.table(QStringLiteral("coop_dispatch_batch_items")).clear();
    for (int i = 0; i < 250; ++i) {
        const QByteArray id = "D-" + QByteArray::number(i);
        addRow(QStringLiteral("coop_dispatches"), loaderDispatch(id.constData(), id.constData(), "2025-03-01T08:00:00Z"));
        addRow(QStringLiteral("coop_dispatch_batch_items"), QJsonObject{{"dispatch_id", QString::fromLatin1(id)}, {"batch_id", "B"}});
    }
    const QList<DispatchRecord> rows = runTask(state->loadFacilityDispatchHistory());
    ASSERT_EQ(rows.size(), 250);
    for (const DispatchRecord &row : rows)
        ASSERT_EQ(row.value(QStringLiteral("batch_count")).toLongLong(), 1) << row.value("dispatch_id").toString().toStdString();
    // Pins the piece size only loosely: for 250 ids, any full piece of 84 to 124 ids gives three
    // requests. A size outside that range changes this number.
    EXPECT_EQ(reads(QStringLiteral("coop_dispatch_batch_items")).size(), 3);
}

// ---- The full waybill ----

namespace {

// Gives D-1 exactly one line of each kind, with weights, bags and lot details, so that each kind
// can be traced to its own position in the assembled waybill.
class WaybillLoaderTest : public HistoryLoaderTest
{
protected:
    void SetUp() override
    {
        HistoryLoaderTest::SetUp();
        addRow(QStringLiteral("trace_facilities"), QJsonObject{{"facility_id", "FAC-HUB-1"}, {"facility_name", "Othaya Hub"}});
        addRow(QStringLiteral("dispatch_load_confirmations"), QJsonObject{{"dispatch_id", "D-1"}, {"variance_reason", "scale drift"}});
        // The inherited lines carry no weights or bags, so they are cleared first. Adding to them
        // would give D-1 duplicate lines and break the expected total of three.
        m_backend.table(QStringLiteral("coop_dispatch_batch_items")).clear();
        addRow(QStringLiteral("coop_dispatch_batch_items"),
               QJsonObject{{"dispatch_id", "D-1"}, {"batch_id", "BATCH-1"}, {"loaded_weight_kg", 60.0}, {"bag_count", 1}});
        addRow(QStringLiteral("harvest_batches"), QJsonObject{{"batch_id", "BATCH-1"}, {"commodity", "Coffee"}, {"grade", "CH_A"}});
        m_backend.table(QStringLiteral("coop_dispatch_aggregate_lot_items")).clear();
        addRow(QStringLiteral("coop_dispatch_aggregate_lot_items"),
               QJsonObject{{"dispatch_id", "D-1"}, {"aggregate_lot_id", "LOT-7"}, {"loaded_weight_kg", 500.0},
                           {"quality_override_released", true}});
        m_backend.table(QStringLiteral("aggregate_lots")).clear();
        addRow(QStringLiteral("aggregate_lots"), QJsonObject{{"aggregate_lot_id", "LOT-7"}, {"lot_code", "AGG-0007"},
                                                             {"commodity", QJsonValue()}, {"target_grade", "DP_B"}, {"total_bags", 9}});
        // Not loaded on the dispatch itself. It is the source of the processed lot below and
        // supplies that line's commodity.
        addRow(QStringLiteral("aggregate_lots"), QJsonObject{{"aggregate_lot_id", "SRC-1"}, {"commodity", "Arabica"}});
        m_backend.table(QStringLiteral("processed_lot_dispatch_items")).clear();
        addRow(QStringLiteral("processed_lot_dispatch_items"),
               QJsonObject{{"dispatch_id", "D-1"}, {"processed_inventory_lot_id", "PIL-1"}, {"loaded_weight_kg", 40.0},
                           {"loaded_bag_count", 4}});
        m_backend.table(QStringLiteral("processed_inventory_lots")).clear();
        addRow(QStringLiteral("processed_inventory_lots"),
               QJsonObject{{"processed_inventory_lot_id", "PIL-1"}, {"output_lot_code", "GR-AA-1"}, {"produced_grade", "AA"},
                           {"source_aggregate_lot_id", "SRC-1"}});
    }
    // Unpacks the nested line items into maps, keeping their order. A waybill without the key
    // yields an empty list.
    static QList<QVariantMap> items(const DispatchRecord &waybill)
    {
        QList<QVariantMap> out;
        for (const QVariant &v : waybill.value(QStringLiteral("line_items")).toList())
            out << v.toMap();
        return out;
    }
};

} // namespace

// Line positions are fixed: batch first, aggregate lot second, processed lot third. The
// index-based checks rely on that order.
TEST_F(WaybillLoaderTest, AssemblesEveryPartOfTheWaybill)
{
    const DispatchRecord waybill = runTask(state->loadFullDispatchWaybillDetails(QStringLiteral("D-1")));
    EXPECT_EQ(waybill.value(QStringLiteral("origin_facility_name")).toString(), QStringLiteral("Othaya Hub"));
    EXPECT_EQ(waybill.value(QStringLiteral("variance_reason")).toString(), QStringLiteral("scale drift"));
    // The flag is set on the aggregate lot line and surfaces on the waybill as a whole. Comparing
    // with a boolean variant also fails when the key is missing.
    EXPECT_EQ(waybill.value(QStringLiteral("quality_override_released")), QVariant(true));
    const QList<QVariantMap> lines = items(waybill);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].value(QStringLiteral("lot_code")).toString(), QStringLiteral("BATCH-1"));
    EXPECT_EQ(lines[0].value(QStringLiteral("grade")).toString(), QStringLiteral("CH_A"));
    EXPECT_EQ(lines[0].value(QStringLiteral("bags")).toInt(), 1);
    EXPECT_EQ(lines[1].value(QStringLiteral("lot_code")).toString(), QStringLiteral("AGG-0007"));
    // LOT-7 has a null commodity, yet the line must still show one.
    EXPECT_EQ(lines[1].value(QStringLiteral("commodity")).toString(), QStringLiteral("Coffee"));
    // A lot line shows the lot's total bags.
    EXPECT_EQ(lines[1].value(QStringLiteral("loaded_bags")).toInt(), 9);
    EXPECT_FALSE(lines[1].contains(QStringLiteral("batch_id")));
    EXPECT_EQ(lines[2].value(QStringLiteral("output_lot_code")).toString(), QStringLiteral("GR-AA-1"));
    EXPECT_EQ(lines[2].value(QStringLiteral("produced_grade")).toString(), QStringLiteral("AA"));
    // Comes from SRC-1 through the processed lot's source id, two lookups away from the dispatch
    // line.
    EXPECT_EQ(lines[2].value(QStringLiteral("commodity")).toString(), QStringLiteral("Arabica"));
    EXPECT_EQ(lines[2].value(QStringLiteral("weight")).toDouble(), 40.0);
}

// Each sub-read failing alone leaves the rest of the waybill standing.
TEST_F(WaybillLoaderTest, EachSubReadFailingAloneDegradesCaseTable)
{
    struct Case {
        const char *table;
        // Lines left out of the full three. Losing the batch or processed lot details drops the
        // whole line here, unlike the history, where a processed lot without details keeps its
        // label and count.
        int lineCount;
        bool originKey;
        bool varianceKey;
        // Turns false only when the aggregate lot lines fail, because the flag is read from those
        // lines.
        bool overrideFlag;
        const char *logLine; // nullptr: fails silently
    } cases[] = {
        {"/rest/v1/trace_facilities", 3, false, true, true, nullptr},
        {"/rest/v1/dispatch_load_confirmations", 3, true, false, true, nullptr},
        {"/rest/v1/coop_dispatch_batch_items", 2, true, true, true, "[DispatchWaybillDetails] Error loading batch items: "},
        {"/rest/v1/harvest_batches", 2, true, true, true, "[DispatchWaybillDetails] Error loading batch items: "},
        {"/rest/v1/coop_dispatch_aggregate_lot_items", 2, true, true, false,
         "[DispatchWaybillDetails] Error loading aggregate lot items: "},
        {"/rest/v1/processed_lot_dispatch_items", 2, true, true, true,
         "[DispatchWaybillDetails] Error loading processed lot items: "},
        {"/rest/v1/processed_inventory_lots", 2, true, true, true,
         "[DispatchWaybillDetails] Error loading processed lot items: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        // Clears any fault left unused by the previous case, so that just one table fails at a
        // time.
        m_backend.clearFaults();
        m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "read failed"}}), QString::fromLatin1(c.table));
        LogCapture log;
        const DispatchRecord waybill = runTask(state->loadFullDispatchWaybillDetails(QStringLiteral("D-1")));
        EXPECT_EQ(items(waybill).size(), c.lineCount);
        EXPECT_EQ(waybill.contains(QStringLiteral("origin_facility_name")), c.originKey);
        EXPECT_EQ(waybill.contains(QStringLiteral("variance_reason")), c.varianceKey);
        EXPECT_EQ(waybill.value(QStringLiteral("quality_override_released")).toBool(), c.overrideFlag);
        if (c.logLine)
            EXPECT_TRUE(log.text().contains(QString::fromUtf8(c.logLine)));
        else
            EXPECT_FALSE(log.text().contains(QStringLiteral("[DispatchWaybillDetails]")));
    }
}

// Distinguishes a facility that is not found, where the name key is absent, from one found without
// a name, where the key is present but null.
TEST_F(WaybillLoaderTest, OriginKeyRulesAndAMissingDispatch)
{
    m_backend.table(QStringLiteral("trace_facilities")).clear();
    EXPECT_FALSE(runTask(state->loadFullDispatchWaybillDetails(QStringLiteral("D-1"))).contains(QStringLiteral("origin_facility_name")));
    addRow(QStringLiteral("trace_facilities"), QJsonObject{{"facility_id", "FAC-HUB-1"}, {"facility_name", QJsonValue()}});
    const DispatchRecord nameless = runTask(state->loadFullDispatchWaybillDetails(QStringLiteral("D-1")));
    // The key has to be checked on its own, since looking up an absent key also gives a null value
    // and would pass the next check.
    ASSERT_TRUE(nameless.contains(QStringLiteral("origin_facility_name")));
    EXPECT_TRUE(nameless.value(QStringLiteral("origin_facility_name")).isNull());
    try {
        runTask(state->loadFullDispatchWaybillDetails(QStringLiteral("D-404")));
        FAIL() << "no error";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The dispatch manifest could not be loaded."));
    }
    // D-1 exists and loaded a moment ago, so the error that follows can only come from being
    // offline. Its message differs from the one for an unknown dispatch.
    state->isOnline = false;
    try {
        runTask(state->loadFullDispatchWaybillDetails(QStringLiteral("D-1")));
        FAIL() << "no error";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Dispatch waybill lookup requires a verified, online collection-hub operator."));
    }
}
