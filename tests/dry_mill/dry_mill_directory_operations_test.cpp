// The backend operations behind the marketing warehouses, the client accounts and the
// outturn statements, on the fake backend: parameters, reply shapes, guards and fallbacks.
#include "dry_mill_fixture.h"
#include "services/app_state.h"

#include "screens/aggregator/dry_mill/outturn_statement_detail_dialog.h"
#include "support/log_capture.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

using DryMillDirectoryOpsTest = DryMillFixture;

namespace {

// Runs a task to its end and turns the outcome into text, so a refusal can be checked with one
// comparison. A StateError gives its message; the two markers in angle brackets stand for another
// exception and for success, so a wrong outcome shows up by name in the failed comparison.
template <typename Task>
QString directoryRefusal(Task task)
{
    try {
        // The task is a by-value parameter and is moved on, so callers can hand over the temporary
        // an operation returns and a move-only task type works too.
        runTask(std::move(task));
    } catch (const StateError &e) {
        return e.message();
    } catch (...) {
        return QStringLiteral("<other error>");
    }
    return QStringLiteral("<no error>");
}

} // namespace

// Three calls cover a padded query, a blank one and the default argument; the refusal is checked
// last because it needs the state switched offline.
TEST_F(DryMillDirectoryOpsTest, WarehouseListSendsTheTrimmedQueryAndKeepsOnlyMaps)
{
    // The bare 5 sits between two maps on purpose: it has to be dropped without ending the read,
    // which is why rows[1] is W2.
    answer("list_org_marketing_warehouses",
           QJsonArray{QJsonObject{{"facility_id", "W1"}, {"facility_name", "Nairobi Depot"}}, 5, QJsonObject{{"facility_id", "W2"}}});
    const QList<QVariantMap> rows = runTask(state->listOrgMarketingWarehouses(QStringLiteral("  Depot ")));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].value(QStringLiteral("facility_id")), QStringLiteral("W2"));
    // A query of nothing but blanks must reach the backend as null, not as an empty string;
    // calls[1] below checks this.
    runTask(state->listOrgMarketingWarehouses(QStringLiteral("   ")));
    // A null reply counts as an empty list and not as an error.
    answer("list_org_marketing_warehouses", QJsonValue(QJsonValue::Null));
    EXPECT_TRUE(runTask(state->listOrgMarketingWarehouses()).isEmpty());

    const auto calls = rpcCalls(QStringLiteral("list_org_marketing_warehouses"));
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0], (QJsonObject{{"p_query", "Depot"}, {"p_limit", 100}}));
    EXPECT_EQ(calls[1], (QJsonObject{{"p_query", QJsonValue::Null}, {"p_limit", 100}}));

    // The guard looks at the state when the operation is called, so flipping the flag is enough to
    // get the refusal, whose text names the refused action.
    state->isOnline = false;
    EXPECT_EQ(directoryRefusal(state->listOrgMarketingWarehouses()),
              QStringLiteral("Marketing warehouse lookup requires a verified, online collection-hub operator."));
}

