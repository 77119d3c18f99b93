/*
 * Covers the decisions behind a grade dispatch as plain functions over stock rows and typed texts.
 * The tests follow a dispatch: the selected rows give a custody context, that steers the
 * destination and whether an override reason is needed, then selection, quantities and transport
 * are checked, and the request is built and its reply read as a waybill. A check answers with the
 * text of the refusal, or with none when the user may go on. The application state is touched only
 * to show that one label ignores the session language.
 */
#include "services/app_state.h"
#include "services/dispatch/grade_dispatch_rules.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace GD = GradeDispatch;

// Builds a stock row. A null owner or return warehouse and an unset bag count leave their keys out
// entirely, which is how a row without a value, or a lot in bulk, looks to the rules. The id also
// forms the lot code, so "A" becomes "GR-A" in messages.
QVariantMap gradeRulesLot(const char *id, const char *owner, const char *returnTo, double kg = 500,
                          std::optional<int> bags = 10, const char *grade = "AA")
{
    QVariantMap row{{"processed_inventory_lot_id", id},
                    {"output_lot_code", QStringLiteral("GR-") + QLatin1String(id)},
                    {"produced_grade", grade},
                    {"available_weight_kg", kg}};
    if (owner)
        row.insert("custody_owner_organization_id", owner);
    if (returnTo)
        row.insert("return_custody_facility_id", returnTo);
    if (bags)
        row.insert("available_bag_count", *bags);
    return row;
}

// A destination row whose name follows from its id. The type decides whether it counts as an
// exporter, and the flag marks the declared return warehouse.
QVariantMap gradeRulesDestination(const char *id, const char *type, bool declared = false)
{
    return {{"facility_id", id}, {"facility_name", QStringLiteral("Name ") + QLatin1String(id)}, {"facility_type", type},
            {"is_declared_return_custody", declared}};
}

} // namespace

TEST(GradeDispatchRules, CustodyContextAgreesOverRowsThatCarryAValue)
{
    struct Case {
        const char *name;
        QList<QVariantMap> rows;
        QStringList selection;
        std::optional<QString> owner;
        std::optional<QString> declared;
    };
    // A and D agree on owner and return warehouse, B shares the owner but returns to MW-2, and C
    // carries neither value.
    const QVariantMap a = gradeRulesLot("A", "ORG-1", "MW-1");
    const QVariantMap b = gradeRulesLot("B", "ORG-1", "MW-2");
    const QVariantMap c = gradeRulesLot("C", nullptr, nullptr);
    const QVariantMap d = gradeRulesLot("D", "ORG-1", "MW-1");
    // Owner and return warehouse are settled separately. For A and B the owner is ORG-1 for both,
    // but MW-1 against MW-2 leaves no declared return. An empty selection means all rows; with B
    // selected only its row counts, giving MW-2; with the unknown Z no row is left, so both are
    // none.
    const QList<Case> cases = {
        {"one group", {a, d}, {}, QStringLiteral("ORG-1"), QStringLiteral("MW-1")},
        {"two return warehouses", {a, b}, {}, QStringLiteral("ORG-1"), std::nullopt},
        {"rows without a value never break it", {a, c, d}, {}, QStringLiteral("ORG-1"), QStringLiteral("MW-1")},
        {"nothing declared", {c}, {}, std::nullopt, std::nullopt},
        {"restricted to the selection", {a, b}, {"B"}, QStringLiteral("ORG-1"), QStringLiteral("MW-2")},
        {"a selection not in the stock", {a, b}, {"Z"}, std::nullopt, std::nullopt},
    };
    for (const Case &k : cases) {
        const GD::CustodyContext context = GD::custodyContextFromRows(k.rows, k.selection);
        EXPECT_EQ(context.ownerOrganizationId, k.owner) << k.name;
        EXPECT_EQ(context.declaredReturnFacilityId, k.declared) << k.name;
    }
}

