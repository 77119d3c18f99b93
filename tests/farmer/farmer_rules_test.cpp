// Case tables of the farmer workspace's pure rules: bags, trace tokens, ledger dates,
// sealed batch texts, home texts and settlement cards.
#include "farmer_fixture.h"
#include "services/app_state.h"
#include "services/farmer/activity_ledger_rules.h"
#include "services/farmer/farmer_home_rules.h"
#include "services/farmer/farmer_settlements.h"
#include "services/farmer/harvest_form_rules.h"
#include "services/farmer/sealed_batch_rules.h"
#include "services/intake/bag_calculation.h"

namespace {

// ---- Bags ------------------------------------------------------------------------------------------

struct BagCase {
    // Net weight and capacity go into BagCalculation::fromNetWeight together; the three fields
    // after them are the expected result. With 100 kg over 60 kg bags that is 1 full bag, 40 kg
    // left over and 2 physical bags.
    double net;
    double capacity;
    int full;
    // The leftover in kilograms that no full bag holds. It is compared within 1e-9, so a case that
    // expects 0 fails if even a few grams are reported.
    double partial;
    // Full bags plus one more when a leftover remains: 135.5 kg gives 2 full bags and 15.5 kg, so
    // 3 bags to carry.
    int physical;
};

// Holds no state of its own; it exists so that GoogleTest can run the one test body below once for
// each BagCase.
class BagLines : public ::testing::TestWithParam<BagCase>
{
};

// Checks the three results of a single calculation together, because the physical count depends on
// whether the leftover was kept or dropped.
TEST_P(BagLines, FullBagsPartialAndPhysicalCount)
{
    const BagCase c = GetParam();
    const BagCalculation calc = BagCalculation::fromNetWeight(c.net, c.capacity);
    EXPECT_EQ(calc.fullBagCount, c.full);
    // A tolerance is needed because 120.006 minus 120 is not exactly 0.006 in binary floating
    // point. It stays far below 0.004, so the case of 120.004 still proves that its leftover was
    // dropped rather than returned.
    EXPECT_NEAR(calc.partialBagWeightKg, c.partial, 1e-9);
    EXPECT_EQ(calc.calculatedPhysicalBags(), c.physical);
}

// The pair 120.004 and 120.006 brackets the smallest leftover that counts as a bag: 4 g is dropped
// and leaves 2 bags, 6 g is kept and makes 3. Zero, negative and NaN weights, and a capacity of
// zero, must all give an empty result instead of a division or a negative count.
INSTANTIATE_TEST_SUITE_P(Cases, BagLines,
                         ::testing::Values(BagCase{100, 60, 1, 40, 2}, BagCase{120, 60, 2, 0, 2}, BagCase{120.004, 60, 2, 0, 2},
                                           BagCase{120.006, 60, 2, 0.006, 3}, BagCase{0, 60, 0, 0, 0}, BagCase{-5, 60, 0, 0, 0},
                                           BagCase{100, 0, 0, 0, 0}, BagCase{125, 60, 2, 5, 3}, BagCase{135.5, 60, 2, 15.5, 3},
                                           BagCase{std::numeric_limits<double>::quiet_NaN(), 60, 0, 0, 0}));

// Two texts are built from the same calculation. The form line prints the calculated number of
// bags, while the confirmation line prints the count handed to it, so the two may differ for one
// weight.
TEST(BagTexts, TheFormLineAndTheConfirmationLine)
{
    const std::optional<BagTypeOption> bag = HarvestRecords::platformBagType();
    // 125 kg fills two bags of 60 and leaves 5 kg, which needs a third bag. The leftover is
    // printed with one decimal even when it is whole.
    EXPECT_EQ(HarvestForm::bagLine(bag, BagCalculation::fromNetWeight(125, 60)), QStringLiteral("2 full + 5.0 kg = 3 bags"));
    // With nothing left over the "+ kg" part disappears instead of reading "+ 0.0 kg".
    EXPECT_EQ(HarvestForm::bagLine(bag, BagCalculation::fromNetWeight(120, 60)), QStringLiteral("2 full = 2 bags"));
    EXPECT_EQ(HarvestForm::bagLine(bag, BagCalculation::fromNetWeight(135.5, 60)), QStringLiteral("2 full + 15.5 kg = 3 bags"));
    // Without a bag type there is no capacity to divide by, so a prompt replaces the figures.
    EXPECT_EQ(HarvestForm::bagLine(std::nullopt, BagCalculation{}), QStringLiteral("Select a bag type to calculate count"));
    EXPECT_EQ(HarvestForm::bagOptionLabel(*bag), QStringLiteral("Standard 60 kg sisal bag (60 kg standard)"));
    // 135.5 kg calculates to 3 bags, yet the line ends in 4: the second argument is printed as
    // given, and the full and partial figures beside it still come from the weight.
    EXPECT_EQ(HarvestForm::confirmationCountLine(BagCalculation::fromNetWeight(135.5, 60), 4),
              QStringLiteral("2 full bag(s) + 15.5 kg partial bag = 4 physical bag(s)"));
    EXPECT_EQ(HarvestForm::confirmationCountLine(BagCalculation::fromNetWeight(60, 60), 1),
              QStringLiteral("1 full bag(s) = 1 physical bag(s)"));
    // The form's lines are English whatever the app's language.
    AppState::instance().language = QStringLiteral("Kiswahili");
    // The language belongs to the shared AppState instance. Both texts are taken while it is
    // Kiswahili and compared only after English is back, so no check runs with the changed
    // language in place.
    const QString swahiliLine = HarvestForm::bagLine(bag, BagCalculation::fromNetWeight(125, 60));
    const QString swahiliSingle = HarvestForm::bagLine(bag, BagCalculation::fromNetWeight(60, 60));
    AppState::instance().language = QStringLiteral("English");
    EXPECT_EQ(swahiliLine, QStringLiteral("2 full + 5.0 kg = 3 bags"));
    // One full bag and no leftover also covers the singular: "1 bag", not "1 bags".
    EXPECT_EQ(swahiliSingle, QStringLiteral("1 full = 1 bag"));
    // The area is rounded to one decimal for the option label, 1.23 to 1.2.
    EXPECT_EQ(HarvestForm::plotOptionLabel(QStringLiteral("Upper field"), 1.23), QStringLiteral("Upper field (1.2 Ha)"));
}

// Pins how a loosely typed row becomes a bag type: which key supplies the id, what a missing value
// turns into, and which bad value is refused outright.
TEST(BagTypeRows, IdNameAndWeightsFromARow)
{
    EXPECT_EQ(BagTypeOption::fromMap({{"id", "jute"}}).id, QStringLiteral("jute"));
    // When both keys are present "bag_type_id" wins; "id" is used only in its absence, as in the
    // row before.
    EXPECT_EQ(BagTypeOption::fromMap({{"id", "jute"}, {"bag_type_id", "pp"}}).id, QStringLiteral("pp"));
    // A numeric id is accepted and kept as text, so ids can be compared as strings whatever type
    // the row carried.
    EXPECT_EQ(BagTypeOption::fromMap({{"bag_type_id", 7}}).id, QStringLiteral("7"));
    // An empty row does not throw. It yields a placeholder name, a weight of 0 and no tare, and
    // isUsable() is what keeps such an entry apart from a real bag type.
    const BagTypeOption bare = BagTypeOption::fromMap({});
    EXPECT_EQ(bare.id, QString());
    EXPECT_EQ(bare.displayName, QStringLiteral("Standard bag"));
    EXPECT_EQ(bare.standardWeightKg, 0);
    EXPECT_FALSE(bare.tareWeightKg.has_value());
    EXPECT_FALSE(bare.isUsable());
    // A missing weight reads as 0, but a weight that is present and not a number throws. Callers
    // therefore have to be ready for BagTypeRowError when reading rows.
    EXPECT_THROW(BagTypeOption::fromMap({{"id", "x"}, {"standard_weight_kg", "sixty"}}), BagTypeRowError);
}

// ---- Harvest form -----------------------------------------------------------------------------------

TEST(HarvestFormRules, FieldTextsAndVarieties)
{
    // The validators return the message to show, and an empty string when the value passes. An
    // untouched field has its own message, different from the one for a bad number.
    EXPECT_EQ(HarvestForm::weightError(QString()), QStringLiteral("Please enter weight"));
    // Blanks are not treated as an untouched field here: they reach the number rule and fail
    // there, hence the other message.
    EXPECT_EQ(HarvestForm::weightError(QStringLiteral("  ")), QStringLiteral("Enter a weight above 0"));
    EXPECT_EQ(HarvestForm::weightError(QStringLiteral("0")), QStringLiteral("Enter a weight above 0"));
    EXPECT_EQ(HarvestForm::weightError(QStringLiteral("inf")), QStringLiteral("Enter a weight above 0"));
    // Blanks around a valid number are tolerated.
    EXPECT_EQ(HarvestForm::weightError(QStringLiteral(" 12.5 ")), QString());
    // The second argument decides whether an empty moisture field is an error: false demands a
    // value, true lets it stay empty.
    EXPECT_EQ(HarvestForm::moistureError(QString(), false), QStringLiteral("Enter moisture"));
    EXPECT_EQ(HarvestForm::moistureError(QString(), true), QString());
    EXPECT_EQ(HarvestForm::moistureError(QStringLiteral("   "), false), QString()) << "blanks pass the field rule";
    // Just above the upper end of the range, so the limit is tested with a fraction and not only
    // with whole numbers.
    EXPECT_EQ(HarvestForm::moistureError(QStringLiteral("100.1"), false), QStringLiteral("Enter 0–100%"));
    EXPECT_EQ(HarvestForm::countError(QStringLiteral("0")), QStringLiteral("Enter at least 1 bag"));
    EXPECT_EQ(HarvestForm::countError(QStringLiteral("x")), QStringLiteral("Enter at least 1 bag"));
    // Blanks around the reason do not count towards its length. " ab " has four characters but
    // only two of substance and is refused, while "abc" is long enough.
    EXPECT_EQ(HarvestForm::reasonError(QStringLiteral(" ab ")), QStringLiteral("Explain the bag-count difference"));
    EXPECT_EQ(HarvestForm::reasonError(QStringLiteral("abc")), QString());
    // The commodity is matched without regard to case or surrounding blanks. Only the first
    // variety is compared, so the rest of the list can change without touching this test.
    EXPECT_EQ(HarvestForm::commonVarieties(QStringLiteral(" TEA ")).first(), QStringLiteral("TRFK 31/8"));
    // The text need not be exactly "coffee": "green coffee" still leads to the coffee varieties.
    EXPECT_EQ(HarvestForm::commonVarieties(QStringLiteral("green coffee")).first(), QStringLiteral("Arabica"));
    // A commodity with no list of its own gets this generic one, compared in full and in order.
    EXPECT_EQ(HarvestForm::commonVarieties(QStringLiteral("Soy")),
              (QStringList{"Local variety", "Improved variety", "Other"}));
}

// ---- Ledger dates -----------------------------------------------------------------------------------

struct DateCase {
    // Used as the suffix of the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char *name;
    QDateTime time;
    // Kept as UTF-8 bytes and decoded when compared.
    const char *label;
};

// Carries no state; the fixed moment the labels are measured from is the constant below, shared
// with the other ledger tests.
class LedgerDates : public ::testing::TestWithParam<DateCase>
{
};

// Now: Wednesday 4 March 2026, 09:05.
const QDateTime kLedgerNow(QDate(2026, 3, 4), QTime(9, 5));

// The current moment is passed in rather than read from the clock, so weekday and month labels
// come out the same on whatever day the test runs.
TEST_P(LedgerDates, GroupLabels)
{
    EXPECT_EQ(ActivityLedger::dateGroupHeader(GetParam().time, kLedgerNow), QString::fromUtf8(GetParam().label));
}

// "Today" and "Yesterday" go by calendar day: 23:59 on 3 March is only about nine hours before
// 09:05 on the 4th, yet it is yesterday. Older entries get a weekday up to the week's edge; 26
// February 09:06 is one minute short of six days back, and 24 February falls to the month. Ahead
// of now, 22 h 55 min still gets a weekday, while 47 h 55 min gets the month.
INSTANTIATE_TEST_SUITE_P(
    Cases, LedgerDates,
    ::testing::Values(DateCase{"EarlierToday", QDateTime(QDate(2026, 3, 4), QTime(0, 1)), "Today"},
                      DateCase{"Yesterday", QDateTime(QDate(2026, 3, 3), QTime(23, 59)), "Yesterday"},
                      DateCase{"ThreeDaysAgo", QDateTime(QDate(2026, 3, 1), QTime(10, 0)), "Sunday, 1 Mar"},
                      DateCase{"SixDaysAgo", QDateTime(QDate(2026, 2, 26), QTime(9, 6)), "Thursday, 26 Feb"},
                      DateCase{"EightDaysAgo", QDateTime(QDate(2026, 2, 24), QTime(9, 0)), "February 2026"},
                      DateCase{"TwoDaysAhead", QDateTime(QDate(2026, 3, 6), QTime(9, 0)), "March 2026"},
                      DateCase{"TomorrowWithinADay", QDateTime(QDate(2026, 3, 5), QTime(8, 0)), "Thursday, 5 Mar"}),
    [](const ::testing::TestParamInfo<DateCase> &info) { return std::string(info.param.name); });

// Fills only the fields that the ledger rules are tested on here; whatever else an entry holds
// keeps its default. Details are optional because most entries need just a type and a title.
ActivityEntry ledgerEntry(const QString &id, const QString &type, const QString &title, const QDateTime &at, const QString &details = {})
{
    ActivityEntry e;
    e.id = id;
    e.type = type;
    e.title = title;
    e.timestamp = at;
    e.details = details;
    return e;
}

// Covers the filter behind the ledger list: credit entries are dropped first, whatever the chosen
// type, and the rest must satisfy both the type and the query.
TEST(LedgerVisibility, CreditRecordsNeverShowAndTheQueryReadsAllThreeTexts)
{
    // Entries 2, 3 and 5 must stay hidden, each for a different reason: the word credit in the
    // type in another case, the same word in the title only, and the type "Repayment", which does
    // not contain it at all.
    const QList<ActivityEntry> entries{
        ledgerEntry("1", "Fertilizer", "Applied", kLedgerNow, "[Upper | NPK 17-17-17 Compound] 50kg"),
        ledgerEntry("2", "Input CREDIT", "Loan", kLedgerNow),
        ledgerEntry("3", "Pruning", "Credit Request sent", kLedgerNow),
        ledgerEntry("4", "GIS Map", "Plot submitted", kLedgerNow),
        ledgerEntry("5", "Repayment", "Paid", kLedgerNow),
    };
    // Reduces a list to its ids, so that a comparison covers both which entries are left and their
    // order.
    auto ids = [](const QList<ActivityEntry> &list) {
        QStringList out;
        for (const ActivityEntry &e : list)
            out << e.id;
        return out;
    };
    EXPECT_EQ(ids(ActivityLedger::visibleEntries(entries, "All", "")), (QStringList{"1", "4"}));
    // "npk" occurs only in the details of entry 1, which shows that the details are searched too
    // and that case is ignored.
    EXPECT_EQ(ids(ActivityLedger::visibleEntries(entries, "All", "nPk")), QStringList{"1"});
    EXPECT_EQ(ids(ActivityLedger::visibleEntries(entries, "Fertilizer", "")), QStringList{"1"});
    EXPECT_EQ(ids(ActivityLedger::visibleEntries(entries, "fertilizer", "")), QStringList{}) << "the type matches exactly";
    // Without a query the title is built around the chosen type, so the filter "All" yields "No
    // All activities". A query switches to the wording about matches.
    EXPECT_EQ(ActivityLedger::emptyTitle("All", ""), QStringLiteral("No All activities logged"));
    EXPECT_EQ(ActivityLedger::emptyTitle("All", "x"), QStringLiteral("No matching activities"));
    // Two types share one icon, so the icon alone does not identify an entry's type.
    EXPECT_EQ(ActivityLedger::typeIcon("GIS Map"), ActivityLedger::typeIcon("EUDR Audit"));
    EXPECT_EQ(ActivityLedger::typeColor("GIS Map"), 0xFF15803Du);
}

// Checks the flat list that a view can show directly: a header row before each day's entries, in
// the order in which the days first appear.
TEST(LedgerGroups, LabelsInFirstOrderWithTheirCounts)
{
    // Given newest first, with b and c on the same day, so that one group holds a single entry and
    // the other holds two.
    const QList<ActivityEntry> visible{
        ledgerEntry("a", "Harvest", "x", QDateTime(QDate(2026, 3, 4), QTime(8, 0))),
        ledgerEntry("b", "Harvest", "y", QDateTime(QDate(2026, 3, 3), QTime(8, 0))),
        ledgerEntry("c", "Harvest", "z", QDateTime(QDate(2026, 3, 3), QTime(7, 0))),
    };
    const QList<ActivityLedger::Row> rows = ActivityLedger::groupedRows(visible, kLedgerNow);
    // Three entries over two days make five rows: header, a, header, b, c. The size is asserted
    // because the indexes below would otherwise run past the end.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows[0].isHeader);
    EXPECT_EQ(rows[0].label, QStringLiteral("Today"));
    EXPECT_EQ(ActivityLedger::logCountText(rows[0].groupCount), QStringLiteral("1 log"));
    EXPECT_EQ(rows[2].label, QStringLiteral("Yesterday"));
    EXPECT_EQ(ActivityLedger::logCountText(rows[2].groupCount), QStringLiteral("2 logs"));
    // The index points into the list of visible entries, not into the rows and not into the day: c
    // is row 4 but entry 2.
    EXPECT_EQ(rows[4].entryIndex, 2);
    // Day and month are written without leading zeros, hours and minutes with them.
    EXPECT_EQ(ActivityLedger::formatFullDate(QDateTime(QDate(2026, 3, 4), QTime(9, 5))), QStringLiteral("4/3/2026 at 09:05"));
    // The selected entry falls back to the first visible one.
    EXPECT_EQ(ActivityLedger::selectedIndex(visible, QStringLiteral("gone")), std::optional<int>(0));
    EXPECT_EQ(ActivityLedger::selectedIndex(visible, QStringLiteral("c")), std::optional<int>(2));
    // With no visible entries there is nothing to fall back to, so the result is empty rather than
    // 0.
    EXPECT_EQ(ActivityLedger::selectedIndex({}, QStringLiteral("c")), std::nullopt);
}

// ---- Sealed batches -------------------------------------------------------------------------------

BatchItem sealedBatch(const QString &id, const QDateTime &at, const QString &commodity = QStringLiteral("Coffee"))
{
    // A batch counts as sealed unless a test says otherwise: isSealed is not set here, and the
    // tests that want an active batch switch it off themselves.
    BatchItem b;
    b.batchId = id;
    b.timestamp = at;
    b.commodity = commodity;
    // Round figures keep the sums easy to follow: two batches make 200 kg, and 100 kg in 2 bags
    // would average 50 kg a bag.
    b.weight = 100;
    b.bags = 2;
    b.plotName = QStringLiteral("Upper field");
    return b;
}

// Uses three batches that differ in status, day and commodity, and checks the badge, the filter
// and the grouping against the same data.
TEST(SealedBatchRules, StatusFiltersSearchAndGroups)
{
    BatchItem active = sealedBatch("B-ACT", QDateTime(QDate(2026, 3, 4), QTime(0, 1)));
    active.isSealed = false;
    // The commodity has stray blanks and a lower-case name on purpose. It must be listed trimmed
    // as "maize" and still be found by the filter "Maize".
    BatchItem received = sealedBatch("B-REC", QDateTime(QDate(2026, 3, 3), QTime(23, 59)), QStringLiteral(" maize "));
    received.batchStatus = QStringLiteral("received_at_coop");
    const BatchItem sealed = sealedBatch("B-SEAL", QDateTime(QDate(2026, 3, 4), QTime(8, 0)));
    // Deliberately not in order of time: the oldest comes first, and the 00:01 batch precedes the
    // 08:00 one, so the sorting inside a group can be seen.
    const QList<BatchItem> batches{received, active, sealed};

    EXPECT_EQ(SealedBatches::statusBadge(sealed), QStringLiteral("SEALED"));
    EXPECT_EQ(SealedBatches::statusBadge(active), QStringLiteral("ACTIVE"));
    // A status of the batch's own takes the place of SEALED, shown in capitals and with blanks for
    // underscores.
    EXPECT_EQ(SealedBatches::statusBadge(received), QStringLiteral("RECEIVED AT COOP"));
    SealedBatches::Filter filter;
    filter.status = QStringLiteral("sealed");
    EXPECT_TRUE(SealedBatches::matches(sealed, filter));
    EXPECT_FALSE(SealedBatches::matches(active, filter));
    filter.status = QStringLiteral("dispatched");
    EXPECT_FALSE(SealedBatches::matches(received, filter));
    // Each step starts from a fresh filter; otherwise the status set before would still apply and
    // hide what the search does.
    filter = {};
    // Neither the id B-ACT, nor the commodity, nor the plot name contains "active", so this match
    // can only come from the batch's status.
    filter.search = QStringLiteral("active");
    EXPECT_TRUE(SealedBatches::matches(active, filter));
    filter = {};
    filter.search = QStringLiteral("   ");
    EXPECT_TRUE(filter.active()) << "blanks count as an active filter";
    EXPECT_TRUE(SealedBatches::matches(sealed, filter)) << "and filter nothing";
    filter = {};
    filter.commodity = QStringLiteral("Maize");
    EXPECT_TRUE(SealedBatches::matches(received, filter));
    // "All" leads, and the commodities follow in the order in which they are first met, not
    // alphabetically: maize belongs to the first batch of the list.
    EXPECT_EQ(SealedBatches::commodityOptions(batches), (QStringList{"All", "maize", "Coffee"}));

    const QList<SealedBatches::DayGroup> groups = SealedBatches::groups(batches, {});
    ASSERT_EQ(groups.size(), 2) << "23:59 and 00:01 fall on two days";
    EXPECT_EQ(groups[0].batches.first().batchId, QStringLiteral("B-SEAL")) << "newest first";
    // A group's weight has one decimal while the header chip above the list shows whole kilograms,
    // so the two totals are formatted separately.
    EXPECT_EQ(SealedBatches::groupSummary(groups[0]), QStringLiteral("· 2 batches (200.0 kg)"));
    EXPECT_EQ(SealedBatches::groupSummary(groups[1]), QStringLiteral("· 1 batch (100.0 kg)"));
    EXPECT_EQ(SealedBatches::headerChip(batches), QStringLiteral("3 batches · 300 kg"));
    // Counts in the count's form, one batch and one bag included.
    EXPECT_EQ(SealedBatches::headerChip({sealed}), QStringLiteral("1 batch · 100 kg"));
    BatchItem bags = sealed;
    // Zero takes the plural, as English does, and only 1 takes the singular.
    for (const auto &[count, text] : {std::pair{0, "0 bags"}, std::pair{1, "1 bag"}, std::pair{3, "3 bags"}}) {
        bags.bags = count;
        EXPECT_EQ(SealedBatches::bagsText(bags), QString::fromLatin1(text)) << count;
    }
    // English counts whatever the app's language.
    AppState::instance().language = QStringLiteral("Kiswahili");
    bags.bags = 3;
    // Both texts are captured before the language is put back, as in the bag texts, so that the
    // comparisons run in English again.
    const QString swahiliBags = SealedBatches::bagsText(bags);
    const QString swahiliChip = SealedBatches::headerChip(batches);
    AppState::instance().language = QStringLiteral("English");
    EXPECT_EQ(swahiliBags, QStringLiteral("3 bags"));
    EXPECT_EQ(swahiliChip, QStringLiteral("3 batches · 300 kg"));
}

// A batch is tied to its plot by name alone, and names can repeat. The claim may therefore be made
// only if at least one plot has the name and all plots with that name are verified.
TEST(SealedBatchRules, TheReceiptClaimNeedsEveryPlotOfTheNameVerified)
{
    // Sets just the fields the rule looks at; the ids differ so that two plots with the same name
    // remain two plots.
    auto plot = [](const char *id, const char *name, const char *status) {
        PlotItem p;
        p.id = QLatin1String(id);
        p.name = QLatin1String(name);
        p.verificationStatus = QLatin1String(status);
        return p;
    };
    const PlotItem upper = plot("P1", "Upper field", PlotStatus::verified);
    const PlotItem lower = plot("P2", "Lower field", PlotStatus::pending);
    const PlotItem flagged = plot("P3", "Upper field", PlotStatus::flagged);
    // An empty plot list and an unknown name both expect false. A bare "all of them are verified"
    // check would be true for no plots at all, which is the mistake these rows guard against.
    const struct
    {
        QList<PlotItem> plots;
        const char *name;
        bool claim;
    } cases[] = {
        {{upper, lower}, "Upper field", true},
        {{upper, lower}, "Lower field", false},
        {{upper, lower}, "River field", false}, // a plot removed since the seal
        {{}, "Upper field", false},
        {{upper, flagged}, "Upper field", false}, // two plots of one name, one flagged
        {{upper}, "upper field", false},          // names match exactly
    };
    for (const auto &c : cases)
        EXPECT_EQ(SealedBatches::plotVerified(c.plots, QLatin1String(c.name)), c.claim) << c.name;
}

// Collects the text rules of the sealed batch screens and receipts, most of them about what to
// print when a value is missing or unfit.
TEST(SealedBatchRules, DayHeadersTimesAndTexts)
{
    const QDate today(2026, 3, 4);
    EXPECT_EQ(SealedBatches::formatDateGroup(today, today), QStringLiteral("Today · 4 Mar 2026"));
    EXPECT_EQ(SealedBatches::formatDateGroup(QDate(2026, 3, 3), today), QStringLiteral("Yesterday · 3 Mar 2026"));
    // Within the current year the year is left out; the next case, one day before that year began,
    // has to include it.
    EXPECT_EQ(SealedBatches::formatDateGroup(QDate(2026, 1, 5), today), QStringLiteral("Monday, 5 January"));
    EXPECT_EQ(SealedBatches::formatDateGroup(QDate(2025, 12, 31), today), QStringLiteral("Wednesday, 31 December 2025"));
    // A date ahead of today gets the same long form; it is not mistaken for today or yesterday.
    EXPECT_EQ(SealedBatches::formatDateGroup(QDate(2026, 3, 6), today), QStringLiteral("Friday, 6 March"));
    EXPECT_EQ(SealedBatches::timeText(QDateTime(today, QTime(14, 7))), QStringLiteral("2:07 PM"));

    BatchItem coffee = sealedBatch("B", QDateTime(today, QTime(9, 0)));
    // Coffee ignores this field: its moisture is what the farmer declared, and so the text still
    // says that nothing was declared.
    coffee.moisture = 12;
    EXPECT_EQ(SealedBatches::farmerMoisture(coffee), QStringLiteral("Not declared at harvest"));
    // A declared 0 is a value and not a gap, which only works because the field is optional and
    // tested for presence rather than for being non-zero.
    coffee.declaredMoisturePercent = 0;
    EXPECT_EQ(SealedBatches::farmerMoisture(coffee), QStringLiteral("0.0%"));
    // Other commodities do use the plain moisture field, with their own wording as long as it is
    // not filled.
    BatchItem maize = sealedBatch("M", QDateTime(today, QTime(9, 0)), QStringLiteral("Maize"));
    EXPECT_EQ(SealedBatches::farmerMoisture(maize), QStringLiteral("Not recorded"));
    maize.moisture = 13.27;
    EXPECT_EQ(SealedBatches::farmerMoisture(maize), QStringLiteral("13.3%"));
    EXPECT_EQ(SealedBatches::coffeeFormLabel(QStringLiteral("legacy_unknown")), QStringLiteral("Legacy form pending review"));
    EXPECT_EQ(SealedBatches::coffeeFormLabel(std::nullopt), QStringLiteral("Form not recorded"));

    // A batch without a stored bag type gets an average per bag: 1000 kg over 3 bags is 333.3,
    // shown as 333.
    BatchItem heavy = sealedBatch("H", QDateTime(today, QTime(9, 0)));
    heavy.weight = 1000;
    heavy.bags = 3;
    EXPECT_EQ(SealedBatches::bagSnapshotLabel(heavy), QStringLiteral("Standard bag (~333 kg/bag)"));
    EXPECT_EQ(SealedBatches::receiptPackaging(heavy), QStringLiteral("Standard bag (~333 KG)"));
    // With no bags there is nothing to divide by, so the text drops the weight altogether.
    heavy.bags = 0;
    EXPECT_EQ(SealedBatches::receiptPackaging(heavy), QStringLiteral("Standard Bag"));
    // A weight per bag that no integer holds was cast to one: the label falls back.
    heavy.bags = 1;
    // With one bag the weight per bag equals the weight. 9.3e18 lies just above the largest 64-bit
    // integer, about 9.22e18, and converting such a double to an integer is undefined in C++, so
    // the range must be tested before the cast.
    for (const double weight : {1e300, 9.3e18, qInf()}) {
        heavy.weight = weight;
        EXPECT_EQ(SealedBatches::bagSnapshotLabel(heavy), QStringLiteral("Standard bag")) << weight;
        EXPECT_EQ(SealedBatches::receiptPackaging(heavy), QStringLiteral("Standard Bag")) << weight;
    }
    // Covers the other end of the range and NaN, for which every ordered comparison is false; a
    // check written as "refuse if too large" would miss it.
    for (const double weight : {-1e300, qQNaN()}) {
        heavy.weight = weight;
        EXPECT_EQ(SealedBatches::bagSnapshotLabel(heavy), QStringLiteral("Standard bag")) << weight;
    }
    heavy.weight = 1000;
    BatchItem packed = sealedBatch("P", QDateTime(today, QTime(9, 0)));
    // Once a batch carries the bag data stored with it, that data is printed and the average is
    // not: 100 kg in 2 bags would otherwise read 50 kg a bag.
    packed.bagTypeName = QStringLiteral("Sisal");
    packed.bagStandardWeightKg = 60;
    packed.fullBagCount = 2;
    packed.partialBagWeightKg = 15.5;
    EXPECT_EQ(SealedBatches::bagSnapshotLabel(packed), QStringLiteral("Sisal (60 kg) - 2 full + 15.5 kg partial"));
    EXPECT_EQ(SealedBatches::receiptPackaging(packed), QStringLiteral("Sisal (60 KG)"));
    // Grade, variety and warehouse were not set on this batch. The grade stays empty, whereas
    // variety and warehouse arrive with a default text that a receipt can print.
    const SealedBatches::ReceiptValues v = SealedBatches::receiptValues(packed);
    EXPECT_EQ(v.measurementLabel, QStringLiteral("Farmer-declared moisture"));
    EXPECT_EQ(v.coffeeFormLabel, std::optional<QString>(QStringLiteral("Form not recorded")));
    EXPECT_FALSE(v.grade.has_value());
    EXPECT_EQ(v.variety, QStringLiteral("Standard"));
    EXPECT_EQ(v.warehouseLocation, QStringLiteral("Warehouse A"));
}

// ---- Home ---------------------------------------------------------------------------------------------

struct NameCase {
    // UTF-8 text as a farmer might enter it, including empty, blank and unevenly spaced names.
    const char *name;
    const char *initials;
    const char *title;
    // The expected font size, which shrinks as the title grows.
    double points;
};

// Stateless; each NameCase runs through initials, title and size in one go.
class HubNames : public ::testing::TestWithParam<NameCase>
{
};

// Follows one name through the three rules, because the size is worked out from the finished title
// and not from the name.
TEST_P(HubNames, InitialsTitleAndItsSize)
{
    const NameCase c = GetParam();
    const QString name = QString::fromUtf8(c.name);
    EXPECT_EQ(FarmerHome::initials(name), QString::fromUtf8(c.initials));
    // The title handed on includes the blank and the waving hand. That adds three UTF-16 units, so
    // a 22-letter first name makes a string of 25.
    const QString title = FarmerHome::hubTitle(name);
    EXPECT_EQ(title, QString::fromUtf8(c.title));
    EXPECT_EQ(FarmerHome::hubTitlePointSize(title), c.points);
}

// Empty and blank names fall back to "Farmer". A single word gives its first two letters as
// initials, several words give the first letters of the first two. The long names mark the size
// steps: 22 letters keep 16 points, 23 drop to 14 and 33 are at 12.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, HubNames,
    ::testing::Values(NameCase{"", "F", "Farmer \U0001F44B", 16}, NameCase{"   ", "F", "Farmer \U0001F44B", 16},
                      NameCase{"amina", "AM", "amina \U0001F44B", 16}, NameCase{"A", "A", "A \U0001F44B", 16},
                      NameCase{"  amina  wanjiru   kamau ", "AW", "amina \U0001F44B", 16},
                      NameCase{"Amina Wanjiru Kamau", "AW", "Amina \U0001F44B", 16},
                      NameCase{"Abcdefghijklmnopqrstuv", "AB", "Abcdefghijklmnopqrstuv \U0001F44B", 16},
                      NameCase{"Abcdefghijklmnopqrstuvw", "AB", "Abcdefghijklmnopqrstuvw \U0001F44B", 14},
                      NameCase{"Abcdefghijklmnopqrstuvwxyzabcdefg", "AB", "Abcdefghijklmnopqrstuvwxyzabcdefg \U0001F44B", 12.5}));