// The stock is put together from two operations: the warehouses are listed first, then the
// dispatchable lots are asked for by warehouse id, and the lots that come back are stamped with
// that warehouse's id and name.
TEST_F(DryMillDirectoryOpsTest, WarehouseStockOfTheDispatchAreaListsWarehousesHere)
{
    // The second warehouse has no id to ask with, so it must be skipped: two warehouses lead to
    // one lots call and one stock row.
    answer("list_org_marketing_warehouses", QJsonArray{QJsonObject{{"facility_id", "W1"}, {"facility_name", "Depot One"}},
                                                       QJsonObject{{"facility_name", "No id"}}});
    answer("list_dispatchable_processed_inventory_lots", QJsonArray{QJsonObject{{"processed_lot_id", "P1"}}});
    const QList<QVariantMap> stock = runTask(state->loadOrgMarketingWarehouseDispatchableStock());
    ASSERT_EQ(stock.size(), 1);
    // The lot in the reply carries nothing but processed_lot_id, so these two values can come from
    // nowhere but the warehouse row.
    EXPECT_EQ(stock[0].value(QStringLiteral("dispatching_facility_id")), QStringLiteral("W1"));
    EXPECT_EQ(stock[0].value(QStringLiteral("dispatching_facility_name")), QStringLiteral("Depot One"));
    const auto lots = rpcCalls(QStringLiteral("list_dispatchable_processed_inventory_lots"));
    ASSERT_EQ(lots.size(), 1);
    EXPECT_EQ(lots[0].value("p_dispatching_facility_id"), "W1");
    // value() gives Undefined for a missing key, which is not equal to Null, so this also proves
    // that p_query is sent and not left out.
    EXPECT_EQ(rpcCalls(QStringLiteral("list_org_marketing_warehouses")).first().value("p_query"), QJsonValue(QJsonValue::Null));
}

// The reply is an array although one warehouse is registered; the operation hands back its first
// row as a map.
TEST_F(DryMillDirectoryOpsTest, WarehouseRegistrationSendsTrimmedTextsAndReadsTheFirstRow)
{
    answer("register_marketing_warehouse", QJsonArray{QJsonObject{{"facility_id", "W9"}, {"location_id", "LOC-1"}}});
    // The capture has to exist before the call, as the log lines checked at the end are written
    // while the operation runs.
    LogCapture log;
    const QVariantMap row = runTask(state->registerMarketingWarehouse(QStringLiteral("  Mombasa Store "), QStringLiteral(" "),
                                                                      QStringLiteral("leased"), QStringLiteral(" Port Rd "),
                                                                      QStringLiteral(" bay-1 "), 42000.5));
    EXPECT_EQ(row.value(QStringLiteral("location_id")), QStringLiteral("LOC-1"));
    const auto calls = rpcCalls(QStringLiteral("register_marketing_warehouse"));
    ASSERT_EQ(calls.size(), 1);
    // The whole object is compared, so an extra or missing parameter fails as well. The blank
    // county goes out as an empty string here, while the blank query of the warehouse list goes
    // out as null.
    EXPECT_EQ(calls[0], (QJsonObject{{"p_facility_name", "Mombasa Store"},
                                     {"p_county", ""},
                                     {"p_operating_mode", "leased"},
                                     {"p_street_address", "Port Rd"},
                                     {"p_default_location_code", "bay-1"},
                                     {"p_default_location_capacity_kg", 42000.5}}));
    // The log shows the call before it is made and, after it, the two ids taken from the returned
    // row.
    EXPECT_TRUE(log.text().contains(QStringLiteral("[MarketingWarehouse] Calling RPC register_marketing_warehouse with params: ")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("[MarketingWarehouse] Registration successful: facility_id=W9, location_id=LOC-1")));
}

