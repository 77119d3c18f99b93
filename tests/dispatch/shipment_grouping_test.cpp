/*
 * Calls the shipment grouping functions directly on hand-built rows, with no backend or event loop
 * behind them. The checks start with the key that decides which rows belong together and go on to
 * the groups built from a list, the title a group shows and the label of a single truck. Rows are
 * plain variant maps, so absent, null, empty and real-number values can be told apart in the case
 * tables.
 */
#include "services/dispatch/dispatch_shipment_grouping.h"

#include <gtest/gtest.h>

namespace {

DispatchRecord shipmentRow(QVariantMap values)
{
    return values;
}

} // namespace

TEST(ShipmentGrouping, KeysCaseTable)
{
    // The ids are tried in order: shipment_id, dispatch_id, waybill_number. An empty or null
    // shipment_id is passed over, but a dispatch_id that is present wins even when empty, so ""
    // beside WB-8 gives "single:" and not "single:WB-8". A dispatch id of 12.0 has to come out as
    // "12", without a decimal part.
    struct Case {
        const char *name;
        QVariantMap row;
        QString key;
    } cases[] = {
        {"shipment", {{"shipment_id", "S1"}, {"dispatch_id", "D1"}}, QStringLiteral("shipment:S1")},
        {"empty shipment id groups by dispatch", {{"shipment_id", ""}, {"dispatch_id", "D2"}}, QStringLiteral("single:D2")},
        {"null shipment id", {{"shipment_id", QVariant::fromValue(nullptr)}, {"dispatch_id", "D3"}},
         QStringLiteral("single:D3")},
        {"waybill when no dispatch id", {{"waybill_number", "WB-7"}}, QStringLiteral("single:WB-7")},
        {"empty dispatch id still counts", {{"dispatch_id", ""}, {"waybill_number", "WB-8"}}, QStringLiteral("single:")},
        {"numeric dispatch id as text", {{"dispatch_id", 12.0}}, QStringLiteral("single:12")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dispatchShipmentGroupKey(c.row), c.key);
    }
}

TEST(ShipmentGrouping, TrucksOfAShipmentComeTogetherUnderTheFirst)
{
    // The two S1 rows stand apart with D2 between them, so grouping only neighbouring rows would
    // give three groups. The expected order is that of each group's first row, and A stays before
    // C inside its group.
    const QList<DispatchRecord> rows{
        shipmentRow({{"dispatch_id", "A"}, {"shipment_id", "S1"}, {"master_manifest_number", "MST-001"}}),
        shipmentRow({{"dispatch_id", "D2"}, {"waybill_number", "WB-2"}}),
        shipmentRow({{"dispatch_id", "C"}, {"shipment_id", "S1"}, {"master_manifest_number", "MST-other"}}),
    };
    const QList<DispatchShipmentGroup> groups = groupDispatchesByShipment(rows);
    ASSERT_EQ(groups.size(), 2);
    ASSERT_EQ(groups[0].dispatches.size(), 2);
    EXPECT_EQ(groups[0].dispatches[0].value("dispatch_id").toString(), QStringLiteral("A"));
    EXPECT_EQ(groups[0].dispatches[1].value("dispatch_id").toString(), QStringLiteral("C"));
    // The manifest number comes from the group's first row.
    EXPECT_EQ(groups[0].masterManifestNumber, QStringLiteral("MST-001"));
    EXPECT_EQ(groups[0].displayTitle(), QStringLiteral("MST-001"));
    ASSERT_EQ(groups[1].dispatches.size(), 1);
    EXPECT_EQ(groups[1].displayTitle(), QStringLiteral("WB-2"));
}

TEST(ShipmentGrouping, RowsWithoutAnyIdStandAlone)
{
    // The rows are identical on purpose: equal content without an id must not merge them, so two
    // groups are expected.
    const QList<DispatchRecord> rows{shipmentRow({{"truck_number", "KDA 1"}}), shipmentRow({{"truck_number", "KDA 1"}})};
    const QList<DispatchShipmentGroup> groups = groupDispatchesByShipment(rows);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].displayTitle(), QStringLiteral("Waybill"));
}

TEST(ShipmentGrouping, TitlesCaseTable)
{
    struct Case {
        const char *name;
        std::optional<QString> manifest;
        QList<DispatchRecord> dispatches;
        QString title;
    } cases[] = {
        {"manifest number", QStringLiteral("MST-9"), {shipmentRow({{"waybill_number", "WB-1"}})}, QStringLiteral("MST-9")},
        {"empty manifest counts as absent", QString(), {shipmentRow({{"waybill_number", "WB-1"}})}, QStringLiteral("WB-1")},
        {"one row without waybill", std::nullopt, {shipmentRow({})}, QStringLiteral("Waybill")},
        {"two rows without manifest", std::nullopt,
         {shipmentRow({{"waybill_number", "WB-1"}}), shipmentRow({{"waybill_number", "WB-2"}})}, QStringLiteral("Shipment")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The group is filled by hand, so the title is tested apart from the grouping. An optional
        // holding an empty QString has a value, yet it must fall through to the waybill just as
        // nullopt does.
        DispatchShipmentGroup group;
        group.masterManifestNumber = c.manifest;
        group.dispatches = c.dispatches;
        EXPECT_EQ(group.displayTitle(), c.title);
    }
}

TEST(ShipmentGrouping, TruckLabelsCaseTable)
{
    // Fractions are cut, not rounded: 2.7 of 3.2 reads "Truck 2 of 3". A missing or zero count
    // only drops the "of" part, while a missing, null or zero sequence gives no label at all.
    struct Case {
        const char *name;
        QVariantMap row;
        std::optional<QString> label;
    } cases[] = {
        {"2 of 3", {{"sub_manifest_sequence", 2}, {"shipment_truck_count", 3}}, QStringLiteral("Truck 2 of 3")},
        {"real 2.0 of 3", {{"sub_manifest_sequence", 2.0}, {"shipment_truck_count", 3.0}}, QStringLiteral("Truck 2 of 3")},
        {"fraction dropped", {{"sub_manifest_sequence", 2.7}, {"shipment_truck_count", 3.2}}, QStringLiteral("Truck 2 of 3")},
        {"no count", {{"sub_manifest_sequence", 2}}, QStringLiteral("Truck 2")},
        {"count of 0", {{"sub_manifest_sequence", 2}, {"shipment_truck_count", 0}}, QStringLiteral("Truck 2")},
        {"sequence 0", {{"sub_manifest_sequence", 0}, {"shipment_truck_count", 3}}, std::nullopt},
        {"no sequence", {{"shipment_truck_count", 3}}, std::nullopt},
        {"null sequence", {{"sub_manifest_sequence", QVariant::fromValue(nullptr)}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatTruckManifestLabel(c.row), c.label);
    }
}