TEST(GradeDispatchRules, DestinationPicksAfterALoad)
{
    // The order matters for the picks below: an unflagged marketing warehouse first, then the
    // flagged one, then the exporter.
    const QList<QVariantMap> list = {gradeRulesDestination("MW-9", "marketing_warehouse"),
                                     gradeRulesDestination("MW-1", "marketing_warehouse", true),
                                     gradeRulesDestination("EXP-1", "export_warehouse")};
    // A declared id found in the list wins over the flag: MW-9 is returned although MW-1 is the
    // flagged row.
    EXPECT_EQ(GD::pickDeclaredReturnDestination(list, QStringLiteral("MW-9")), QStringLiteral("MW-9"));
    // Not listed: the row flagged as declared.
    EXPECT_EQ(GD::pickDeclaredReturnDestination(list, QStringLiteral("MW-7")), QStringLiteral("MW-1"));
    EXPECT_EQ(GD::pickDeclaredReturnDestination(list, std::nullopt), QStringLiteral("MW-1"));
    // With no declared id and no flagged row there is no fallback to the first entry, unlike the
    // export pick, which returns MW-9 for this same list.
    EXPECT_EQ(GD::pickDeclaredReturnDestination({list[0]}, std::nullopt), std::nullopt);
    EXPECT_EQ(GD::pickExportWarehouseDestination(list), QStringLiteral("EXP-1"));
    EXPECT_EQ(GD::pickExportWarehouseDestination({list[0]}), QStringLiteral("MW-9"));
    EXPECT_EQ(GD::pickExportWarehouseDestination({}), std::nullopt);

    // The current choice pairs a facility with a flag telling whether it was set automatically; a
    // pick made by hand has the flag off.
    struct Case {
        const char *name;
        bool marketing;
        GD::DestinationChoice current;
        QList<QVariantMap> destinations;
        std::optional<QString> declared;
        std::optional<QString> expected;
        bool automatic;
    };
    // In the mill flow a pick by hand survives a reload while it is still listed: MW-9 stays
    // although MW-1 is declared. MW-5 is not listed, so MW-1 replaces it and the choice becomes
    // automatic; with nothing to fall back on it is emptied. In the export flow the first exporter
    // is taken, an empty list keeps the old choice, and the flag ends up off.
    const QList<Case> cases = {
        {"export: first exporter, flag off", true, {std::nullopt, true}, list, std::nullopt, QStringLiteral("EXP-1"), false},
        {"export: nothing keeps the choice", true, {QStringLiteral("EXP-0"), true}, {}, std::nullopt, QStringLiteral("EXP-0"), false},
        {"mill, automatic", false, {std::nullopt, true}, list, QStringLiteral("MW-1"), QStringLiteral("MW-1"), true},
        {"mill, a kept pick", false, {QStringLiteral("MW-9"), false}, list, QStringLiteral("MW-1"), QStringLiteral("MW-9"), false},
        {"mill, a pick no longer listed", false, {QStringLiteral("MW-5"), false}, list, QStringLiteral("MW-1"),
         QStringLiteral("MW-1"), true},
        {"mill, nothing to fall back on", false, {QStringLiteral("MW-5"), false}, {list[0]}, std::nullopt, std::nullopt, false},
    };
    for (const Case &k : cases) {
        const GD::DestinationChoice choice = GD::chooseDestinationAfterLoad(k.marketing, k.current, k.destinations, k.declared);
        EXPECT_EQ(choice.facilityId, k.expected) << k.name;
        EXPECT_EQ(choice.automatic, k.automatic) << k.name;
    }
}

TEST(GradeDispatchRules, TheOverrideRule)
{
    const QList<QVariantMap> list = {gradeRulesDestination("MW-1", "marketing_warehouse", true),
                                     gradeRulesDestination("MW-2", "marketing_warehouse"),
                                     gradeRulesDestination("EXP-1", "export_warehouse")};
    struct Case {
        const char *name;
        bool marketing;
        std::optional<QString> destination;
        std::optional<QString> declared;
        bool needed;
    };
    // Outside the marketing flow a reason is needed when a declared return exists and the
    // destination is neither that one nor an exporter warehouse. MW-2 against MW-1 needs one and
    // EXP-1 does not. X is missing from the list, so its type is unknown and it is treated as no
    // exporter.
    const QList<Case> cases = {
        {"marketing flow", true, QStringLiteral("MW-2"), QStringLiteral("MW-1"), false},
        {"no destination", false, std::nullopt, QStringLiteral("MW-1"), false},
        {"the declared one", false, QStringLiteral("MW-1"), QStringLiteral("MW-1"), false},
        {"another marketing warehouse", false, QStringLiteral("MW-2"), QStringLiteral("MW-1"), true},
        {"an exporter warehouse", false, QStringLiteral("EXP-1"), QStringLiteral("MW-1"), false},
        {"not listed counts as not an exporter", false, QStringLiteral("X"), QStringLiteral("MW-1"), true},
        {"nothing declared", false, QStringLiteral("MW-2"), std::nullopt, false},
    };
    for (const Case &k : cases)
        EXPECT_EQ(GD::needsCustodyOverride(k.marketing, k.destination, k.declared, list), k.needed) << k.name;
}