// Groups the small text rules of the home screen, tested at the values where their result changes.
TEST(HomeTexts, GreetingsNoticesAndFigures)
{
    // The hours 11, 12, 16 and 17 sit on both sides of the two changes: afternoon begins at 12 and
    // evening at 17.
    EXPECT_EQ(FarmerHome::greeting(11), QStringLiteral("Good morning,"));
    EXPECT_EQ(FarmerHome::greeting(12), QStringLiteral("Good afternoon,"));
    EXPECT_EQ(FarmerHome::greeting(16), QStringLiteral("Good afternoon,"));
    EXPECT_EQ(FarmerHome::greeting(17), QStringLiteral("Good evening,"));
    EXPECT_EQ(FarmerHome::dashboardGreeting(8, QString()), QStringLiteral("Good morning, Farmer \U0001F44B"));
    // The four calls cover the whole table of two flags, and each pair has a notice of its own;
    // only false with true shows none.
    EXPECT_EQ(FarmerHome::notice(true, false), FarmerHome::Notice::onboardingIncomplete);
    EXPECT_EQ(FarmerHome::notice(true, true), FarmerHome::Notice::regulatoryNotice);
    EXPECT_EQ(FarmerHome::notice(false, false), FarmerHome::Notice::mappingRequired);
    EXPECT_EQ(FarmerHome::notice(false, true), FarmerHome::Notice::none);
    EXPECT_EQ(FarmerHome::plotsSubtitle(0, 0), QStringLiteral("~0.0 Acres • 0 Mapped Plots"));
    EXPECT_EQ(FarmerHome::plotsSubtitle(1, 1), QStringLiteral("~2.5 Acres • 1 Mapped Plot"));
    // Two hectares are about 4.94 acres, shown as 4.9. Rounding one hectare to 2.5 first and then
    // doubling would give 5.0, so rounding has to come last.
    EXPECT_EQ(FarmerHome::plotsSubtitle(2, 2), QStringLiteral("~4.9 Acres • 2 Mapped Plots"));
    // A limit of 0 must give a share of 0 rather than a division by zero, and using more than the
    // limit stops at 1, so a progress bar cannot overflow.
    EXPECT_EQ(FarmerHome::usedShare(500, 0), 0);
    EXPECT_EQ(FarmerHome::usedShare(700, 500), 1);
    EXPECT_EQ(FarmerHome::percentText(FarmerHome::usedShare(85, 100)), QStringLiteral("85%"));
    EXPECT_EQ(FarmerHome::fixed(987.6, 0), QStringLiteral("988"));
    EXPECT_EQ(FarmerHome::syncButtonLabel(true, 3), QStringLiteral("Sync Now (3 items)"));
    EXPECT_EQ(FarmerHome::syncButtonLabel(true, 0), QStringLiteral("All Records Synced"));
    // Being offline takes precedence over the pending count: the same 3 items that read "Sync Now"
    // online ask the user to go online first.
    EXPECT_EQ(FarmerHome::syncButtonLabel(false, 3), QStringLiteral("Go Online to Sync"));
    AppState::instance().language = QStringLiteral("Kiswahili");
    const QString swahiliLabel = FarmerHome::syncButtonLabel(true, 3);
    AppState::instance().language = QStringLiteral("English");
    EXPECT_EQ(swahiliLabel, QStringLiteral("Sync Now (3 items)")) << "English whatever the app's language";
    EXPECT_FALSE(FarmerHome::syncButtonEnabled(false, 3));
}

