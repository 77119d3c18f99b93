// The draft consignment operations against the fake backend: the stock offered for a new
// draft, the lines of an edited one, the terms as sent (trimmed, currency upper-cased,
// dates as days) and the report of a refused create; the line key of every stock line.
#include "exporter/exporter_fixture.h"

#include "platform/backend/backend_errors.h"
#include "services/consignments/consignment_draft.h"
#include "services/exporter/exporter_errors.h"
#include "support/log_capture.h"

namespace {

// The tests run the operations of state directly through runTask, with no screen. answer() and
// refuse() set what the fake backend replies to an RPC, and calls keeps the parameters each RPC
// was sent, so a test can compare the request as well as the result.
class DraftOperationsTest : public ExporterFixture
{
protected:
    // The texts carry blanks around them and the currency is lower case, so a term sent without
    // clean-up differs from the expected request. The quantity is the sum of the two lines: 1000.5
    // + 200 = 1200.5 kg.
    static ExporterDraftContract draftContract()
    {
        ExporterDraftContract contract;
        contract.buyer = QStringLiteral("  Hamburg Roasters GmbH ");
        contract.grade = QStringLiteral(" AA ");
        contract.quantityKg = 1200.5;
        contract.price = 4.25;
        contract.currency = QStringLiteral(" usd ");
        contract.delivery = QDate(2025, 9, 30);
        contract.variancePercent = 0.5;
        contract.taxes = QStringLiteral(" buyer pays duties ");
        contract.paymentDeadline = QDate(2025, 10, 15);
        contract.disagreements = QStringLiteral(" arbitration in Nairobi ");
        // One line has just an inventory id and the other just a staging id, so both kinds of
        // reservation go through the same request.
        contract.lines = {exporterAllocationLine({{QStringLiteral("exporter_inventory_lot_id"), QStringLiteral("inv-1")}},
                                                 1000.5, 17),
                          exporterAllocationLine({{QStringLiteral("exporter_staging_lot_id"), QStringLiteral("stg-2")}},
                                                 200, 4)};
        return contract;
    }
};

} // namespace

TEST(DraftLineKey, StagingIdsWinUnlessEmptyOrNull)
{
    // A staging id wins over an inventory id when both are given. The text "null", an empty string
    // and a null value all count as no staging id, and a line with neither id still gets a key,
    // "inventory:null".
    const std::pair<QVariantMap, QString> cases[] = {
        {{{QStringLiteral("exporter_staging_lot_id"), QStringLiteral("s1")},
          {QStringLiteral("exporter_inventory_lot_id"), QStringLiteral("i1")}},
         QStringLiteral("staging:s1")},
        {{{QStringLiteral("exporter_staging_lot_id"), QStringLiteral("null")},
          {QStringLiteral("exporter_inventory_lot_id"), QStringLiteral("i1")}},
         QStringLiteral("inventory:i1")},
        {{{QStringLiteral("exporter_staging_lot_id"), QString()},
          {QStringLiteral("exporter_inventory_lot_id"), QStringLiteral("i2")}},
         QStringLiteral("inventory:i2")},
        {{{QStringLiteral("exporter_staging_lot_id"), QVariant::fromValue(nullptr)},
          {QStringLiteral("exporter_inventory_lot_id"), QStringLiteral("i3")}},
         QStringLiteral("inventory:i3")},
        {{}, QStringLiteral("inventory:null")},
    };
    for (const auto &[line, key] : cases) {
        EXPECT_EQ(exporterAllocLineKey(line), key);
        // An allocation built from the line keeps its key.
        if (!line.isEmpty())
            EXPECT_EQ(exporterAllocLineKey(exporterAllocationLine(line, 1, 1)), key);
    }
}