TEST(GradeDispatchRules, FiltersGradesAndStockTexts)
{
    QVariantMap a = gradeRulesLot("A", nullptr, nullptr, 2000, 40, "PB");
    a.insert("location_code", "BAY-7");
    const QVariantMap b = gradeRulesLot("B", nullptr, nullptr, 500, std::nullopt, "AA");
    const QVariantMap c = gradeRulesLot("C", nullptr, nullptr, 0, 1, "AA");
    // The catch-all entry leads and a grade held by two lots appears once. AA comes before PB
    // although the first row is PB, so the result does not follow the order of the rows.
    EXPECT_EQ(GD::gradeChoices({a, b, c}), (QStringList{"All", "AA", "PB"}));
    // The search ignores case and also looks at the location code, here "bay" in "BAY-7". The line
    // after it finds the lot code the same way.
    EXPECT_TRUE(GD::rowMatches(a, GD::kAllGrades, QStringLiteral("bay")));
    EXPECT_TRUE(GD::rowMatches(a, QStringLiteral("PB"), QStringLiteral("gr-a")));
    // The grade filter applies even when the search text is empty.
    EXPECT_FALSE(GD::rowMatches(a, QStringLiteral("AA"), QString()));
    EXPECT_FALSE(GD::rowMatches(b, GD::kAllGrades, QStringLiteral("bay")));
    // 2000 kg and 500 kg add up to 2500 kg, shown as 2.50 MT.
    EXPECT_EQ(GD::stockPill({a, b}), QStringLiteral("2 Lots (2.50 MT stock)"));
    AppState::instance().language = QStringLiteral("Kiswahili");
    const QString pillInSwahiliSession = GD::stockPill({a, b});
    // Put back before the check, because the instance is shared with other tests in the process
    // and must not stay in the other language.
    AppState::instance().language = QStringLiteral("English");
    EXPECT_EQ(pillInSwahiliSession, QStringLiteral("2 Lots (2.50 MT stock)"));
    EXPECT_EQ(GD::massText(999.9), QStringLiteral("999.9 kg"));
    EXPECT_EQ(GD::selectionPill(0, 0), QStringLiteral("None selected"));
    // The weight is shown with one decimal, so 750.24 becomes 750.2.
    EXPECT_EQ(GD::selectionPill(2, 750.24), QStringLiteral("2 Selected (750.2 kg)"));
    EXPECT_EQ(GD::bottomBarCount(1), QStringLiteral("1 lot selected"));
    EXPECT_EQ(GD::bottomBarCount(0), QStringLiteral("0 lots selected"));
    // Each missing field has a fallback: MST for the manifest number and zero for trucks and
    // weight.
    EXPECT_EQ(GD::shipmentLabel({{"shipment_id", "S"}}), QStringLiteral("MST · 0 truck(s) · 0 kg"));
    // Shipment weights are rounded to whole kilograms, 1499.6 to 1500. The next check passes the
    // weight as an integer, which must read just as well as a fraction.
    EXPECT_EQ(GD::shipmentLabel({{"master_manifest_number", "MST-7"}, {"trucks_issued", 2}, {"weight_dispatched_kg", 1499.6}}),
              QStringLiteral("MST-7 · 2 truck(s) · 1500 kg"));
    EXPECT_EQ(GD::shipmentLabel({{"master_manifest_number", "MST-8"}, {"trucks_issued", 1}, {"weight_dispatched_kg", 600}}),
              QStringLiteral("MST-8 · 1 truck(s) · 600 kg"));
    EXPECT_EQ(GD::emptyStateHint(1), QStringLiteral("The hub shows 1 lot(s) ready, but this list did not load them. Tap "
                                                    "Refresh stock or switch facility if you operate more than one mill."));
    // The first 29 characters end at the comma after "ready", so only the part with the count is
    // compared.
    EXPECT_EQ(GD::emptyStateHint(4).left(29), QStringLiteral("The hub shows 4 lot(s) ready,"));
    // A warehouse that is both declared and an exporter shows both notes, the declared one first.
    EXPECT_EQ(GD::destinationLabel(gradeRulesDestination("E", "export_warehouse", true)),
              QStringLiteral("Name E · Declared return · Exporter warehouse"));
    EXPECT_EQ(GD::destinationLabel({{"facility_id", "X"}}), QStringLiteral("Facility"));
    // When both a search text and a grade are set, the message names the search; the grade is
    // named only when the search is empty.
    EXPECT_EQ(GD::noMatchText(QStringLiteral("zz"), QStringLiteral("AA")), QStringLiteral("No released lots match \"zz\"."));
    EXPECT_EQ(GD::noMatchText(QString(), QStringLiteral("AA")), QStringLiteral("No stock matches Grade AA."));
}