// Covers three ways to fail: a reply without rows, an error from the backend and the offline
// guard. The first two are logged in a framed block and still reach the caller as exceptions.
TEST_F(DryMillDirectoryOpsTest, WarehouseRegistrationFailuresAreFramedAndPassedOn)
{
    // An empty array is a successful reply, yet there is no row to return, so the operation has to
    // raise its own StateError instead of giving back an empty map.
    answer("register_marketing_warehouse", QJsonArray());
    {
        // The inner block ends this capture before the next one starts, so the later checks cannot
        // be met by lines of this first failure.
        LogCapture log;
        EXPECT_EQ(directoryRefusal(state->registerMarketingWarehouse(QStringLiteral("Depot"), {}, QStringLiteral("owned"), {},
                                                                     QStringLiteral("MAIN"), 50000)),
                  QStringLiteral("Register marketing warehouse returned no result."));
        EXPECT_TRUE(log.text().contains(QString(80, QLatin1Char('='))));
        EXPECT_TRUE(log.text().contains(QStringLiteral("❌ [MarketingWarehouse] register_marketing_warehouse RPC FAILED")));
        // The logged text has the prefix "Bad state: ", which the message() compared above does
        // not have.
        EXPECT_TRUE(log.text().contains(QStringLiteral("Error: Bad state: Register marketing warehouse returned no result.")));
    }
    // Now the backend itself refuses. The exception's type is left open here; what counts is that
    // it is passed on and that its details are in the log.
    failRpc("register_marketing_warehouse", 400);
    LogCapture log;
    EXPECT_ANY_THROW(runTask(state->registerMarketingWarehouse(QStringLiteral("Depot"), {}, QStringLiteral("owned"), {},
                                                               QStringLiteral("MAIN"), 50000)));
    // The last entry is a piece of the parameters as compact JSON: the failure block repeats what
    // was sent, so a failed registration can be understood from the log alone.
    for (const char *line : {"Message: service unavailable", "Code: XX000", "Details: pool exhausted", "Hint: retry",
                             "Stack Trace:", "\"p_default_location_code\":\"MAIN\""})
        EXPECT_TRUE(log.text().contains(QString::fromUtf8(line))) << line;

    // Offline the refusal comes from the guard, with a message of its own for registration that
    // differs from the one for the warehouse lookup.
    state->isOnline = false;
    EXPECT_EQ(directoryRefusal(state->registerMarketingWarehouse(QStringLiteral("Depot"), {}, QStringLiteral("owned"), {},
                                                                 QStringLiteral("MAIN"), 1)),
              QStringLiteral("Marketing warehouse registration requires a verified, online collection-hub operator."));
}

// One usable row from the backend is enough to leave the placeholder path alone; the last check
// proves that the dispatches are not even read.
TEST_F(DryMillDirectoryOpsTest, ClientsComeFromTheBackendWhenItHasAny)
{
    answer("list_dry_mill_clients", QJsonArray{QJsonObject{{"client_id", "C1"}, {"client_name", "Othaya FCS"}}, "x"});
    const QList<QVariantMap> clients = runTask(state->loadDryMillClients());
    ASSERT_EQ(clients.size(), 1);
    EXPECT_EQ(clients[0].value(QStringLiteral("client_name")), QStringLiteral("Othaya FCS"));
    // This operation takes no parameters, and the call is still made with an empty object.
    EXPECT_EQ(rpcCalls(QStringLiteral("list_dry_mill_clients")).first(), QJsonObject());
    EXPECT_TRUE(rpcCalls(QStringLiteral("list_incoming_parchment_dispatches")).isEmpty());
}