// Two RPC replies are joined into one list, inventory first. Inventory is filtered by status here,
// but staging is not: the closed blend s1 comes through, and leaving it out of a new draft is up
// to the form.
TEST_F(DraftOperationsTest, AllocatableLinesAreAvailableInventoryThenEveryStagingBlend)
{
    // Of the four rows just i1 is expected back. i4 has no status at all, and a missing status
    // does not count as available.
    answer(QStringLiteral("list_exporter_inventory"),
           QJsonArray{QJsonObject{{"exporter_inventory_lot_id", "i1"}, {"inventory_status", "available"}},
                      QJsonObject{{"exporter_inventory_lot_id", "i2"}, {"inventory_status", "allocated"}},
                      QJsonObject{{"exporter_inventory_lot_id", "i3"}, {"inventory_status", "quarantined"}},
                      QJsonObject{{"exporter_inventory_lot_id", "i4"}}});
    answer(QStringLiteral("list_exporter_staging_lots"),
           QJsonArray{QJsonObject{{"exporter_staging_lot_id", "s1"}, {"status", "closed"}, {"coffee_grade", "AB"},
                                  {"current_weight_kg", 300}, {"current_bag_count", 5}, {"staging_code", "STG-1"}}});
    const QList<AllocatableLine> lines = runTask(state->loadExporterAllocatableLines());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).value(QStringLiteral("exporter_inventory_lot_id")).toString(), QStringLiteral("i1"));
    EXPECT_EQ(lines.at(0).value(QStringLiteral("line_kind")).toString(), QStringLiteral("inventory"));
    const AllocatableLine &staging = lines.at(1);
    // The count pins the shape of a staging line. A lookup of a missing key also reads as null, so
    // the null check on the inventory id below could not tell a dropped key from an empty one.
    EXPECT_EQ(staging.size(), 10);
    EXPECT_EQ(staging.value(QStringLiteral("line_kind")).toString(), QStringLiteral("staging"));
    EXPECT_TRUE(staging.value(QStringLiteral("exporter_inventory_lot_id")).isNull());
    EXPECT_EQ(staging.value(QStringLiteral("inventory_status")).toString(), QStringLiteral("closed"));
    EXPECT_EQ(staging.value(QStringLiteral("source_output_lot_code")).toString(), QStringLiteral("STG-1"));
    EXPECT_EQ(staging.value(QStringLiteral("receipt_number")).toString(), QStringLiteral("Staging blend"));
    // The reply has no source_line_count, and the missing number is shown as 0.
    EXPECT_EQ(staging.value(QStringLiteral("origin_facility_name")).toString(), QStringLiteral("0 source lines"));
}

