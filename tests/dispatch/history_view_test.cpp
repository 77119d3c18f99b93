/*
 * Checks the functions that turn a dispatch record into filter results, search matches, card texts
 * and a waybill request, with records built in memory and no screen or backend. Most cases stand
 * in tables that pair an input with its exact result, and the fallbacks for missing or unreadable
 * values are covered beside the normal ones. The only shared state touched is the session
 * language, which one test changes and sets to English again. Expected times are worked out in the
 * machine's own zone where the result is local.
 */
#include "l10n/english_date_time.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_history_view.h"
#include "services/dispatch/waybill_share_request.h"

#include <gtest/gtest.h>

namespace View = DispatchHistoryView;

namespace {

// A null argument leaves its key out, so the fallbacks for missing values are exercised and not
// those for empty text. The labels are the exception: their key is present even when the list is
// empty.
DispatchRecord viewRow(const char *waybill, const char *status, const char *driver, const char *truck,
                       const char *destination, QStringList labels = {})
{
    DispatchRecord row;
    if (waybill)
        row.insert(QStringLiteral("waybill_number"), QString::fromUtf8(waybill));
    if (status)
        row.insert(QStringLiteral("status"), QString::fromUtf8(status));
    if (driver)
        row.insert(QStringLiteral("driver_name"), QString::fromUtf8(driver));
    if (truck)
        row.insert(QStringLiteral("truck_number"), QString::fromUtf8(truck));
    if (destination)
        row.insert(QStringLiteral("destination"), QString::fromUtf8(destination));
    row.insert(QStringLiteral("manifest_labels"), labels);
    return row;
}

// Takes the typed text and the row through the full chain of normalising, building the search text
// and matching. The row has to pass both the status filter and the search.
bool viewMatches(const DispatchRecord &row, View::StatusFilter filter, const QString &typed)
{
    return View::matchesFilter(row, filter)
           && View::haystackMatches(View::searchHaystack(row), View::normalizedQuery(typed));
}

} // namespace

// No row here passes both narrow filters, and a disputed one passes neither, so the two groups
// together can be smaller than the full list.
TEST(DispatchHistoryView, StatusFilterCaseTable)
{
    using F = View::StatusFilter;
    struct Case {
        const char *status; // null: no status
        bool all, dispatched, received;
    } cases[] = {
        {nullptr, true, true, false},
        {"dispatched", true, true, false},
        {"received_destination", true, false, true},
        {"disputed", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status ? c.status : "none");
        const DispatchRecord row = viewRow("WB-1", c.status, nullptr, nullptr, nullptr);
        EXPECT_EQ(View::matchesFilter(row, F::all), c.all);
        EXPECT_EQ(View::matchesFilter(row, F::dispatched), c.dispatched);
        EXPECT_EQ(View::matchesFilter(row, F::receivedDestination), c.received);
    }
}

TEST(DispatchHistoryView, SearchCaseTable)
{
    // The driver and truck values are chosen as neighbours for the "mwangi kda" case: joined by a
    // blank they would match, so its failure shows that separate fields are kept apart, while
    // labels within their own list are not.
    const DispatchRecord row = viewRow("WB-2025-0042", nullptr, "Peter Mwangi", "KDA 123A", "Karatina Dry Mill",
                                       {QStringLiteral("2 harvest batches"), QStringLiteral("LOT-AA-77")});
    DispatchRecord withoutWaybill;
    withoutWaybill.insert(QStringLiteral("dispatch_id"), QStringLiteral("c0ffee-id"));
    // Points to a record so that one table can cover both the full row and the one without a
    // waybill number.
    struct Case {
        const char *query;
        const DispatchRecord *row;
        bool match;
    } cases[] = {
        {"", &row, true},
        {"   ", &row, true},
        {"wb-2025", &row, true},
        {"  PETER ", &row, true},
        {"kda 123", &row, true},
        {"karatina", &row, true},
        {"lot-aa-77", &row, true},  // a manifest label
        {"batches lot", &row, true}, // labels are joined by blanks
        {"mwangi kda", &row, false}, // not across fields
        {"nyeri", &row, false},
        {"c0ffee", &withoutWaybill, true}, // the dispatch id stands in for a missing waybill number
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(viewMatches(*c.row, View::StatusFilter::all, QString::fromUtf8(c.query)), c.match);
    }
}