TEST(GradeDispatchRules, StepCheckSelectionThenQuantities)
{
    // An empty selection is refused even in the marketing flow, which skips the check on custody
    // groups.
    EXPECT_EQ(GD::selectionRefusal(0, true, {}), GD::kEmptySelection);
    EXPECT_EQ(GD::selectionRefusal(2, true, {}), std::nullopt); // the marketing flow has no custody groups
    // In the mill flow a selection whose context has no declared return is refused. The next line
    // shows that a declared return is enough, even with the owner unknown.
    EXPECT_TRUE(GD::selectionRefusal(2, false, {})->startsWith(QStringLiteral("Selected grade lines have different return")));
    EXPECT_EQ(GD::selectionRefusal(2, false, {std::nullopt, QStringLiteral("MW-1")}), std::nullopt);

    // One lot of 10 kg in 4 bags and one of 10 kg in bulk, that is without a bag count.
    const QVariantMap lot = gradeRulesLot("A", nullptr, nullptr, 10, 4);
    const QVariantMap bulk = gradeRulesLot("B", nullptr, nullptr, 10, std::nullopt);
    const QString weightRefusal = QStringLiteral("Enter a valid dispatch weight (1 - 10.0 kg) for GR-A.");
    const QString bagRefusal = QStringLiteral("Enter a valid bag count (1 - 4) for GR-A.");
    struct Case {
        const char *weight;
        const char *bags;
        std::optional<QString> refusal;
    };
    // The available amounts are themselves allowed: 10 kg and 4 bags pass, while 10.01 kg or 5
    // bags are refused. Outer blanks are ignored. Text that is no number is refused like zero, and
    // a bag count must be whole, so 2.5 gets the bag message.
    const QList<Case> cases = {
        {"0.5", "1", std::nullopt}, // below the lower bound the message names
        {"10", "4", std::nullopt},   {" 10 ", " 4 ", std::nullopt}, {"10.01", "4", weightRefusal},
        {"0", "4", weightRefusal},   {"-1", "4", weightRefusal},    {"abc", "4", weightRefusal},
        {"", "4", weightRefusal},    {"5", "0", bagRefusal},        {"5", "5", bagRefusal},
        {"5", "2.5", bagRefusal},    {"5", "", bagRefusal},
    };
    for (const Case &k : cases) {
        GD::TypedQuantities typed;
        typed.weights.insert("A", QString::fromUtf8(k.weight));
        typed.bags.insert("A", QString::fromUtf8(k.bags));
        EXPECT_EQ(GD::quantityRefusal({lot}, typed), k.refusal) << k.weight << " / " << k.bags;
    }
    // A lot in bulk takes any bag text, and its bags count 0.
    GD::TypedQuantities typed;
    typed.weights.insert("B", QStringLiteral("7.5"));
    typed.bags.insert("B", QStringLiteral("many"));
    EXPECT_EQ(GD::quantityRefusal({bulk}, typed), std::nullopt);
    typed.weights.insert("A", QStringLiteral("2"));
    typed.bags.insert("A", QStringLiteral("3"));
    // The weights 2 and 7.5 make 9.5 kg. The bags stay at 3, since "many" on the bulk lot adds
    // nothing.
    const GD::LoadTotals totals = GD::totals({lot, bulk}, typed);
    EXPECT_DOUBLE_EQ(totals.weightKg, 9.5);
    EXPECT_EQ(totals.bags, 3);
    // An id selected but not in the stock adds nothing.
    EXPECT_EQ(GD::selectedRows({lot, bulk}, {"Z", "B"}).size(), 1);
}