// With an empty client list the clients are derived from the incoming parchment dispatches, one
// for each distinct origin name.
TEST_F(DryMillDirectoryOpsTest, PlaceholderClientsStandForOriginsAndInventNothing)
{
    answer("list_dry_mill_clients", QJsonArray());
    // F1 and F1b share the name Gatanga FCS and so become one client. The first dispatch supplies
    // its id, driver and weight: 4200.5 is expected, not the sum 5100.5.
    answer("list_incoming_parchment_dispatches",
           QJsonArray{QJsonObject{{"origin_facility_id", "F1"}, {"origin_facility_name", "Gatanga FCS"}, {"driver_name", "Peter"},
                                  {"expected_weight_kg", 4200.5}},
                      QJsonObject{{"origin_facility_id", "F1b"}, {"origin_facility_name", "Gatanga FCS"}, {"driver_name", "Ann"},
                                  {"expected_weight_kg", 900}},
                      QJsonObject{{"origin_facility_id", "F2"}, {"origin_facility_name", "Othaya FCS"}}});
    const QList<QVariantMap> clients = runTask(state->loadDryMillClients());
    ASSERT_EQ(clients.size(), 2);
    EXPECT_EQ(clients[0].value(QStringLiteral("client_id")), QStringLiteral("F1"));
    EXPECT_EQ(clients[0].value(QStringLiteral("contact_person")), QStringLiteral("Peter"));
    EXPECT_EQ(clients[0].value(QStringLiteral("total_parchment_received_kg")).toDouble(), 4200.5);
    // The Othaya dispatch names no driver, so a general title takes the contact's place.
    EXPECT_EQ(clients[1].value(QStringLiteral("contact_person")), QStringLiteral("Society Manager"));
    // A dispatch without a weight gives 0, never a made-up figure.
    EXPECT_EQ(clients[1].value(QStringLiteral("total_parchment_received_kg")).toDouble(), 0.0);
    // Details a dispatch cannot know must be missing from the map altogether, not present with an
    // empty value, while the code, the terms and the type are fixed defaults.
    for (const QVariantMap &client : clients) {
        EXPECT_FALSE(client.contains(QStringLiteral("contact_phone")));
        EXPECT_FALSE(client.contains(QStringLiteral("contact_email")));
        EXPECT_FALSE(client.contains(QStringLiteral("county")));
        EXPECT_EQ(client.value(QStringLiteral("registration_code")), QStringLiteral("FCS-"));
        EXPECT_EQ(client.value(QStringLiteral("credit_terms_days")), 30);
        EXPECT_EQ(client.value(QStringLiteral("client_type")), QStringLiteral("cooperative_society"));
    }
    // The fallback reads a limited number of dispatches, so origins beyond those 25 rows do not
    // turn up as clients.
    EXPECT_EQ(rpcCalls(QStringLiteral("list_incoming_parchment_dispatches")).first(), (QJsonObject{{"p_limit", 25}}));

    // Dispatches without an origin name share one stand-in.
    const QVariantMap nameless = AppState::dryMillPlaceholderClient({});
    EXPECT_EQ(nameless.value(QStringLiteral("client_name")), QStringLiteral("Origin FCS"));
    // Without an origin id the client id is just the bare prefix, the same for all such
    // dispatches.
    EXPECT_EQ(nameless.value(QStringLiteral("client_id")), QStringLiteral("client-"));
}

// Failure takes the same fallback as an empty list, and a failure of the fallback too ends in an
// empty list, not in an exception.
TEST_F(DryMillDirectoryOpsTest, ClientListFallsBackOnFailureAndIsEmptyWithoutDispatches)
{
    failRpc("list_dry_mill_clients");
    answer("list_incoming_parchment_dispatches", QJsonArray{QJsonObject{{"origin_facility_name", "Gatanga FCS"}}});
    {
        LogCapture log;
        EXPECT_EQ(runTask(state->loadDryMillClients()).size(), 1);
        // The first error is swallowed for the caller, so the log line is the one trace of it.
        EXPECT_TRUE(log.text().contains(QStringLiteral("loadDryMillClients rpc error: ")));
    }
    failRpc("list_incoming_parchment_dispatches");
    EXPECT_TRUE(runTask(state->loadDryMillClients()).isEmpty());

    // Unlike the warehouse and outturn operations, the client list does not throw when offline: it
    // gives an empty list and sends nothing. Earlier requests are cleared first, or they would be
    // counted here.
    state->isOnline = false;
    m_backend.clearRequests();
    EXPECT_TRUE(runTask(state->loadDryMillClients()).isEmpty());
    EXPECT_TRUE(m_backend.requests().isEmpty());
}