TEST_F(DraftOperationsTest, EditLinesAcceptAListOrItsJsonText)
{
    // The same single row is sent first as a JSON array and then as a string holding that array's
    // text; both must give one line.
    const QJsonArray rows{QJsonObject{{"exporter_inventory_lot_id", "i9"}}};
    answer(QStringLiteral("list_exporter_inventory_for_draft_edit"), rows);
    EXPECT_EQ(runTask(state->loadExporterInventoryForDraftEdit(QStringLiteral("c-1"))).size(), 1);
    EXPECT_EQ(calls.value(QStringLiteral("list_exporter_inventory_for_draft_edit")).first(),
              (QJsonObject{{"p_consignment", "c-1"}}));
    answer(QStringLiteral("list_exporter_inventory_for_draft_edit"),
           QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
    EXPECT_EQ(runTask(state->loadExporterInventoryForDraftEdit(QStringLiteral("c-1"))).size(), 1);
    // A bare object is neither a list nor its text. It gives no lines, and it is not taken as a
    // list of one or raised as an error.
    answer(QStringLiteral("list_exporter_inventory_for_draft_edit"), QJsonObject{{"exporter_inventory_lot_id", "i9"}});
    EXPECT_TRUE(runTask(state->loadExporterInventoryForDraftEdit(QStringLiteral("c-1"))).isEmpty());
}

TEST_F(DraftOperationsTest, CreateAndUpdateSendTrimmedTermsAndTheReservation)
{
    // The create reply wraps its row in an array while the update reply is a bare object. The
    // created row must come out of the array as a plain map.
    answer(QStringLiteral("create_exporter_draft_consignment"), QJsonArray{QJsonObject{{"exporter_consignment_id", "c-7"}}});
    answer(QStringLiteral("update_exporter_draft_consignment"), QJsonObject{{"exporter_consignment_id", "c-7"}});
    const QVariantMap created = runTask(state->createExporterDraftConsignment(draftContract()));
    EXPECT_EQ(created.value(QStringLiteral("exporter_consignment_id")).toString(), QStringLiteral("c-7"));
    runTask(state->updateExporterDraftConsignment(QStringLiteral(" c-7 "), draftContract()));

    // The whole request is compared, so an extra or a missing parameter fails too. Each line names
    // both id fields, with the unused one sent as null, which is what the default QJsonValue()
    // stands for.
    const QJsonObject expected{
        {"p_buyer", "Hamburg Roasters GmbH"}, {"p_grade", "AA"}, {"p_quantity", 1200.5}, {"p_price", 4.25},
        {"p_currency", "USD"}, {"p_delivery", "2025-09-30"}, {"p_variance", 0.5}, {"p_taxes", "buyer pays duties"},
        {"p_payment_deadline", "2025-10-15"}, {"p_disagreements", "arbitration in Nairobi"},
        {"p_lines",
         QJsonArray{QJsonObject{{"exporter_staging_lot_id", QJsonValue()}, {"exporter_inventory_lot_id", "inv-1"},
                                {"allocated_weight_kg", 1000.5}, {"allocated_bag_count", 17}},
                    QJsonObject{{"exporter_staging_lot_id", "stg-2"}, {"exporter_inventory_lot_id", QJsonValue()},
                                {"allocated_weight_kg", 200}, {"allocated_bag_count", 4}}}}};
    EXPECT_EQ(calls.value(QStringLiteral("create_exporter_draft_consignment")).first(), expected);
    // An update sends the same terms as a create plus the id of the consignment.
    QJsonObject update = expected;
    update.insert(QStringLiteral("p_consignment"), QStringLiteral(" c-7 ")); // the id goes as it is
    EXPECT_EQ(calls.value(QStringLiteral("update_exporter_draft_consignment")).first(), update);
}

TEST_F(DraftOperationsTest, UnusableOrRefusedCreateIsReportedAndPassedOn)
{
    // The call itself succeeds here; it is the empty list, with no row to return, that the
    // operation must turn into an error.
    answer(QStringLiteral("create_exporter_draft_consignment"), QJsonArray());
    LogCapture log;
    // The message is read from the exception in flight, and std::current_exception() gives that
    // only inside the handler, so EXPECT_THROW would not do.
    try {
        runTask(state->createExporterDraftConsignment(draftContract()));
        ADD_FAILURE() << "an empty reply was accepted";
    } catch (...) {
        EXPECT_EQ(ExporterErrors::shortText(std::current_exception()),
                  QStringLiteral("The draft consignment service returned invalid data."));
    }
    // The logged buyer and grade are the trimmed ones, and the lines appear as a count.
    EXPECT_TRUE(log.text().contains(QStringLiteral("[createExporterDraftConsignment] RPC create_exporter_draft_consignment "
                                                   "failed (buyer=Hamburg Roasters GmbH, grade=AA, quantityKg=1200.5, "
                                                   "lines=2): ")))
        << log.text().toStdString();

    // A refusal by the backend must still reach the caller as a PostgrestException after it has
    // been logged.
    refuse(QStringLiteral("update_exporter_draft_consignment"), QStringLiteral("Stock no longer available"));
    EXPECT_THROW(runTask(state->updateExporterDraftConsignment(QStringLiteral("c-7"), draftContract())),
                 PostgrestException);
    EXPECT_TRUE(log.text().contains(QStringLiteral("[updateExporterDraftConsignment] RPC update_exporter_draft_consignment "
                                                   "failed (consignmentId=c-7, buyer=")));
    // QJsonObject keeps its keys sorted, so the payload text starts with allocated_bag_count; 17
    // is the bag count of the first line in draftContract().
    EXPECT_TRUE(log.text().contains(QStringLiteral("   RPC lines payload: [{\"allocated_bag_count\":17")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("   [updateExporterDraftConsignment STACK]")));

    // Offline, the create fails with a StateError, a different type from the backend's own refusal
    // above.
    state->isOnline = false;
    EXPECT_THROW(runTask(state->createExporterDraftConsignment(draftContract())), StateError);
}