// The claim needs both conditions at once, and each of the first three checks takes one of them
// away.
TEST(HomeClaims, TheEudrClaimsNeedVerifiedKycAndEveryPlotVerified)
{
    PlotItem verified;
    verified.verificationStatus = QStringLiteral("VERIFIED_DEFORESTATION_FREE");
    // Its status is left at the default, which must not pass as verified.
    PlotItem pending;
    // Verified identity without any plot is not enough; as with the receipt claim, an empty list
    // must not count as fully verified.
    EXPECT_FALSE(FarmerHome::eudrClaimHolds(true, {}));
    EXPECT_FALSE(FarmerHome::eudrClaimHolds(false, {verified}));
    EXPECT_FALSE(FarmerHome::eudrClaimHolds(true, {verified, pending}));
    EXPECT_TRUE(FarmerHome::eudrClaimHolds(true, {verified, verified}));
    // The baseline has three stages: no plots yet, plots not all verified, and verified. Each has
    // a wording of its own, and only the last may say "Verified".
    EXPECT_EQ(FarmerHome::baselineText(FarmerHome::baseline(true, {})), QStringLiteral("Dec 31, 2020 Baseline: Pending Plot Mapping"));
    EXPECT_EQ(FarmerHome::baselineText(FarmerHome::baseline(true, {pending})),
              QStringLiteral("Dec 31, 2020 Baseline: Verification Pending"));
    EXPECT_EQ(FarmerHome::baselineText(FarmerHome::baseline(true, {verified})), QStringLiteral("Dec 31, 2020 Forest Baseline: Verified"));
}