// Checks the parameters sent, the reply handed back as text and that listeners of the state hear
// of the new client.
TEST_F(DryMillDirectoryOpsTest, ClientRegistrationSendsEveryParameterWithThePhoneAsTyped)
{
    answer("register_dry_mill_client", QJsonObject{{"client_id", "C9"}});
    int notified = 0;
    state->addListener([&notified] { ++notified; });
    const QString reply = runTask(state->registerDryMillClient(
        QStringLiteral(" Othaya FCS "), QStringLiteral("commercial_estate"), std::nullopt, QStringLiteral(" Jane "),
        QStringLiteral(" 0712 345 678 "), QStringLiteral("  "), 45, std::nullopt, QStringLiteral(" CS/1 ")));
    // The caller gets the reply object as compact JSON text, not as a map.
    EXPECT_EQ(reply, QStringLiteral("{\"client_id\":\"C9\"}"));
    // At least one notification is required; the exact number is left open so that further state
    // changes during the call do not break the test.
    EXPECT_GE(notified, 1);
    const auto calls = rpcCalls(QStringLiteral("register_dry_mill_client"));
    ASSERT_EQ(calls.size(), 1);
    // An argument left out, nullopt and a blank text all arrive as null, and the keys are still
    // sent. The phone loses its outer blanks but keeps the inner ones, so "0712 345 678" is not
    // rewritten.
    EXPECT_EQ(calls[0], (QJsonObject{{"p_client_name", "Othaya FCS"},
                                     {"p_client_type", "commercial_estate"},
                                     {"p_contact_person", "Jane"},
                                     {"p_contact_phone", "0712 345 678"},
                                     {"p_registration_code", "CS/1"},
                                     {"p_contact_email", QJsonValue::Null},
                                     {"p_county", QJsonValue::Null},
                                     {"p_billing_address", QJsonValue::Null},
                                     {"p_credit_terms_days", 45},
                                     {"p_notes", QJsonValue::Null}}));
}

TEST_F(DryMillDirectoryOpsTest, ClientRegistrationRefusesOfflineWithoutCalling)
{
    state->isOnline = false;
    EXPECT_EQ(directoryRefusal(state->registerDryMillClient(QStringLiteral("Othaya"), QStringLiteral("cooperative_society"),
                                                            std::nullopt, QStringLiteral("Jane"), QStringLiteral("0712345678"),
                                                            std::nullopt, 30, std::nullopt, std::nullopt)),
              QStringLiteral("Register dry mill client requires a verified, online collection-hub operator."));
    // The refusal must come before the request, so the backend has seen no registration.
    EXPECT_TRUE(rpcCalls(QStringLiteral("register_dry_mill_client")).isEmpty());
}

// Covers the reply shapes of the two lists and of the issue operation, which differ in what they
// accept.
TEST_F(DryMillDirectoryOpsTest, OutturnListsSendTheirLimitsAndRefuseOddReplies)
{
    // The stray 3 is dropped like other entries that are not maps, and the null reply of the
    // second list is read as empty.
    answer("list_dry_mill_outturn_statements", QJsonArray{QJsonObject{{"statement_number", "MOS-1"}}, 3});
    answer("list_dry_mill_outturn_pending_lots", QJsonValue(QJsonValue::Null));
    EXPECT_EQ(runTask(state->loadDryMillOutturnStatements()).size(), 1);
    EXPECT_TRUE(runTask(state->loadDryMillOutturnPendingLots()).isEmpty());
    EXPECT_EQ(rpcCalls(QStringLiteral("list_dry_mill_outturn_statements")).first(), (QJsonObject{{"p_limit", 50}}));
    EXPECT_EQ(rpcCalls(QStringLiteral("list_dry_mill_outturn_pending_lots")).first(), (QJsonObject{{"p_limit", 20}}));

    // A single object where a list belongs is an error, even though it looks like a valid row. The
    // check asks for some failure and leaves its type open.
    answer("list_dry_mill_outturn_statements", QJsonObject{{"statement_number", "MOS-1"}});
    EXPECT_NE(directoryRefusal(state->loadDryMillOutturnStatements()), QStringLiteral("<no error>"));

    answer("issue_dry_mill_outturn_statement", QJsonObject{{"statement_number", "MOS-7"}});
    // The lot id is trimmed before it is sent: " L-1 " goes out as "L-1".
    EXPECT_EQ(runTask(state->issueDryMillOutturnStatement(QStringLiteral(" L-1 "))).value(QStringLiteral("statement_number")),
              QStringLiteral("MOS-7"));
    EXPECT_EQ(rpcCalls(QStringLiteral("issue_dry_mill_outturn_statement")).first(), (QJsonObject{{"p_aggregate_lot_id", "L-1"}}));
    // Here the strictness is the other way round: issuing expects one object, and an array is
    // refused even with the right row inside. Warehouse registration, in contrast, reads the first
    // row of an array.
    answer("issue_dry_mill_outturn_statement", QJsonArray{QJsonObject{{"statement_number", "MOS-7"}}});
    EXPECT_EQ(directoryRefusal(state->issueDryMillOutturnStatement(QStringLiteral("L-1"))),
              QStringLiteral("The outturn issuance service returned invalid data."));
}