TEST(GradeDispatchRules, TransportChecksInOrder)
{
    // Entries that pass every check. The cases below work on copies of it, each spoiling or
    // setting just what it names, so a refusal can be traced to that change.
    GD::TransportEntries ok;
    ok.selectedCount = 1;
    ok.destination = QStringLiteral("MW-1");
    ok.truck = QStringLiteral("KDA 482B");
    ok.driverName = QStringLiteral("Oren");
    // Exactly seven characters, the shortest phone text that is accepted.
    ok.driverPhone = QStringLiteral("0712345");
    ok.seal = QStringLiteral("SL-1");
    EXPECT_EQ(GD::transportRefusal(ok), std::nullopt);
    const std::function<void(GD::TransportEntries &)> none = [](GD::TransportEntries &) {};
    struct Case {
        const char *name;
        std::function<void(GD::TransportEntries &)> change;
        std::optional<QString> refusal;
    };
    // Texts are measured without their outer blanks: " KD " counts as 2 and is too short, and the
    // reason " 123456789 " counts as 9 where 10 are required. Blanks alone count as not entered,
    // which has its own message. The phone check counts characters of any kind, so "+-() ab"
    // passes with seven.
    const QList<Case> cases = {
        {"empty line list (next truck)", [](auto &e) { e.selectedCount = 0; }, GD::kEmptySelection},
        {"no destination", [](auto &e) { e.destination.reset(); }, QStringLiteral("Select a destination facility.")},
        {"no truck", [](auto &e) { e.truck = QStringLiteral("  "); }, QStringLiteral("Enter the truck / vehicle registration.")},
        {"short truck", [](auto &e) { e.truck = QStringLiteral(" KD "); },
         QStringLiteral("Truck registration must be at least 3 characters.")},
        {"no driver", [](auto &e) { e.driverName.clear(); }, QStringLiteral("Enter the driver full name.")},
        {"short driver", [](auto &e) { e.driverName = QStringLiteral("Al"); },
         QStringLiteral("Driver name must be at least 3 characters.")},
        {"no phone", [](auto &e) { e.driverPhone.clear(); }, QStringLiteral("Enter the driver phone number.")},
        {"6 characters", [](auto &e) { e.driverPhone = QStringLiteral("071234"); },
         QStringLiteral("Driver phone number must be at least 7 digits.")},
        {"7 characters of any kind", [](auto &e) { e.driverPhone = QStringLiteral("+-() ab"); }, std::nullopt},
        {"no seal", [](auto &e) { e.seal.clear(); }, QStringLiteral("Enter the security seal number.")},
        {"short seal", [](auto &e) { e.seal = QStringLiteral("S1"); },
         QStringLiteral("Security seal number must be at least 3 characters.")},
        {"reason of 9", [](auto &e) { e.overrideNeeded = true; e.overrideReason = QStringLiteral(" 123456789 "); },
         QStringLiteral("Destination differs from the declared return marketing warehouse. Enter an override reason (at least 10 "
                        "characters).")},
        {"reason of 10", [](auto &e) { e.overrideNeeded = true; e.overrideReason = QStringLiteral(" 1234567890 "); }, std::nullopt},
        {"add truck without shipment", [](auto &e) { e.multiTruck = true; e.newMasterManifest = false; },
         QStringLiteral("Select an open master manifest to add another truck.")},
        {"new MST", [](auto &e) { e.multiTruck = true; }, std::nullopt},
    };
    for (const Case &k : cases) {
        // A fresh copy for each case keeps one change from carrying over into the next.
        GD::TransportEntries e = ok;
        k.change(e);
        EXPECT_EQ(GD::transportRefusal(e), k.refusal) << k.name;
    }
}

