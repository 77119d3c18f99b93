/*
 * Pins the JSON that dispatch requests turn into by calling the DispatchParams functions directly,
 * without a backend. Three ways of sending a missing or blank value are kept apart throughout: the
 * key left out, an explicit null, and an empty text. Further tests cover the log block written for
 * a failed mixed dispatch, which is built from the same parameters, and the reading of lookup
 * replies. The requests are padded with blanks on purpose, so each expected text shows whether
 * that field is trimmed.
 */
#include "platform/backend/backend_errors.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_params.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>

#include <gtest/gtest.h>

namespace {

// The name of the id key is a parameter because batch lines and lot lines differ only in it.
QVariantMap paramsLine(const char *key, const char *id, double weight, int bags)
{
    return {{QString::fromLatin1(key), QString::fromLatin1(id)},
            {QStringLiteral("loaded_weight_kg"), weight},
            {QStringLiteral("loaded_bags"), bags}};
}

// A complete request whose transport texts and destination all have outer blanks; tests change
// single fields on a fresh copy.
MixedDispatchRequest mixedRequest()
{
    MixedDispatchRequest r;
    r.batchLines = {paramsLine("batch_id", "BATCH-1", 60.5, 1)};
    r.destinationFacilityId = QStringLiteral("  FAC-MILL-9 ");
    r.driverName = QStringLiteral("  Peter Mwangi ");
    r.driverPhone = QStringLiteral(" 0712345678 ");
    r.sealNumber = QStringLiteral(" SEAL-77 ");
    r.truckNumber = QStringLiteral(" KDA 123A ");
    return r;
}

} // namespace

TEST(DispatchParams, MixedDispatchTrimsTransportTextsAndKeepsTheDestinationAsTyped)
{
    const QJsonObject p = DispatchParams::mixedDispatch(mixedRequest());
    // The destination is an identifier and goes out exactly as given, blanks included, while the
    // transport texts below lose theirs.
    EXPECT_EQ(p.value("p_destination_facility_id").toString(), QStringLiteral("  FAC-MILL-9 "));
    EXPECT_EQ(p.value("p_truck_number").toString(), QStringLiteral("KDA 123A"));
    EXPECT_EQ(p.value("p_driver_name").toString(), QStringLiteral("Peter Mwangi"));
    EXPECT_EQ(p.value("p_driver_phone").toString(), QStringLiteral("0712345678"));
    EXPECT_EQ(p.value("p_seal_number").toString(), QStringLiteral("SEAL-77"));
    // The key must be there with an empty list: an absent key would give an undefined value, which
    // does not equal an empty array.
    EXPECT_EQ(p.value("p_aggregate_lot_ids"), QJsonValue(QJsonArray()));
    const QJsonArray lines = p.value("p_lines").toArray();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().toObject().value("batch_id").toString(), QStringLiteral("BATCH-1"));
    EXPECT_EQ(lines.first().toObject().value("loaded_weight_kg").toDouble(), 60.5);
}

