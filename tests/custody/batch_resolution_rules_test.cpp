// The rules of the batch exception resolution form, the inspector's event lines and the
// batch list models without a screen.
#include "screens/aggregator/home/batch_list_model.h"
#include "services/custody/batch_resolution.h"
#include "services/custody/custody_events.h"
#include "services/farmer/batch_item.h"

#include <gtest/gtest.h>

namespace {

// Baseline form for the tests below. The batch id carries spaces on purpose, so a later check for
// "HB-9" shows that they are gone once prepare has run. One evidence line is filled in because
// prepare refuses a form without evidence, so a test that changes only the numbers fails or passes
// on those numbers.
BatchResolutionForm resolutionForm()
{
    BatchItem b;
    b.batchId = QStringLiteral(" HB-9 ");
    b.grade = QStringLiteral("AB");
    b.variety = QStringLiteral("SL28");
    b.moisture = 12;
    b.weight = 120.5;
    BatchResolutionForm f = BatchResolution::initialForm(b);
    f.evidenceText = QStringLiteral("REF-1");
    return f;
}

TEST(BatchResolutionRules, TheFormStartsFromTheBatch)
{
    const BatchResolutionForm f = resolutionForm();
    // The form holds text, not numbers: the whole value 12 is written with one decimal as "12.0".
    // The batch built above sets neither foreign matter nor tare, and both start as "0" rather
    // than blank, since a blank field would stop the request.
    EXPECT_EQ(f.moisture, QStringLiteral("12.0"));
    EXPECT_EQ(f.grossWeight, QStringLiteral("120.5"));
    EXPECT_EQ(f.foreignMatter, QStringLiteral("0"));
    EXPECT_EQ(f.tareWeight, QStringLiteral("0"));
}

// Only a reading or a weight that is no number stops the request; the values themselves
// (above 100 %, a tare above the gross) are the backend's to judge.
TEST(BatchResolutionRules, OnlyNumbersThatDoNotReadStopTheRequest)
{
    const struct {
        const char *moisture;
        const char *foreignMatter;
        const char *gross;
        const char *tare;
        bool sent;
    } cases[] = {
        {" 11.5 ", "0.5", "120", "1.5", true},
        {"100.1", "0", "120", "0", true},
        {"-0.1", "0", "120", "0", true},
        {"12", "0", "120", "-1", true},
        {"12", "0", "120", "121", true},
        {"12", "", "120", "0", false},
        {"12,5", "0", "120", "0", false},
        {"12", "0", "inf", "0", false},
        {"12", "0", "nan", "0", false},
        {"12", "0", "120", "a", false},
        {"", "", "", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.moisture) + "|" + c.foreignMatter + "|" + c.gross + "|" + c.tare);
        // A fresh form for each row keeps the evidence in place, so a refusal can come only from
        // the four texts set here.
        BatchResolutionForm f = resolutionForm();
        f.moisture = QLatin1String(c.moisture);
        f.foreignMatter = QLatin1String(c.foreignMatter);
        f.grossWeight = QLatin1String(c.gross);
        f.tareWeight = QLatin1String(c.tare);
        EXPECT_EQ(BatchResolution::prepare(f).has_value(), c.sent);
    }
    EXPECT_EQ(BatchResolution::uploadedText(3), QStringLiteral("3 evidence file(s) uploaded."));
}

TEST(BatchResolutionRules, EvidenceIsTypedLinesThenUploadsAndMustNotBeEmpty)
{
    BatchResolutionForm f = resolutionForm();
    // Typed evidence is split by line, each line is trimmed and blank ones are dropped, so this
    // text yields two entries; the upload is added after them.
    f.evidenceText = QStringLiteral("REF-1\n\n  REF-2 \n");
    f.uploadedEvidence = {QStringLiteral("fac-7/harvest_batch/HB-9/1-a.jpg")};
    f.reason = QStringLiteral("  re-dried ");
    const auto prepared = BatchResolution::prepare(f);
    // An ASSERT rather than an EXPECT, as it leaves the test before the empty optional would be
    // dereferenced.
    ASSERT_TRUE(prepared.has_value());
    const BatchExceptionResolution &r = *prepared;
    EXPECT_EQ(r.evidence, (QStringList{QStringLiteral("REF-1"), QStringLiteral("REF-2"), QStringLiteral("fac-7/harvest_batch/HB-9/1-a.jpg")}));
    EXPECT_EQ(r.batchId, QStringLiteral("HB-9"));
    EXPECT_EQ(r.resolutionReason, QStringLiteral("re-dried"));
    EXPECT_EQ(r.moisturePercent, 12.0);
    EXPECT_EQ(r.grossWeightKg, 120.5);

    // Both sources have to be emptied here. Lines holding only spaces give no entry, so the
    // evidence list ends up empty and prepare refuses, although the numbers and the reason are
    // still valid.
    f.evidenceText = QStringLiteral(" \n \n");
    f.uploadedEvidence.clear();
    EXPECT_FALSE(BatchResolution::prepare(f).has_value());

    // A photo's content type is read from its name as written: what follows its last ".",
    // else the whole name.
    const struct {
        const char *path;
        const char *type;
    } types[] = {{"/tmp/a/first.JPG", "image/JPG"}, {"/tmp/a/x.y.png", "image/png"}, {"/tmp/a/second", "image/second"}};
    for (const auto &t : types)
        EXPECT_EQ(BatchResolution::evidenceContentType(QLatin1String(t.path)), QLatin1String(t.type)) << t.path;
}

