/*
 * Gives a fake backend its fixed answers in two steps. serve registers the tables and remote
 * procedures once, before the application starts, and inserts the rows that are the same for every
 * home. prepare then runs after each sign-in and replaces the rows that depend on the home and its
 * account. Both write only to the FakeBackend they are given. The shared ids tie the answers
 * together: the facility id a procedure returns is also the id of the row prepare inserts. The
 * procedure handlers ignore their arguments, so what they return does not depend on who asks.
 */
#pragma once

#include "support/fake_backend/fake_backend.h"
#include "support/offline_home.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

// What the signed-in homes ask the backend as they open (and what the application asks as
// it starts), answered as a backend with a small workspace would: the home paint bench
// measures the homes a user gets, not their failure pages.
namespace HomePaintBackend {

// Used by the primary facility reply, the processor application and the facility row of prepare;
// the three must agree, or the home would be sent to a facility that has no row.
inline const QString kFacilityId = QStringLiteral("F-1");
inline const QString kStoreId = QStringLiteral("S-1");
// Joins the operator row to the store row: kPhone leads to S-1 in agrovet_operators, and S-1 is
// the id and store_id of the row in agrovets.
inline const QString kPhone = QStringLiteral("+254712000009");

// Has the signature of a procedure handler, so it can be passed to onRpc by name wherever a list
// has no rows.
inline FakeReply emptyList(const QJsonObject &)
{
    // Status 200 with an empty array is a successful answer with nothing in it, which a caller can
    // tell from a failed request.
    return FakeReply::json(200, QJsonArray());
}

// Has to run before the application starts, since the start already reads agrovets and
// app_versions. Procedures whose content matters get a lambda that builds its reply on each call;
// the rest share emptyList.
inline void serve(FakeBackend &backend)
{
    // Read by the application as it starts.
    backend.table(QStringLiteral("agrovets")).setKey({QStringLiteral("id")});
    // Called for the table alone: no row is inserted, here or in the other bare table calls below.
    // Of those, only user_role_enrollments is filled later, by prepare.
    backend.table(QStringLiteral("app_versions"));

    // Every role: the alerts' events.
    backend.onRpc(QStringLiteral("list_role_notification_events"), emptyList);

    // The aggregator at its facility.
    backend.onRpc(QStringLiteral("trace_current_primary_facility_id"),
                  [](const QJsonObject &) { return FakeReply::json(200, kFacilityId); });
    // Only the key is set here. The row itself comes from prepare, because its facility type
    // changes with the home; until then the id returned by the procedure above matches no row.
    backend.table(QStringLiteral("trace_facilities")).setKey({QStringLiteral("facility_id")});
    backend.onRpc(QStringLiteral("list_facility_staff_invitations"), emptyList);
    backend.onRpc(QStringLiteral("list_scoped_issued_processing_transfers"), emptyList);
    backend.onRpc(QStringLiteral("list_scoped_open_facility_disputes"), emptyList);
    backend.table(QStringLiteral("traceability_disputes"));
    backend.table(QStringLiteral("user_role_enrollments"));
    // The body is a bare JSON false, not an object or a list, just as the primary facility reply
    // is a bare string.
    backend.onRpc(QStringLiteral("has_active_facility_staff_workspace_access"),
                  [](const QJsonObject &) { return FakeReply::json(200, false); });
    backend.table(QStringLiteral("facility_inventory_summary"));
    backend.table(QStringLiteral("aggregate_lots"));
    // The names are plain char literals because a loop variable cannot go through QStringLiteral,
    // which takes only a literal; fromLatin1 converts each one at run time. To give one of these
    // lists content, take its name out of the loop and register a handler of its own.
    for (const char *name : {"list_facility_bag_types", "list_current_facility_processor_applications",
                             "list_incoming_parchment_dispatches", "list_parchment_dispatchable_aggregate_lots",
                             "list_dispatchable_processed_inventory_lots"})
        backend.onRpc(QString::fromLatin1(name), emptyList);

    // The exporter's application and its warehouse's queues. The platform administrator
    // reads the same applications as a review queue.
    backend.onRpc(QStringLiteral("list_current_exporter_applications"), [](const QJsonObject &) {
        // Both readers get this same single row. It counts as the one exporter in the reply of
        // list_admin_queue_counts further down.
        return FakeReply::json(200, QJsonArray{QJsonObject{{"exporter_application_id", "EX-3"},
                                                           {"legal_name", "Nyeri Highlands Exporters Ltd"},
                                                           {"country_code", "KE"},
                                                           {"warehouse_name", "Ruiru Bonded"},
                                                           {"warehouse_code", "RB-01"},
                                                           {"status", "approved"}}});
    });
    backend.onRpc(QStringLiteral("list_exporter_pending_dispatches"), emptyList);
    backend.onRpc(QStringLiteral("list_exporter_quarantined_receipts"), emptyList);
    for (const char *name : {"list_exporter_consignments", "list_exporter_inventory", "list_exporter_staging_lots",
                             "list_my_facilities"})
        backend.onRpc(QString::fromLatin1(name), emptyList);

    // The agrovet's store.
    backend.table(QStringLiteral("agrovet_registration_applications"))
        .insert(QJsonObject{{"id", "AG-1"},
                            {"applicant_phone", kPhone},
                            {"store_name", "Karatina Farm Inputs"},
                            {"town", "Karatina"},
                            {"status", "approved"}});
    // The phone is the same as applicant_phone in the approved application above, so the
    // application, the operator and the store describe one agrovet.
    backend.table(QStringLiteral("agrovet_operators")).insert(QJsonObject{{"operator_phone", kPhone}, {"store_id", kStoreId}});
    // The key of this table was set to id at the top of the function; store_id repeats the value,
    // so a lookup by either column finds the same store.
    backend.table(QStringLiteral("agrovets"))
        .insert(QJsonObject{{"id", kStoreId}, {"store_id", kStoreId}, {"name", "Karatina Farm Inputs"}, {"location", "Karatina"}});
    backend.table(QStringLiteral("agrovet_input_financing"));
    backend.table(QStringLiteral("agrovet_products"));
    backend.onRpc(QStringLiteral("list_agrovet_credit_requests"), emptyList);
    backend.onRpc(QStringLiteral("list_pending_policy_credit_requests_for_store"), emptyList);
    backend.onRpc(QStringLiteral("get_agrovet_role_alert_counts"), [](const QJsonObject &) {
        // Zero agrees with the data around it: the credit request lists are empty and
        // agrovet_products has no rows that could be low in stock.
        return FakeReply::json(200, QJsonObject{{"pending_credit_requests", 0}, {"low_stock_items", 0}});
    });

    // The platform administrator's review queues, a few applications in each.
    backend.onRpc(QStringLiteral("get_my_compliance_context"), [](const QJsonObject &) {
        // Any home that asks is told it is a platform administrator, because the handler does not
        // look at the session. The empty facilities array means that no single facility is named
        // in the scope.
        return FakeReply::json(200, QJsonObject{{"is_compliance_officer", true},
                                                {"is_platform_admin", true},
                                                {"scope_tier", "platform_admin"},
                                                {"facilities", QJsonArray()}});
    });
    backend.onRpc(QStringLiteral("list_admin_queue_counts"), [](const QJsonObject &) {
        // These numbers are written by hand, not counted from the queues. They match the rows
        // given in this function: one each for AF-1, AG-7, EX-3 and PA-12, and 2 like the two rows
        // of list_farmer_kyc_review_queue. A row added to a queue needs its number changed here
        // too.
        return FakeReply::json(200, QJsonObject{{"aggregators", 1}, {"agrovets", 1}, {"exporters", 1},
                                                {"processors", 1}, {"duvevor", 2}});
    });
    // The capacity is a JSON number while the other values are strings, so a reader has to handle
    // both kinds in one row.
    backend.table(QStringLiteral("aggregator_facilities"))
        .insert(QJsonObject{{"facility_id", "AF-1"},
                            {"operator_phone", "+254711000111"},
                            {"business_name", "Mukurwe-ini Hub"},
                            {"owner_name", "Peter Kamau"},
                            {"county", "Nyeri"},
                            {"storage_capacity_mt", 40},
                            {"primary_facility_type", "wet_mill"},
                            {"verification_status", "submitted"},
                            {"updated_at", "2026-03-01T10:00:00Z"}});
    // Tells the backend that facility_id in an application points to one facility, which many
    // applications may share. PA-12 carries F-1, so its facility is found once prepare has
    // inserted that row.
    backend.relateManyToOne(QStringLiteral("facility_processor_applications"), QStringLiteral("trace_facilities"),
                            QStringLiteral("facility_id"));
    backend.table(QStringLiteral("facility_processor_applications"))
        .insert(QJsonObject{{"processor_application_id", "PA-12"},
                            {"facility_id", kFacilityId},
                            {"legal_name", "Othaya Dry Mill Ltd"},
                            {"country_code", "KE"},
                            {"regulatory_jurisdiction_code", "KE-NYI"},
                            {"status", "submitted"},
                            {"submitted_at", "2026-03-02T08:00:00Z"}});
    backend.onRpc(QStringLiteral("list_agrovet_registration_queue"), [](const QJsonObject &) {
        // AG-7 is separate from the AG-1 row of agrovet_registration_applications: this queue is
        // answered by a procedure, so changing the table does not change it.
        return FakeReply::json(200, QJsonArray{QJsonObject{{"id", "AG-7"},
                                                           {"store_name", "Karatina Farm Inputs"},
                                                           {"applicant_name", "Grace Muthoni"},
                                                           {"applicant_phone", "+254733000444"},
                                                           {"town", "Karatina"},
                                                           {"status", "under_review"}}});
    });
    backend.onRpc(QStringLiteral("list_farmer_kyc_review_queue"), [](const QJsonObject &) {
        // The two rows differ in shape on purpose of coverage: the first has every field, the
        // second leaves out national_id, coop_name, is_deforestation_free and primary_commodity,
        // so the page also meets absent keys.
        return FakeReply::json(200, QJsonArray{QJsonObject{{"farmer_name", "Jane Wanjiru"},
                                                           {"user_phone", "+254722111222"},
                                                           {"national_id", "12345678"},
                                                           {"county", "Kiambu"},
                                                           {"coop_name", "Gatanga Coop"},
                                                           {"kyc_status", "pending"},
                                                           {"is_deforestation_free", true},
                                                           {"primary_commodity", "Coffee"}},
                                               QJsonObject{{"farmer_name", "Samuel Otieno"},
                                                           {"user_phone", "+254733222333"},
                                                           {"county", "Kisii"},
                                                           {"kyc_status", "pending"}}});
    });
}

// The rows that belong to the home's user: the enrolment of the role and the facility of
// the type the home is at.
inline void prepare(FakeBackend &backend, const OfflineHome &home, const QString &accountId)
{
    // accountId is the user id from the session the backend has just issued, so this can run only
    // after the one-time code is verified. The row is stored under that id for the enrolment
    // lookup.
    FakeTable &enrollments = backend.table(QStringLiteral("user_role_enrollments"));
    // One backend serves all homes in turn; without the clear, the enrolments of earlier homes
    // would stay beside the new one.
    enrollments.clear();
    // Tests the first character, so a home with an empty role gets no enrolment at all. The role
    // must point to a string, as it is read without a null check.
    if (*home.role)
        enrollments.insert(QJsonObject{{"account_id", accountId},
                                       {"role", QString::fromLatin1(home.role)},
                                       {"status", "approved"},
                                       {"updated_at", "2026-03-01T10:00:00Z"}});
    FakeTable &facilities = backend.table(QStringLiteral("trace_facilities"));
    // The new row reuses the key F-1, so the row of the previous home has to go first.
    facilities.clear();
    // Inserted for every home, also one without a facility type, which then gets collection_hub.
    // The id that the procedure in serve returns therefore has a row after each sign-in.
    facilities.insert(QJsonObject{{"facility_id", kFacilityId},
                                  {"facility_name", "Gatanga Coop Mill"},
                                  {"facility_type", *home.facilityType ? QString::fromLatin1(home.facilityType)
                                                                       : QStringLiteral("collection_hub")},
                                  {"operating_currency_code", "KES"}});
}

} // namespace HomePaintBackend