// Follows a reply from its raw text through the loader to the written summary, to show that the
// way a number was written survives the trip.
TEST_F(DryMillDirectoryOpsTest, OutturnSummaryWritesTheNumbersAsTheReplySentThem)
{
    // The reply as the backend writes a numeric column: a whole real keeps its ".0".
    m_backend.onRpc(QStringLiteral("list_dry_mill_outturn_statements"), [](const QJsonObject &) {
        // The body is given as text because building it from JSON values would lose the difference
        // between 4560 and 4560.0 before the loader saw it.
        return FakeReply::text(200,
                               R"([{"statement_number":"MOS-9","client_name":"Othaya FCS","lot_code":"DM-7",)"
                               R"("input_parchment_weight_kg":6000,"total_clean_green_kg":4560.0,)"
                               R"("outturn_ratio_percent":76.0,"total_invoice_amount":36000.50},"not a row"])",
                               "application/json");
    });
    const QList<QVariantMap> rows = runTask(state->loadDryMillOutturnStatements());
    ASSERT_EQ(rows.size(), 1);
    // 6000 stays without a decimal and 4560.0 keeps it, but 36000.50 becomes 36000.5: the value is
    // kept as a real number, not as the digits that were sent.
    EXPECT_EQ(OutturnStatementDetailDialog::buildPlainTextSummary(rows.first()).toStdString(),
              QStringLiteral("Milling Outturn Statement MOS-9\nClient: Othaya FCS\nLot: DM-7\nInput parchment: 6000kg\n"
                             "Clean green: 4560.0kg\nOutturn: 76.0%\nInvoice total: KES 36000.5")
                  .toStdString());
    // A body holding the bare word null takes the raw text path as well and must still give an
    // empty list.
    m_backend.onRpc(QStringLiteral("list_dry_mill_outturn_statements"),
                    [](const QJsonObject &) { return FakeReply::text(200, "null", "application/json"); });
    EXPECT_TRUE(runTask(state->loadDryMillOutturnStatements()).isEmpty());
}

// Two guards with different texts are tried: one for the connection and one for the operator's
// role. The start of each message is the name of the action.
TEST_F(DryMillDirectoryOpsTest, OutturnGuardsNameTheirActions)
{
    state->isOnline = false;
    EXPECT_EQ(directoryRefusal(state->loadDryMillOutturnStatements()),
              QStringLiteral("Outturn statements requires an online connection."));
    EXPECT_EQ(directoryRefusal(state->issueDryMillOutturnStatement(QStringLiteral("L1"))),
              QStringLiteral("Outturn statement issuance requires an online connection."));
    // The connection is restored first, so the missing role is the one reason left for the
    // refusal.
    state->isOnline = true;
    state->enrollmentsByRole.clear();
    EXPECT_EQ(directoryRefusal(state->loadDryMillOutturnPendingLots()),
              QStringLiteral("Outturn pending lots requires a verified facility operator with an active workspace."));
    // The request path is checked directly: the guard has to stop the operation before anything is
    // sent.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/list_dry_mill_outturn_pending_lots")).isEmpty());
}