TEST(BatchResolutionRules, SuccessTextFollowsTheReplyStatus)
{
    EXPECT_EQ(BatchResolution::successText({{QStringLiteral("batch_status"), QStringLiteral("allocated")}}),
              QStringLiteral("Lotting details completed and the batch was assigned automatically."));
    // A reply with no batch_status at all gets the same text as one that names a status other than
    // "allocated".
    for (const QVariantMap &reply : {QVariantMap{{QStringLiteral("batch_status"), QStringLiteral("received_at_coop")}}, QVariantMap{}})
        EXPECT_EQ(BatchResolution::successText(reply), QStringLiteral("Batch resolution recorded; it can now be received."));
}

TEST(BatchInspectorRules, EventLinesNameTypeActorAndTime)
{
    const QString at = QStringLiteral("2026-03-02T07:00:00Z");
    // The expected time is worked out in the zone of the machine running the test, so the check
    // holds anywhere: "02 Mar, 07:00" in UTC, "02 Mar, 08:00" one hour east. The C locale keeps
    // the month name in English.
    const QString local = QLocale::c().toString(QDateTime::fromString(at, Qt::ISODate).toLocalTime(), QStringLiteral("dd MMM, HH:mm"));
    const struct {
        QVariantMap event;
        QString title;
        QString subtitle;
    } cases[] = {
        {{{QStringLiteral("event_type"), QStringLiteral("weighbridge_check")}, {QStringLiteral("actor_role"), QStringLiteral("FACILITY_manager")},
          {QStringLiteral("occurred_at"), at}},
         QStringLiteral("WEIGHBRIDGE CHECK"), QStringLiteral("Facility Manager • ") + local},
        {{}, QStringLiteral("EVENT"), QStringLiteral("System")},
        {{{QStringLiteral("occurred_at"), QStringLiteral("yesterday")}}, QStringLiteral("EVENT"), QStringLiteral("System • yesterday")},
        // A role that is present but empty stays empty (only an absent one reads "System").
        {{{QStringLiteral("actor_role"), QString()}}, QStringLiteral("EVENT"), QString()},
    };
    for (const auto &c : cases) {
        const auto lines = CustodyText::inspectorEventLines(c.event);
        EXPECT_EQ(lines.first, c.title);
        // A null QString equals an empty one, so the last row accepts either.
        EXPECT_EQ(lines.second, c.subtitle);
    }
}

TEST(BatchListModels, FilterSearchAndDayGroupsFollowTheBatches)
{
    // Status and lot are optional so that a row can leave them absent, not merely empty. Each
    // batch weighs 10, which makes a shown weight ten times the number of rows.
    auto make = [](const char *id, std::optional<QString> status, std::optional<QString> lot, const QDateTime &at) {
        BatchItem b;
        b.batchId = QLatin1String(id);
        b.batchStatus = std::move(status);
        b.aggregateLotId = std::move(lot);
        b.timestamp = at;
        b.weight = 10;
        return b;
    };
    // The day is fixed and handed to the group model as a function, so "Today" and "Yesterday" do
    // not depend on the real clock.
    const QDate today(2026, 3, 12);
    // The rows are out of time order on purpose. Newest first they read B-NOW, B-TWO, B-EVE,
    // B-OLD.
    QList<BatchItem> batches{
        make("B-OLD", QStringLiteral("received_at_coop"), std::nullopt, QDateTime(QDate(2026, 3, 9), QTime(9, 0))),
        make("B-NOW", QStringLiteral("held"), QStringLiteral("lot-abc"), QDateTime(today, QTime(9, 0))),
        make("B-EVE", std::nullopt, std::nullopt, QDateTime(QDate(2026, 3, 11), QTime(21, 0))),
        make("B-TWO", QStringLiteral("received_at_coop"), std::nullopt, QDateTime(today, QTime(7, 0))),
    };
    BatchListModel list;
    list.setBatches(batches);
    BatchFilterModel filtered(&list);
    BatchDayGroupModel days(&filtered, [today] { return today; });
    EXPECT_EQ(filtered.batchAt(0).batchId, QStringLiteral("B-NOW")) << "newest first";
    EXPECT_EQ(days.headings(), (QStringList{QStringLiteral("Today"), QStringLiteral("Yesterday"), QStringLiteral("9 March 2026")}));
    // Headings are rows too: three headings plus four batches.
    EXPECT_EQ(days.rowCount(), 7);

    // The search ignores case and outer spaces and matches part of a lot id: " LOT-A " finds
    // "lot-abc".
    filtered.setQuery(QStringLiteral(" LOT-A "));
    ASSERT_EQ(filtered.rowCount(), 1);
    EXPECT_EQ(filtered.batchAt(0).batchId, QStringLiteral("B-NOW"));
    filtered.setQuery({});
    filtered.setFilter(BatchFilter::received);
    // B-OLD and B-TWO remain; B-EVE, which has no status, does not count as received.
    EXPECT_EQ(filtered.rowCount(), 2);
    EXPECT_EQ(filtered.shownWeightKg(), 20);
    // The "Yesterday" heading goes with its only batch, B-EVE, without any call on the group model
    // itself.
    EXPECT_EQ(days.headings(), (QStringList{QStringLiteral("Today"), QStringLiteral("9 March 2026")}));

    // A batch changing in place (same ids, same order) moves in or out of the filter, and
    // is listed once only.
    batches[0].batchStatus = QStringLiteral("dispatched");
    // The indexes are those of the unsorted source list: 0 is B-OLD, which leaves the filter, and
    // 2 is B-EVE, which enters it.
    batches[2].batchStatus = QStringLiteral("received_at_coop");
    list.setBatches(batches);
    QStringList shown;
    for (int i = 0; i < filtered.rowCount(); ++i)
        shown << filtered.batchAt(i).batchId;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("B-TWO"), QStringLiteral("B-EVE")}));
    filtered.setFilter(BatchFilter::all);
    EXPECT_EQ(filtered.rowCount(), 4);
}

} // namespace