// Widths come in pairs one pixel apart, which shows that a threshold belongs to the wider layout:
// 639 has two columns, 640 has three.
TEST(HomeGrids, ColumnsByWidth)
{
    EXPECT_EQ(FarmerHome::farmActivitiesGrid(639).columns, 2);
    EXPECT_EQ(FarmerHome::farmActivitiesGrid(640).columns, 3);
    EXPECT_EQ(FarmerHome::farmActivitiesGrid(959).columns, 3);
    EXPECT_EQ(FarmerHome::farmActivitiesGrid(960).columns, 4);
    EXPECT_EQ(FarmerHome::complianceGrid(799).columns, 2);
    EXPECT_EQ(FarmerHome::complianceGrid(800).columns, 3);
}

// ---- Settlement cards ---------------------------------------------------------------------------------

struct CardCase {
    // Becomes part of the test's name, so it follows the same rules as the date cases: unique,
    // with letters, digits and underscores only.
    const char *name;
    // The row as a map of named values. Leaving a key out is how a case says that the value is
    // missing.
    QVariantMap row;
    const char *status;
    bool paid;
    const char *title;
    const char *body;
    const char *amount;
    // Not a count of the body's lines: the cases with gross and deductions have two lines and
    // still expect false, while a payment reference or a reason expects true.
    bool threeLine;
};