TEST(DispatchHistoryView, SummaryCaseTable)
{
    EXPECT_EQ(View::summaryCount(1), QStringLiteral("1 Shipment Shown"));
    EXPECT_EQ(View::summaryCount(2), QStringLiteral("2 Shipments Shown"));
    EXPECT_EQ(View::summaryCount(0), QStringLiteral("0 Shipments Shown"));
    // The unit is picked from the exact weight and rounding comes after. 999.6 is below 1000, so
    // it stays in kilograms and prints as "1000 kg", while 1000 itself prints as "1.00 MT".
    // 12345.678 kg is 12.345678 tonnes and prints as 12.35.
    struct Case {
        double kg;
        const char *text;
    } cases[] = {
        {1000, "Total: 1.00 MT"}, {999.6, "Total: 1000 kg"}, {999.4, "Total: 999 kg"},
        {0, "Total: 0 kg"},       {12345.678, "Total: 12.35 MT"}, {390.5, "Total: 391 kg"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(View::summaryTotal(c.kg), QString::fromUtf8(c.text)) << c.kg;
    // The argument tells whether a search is active, which decides between the two titles.
    EXPECT_EQ(View::emptyTitle(false), QStringLiteral("No dispatches recorded yet."));
    EXPECT_EQ(View::emptyTitle(true), QStringLiteral("No dispatches match your search."));
}

TEST(DispatchHistoryView, CardTextsAndFallbacks)
{
    DispatchRecord full = viewRow("WB-9", "received_destination", "Peter", "KDA 1", "Karatina");
    full.insert(QStringLiteral("driver_phone"), QStringLiteral("0712"));
    // A single card keeps kilograms with one decimal above a tonne as well: 1200.46 prints as
    // "1200.5 kg", where the summary would change to MT.
    full.insert(QStringLiteral("total_weight_kg"), 1200.46);
    full.insert(QStringLiteral("total_bags"), 20.0);
    EXPECT_EQ(View::waybillHeading(full), QStringLiteral("WAYBILL #WB-9"));
    EXPECT_EQ(View::statusPill(full), QStringLiteral("Delivered"));
    EXPECT_EQ(View::driverText(full), QStringLiteral("Peter (0712)"));
    EXPECT_EQ(View::loadWeightText(full), QStringLiteral("1200.5 kg"));
    EXPECT_EQ(View::loadBagsText(full), QStringLiteral("20 bags"));
    // The language belongs to the whole process, so the text is fetched into a variable and
    // English is set again before the comparison. The bag text has to stay English in a Swahili
    // session.
    AppState::instance().language = QStringLiteral("Kiswahili");
    const QString bagsInSwahiliSession = View::loadBagsText(full);
    AppState::instance().language = QStringLiteral("English");
    EXPECT_EQ(bagsInSwahiliSession, QStringLiteral("20 bags"));

    // The heading and the reference differ when nothing is known: the heading keeps its "#" with
    // nothing after it, while the reference falls back to the word "WAYBILL". With only a dispatch
    // id, both use that id.
    const DispatchRecord bare;
    EXPECT_EQ(View::waybillHeading(bare), QStringLiteral("WAYBILL #"));
    EXPECT_EQ(View::statusPill(bare), QStringLiteral("In Transit"));
    EXPECT_EQ(View::destinationName(bare), QStringLiteral("Destination Facility"));
    EXPECT_EQ(View::truckText(bare), QStringLiteral("Truck: N/A"));
    EXPECT_EQ(View::driverText(bare), QStringLiteral("N/A"));
    EXPECT_EQ(View::loadWeightText(bare), QStringLiteral("0.0 kg"));
    EXPECT_EQ(View::loadBagsText(bare), QStringLiteral("0 bags"));
    EXPECT_EQ(View::dispatchTimeText(bare), QStringLiteral("N/A"));
    EXPECT_EQ(View::waybillReference(bare), QStringLiteral("WAYBILL"));
    DispatchRecord idOnly;
    idOnly.insert(QStringLiteral("dispatch_id"), QStringLiteral("D-5"));
    EXPECT_EQ(View::waybillHeading(idOnly), QStringLiteral("WAYBILL #D-5"));
    EXPECT_EQ(View::waybillReference(idOnly), QStringLiteral("D-5"));
}

TEST(DispatchHistoryView, DispatchTimeIsLocalAndEnglish)
{
    // The local wall time of the instant, whatever zone the text was written in.
    const QDateTime instant = QDateTime(QDate(2025, 3, 4), QTime(9, 5, 33), Qt::UTC);
    const QDateTime local = instant.toLocalTime();
    // The expected text is put together by hand and not with formatEnglishDateTime, so a fault in
    // that function cannot hide itself. Hours follow the 12-hour clock, where 0 reads as 12: in a
    // zone three hours ahead of UTC the local time is 12:05, 12 % 12 is 0, and the result is
    // "12:05 PM".
    const QString expected = QString::number(local.date().day()) + QLatin1Char(' ')
                             + QStringList{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
                                           "Dec"}[local.date().month() - 1]
                             + QLatin1Char(' ') + QString::number(local.date().year()) + QStringLiteral(", ")
                             + QString::number(local.time().hour() % 12 == 0 ? 12 : local.time().hour() % 12)
                             + QLatin1Char(':') + QStringLiteral("%1").arg(local.time().minute(), 2, 10, QLatin1Char('0'))
                             + (local.time().hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
    // Four spellings of one instant, apart from the fraction of a second: 12:05:33 at three hours
    // ahead is 09:05:33 UTC. They differ in the separator, the fraction and the form of the
    // offset, and all have to be understood.
    for (const char *written : {"2025-03-04T09:05:33Z", "2025-03-04T09:05:33.123456+00:00", "2025-03-04 12:05:33+03",
                                "2025-03-04T12:05:33+0300"}) {
        SCOPED_TRACE(written);
        DispatchRecord row;
        row.insert(QStringLiteral("dispatched_at"), QString::fromUtf8(written));
        EXPECT_EQ(View::dispatchTimeText(row), expected);
    }
    // Text that is not a time is treated like a missing one and is not shown to the user.
    DispatchRecord broken;
    broken.insert(QStringLiteral("dispatched_at"), QStringLiteral("yesterday"));
    EXPECT_EQ(View::dispatchTimeText(broken), QStringLiteral("N/A"));
}

TEST(DispatchHistoryView, EnglishPatternKeepsItsWordsInEveryLanguage)
{
    const QDateTime morning(QDate(2025, 3, 4), QTime(9, 5), Qt::LocalTime);
    EXPECT_EQ(formatEnglishDateTime(morning, QStringLiteral("d MMM yyyy, h:mm a")), QStringLiteral("4 Mar 2025, 9:05 AM"));
    const QDateTime evening(QDate(2025, 9, 14), QTime(21, 40), Qt::LocalTime);
    EXPECT_EQ(formatEnglishDateTime(evening, QStringLiteral("d MMM yyyy, h:mm a")), QStringLiteral("14 Sep 2025, 9:40 PM"));
    // An invalid time gives an empty string here; the "N/A" seen on cards is added by
    // dispatchTimeText.
    EXPECT_EQ(formatEnglishDateTime(QDateTime(), QStringLiteral("d MMM yyyy")), QString());
}

TEST(DispatchHistoryView, WaybillRequestFromAFullRecord)
{
    // A fixed time handed in as the current one, so that the fallback for a missing dispatch time
    // can be compared exactly.
    const QDateTime now(QDate(2025, 6, 1), QTime(8, 0), Qt::LocalTime);
    DispatchRecord full;
    full.insert(QStringLiteral("dispatch_id"), QStringLiteral("D-1"));
    full.insert(QStringLiteral("dispatched_at"), QStringLiteral("2025-03-04T12:05:33+03:00"));
    full.insert(QStringLiteral("qr_token"), QStringLiteral("tok-1"));
    // The weight is stored as an integer and the bags as a double, so the request has to accept
    // either kind of number for its fields.
    full.insert(QStringLiteral("total_weight_kg"), 600);
    full.insert(QStringLiteral("total_bags"), 12.0);
    full.insert(QStringLiteral("quality_override_released"), true);
    full.insert(QStringLiteral("variance_reason"), QStringLiteral("scale drift"));
    // The second entry is not a map and has to be skipped without spoiling the rest, which is why
    // one line item is expected below.
    full.insert(QStringLiteral("line_items"),
                QVariantList{QVariantMap{{QStringLiteral("lot_code"), QStringLiteral("L1")}}, QStringLiteral("junk")});
    const WaybillShareRequest r = waybillShareRequestFor(full, now);
    EXPECT_EQ(r.waybillNumber, QStringLiteral("D-1"));
    EXPECT_EQ(r.destinationName, QStringLiteral("Destination Facility"));
    EXPECT_EQ(r.originFacilityName, QStringLiteral("Collection Hub"));
    EXPECT_EQ(r.driverName, QStringLiteral("N/A"));
    EXPECT_EQ(r.sealNumber, QStringLiteral("N/A"));
    // A time with a zone is read as UTC, not turned into local time.
    EXPECT_EQ(r.dispatchTime.timeSpec(), Qt::UTC);
    EXPECT_EQ(r.dispatchTime.time(), QTime(9, 5, 33));
    EXPECT_EQ(r.lineItems.size(), 1);
    EXPECT_EQ(r.totalBags, 12);
    EXPECT_EQ(r.totalWeightKg, 600.0);
    EXPECT_EQ(r.qrToken, QStringLiteral("tok-1"));
    EXPECT_EQ(r.varianceReason, QStringLiteral("scale drift"));
    EXPECT_TRUE(r.qualityOverrideReleased);
    // The file name is built from the number already settled on, which here is the dispatch id
    // because the record has no waybill number.
    EXPECT_EQ(waybillPdfFileName(r.waybillNumber), QStringLiteral("Kavendu_Waybill_D-1.pdf"));

    // The flag is given as the text "true" and must not count: only a real boolean marks the
    // override as released. The other fields show the fallbacks: the given current time for the
    // dispatch time, and no QR token at all.
    DispatchRecord bare;
    bare.insert(QStringLiteral("quality_override_released"), QStringLiteral("true"));
    const WaybillShareRequest fallback = waybillShareRequestFor(bare, now);
    EXPECT_EQ(fallback.waybillNumber, QStringLiteral("WAYBILL"));
    EXPECT_EQ(fallback.dispatchTime, now);
    EXPECT_FALSE(fallback.qualityOverrideReleased);
    EXPECT_FALSE(fallback.qrToken);
}
