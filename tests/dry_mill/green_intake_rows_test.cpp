// The green-coffee intake's row rules without widgets: the receiving warehouse choice, the
// tab filters, the statistics, the variance label, the receipt checks and the notes.
#include "services/dry_mill/green_intake_rows.h"

#include <gtest/gtest.h>

namespace {

// Builds the loosely typed rows that the GreenIntake functions take, and the tests compare the
// plain values those functions return, with no widget, state or backend involved. A field that is
// not listed is absent from the row, which is how the tests express incomplete data. Most checks
// are tables of cases run in a loop, with the case printed on failure.
QVariantMap greenRow(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QVariantMap row;
    for (const auto &[key, value] : values)
        row.insert(QString::fromLatin1(key), value);
    return row;
}

// Keeps the order of the rows, so comparing the result checks the order as well as the selection.
// A row without the key adds an empty string.
QStringList greenIds(const QList<QVariantMap> &rows, const char *key)
{
    QStringList out;
    for (const QVariantMap &row : rows)
        out << row.value(QString::fromLatin1(key)).toString();
    return out;
}

} // namespace

// The choice falls through in order: the given warehouse, the active facility if it is a
// warehouse, the first of the list, and then none.
TEST(GreenIntakeRows, ReceivingWarehouseChoiceAndDetails)
{
    const QList<QVariantMap> warehouses{greenRow({{"facility_id", "WH-1"}, {"facility_name", "Mombasa Godown"}, {"operating_mode", "leased"}}),
                                        greenRow({{"facility_id", "WH-2"}})};
    struct Case
    {
        QString given;
        QString active;
        bool activeIsWarehouse;
        QList<QVariantMap> list;
        std::optional<QString> expected;
    };
    // WH-9 is not in the list and is still taken, so a given id is not checked against it. In the
    // fourth case the flag is true but the active id is empty, and the choice moves on to the
    // list.
    const Case cases[] = {
        {QStringLiteral("WH-9"), QStringLiteral("WH-2"), true, warehouses, QStringLiteral("WH-9")},
        {QString(), QStringLiteral("WH-2"), true, warehouses, QStringLiteral("WH-2")},
        {QString(), QStringLiteral("FAC-DRY"), false, warehouses, QStringLiteral("WH-1")},
        {QString(), QString(), true, warehouses, QStringLiteral("WH-1")},
        {QString(), QStringLiteral("FAC-DRY"), false, {}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GreenIntake::chooseReceivingWarehouse(c.given, c.active, c.activeIsWarehouse, c.list), c.expected)
            << c.given.toStdString() << "/" << c.active.toStdString();

    const auto leased = GreenIntake::resolveFacilityDetails(QStringLiteral("WH-1"), warehouses);
    EXPECT_EQ(leased.name, QStringLiteral("Mombasa Godown"));
    EXPECT_EQ(leased.operatingMode, QStringLiteral("leased"));
    // A listed warehouse without a name and an id that is not listed both get the general name,
    // and their operating mode stays unset. With no id at all, as in the last check, even the name
    // is unset.
    const auto unnamed = GreenIntake::resolveFacilityDetails(QStringLiteral("WH-2"), warehouses);
    EXPECT_EQ(unnamed.name, QStringLiteral("Marketing Warehouse"));
    EXPECT_FALSE(unnamed.operatingMode);
    const auto unknown = GreenIntake::resolveFacilityDetails(QStringLiteral("WH-404"), warehouses);
    EXPECT_EQ(unknown.name, QStringLiteral("Marketing Warehouse"));
    EXPECT_FALSE(unknown.operatingMode);
    EXPECT_FALSE(GreenIntake::resolveFacilityDetails(std::nullopt, warehouses).name);
}

// Runs the same query over the three tabs to show that each searches fields of its own. The grade
// is passed to the stock filter alone.
TEST(GreenIntakeRows, FiltersSearchTheirOwnFieldsAndTheGradeAppliesToStockOnly)
{
    const QList<QVariantMap> inbound{
        greenRow({{"dispatch_id", "D1"}, {"waybill_number", "WB-1"}, {"seal_number", "SEAL-XK9"}}),
        greenRow({{"dispatch_id", "D2"}, {"waybill_number", "WB-2"}, {"master_manifest_number", "MM-77"}}),
        greenRow({{"dispatch_id", "D3"}, {"truck_number", "KDA 001"}, {"origin_facility_name", "Karatina Dry Mill"}}),
    };
    // H1 has the same seal number as D1, yet a search for the seal must not find it: history is
    // searched by the receipt notes, not by the seal.
    const QList<QVariantMap> history{
        greenRow({{"dispatch_id", "H1"}, {"seal_number", "SEAL-XK9"}, {"receipt_notes", "Pallets wet"}}),
        greenRow({{"dispatch_id", "H2"}, {"driver_name", "Peter"}}),
    };
    // The grades are chosen to catch partial matches. "c" must match C despite its case, "CC" must
    // not match C, and "T" must not match TT. S3 has no grade and appears just when the filter is
    // ALL.
    const QList<QVariantMap> stock{
        greenRow({{"processed_inventory_lot_id", "S1"}, {"produced_grade", "c"}, {"output_lot_code", "PL-1"}}),
        greenRow({{"processed_inventory_lot_id", "S2"}, {"produced_grade", "CC"}, {"location_code", "BAY-C"}}),
        greenRow({{"processed_inventory_lot_id", "S3"}}),
        greenRow({{"processed_inventory_lot_id", "S4"}, {"produced_grade", "T"}, {"output_lot_code", "PL-4"}}),
        greenRow({{"processed_inventory_lot_id", "S5"}, {"produced_grade", "AA"}, {"output_lot_code", "xk9-lot"}}),
    };
    struct Case
    {
        const char *query;
        const char *grade;
        QStringList inbound;
        QStringList history;
        QStringList stock;
    };
    // Queries are trimmed and ignore case. In the case "bay-c" with grade C the two conditions
    // must hold together: S2 has the bay but the grade CC, and S1 has the grade but no bay, so
    // nothing is left.
    const Case cases[] = {
        {"", "ALL", {"D1", "D2", "D3"}, {"H1", "H2"}, {"S1", "S2", "S3", "S4", "S5"}},
        {"  seal-xk9 ", "ALL", {"D1"}, {}, {}},
        {"xk9", "ALL", {"D1"}, {}, {"S5"}},
        {"mm-77", "ALL", {"D2"}, {}, {}},
        {"karatina", "ALL", {"D3"}, {}, {}},
        {"WET", "ALL", {}, {"H1"}, {}},
        {"", "C", {"D1", "D2", "D3"}, {"H1", "H2"}, {"S1"}},
        {"", "TT", {"D1", "D2", "D3"}, {"H1", "H2"}, {}},
        {"bay-c", "C", {}, {}, {}},
        {"bay-c", "ALL", {}, {}, {"S2"}},
    };
    for (const Case &c : cases) {
        const QString query = QString::fromLatin1(c.query);
        const QString grade = QString::fromLatin1(c.grade);
        EXPECT_EQ(greenIds(GreenIntake::filteredPendingDispatches(inbound, query), "dispatch_id"), c.inbound) << c.query << c.grade;
        EXPECT_EQ(greenIds(GreenIntake::filteredHistory(history, query), "dispatch_id"), c.history) << c.query << c.grade;
        EXPECT_EQ(greenIds(GreenIntake::filteredInventory(stock, query, grade), "processed_inventory_lot_id"), c.stock)
            << c.query << c.grade;
    }
    EXPECT_EQ(GreenIntake::gradeColor(QStringLiteral("t")), QColor(0xDC, 0x26, 0x26));
    EXPECT_EQ(GreenIntake::gradeColor(QStringLiteral("Grade")), QColor(0x25, 0x63, 0xEB));
}

// The cards and the header are given as finished text, so these checks fix the rounding and the
// units too.
TEST(GreenIntakeRows, StatisticsAndManifestHeader)
{
    const auto empty = GreenIntake::kpiCards({}, {}, 0);
    ASSERT_EQ(empty.size(), 4);
    EXPECT_EQ(empty[0].value, QStringLiteral("0"));
    // Value and note are joined with a bar so that one comparison covers both.
    EXPECT_EQ(empty[1].value + "|" + empty[1].note, QStringLiteral("0.0 MT|0 kg"));
    EXPECT_EQ(empty[2].value + "|" + empty[2].note, QStringLiteral("0.0 MT|0 lots"));
    EXPECT_EQ(empty[3].value, QStringLiteral("0"));

    // The inbound weights add up to 8465.6 kg, shown as 8.5 MT and rounded to 8466 kg in the note.
    // The stock of 1250 kg is 1.25 MT, exactly halfway, and must be rounded up to 1.3. The empty
    // row adds no weight but still counts as a lot.
    const QList<QVariantMap> inbound{greenRow({{"total_weight_kg", 8000}}), greenRow({{"total_weight_kg", 465.6}})};
    const QList<QVariantMap> stock{greenRow({{"available_weight_kg", 1250.0}}), greenRow({})};
    const auto cards = GreenIntake::kpiCards(inbound, stock, 3);
    EXPECT_EQ(cards[0].label, QStringLiteral("Inbound Waybills"));
    EXPECT_EQ(cards[0].value, QStringLiteral("2"));
    EXPECT_EQ(cards[1].value + "|" + cards[1].note, QStringLiteral("8.5 MT|8466 kg"));
    EXPECT_EQ(cards[2].value + "|" + cards[2].note, QStringLiteral("1.3 MT|2 lots"));
    EXPECT_EQ(cards[3].value, QStringLiteral("3"));

    // One row takes the singular "truck". Unlike the card's note, the header keeps one decimal of
    // the kilograms.
    EXPECT_EQ(GreenIntake::manifestGroupSummary({greenRow({{"total_weight_kg", 9870}})}),
              QStringLiteral("1 inbound truck · 9870.0 kg pending receipt"));
    EXPECT_EQ(GreenIntake::manifestGroupSummary(inbound), QStringLiteral("2 inbound trucks · 8465.6 kg pending receipt"));
}

// The difference is the typed weight minus the loaded one, and the percentage is taken of the
// loaded weight.
TEST(GreenIntakeRows, VarianceLabel)
{
    struct Case
    {
        const char *typed;
        double loaded;
        bool shown;
        const char *text;
        bool amber;
    };
    // Equal weights and text that is not a number show no label. Exactly 1% stays neutral, as with
    // 45 of 4500 kg, while 1.5% and -2% turn amber. With nothing loaded the percentage is printed
    // as 0.0 to avoid a division by zero, but the label is amber all the same, so the colour
    // cannot be taken from the printed figure.
    const Case cases[] = {
        {"100.0", 100, false, "", false},
        {"abc", 100, false, "", false},
        {" 101.0 ", 100, true, "Variance: +1.0 kg (1.0%)", false},
        {"101.5", 100, true, "Variance: +1.5 kg (1.5%)", true},
        {"98", 100, true, "Variance: -2.0 kg (-2.0%)", true},
        {"4545", 4500, true, "Variance: +45.0 kg (1.0%)", false},
        {"5", 0, true, "Variance: +5.0 kg (0.0%)", true},
    };
    for (const Case &c : cases) {
        const auto label = GreenIntake::varianceLabel(QString::fromLatin1(c.typed), c.loaded);
        EXPECT_EQ(label.shown, c.shown) << c.typed;
        EXPECT_EQ(label.text, QString::fromUtf8(c.text)) << c.typed;
        EXPECT_EQ(label.amber, c.amber) << c.typed;
    }
}

// The first fault found decides the message, and a refused receipt carries no lines.
TEST(GreenIntakeRows, ReceiptChecksInOrder)
{
    // The second line has no inventory lot id: it gets its lot code as key but is left out of the
    // receipt and needs no input. The third gives its figures as weight and bags instead of the
    // loaded_ names, and its 6.7 bags are cut to 6.
    const QVariantList lines{
        greenRow({{"processed_inventory_lot_id", "P1"}, {"loaded_weight_kg", 600}}),
        greenRow({{"output_lot_code", "NO-ID"}, {"weight", 50}}),
        greenRow({{"processed_inventory_lot_id", "P2"}, {"weight", 400}, {"bags", 6.7}}),
    };
    EXPECT_EQ(GreenIntake::loadedWeight(lines[2].toMap()), 400);
    EXPECT_EQ(GreenIntake::loadedBags(lines[2].toMap()), 6);
    EXPECT_EQ(GreenIntake::lineKey(lines[1].toMap()), QStringLiteral("NO-ID"));
    using Inputs = QHash<QString, GreenIntake::LineInput>;
    // The three values are the weight, the bag count and the storage bay, in that order.
    const GreenIntake::LineInput good{QStringLiteral("600.5"), QStringLiteral("10"), QStringLiteral("BAY-1")};
    struct Case
    {
        const char *name;
        Inputs inputs;
        QString refusal;
    };
    const QString weight = QStringLiteral("Please enter valid received weight for all lines.");
    const QString bay = QStringLiteral("Please select a storage bay for all lines.");
    // The lines are checked one after the other, and within a line the weight comes before the
    // bay. That is why a first line without a bay is reported even though the second line has an
    // unreadable weight.
    const Case cases[] = {
        {"zero weight", {{"P1", {"0", "1", "BAY-1"}}, {"P2", good}}, weight},
        {"negative weight", {{"P1", {"-5", "1", "BAY-1"}}, {"P2", good}}, weight},
        {"text weight", {{"P1", {"abc", "1", "BAY-1"}}, {"P2", good}}, weight},
        {"first line without bay", {{"P1", {"10", "1", ""}}, {"P2", {"abc", "1", "BAY-1"}}}, bay},
        {"weight before bay in a line", {{"P1", {"", "1", ""}}, {"P2", good}}, weight},
        {"second line without bay", {{"P1", good}, {"P2", {"10", "", ""}}}, bay},
    };
    for (const Case &c : cases) {
        const auto check = GreenIntake::confirmReceipt(lines, c.inputs);
        EXPECT_EQ(check.refusal, c.refusal) << c.name;
        // In the last case the first line is good, and still nothing is returned, so a caller
        // cannot send half a receipt.
        EXPECT_TRUE(check.receivedLines.isEmpty()) << c.name;
    }

    // Blanks around a weight are accepted. A bag count that is not a number does not refuse the
    // receipt but is sent as 0.
    const auto ok = GreenIntake::confirmReceipt(lines, {{"P1", good}, {"P2", {" 399.5 ", "abc", "BAY-2"}}});
    ASSERT_TRUE(ok.ok());
    ASSERT_EQ(ok.receivedLines.size(), 2);
    const QVariantMap first = ok.receivedLines[0].toMap();
    // QVariantMap sorts its keys, so the expected list is alphabetical. Comparing the whole list
    // also rules out extra fields.
    EXPECT_EQ(first.keys(), (QStringList{"processed_inventory_lot_id", "received_bag_count", "received_weight_kg", "storage_location_id"}));
    EXPECT_EQ(first.value("received_weight_kg").toDouble(), 600.5);
    EXPECT_EQ(first.value("received_bag_count").toInt(), 10);
    const QVariantMap second = ok.receivedLines[1].toMap();
    EXPECT_EQ(second.value("processed_inventory_lot_id"), QStringLiteral("P2"));
    EXPECT_EQ(second.value("received_bag_count").toInt(), 0);
    EXPECT_EQ(second.value("storage_location_id"), QStringLiteral("BAY-2"));

    // When no line has an inventory lot id, nothing is left to receive, and this is refused with a
    // message of its own.
    const auto none = GreenIntake::confirmReceipt({lines[1]}, {});
    EXPECT_EQ(none.refusal, QStringLiteral("No grade lines available for reception."));
}

// A seal that is not confirmed puts its sentence in front of the typed note, and stands alone,
// without a trailing blank, when nothing was typed. With the seal intact a blank note gives no
// value at all rather than an empty text.
TEST(GreenIntakeRows, NotesCarryTheSealState)
{
    struct Case
    {
        const char *typed;
        bool sealIntact;
        std::optional<QString> sent;
    };
    const Case cases[] = {
        {"", true, std::nullopt},
        {"   ", true, std::nullopt},
        {"  Ticket 44 ", true, QStringLiteral("Ticket 44")},
        {"", false, QStringLiteral("Seal not confirmed intact.")},
        {" Ticket 44 ", false, QStringLiteral("Seal not confirmed intact. Ticket 44")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GreenIntake::receiptNotes(QString::fromLatin1(c.typed), c.sealIntact), c.sent) << c.typed << c.sealIntact;
}

// Bag counts beyond every int were cast to one.
TEST(GreenIntakeRows, BagCountsOutsideTheIntegersCountNone)
{
    // Converting a double to an integer type that cannot hold it is undefined in C++, so the range
    // has to be checked before the cast. 9.3e18 lies just above the largest 64-bit value, about
    // 9.22e18, and NaN fails ordinary comparisons.
    for (const double bags : {1e300, -1e300, qQNaN(), 9.3e18})
        EXPECT_EQ(GreenIntake::loadedBags(greenRow({{"bags", bags}})), 0) << bags;
    // A negative count within range is kept and cut towards zero, so -4.5 gives -4 and not -5.
    EXPECT_EQ(GreenIntake::loadedBags(greenRow({{"loaded_bags", -4.5}})), -4);
}