// Stateless; the table below supplies the rows.
class SettlementCards : public ::testing::TestWithParam<CardCase>
{
};

// Compares the whole card built from a row, so that a change in one text cannot slip by while the
// others still match.
TEST_P(SettlementCards, TheCardOfARow)
{
    const CardCase c = GetParam();
    const SettlementCard card = SettlementCard::fromRow(c.row);
    EXPECT_EQ(card.status, QString::fromUtf8(c.status));
    EXPECT_EQ(card.paid, c.paid);
    EXPECT_EQ(card.title, QString::fromUtf8(c.title));
    EXPECT_EQ(card.body, QString::fromUtf8(c.body));
    EXPECT_EQ(card.amount, QString::fromUtf8(c.amount));
    EXPECT_EQ(card.threeLine, c.threeLine);
}

// The settlement's status comes first, then the batch's, then "pending". Deductions alone print
// nothing, while a gross amount alone prints deductions of 0.00. Numbers may arrive as text.
// Adjustments are joined with "; ", and their types lose the underscore, so input_credit reads
// "input credit: CAN". The amount stays empty when the row has no net amount.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettlementCards,
    ::testing::Values(
        // The status with blanks for "_", amounts "KES" and two decimals as the view returns them.
        CardCase{"NoStatus", {}, "pending", false, "Batch", "Green coffee beans • pending", "", false},
        CardCase{"PaidWithReference",
                 {{"batch_id", "B-1"}, {"settlement_status", "paid"}, {"net_amount", 1500}, {"payment_reference", "MP-77"}},
                 "paid", true, "B-1", "Green coffee beans • paid\nRef: MP-77", "KES 1500.00", true},
        CardCase{"DeductionsWithoutGross", {{"batch_status", "awaiting_pricing"}, {"deductions_amount", 30}}, "awaiting pricing", false,
                 "Batch", "Green coffee beans • awaiting pricing", "", false},
        CardCase{"GrossWithoutDeductions", {{"commodity", "Cherry"}, {"gross_amount", 1234567.5}}, "pending", false, "Batch",
                 "Cherry • pending\nGross: KES 1234567.50 • Deductions: KES 0.00", "", false},
        CardCase{"GrossAndDeductionsAsText", {{"gross_amount", "1200"}, {"deductions_amount", "150.25"}, {"net_amount", "1049.75"}},
                 "pending", false, "Batch", "Green coffee beans • pending\nGross: KES 1200.00 • Deductions: KES 150.25", "KES 1049.75",
                 false},
        CardCase{"TwoAdjustmentsAndAReason",
                 {{"settlement_status", "disputed"},
                  {"approved_adjustments",
                   QVariantList{QVariantMap{{"type", "input_credit"}, {"reason", "CAN"}}, QVariantMap{{"type", "levy"}, {"reason", "coop"}}}},
                  {"exception_reason", "weight query"}},
                 "disputed", false, "Batch",
                 "Green coffee beans • disputed\nDeduction details: input credit: CAN; levy: coop\nReason: weight query", "", true}),
    [](const ::testing::TestParamInfo<CardCase> &info) { return std::string(info.param.name); });

} // namespace