// Which optional keys a mixed dispatch sends, and with what.
TEST(DispatchParams, MixedDispatchOptionalKeysCaseTable)
{
    // Each row sets the optional fields on a fresh request. The two optional texts treat blanks
    // differently: a variance reason of "   " is sent as empty text, while a return hub of "  "
    // drops its key.
    struct Case {
        const char *name;
        std::optional<QString> variance;
        std::optional<QString> returnHub;
        bool withLotLines;
        bool withBatchLines;
        // Held as a JSON value so that null and empty text stay distinguishable; as strings both
        // would compare equal.
        QJsonValue expectedVariance;
        std::optional<QString> expectedReturnHub; // none: the key is absent
    } cases[] = {
        {"no reason sends null", std::nullopt, std::nullopt, false, true, QJsonValue(QJsonValue::Null), std::nullopt},
        {"a reason of blanks sends empty text", QStringLiteral("   "), std::nullopt, false, true, QJsonValue(QString()),
         std::nullopt},
        {"a reason is trimmed", QStringLiteral("  wet bags  "), std::nullopt, true, true,
         QJsonValue(QStringLiteral("wet bags")), std::nullopt},
        {"a blank return hub is left out", std::nullopt, QStringLiteral("  "), true, false,
         QJsonValue(QJsonValue::Null), std::nullopt},
        {"a return hub is trimmed", std::nullopt, QStringLiteral(" FAC-WH-2 "), true, false,
         QJsonValue(QJsonValue::Null), QStringLiteral("FAC-WH-2")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so lines cleared or added by one case do not leak into the
        // next.
        MixedDispatchRequest r = mixedRequest();
        r.varianceReason = c.variance;
        r.returnCustodyFacilityId = c.returnHub;
        if (!c.withBatchLines)
            r.batchLines.clear();
        if (c.withLotLines)
            r.aggregateLotLines = {paramsLine("aggregate_lot_id", "LOT-1", 900, 15)};
        const QJsonObject p = DispatchParams::mixedDispatch(r);
        // The reason's key is present in each case, even without a reason, and only its value
        // varies.
        ASSERT_TRUE(p.contains("p_variance_reason"));
        EXPECT_EQ(p.value("p_variance_reason"), c.expectedVariance);
        // The lot lines follow the opposite rule to p_lines: their key exists only when the
        // request has such lines.
        EXPECT_EQ(p.contains("p_aggregate_lot_lines"), c.withLotLines);
        if (c.withLotLines)
            EXPECT_EQ(p.value("p_aggregate_lot_lines").toArray().first().toObject().value("aggregate_lot_id").toString(),
                      QStringLiteral("LOT-1"));
        // A parchment dispatch (lot lines only) still sends p_lines, as an empty list.
        EXPECT_EQ(p.value("p_lines").toArray().size(), c.withBatchLines ? 1 : 0);
        EXPECT_TRUE(p.value("p_lines").isArray());
        EXPECT_EQ(p.contains("p_return_custody_facility_id"), c.expectedReturnHub.has_value());
        if (c.expectedReturnHub)
            EXPECT_EQ(p.value("p_return_custody_facility_id").toString(), *c.expectedReturnHub);
    }
}

TEST(DispatchParams, GradeDispatchShapesCaseTable)
{
    // Lists the keys that must and must not be there. A key in neither list is not checked for
    // presence, as with the dispatching facility in the row with the blank shipment id.
    struct Case {
        const char *name;
        std::optional<QString> shipment;
        bool create;
        std::optional<QString> dispatching;
        std::optional<QString> override;
        // Example, the later truck: " SHP-4 " is sent as "SHP-4" and the override reason is
        // trimmed, but the dispatching facility of two blanks disappears along with the create
        // flag, which is false.
        QStringList present;
        QStringList absent;
    } cases[] = {
        {"single truck", std::nullopt, false, std::nullopt, std::nullopt, {},
         {"p_shipment_id", "p_create_shipment", "p_dispatching_facility_id", "p_custody_override_reason"}},
        {"first truck of a shipment", std::nullopt, true, QStringLiteral(" FAC-WH-1 "), std::nullopt,
         {"p_create_shipment", "p_dispatching_facility_id"}, {"p_shipment_id", "p_custody_override_reason"}},
        {"later truck", QStringLiteral(" SHP-4 "), false, QStringLiteral("  "), QStringLiteral(" declared hub full "),
         {"p_shipment_id", "p_custody_override_reason"}, {"p_create_shipment", "p_dispatching_facility_id"}},
        {"blank shipment id", QStringLiteral("   "), false, std::nullopt, QStringLiteral(" "), {},
         {"p_shipment_id", "p_create_shipment", "p_custody_override_reason"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GradeDispatchRequest r;
        // A zero weight and a null bag count, the values a line holds when nothing usable was
        // typed; building the parameters does not reject them.
        r.lines = {{{QStringLiteral("processed_inventory_lot_id"), QStringLiteral("PIL-1")},
                    {QStringLiteral("loaded_weight_kg"), 0.0},
                    {QStringLiteral("loaded_bag_count"), QVariant::fromValue(nullptr)}}};
        r.destinationFacilityId = QStringLiteral(" FAC-EXP ");
        r.truckNumber = QStringLiteral(" KCB 1 ");
        r.shipmentId = c.shipment;
        r.createShipment = c.create;
        r.dispatchingFacilityId = c.dispatching;
        r.custodyOverrideReason = c.override;
        const QJsonObject p = DispatchParams::gradeDispatch(r);
        for (const QString &key : c.present)
            EXPECT_TRUE(p.contains(key)) << key.toStdString();
        for (const QString &key : c.absent)
            EXPECT_FALSE(p.contains(key)) << key.toStdString();
        EXPECT_EQ(p.value("p_destination_facility_id").toString(), QStringLiteral(" FAC-EXP "));
        EXPECT_EQ(p.value("p_truck_number").toString(), QStringLiteral("KCB 1"));
        // The flag is only ever sent as true; when it is false the key is missing, as the absent
        // lists show.
        if (c.create)
            EXPECT_EQ(p.value("p_create_shipment"), QJsonValue(true));
        // These value checks run only for keys that are there. That the right keys are there was
        // settled by the two loops above, so a missing key cannot slip through here.
        if (p.contains("p_shipment_id"))
            EXPECT_EQ(p.value("p_shipment_id").toString(), QStringLiteral("SHP-4"));
        if (p.contains("p_custody_override_reason"))
            EXPECT_EQ(p.value("p_custody_override_reason").toString(), QStringLiteral("declared hub full"));
        if (p.contains("p_dispatching_facility_id"))
            EXPECT_EQ(p.value("p_dispatching_facility_id").toString(), QStringLiteral("FAC-WH-1"));
        // A bag count that was not a whole number travels as null.
        EXPECT_TRUE(p.value("p_lines").toArray().first().toObject().value("loaded_bag_count").isNull());
    }
}

TEST(DispatchParams, ReadParametersLeaveOutWhatIsNotSupplied)
{
    // The dispatch id keeps its blanks like the other identifiers in this file's dispatch
    // requests, while the free-text notes are trimmed.
    const QJsonObject receipt = DispatchParams::destinationReceipt(QStringLiteral(" D-1 "), 598.5, QStringLiteral("broken"),
                                                                   QStringLiteral("  two bags torn "),
                                                                   {QStringLiteral("REF-1"), QStringLiteral("fac/dispatch/D-1/1-a.jpg")});
    EXPECT_EQ(receipt.value("p_dispatch_id").toString(), QStringLiteral(" D-1 "));
    EXPECT_EQ(receipt.value("p_received_weight_kg").toDouble(), 598.5);
    EXPECT_EQ(receipt.value("p_seal_condition").toString(), QStringLiteral("broken"));
    EXPECT_EQ(receipt.value("p_notes").toString(), QStringLiteral("two bags torn"));
    EXPECT_EQ(receipt.value("p_evidence").toArray().size(), 2);

    // A blank facility means no filter, so the whole parameter object is empty rather than holding
    // an empty text.
    EXPECT_TRUE(DispatchParams::dispatchableGradeLots(QStringLiteral("   ")).isEmpty());
    EXPECT_EQ(DispatchParams::dispatchableGradeLots(QStringLiteral(" W1 ")).value("p_dispatching_facility_id").toString(),
              QStringLiteral("W1"));

    // Both arguments are blank, yet they are treated differently: the destination is sent as empty
    // text and the dispatching facility is left out.
    const QJsonObject open = DispatchParams::openGradeShipments(QStringLiteral("  "), QStringLiteral(" "));
    // Needed before the comparison below, because an absent key would also convert to an empty
    // string and pass.
    ASSERT_TRUE(open.contains("p_destination_facility_id"));
    EXPECT_EQ(open.value("p_destination_facility_id").toString(), QString());
    EXPECT_FALSE(open.contains("p_dispatching_facility_id"));

    const QJsonObject destinations =
        DispatchParams::gradeDestinations(QStringLiteral(" ORG-1 "), std::nullopt, QStringLiteral(" "));
    // Comparing the full key list proves that neither the unset nor the blank argument left a key
    // behind.
    EXPECT_EQ(destinations.keys(), QStringList{QStringLiteral("p_custody_owner_organization_id")});

    // A blank search goes out as an explicit null, not as empty text and not as a missing key.
    EXPECT_TRUE(DispatchParams::destinationSearch(QStringLiteral("   "), 25).value("p_query").isNull());
    EXPECT_EQ(DispatchParams::destinationSearch(QStringLiteral(" Karatina "), 40).value("p_query").toString(),
              QStringLiteral("Karatina"));
    EXPECT_EQ(DispatchParams::destinationSearch(QString(), 100).value("p_limit").toInt(), 100);
}

TEST(DispatchParams, TheErrorBlockLeavesTheDriverOutAndListsTheQueryErrorFields)
{
    MixedDispatchRequest r = mixedRequest();
    // These parameters still contain the driver's name and phone, so the block below has to drop
    // them itself.
    const QJsonObject params = DispatchParams::mixedDispatch(r);
    // The arguments are code, message, details, hint and HTTP status. The hint is a null string,
    // which the block must print as the word null.
    const std::exception_ptr error = std::make_exception_ptr(
        PostgrestException(QStringLiteral("P0001"), QStringLiteral("Lot already dispatched"), QStringLiteral("LOT-1"),
                           QString(), 400));
    const QStringList block = DispatchParams::mixedDispatchErrorBlock(error, params);
    const QString text = block.join(QLatin1Char('\n'));
    // A line of 80 equals signs opens and closes the block, with the title directly after the
    // first.
    EXPECT_EQ(block.first(), QString(80, QLatin1Char('=')));
    EXPECT_EQ(block.last(), QString(80, QLatin1Char('=')));
    EXPECT_EQ(block.at(1), QStringLiteral("[AppState.createConfirmedMixedDispatch] RPC ERROR:"));
    EXPECT_TRUE(block.contains(QStringLiteral("    • Code:    P0001")));
    EXPECT_TRUE(block.contains(QStringLiteral("    • Hint:    null")));
    EXPECT_TRUE(block.contains(QStringLiteral("  RPC Method: create_confirmed_mixed_dispatch")));
    EXPECT_TRUE(text.contains(QStringLiteral("KDA 123A")));
    EXPECT_FALSE(text.contains(QStringLiteral("Peter Mwangi")));
    EXPECT_FALSE(text.contains(QStringLiteral("0712345678")));
    // Not only the values but also the driver's key names are kept out.
    EXPECT_FALSE(text.contains(QStringLiteral("p_driver_")));

    // Any other failure has no field lines.
    const QStringList plain =
        DispatchParams::mixedDispatchErrorBlock(std::make_exception_ptr(StateError(QStringLiteral("x"))), params);
    // A StateError has no code, message, details or hint fields, so its text follows the title
    // directly, at index 2.
    EXPECT_FALSE(plain.join(QLatin1Char('\n')).contains(QStringLiteral("• Message")));
    EXPECT_EQ(plain.at(2), QStringLiteral("  Exception: x"));
}

TEST(DispatchParams, LookupRepliesCaseTable)
{
    const QJsonObject row{{"dispatch_id", "D-9"}};
    // From several rows the first is taken: D-9, not D-10.
    EXPECT_EQ(DispatchParams::firstMapOf(QJsonArray{row, QJsonObject{{"dispatch_id", "D-10"}}})
                  ->value(QStringLiteral("dispatch_id")).toString(),
              QStringLiteral("D-9"));
    // A bare object is accepted as if it were a list of one.
    EXPECT_EQ(DispatchParams::firstMapOf(row)->value(QStringLiteral("dispatch_id")).toString(), QStringLiteral("D-9"));
    // The remaining replies hold no object to take: an empty list, a list that starts with a
    // number, a bare text and null. Each gives none instead of an error.
    EXPECT_FALSE(DispatchParams::firstMapOf(QJsonArray()));
    EXPECT_FALSE(DispatchParams::firstMapOf(QJsonArray{42}));
    EXPECT_FALSE(DispatchParams::firstMapOf(QJsonValue(QStringLiteral("D-9"))));
    EXPECT_FALSE(DispatchParams::firstMapOf(QJsonValue()));
}