TEST(GradeDispatchRules, TheTrucksRequestAndReply)
{
    const QList<QVariantMap> rows = {gradeRulesLot("A", nullptr, nullptr), gradeRulesLot("B", nullptr, nullptr, 90, std::nullopt)};
    GD::TypedQuantities typed;
    // Lot A has a padded but readable weight. Lot B is in bulk and its weight cannot be read,
    // which shows what building the request does with input that the quantity check would have
    // refused.
    typed.weights = {{"A", " 499.5 "}, {"B", "x"}};
    typed.bags = {{"A", "9"}, {"B", "lots"}};
    GD::TransportEntries e;
    e.destination = QStringLiteral("EXP-1");
    e.truck = QStringLiteral(" KDA 1 ");
    // Typed while no override is needed, so the first request must leave it out.
    e.overrideReason = QStringLiteral(" reason ");
    e.multiTruck = true;
    // Adding a truck to an open shipment: the request must carry that shipment's id and not ask
    // for a new one.
    e.newMasterManifest = false;
    e.shipmentId = QStringLiteral("S-1");
    GradeDispatchRequest r = GD::request(rows, typed, e, QStringLiteral("MW-1"));
    ASSERT_EQ(r.lines.size(), 2);
    EXPECT_DOUBLE_EQ(r.lines[0].value("loaded_weight_kg").toDouble(), 499.5);
    EXPECT_EQ(r.lines[0].value("loaded_bag_count").toLongLong(), 9);
    // The unreadable "x" becomes 0. Building the request refuses nothing, so the quantity check
    // has to come first.
    EXPECT_DOUBLE_EQ(r.lines[1].value("loaded_weight_kg").toDouble(), 0);
    EXPECT_FALSE(r.lines[1].value("loaded_bag_count").isValid()); // no bag count
    EXPECT_EQ(r.truckNumber, QStringLiteral("KDA 1"));
    EXPECT_FALSE(r.custodyOverrideReason); // only while the override is needed
    EXPECT_EQ(r.shipmentId, QStringLiteral("S-1"));
    EXPECT_FALSE(r.createShipment);
    // The shipment id is still set in the entries. Choosing a new manifest overrules it, so the
    // second request asks for a new shipment and sends no id.
    e.newMasterManifest = true;
    e.overrideNeeded = true;
    r = GD::request(rows, typed, e, std::nullopt);
    EXPECT_TRUE(r.createShipment);
    EXPECT_FALSE(r.shipmentId);
    EXPECT_EQ(r.custodyOverrideReason, QStringLiteral("reason"));
    // Joins each stock row with its line of the request: the lot code comes from the stock and the
    // loaded weight from the request, 499.5 rather than the 500 available.
    const QList<QVariantMap> loaded = GD::loadedLines(rows, r);
    EXPECT_EQ(loaded[0].value("output_lot_code").toString(), QStringLiteral("GR-A"));
    EXPECT_DOUBLE_EQ(loaded[0].value("loaded_weight_kg").toDouble(), 499.5);

    // The sequence arrives as the fraction 2.0, as numbers from JSON do, and must be read as the
    // whole number 2.
    GD::IssuedWaybill w = GD::issuedWaybill({{"dispatch_id", "D-1"}, {"waybill_number", "WB-9"}, {"qr_token", "tok"},
                                             {"master_manifest_number", "MST-1"}, {"sub_manifest_sequence", 2.0},
                                             {"shipment_id", "S-1"}});
    EXPECT_EQ(w.waybillNumber, QStringLiteral("WB-9"));
    EXPECT_EQ(w.sequence, 2);
    EXPECT_EQ(w.shipmentId, QStringLiteral("S-1"));
    // The number shown on the waybill falls back from the waybill number to the dispatch id, and
    // for an empty reply to the fixed word WAYBILL.
    EXPECT_EQ(GD::issuedWaybill({{"dispatch_id", "D-1"}}).waybillNumber, QStringLiteral("D-1"));
    w = GD::issuedWaybill({});
    EXPECT_EQ(w.waybillNumber, QStringLiteral("WAYBILL"));
    // A missing token becomes empty text, while the manifest number and shipment id are none, so
    // callers can tell that there is no shipment.
    EXPECT_TRUE(w.qrToken.isEmpty());
    EXPECT_FALSE(w.masterManifestNumber);
    EXPECT_FALSE(w.shipmentId);
}
