// The facility readiness operations against the fake backend: what each sends, how the
// reads fall back, the guard and the input checks that stop before any request.
#include "readiness_fixture.h"
#include "services/app_state.h"

#include "platform/backend/backend_errors.h"
#include "services/readiness/readiness_rules.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using FacilityAdminTest::arr;
using FacilityAdminTest::obj;

// Turns a task that yields a value into one that yields nothing, so that the loads can sit in the
// same table of std::function<QCoro::Task<>()> as the plain operations. An exception thrown by the
// inner task comes out of the co_await and goes on to whoever runs the outer task, which is how
// the guard's StateError still reaches the catch block.
template <typename T>
QCoro::Task<> readinessDiscard(QCoro::Task<T> task)
{
    // The task is taken by value and so lives in this coroutine's own frame, not in the caller's,
    // while the await is suspended. Its result is dropped.
    co_await std::move(task);
}

// Adds two probes to the fixture: a running count of state notifications, and the names of the
// procedures that the fake backend was asked for. Listeners are opt-in, so a test that does not
// count never registers one.
class ReadinessOperationsTest : public ReadinessFixture
{
protected:
    // Call this once per test, before the change to be counted. A second call would register a
    // second listener on the same counter, and each notification would then count twice. The
    // returned value is the count at the time of the call, and the tests read the member instead.
    int countNotifications()
    {
        // The lambda captures this, so the listener must not outlive the test object. The id is
        // kept in the list for TearDown to take it off again.
        const AppState::ListenerId id = state->addListener([this] { ++notifications; });
        listeners.append(id);
        return notifications;
    }
    void TearDown() override
    {
        // The listeners go first, while state is still there to remove them from, and the base
        // class tears down afterwards. as_const keeps the range loop from detaching the shared Qt
        // list.
        for (AppState::ListenerId id : std::as_const(listeners))
            state->removeListener(id);
        ReadinessFixture::TearDown();
    }
    // Lists the called procedures in request order, repeats included. Plain table reads are passed
    // over, so an empty list does not mean that nothing was sent.
    QStringList rpcNames() const
    {
        QStringList names;
        // The prefix "/rest/v1/rpc/" is 13 characters long, so mid(13) turns
        // "/rest/v1/rpc/create_facility_bag_type" into "create_facility_bag_type". Change the
        // prefix and the number together.
        for (const FakeRequest &r : m_backend.requests())
            if (r.path.startsWith(QLatin1String("/rest/v1/rpc/")))
                names.append(r.path.mid(13));
        return names;
    }
    // Never reset within a test, so each expectation states the total so far and not the step
    // since the last one.
    int notifications = 0;
    QList<AppState::ListenerId> listeners;
};

// Follows one save from the chosen day to the request body, then checks when the local auto-print
// flag and the listeners change.
TEST_F(ReadinessOperationsTest, ScaleSaveSendsTheEndOfTheExpiryDayInUtcAndAlwaysNotifies)
{
    // The expected text depends on the local zone. Nairobi is three hours ahead of UTC, so the
    // last millisecond of 5 March there, 23:59:59.999, is 20:59:59.999Z. Under another zone the
    // same day would give another instant.
    ReadinessZone nairobi("Africa/Nairobi");
    countNotifications();
    // The two booleans are easy to swap: the first is the receipt auto-print and the second the
    // label printer, as the body below shows with true and false. The spaces around the scale
    // identifier must be gone from what is sent.
    runTask(state->configureFacilityOperationalReadiness(QDate(2026, 3, 5), true, false, QStringLiteral("  SCALE-01 ")));
    EXPECT_EQ(rpcCalls(QStringLiteral("configure_facility_operational_readiness")).last(),
              obj(R"({"p_scale_identifier": "SCALE-01", "p_calibration_expires_at": "2026-03-05T20:59:59.999Z",
                      "p_qr_label_printer_ready": false, "p_intake_receipt_auto_print": true})"));
    EXPECT_TRUE(state->intakeReceiptAutoPrint);
    EXPECT_EQ(notifications, 1);
    // The same flag again still tells the listeners.
    runTask(state->configureFacilityOperationalReadiness(QDate(2026, 3, 5), true, false, QStringLiteral("SCALE-01")));
    EXPECT_EQ(notifications, 2);

    // A refused save leaves the flag as it was.
    m_backend.failNext(FacilityAdminTest::refusal(QStringLiteral("scale not allowed")),
                       QStringLiteral("/rest/v1/rpc/configure_facility_operational_readiness"));
    EXPECT_THROW(runTask(state->configureFacilityOperationalReadiness(QDate(2026, 3, 5), false, false, QStringLiteral("SCALE-01"))),
                 PostgrestException);
    // The refused call asked for false. The flag is still true, so it is set after the backend has
    // accepted the save and not before.
    EXPECT_TRUE(state->intakeReceiptAutoPrint);
}

// The load joins two tables, the enabled forms and the active policies, into one entry per known
// form. The result always has the four entries checked here, whatever rows are stored.
TEST_F(ReadinessOperationsTest, CoffeeFormReadinessGivesTheFourFormsInFixedOrder)
{
    // Nothing stored: four disabled forms without policy.
    const QList<QVariantMap> empty = runTask(state->loadFacilityCoffeeFormReadiness());
    ASSERT_EQ(empty.size(), 4);
    // Callers may rely on the position: index 0 is coffee_cherry and index 3 is
    // green_coffee_beans. The later checks in this test use these indexes.
    const QStringList order{QStringLiteral("coffee_cherry"), QStringLiteral("wet_parchment"), QStringLiteral("dry_parchment"),
                            QStringLiteral("green_coffee_beans")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(empty.at(i).value(QStringLiteral("product_form")).toString(), order.at(i));
        EXPECT_EQ(empty.at(i).value(QStringLiteral("enabled")), QVariant(false));
        EXPECT_TRUE(empty.at(i).value(QStringLiteral("policy")).isNull());
    }

    // Each row tries one way of going wrong. The flag is given as a boolean, a word and a number,
    // and one row belongs to another facility. The legacy_unknown row is enabled but must not
    // become a fifth entry.
    FakeTable &enabled = m_backend.table(QStringLiteral("facility_enabled_coffee_forms"));
    enabled.insert(obj(R"({"facility_id": "FAC-HUB-7", "product_form": "green_coffee_beans", "enabled": true})"));
    enabled.insert(obj(R"({"facility_id": "FAC-HUB-7", "product_form": "coffee_cherry", "enabled": "true"})"));
    enabled.insert(obj(R"({"facility_id": "FAC-HUB-7", "product_form": "wet_parchment", "enabled": 1})"));
    enabled.insert(obj(R"({"facility_id": "FAC-HUB-7", "product_form": "legacy_unknown", "enabled": true})"));
    enabled.insert(obj(R"({"facility_id": "FAC-OTHER", "product_form": "dry_parchment", "enabled": true})"));
    FakeTable &policies = m_backend.table(QStringLiteral("facility_coffee_form_policies"));
    // Two active policies for one form, with p2 both later in the table and higher in version, so
    // p2 is the one to be shown.
    policies.insert(obj(R"({"facility_id": "FAC-HUB-7", "product_form": "green_coffee_beans", "policy_id": "p1", "version": 1, "active": true})"));
    policies.insert(obj(R"({"facility_id": "FAC-HUB-7", "product_form": "green_coffee_beans", "policy_id": "p2", "version": 2, "active": true})"));
    // Its version 4 is the highest of the three, yet it must stay out because it is not active.
    policies.insert(obj(R"({"facility_id": "FAC-HUB-7", "product_form": "dry_parchment", "policy_id": "p0", "version": 4, "active": false})"));

    // The first load above already read both tables. Without this, the index lookups below would
    // find its requests instead of those of the second load.
    m_backend.clearRequests();
    const QList<QVariantMap> forms = runTask(state->loadFacilityCoffeeFormReadiness());
    ASSERT_EQ(forms.size(), 4);
    EXPECT_EQ(forms.at(0).value(QStringLiteral("enabled")), QVariant(false)) << "the word true is not the boolean";
    EXPECT_EQ(forms.at(1).value(QStringLiteral("enabled")), QVariant(false)) << "1 is not the boolean";
    EXPECT_EQ(forms.at(2).value(QStringLiteral("enabled")), QVariant(false)) << "another facility's row";
    EXPECT_TRUE(forms.at(2).value(QStringLiteral("policy")).isNull()) << "an inactive policy";
    EXPECT_EQ(forms.at(3).value(QStringLiteral("enabled")), QVariant(true));
    // The later of two active rows wins.
    EXPECT_EQ(forms.at(3).value(QStringLiteral("policy")).toMap().value(QStringLiteral("policy_id")).toString(), QStringLiteral("p2"));
    // The two reads, one after the other, scoped to the facility.
    const QStringList lines = requestLine();
    const qsizetype enabledAt = lines.indexOf(QStringLiteral("GET /rest/v1/facility_enabled_coffee_forms"));
    const qsizetype policiesAt = lines.indexOf(QStringLiteral("GET /rest/v1/facility_coffee_form_policies"));
    // indexOf gives -1 for a missing line, and every found policy read would be greater than that.
    // The assertion stops the order check from passing without a first read.
    ASSERT_GE(enabledAt, 0);
    EXPECT_GT(policiesAt, enabledAt);
    // The active filter is part of the query itself, so inactive rows are left behind at the
    // backend.
    EXPECT_TRUE(reads(QStringLiteral("facility_coffee_form_policies")).last().contains({QStringLiteral("active"), QStringLiteral("eq.true")}));
}

// Three loads whose replies may be missing or of the wrong shape. Each one gives a defined
// fallback value and does not throw.
TEST_F(ReadinessOperationsTest, ReadsFallBackToNoPolicyEmptyCatalogueAndDefaultLottingRule)
{
    // A list reply, even of one policy, is no active policy.
    policy = arr(R"([{"min_moisture_percent": 9}])");
    EXPECT_FALSE(runTask(state->loadActiveGreenCoffeeQualityPolicy()).has_value());
    policy = obj(R"({"min_moisture_percent": 9, "max_moisture_percent": 12})");
    EXPECT_EQ(runTask(state->loadActiveGreenCoffeeQualityPolicy())->value(QStringLiteral("max_moisture_percent")).toInt(), 12);

    // The catalogue keeps its map elements in reply order; a non-list reply is empty.
    bagTypes = arr(R"([{"bag_type_id": "b2", "display_name": "Jute"}, "stray", {"bag_type_id": "b1"}])");
    // Of the three elements the string "stray" is dropped, which leaves two. b2 stays ahead of b1,
    // so the list is not sorted by id.
    const QList<QVariantMap> catalogue = runTask(state->loadFacilityBagTypeCatalog());
    ASSERT_EQ(catalogue.size(), 2);
    EXPECT_EQ(catalogue.at(0).value(QStringLiteral("bag_type_id")).toString(), QStringLiteral("b2"));
    // One bare object is not treated as a list of one: it would be a valid bag type inside a list,
    // but here the catalogue comes out empty.
    answer(QStringLiteral("list_facility_bag_type_catalog"), obj(R"({"bag_type_id": "b1"})"));
    EXPECT_TRUE(runTask(state->loadFacilityBagTypeCatalog()).isEmpty());

    // No stored rule reads as on, 1000 kg, daily; a stored one comes back as it is.
    const QVariantMap defaults = runTask(state->loadFacilityAutoLottingRule());
    // The table is still empty at this point, so these values come from the load itself. Storing a
    // row first would hide the fallback.
    EXPECT_EQ(defaults.value(QStringLiteral("enabled")), QVariant(true));
    EXPECT_EQ(defaults.value(QStringLiteral("target_lot_weight_kg")).toInt(), 1000);
    EXPECT_EQ(defaults.value(QStringLiteral("daily_cycle")), QVariant(true));
    m_backend.table(QStringLiteral("facility_auto_lotting_rules"))
        .insert(obj(R"({"enabled": false, "target_lot_weight_kg": 1500.5, "daily_cycle": false})"));
    // Every stored value differs from its fallback, so a mix of the two would show. The weight
    // keeps its half kilogram, which reading it as an integer would lose.
    const QVariantMap stored = runTask(state->loadFacilityAutoLottingRule());
    EXPECT_EQ(stored.value(QStringLiteral("enabled")), QVariant(false));
    EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("target_lot_weight_kg")).toDouble(), 1500.5);
}

// The review list is filtered by facility and by product form, and sorted by timestamp with the
// newest first.
TEST_F(ReadinessOperationsTest, LegacyBatchesAreTheFacilitysUnknownFormsNewestFirst)
{
    // B-1 is inserted before the newer B-2, so insertion order would give the wrong result. B-3
    // and B-4 are newer than both, but B-3 has a known form and B-4 belongs to another facility,
    // so either would come first if its filter were lost.
    FakeTable &batches = m_backend.table(QStringLiteral("harvest_batches"));
    batches.insert(obj(R"({"batch_id": "B-1", "receiving_facility_id": "FAC-HUB-7", "product_form": "legacy_unknown", "timestamp": "2025-01-01T00:00:00Z"})"));
    batches.insert(obj(R"({"batch_id": "B-2", "receiving_facility_id": "FAC-HUB-7", "product_form": "legacy_unknown", "timestamp": "2025-06-01T00:00:00Z"})"));
    batches.insert(obj(R"({"batch_id": "B-3", "receiving_facility_id": "FAC-HUB-7", "product_form": "coffee_cherry", "timestamp": "2025-07-01T00:00:00Z"})"));
    batches.insert(obj(R"({"batch_id": "B-4", "receiving_facility_id": "FAC-OTHER", "product_form": "legacy_unknown", "timestamp": "2025-08-01T00:00:00Z"})"));
    const QList<QVariantMap> rows = runTask(state->loadLegacyCoffeeBatchesForReview());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).value(QStringLiteral("batch_id")).toString(), QStringLiteral("B-2"));
    EXPECT_EQ(rows.at(1).value(QStringLiteral("batch_id")).toString(), QStringLiteral("B-1"));

    // From here on the backend names no facility. Both loads need one to scope their rows, so they
    // throw rather than read unscoped.
    answerFacility(QString());
    try {
        runTask(state->loadLegacyCoffeeBatchesForReview());
        // FAIL throws nothing under the default settings of GoogleTest but returns from the test,
        // so it does not run into the catch below.
        FAIL() << "expected a state error";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("No active facility is assigned."));
    }
    EXPECT_THROW(runTask(state->loadFacilityCoffeeFormReadiness()), StateError);
}

// A table test over the operations that send one procedure call each. A new operation of that kind
// needs one more row: the procedure, the call and the exact body.
TEST_F(ReadinessOperationsTest, EveryOperationSendsItsParameters)
{
    // run holds a function and not a ready task, so that the operation begins inside the loop,
    // after the request list has been cleared. params is JSON text that obj parses for the
    // comparison.
    struct Case {
        const char *procedure;
        std::function<QCoro::Task<>()> run;
        const char *params;
    };
    // The lambdas copy this plain pointer. The fixture's state still owns the object and outlives
    // the table.
    AppState *s = state.get();
    // Argument order differs from the body in places. The quality policy call (2, 12.5, 5, 9.5) is
    // foreign matter, highest moisture, weight variance, lowest moisture. Auto lotting takes the
    // daily cycle before the enabled flag. The bag type has three rows for its optional weights:
    // with none given both keys are left out, with a standard weight of 60 alone the tare is sent
    // as null, and a tare of 0.0 is sent as 0, not as null.
    const QList<Case> cases{
        {"set_facility_grade_storage_default", [s] { return s->setFacilityGradeStorageDefault(QStringLiteral("AA"), QStringLiteral("loc-1")); },
         R"({"p_grade": "AA", "p_location_id": "loc-1"})"},
        {"set_facility_storage_location_settings",
         [s] { return s->setFacilityStorageLocationSettings(QStringLiteral("loc-1"), QStringLiteral("bulk"), QStringLiteral("quarantine")); },
         R"({"p_location_id": "loc-1", "p_storage_method": "bulk", "p_storage_purpose": "quarantine"})"},
        {"create_facility_storage_location", [s] { return s->createFacilityStorageLocation(QStringLiteral("  BIN-A "), 2500.5); },
         R"({"p_location_code": "BIN-A", "p_capacity_kg": 2500.5})"},
        {"configure_facility_bag_type", [s] { return s->configureFacilityBagType(QStringLiteral("bt-1"), true); },
         R"({"p_bag_type_id": "bt-1", "p_active": true})"},
        {"configure_facility_bag_type", [s] { return s->configureFacilityBagType(QStringLiteral("bt-1"), false, 60.0); },
         R"({"p_bag_type_id": "bt-1", "p_active": false, "p_standard_weight_kg": 60, "p_tare_weight_kg": null})"},
        {"configure_facility_bag_type", [s] { return s->configureFacilityBagType(QStringLiteral("bt-1"), true, 60.0, 0.0); },
         R"({"p_bag_type_id": "bt-1", "p_active": true, "p_standard_weight_kg": 60, "p_tare_weight_kg": 0})"},
        {"correct_legacy_batch_product_form",
         [s] { return s->correctLegacyCoffeeBatchProductForm(QStringLiteral("B-9"), QStringLiteral(" DOC-12 "), QStringLiteral("dry_parchment"),
                                                             QStringLiteral(" Weighbridge slip ")); },
         R"({"p_batch_id": "B-9", "p_product_form": "dry_parchment", "p_reason": "Weighbridge slip", "p_evidence": [{"reference": "DOC-12"}]})"},
        {"activate_buyer_approved_coffee_reception_profile",
         [s] { return s->activateBuyerApprovedCoffeeReceptionProfile(QStringLiteral(" BUY-77 "), QStringLiteral("green_coffee_beans"),
                                                                     {QStringLiteral("acc"), QStringLiteral("hold"), QStringLiteral("rej")}); },
         R"({"p_product_form": "green_coffee_beans", "p_buyer_approval_reference": "BUY-77", "p_storage_location_ids": ["acc", "hold", "rej"]})"},
        {"activate_default_coffee_reception_intake_policy",
         [s] { return s->activateDefaultCoffeeReceptionIntakePolicy(QStringLiteral("wet_parchment"), {QStringLiteral("loc-1")}); },
         R"({"p_product_form": "wet_parchment", "p_storage_location_ids": ["loc-1"]})"},
        {"set_facility_coffee_form_enabled", [s] { return s->setFacilityCoffeeFormEnabled(true, QStringLiteral("coffee_cherry")); },
         R"({"p_product_form": "coffee_cherry", "p_enabled": true})"},
        {"configure_facility_intake_policy", [s] { return s->activateGreenCoffeeQualityPolicy(2, 12.5, 5, 9.5); },
         R"({"p_min_moisture_percent": 9.5, "p_max_moisture_percent": 12.5, "p_max_foreign_matter_percent": 2,
             "p_max_weight_variance_percent": 5, "p_checklist": [{"key": "moisture_percent", "label": "Measured moisture %"},
             {"key": "foreign_matter_percent", "label": "Measured foreign matter %"}]})"},
        {"configure_facility_auto_lotting", [s] { return s->configureFacilityAutoLotting(false, true, 1500.5); },
         R"({"p_enabled": true, "p_target_lot_weight_kg": 1500.5, "p_daily_cycle": false})"},
    };
    // The list is cleared for each row because one procedure occurs three times in the table, and
    // the count of one below would otherwise include the earlier rows.
    for (const Case &c : cases) {
        // Adds the procedure name to a failure message, as the checks are the same lines for every
        // row.
        SCOPED_TRACE(c.procedure);
        m_backend.clearRequests();
        runTask(c.run());
        const QList<QJsonObject> calls = rpcCalls(QLatin1String(c.procedure));
        // This has to be an assertion that stops the test: first() on an empty list is not
        // allowed.
        ASSERT_EQ(calls.size(), 1);
        // Arrays compare in order: the checklist and the storage routes keep theirs.
        EXPECT_EQ(calls.first(), obj(c.params));
    }
    // A new bag type is created with no tare and named by the id the backend gives.
    m_backend.clearRequests();
    // Kept out of the table because this operation returns a value. The name is trimmed, and the
    // tare is sent as an explicit null rather than left out.
    EXPECT_EQ(runTask(state->createFacilityBagType(QStringLiteral("  Jute 60 "), 60.5)), QStringLiteral("bt-1"));
    EXPECT_EQ(rpcCalls(QStringLiteral("create_facility_bag_type")).first(),
              obj(R"({"p_name": "Jute 60", "p_standard_weight_kg": 60.5, "p_tare_weight_kg": null})"));
}

// Runs each operation for an operator who does not pass the guard, and expects a message that
// starts with that operation's own label. The loads are covered as well as the saves.
TEST_F(ReadinessOperationsTest, TheGuardRefusesEveryOperationBeforeAnythingIsSent)
{
    // Must come before the loop, since every row relies on the guard refusing.
    makeUnverified();
    AppState *s = state.get();
    // Several rows also carry input that the input checks would refuse, such as an empty approval
    // reference, a blank reason or no storage locations. They still expect the guard's message,
    // which proves that the guard runs before those checks. Loads go through readinessDiscard to
    // fit the common function type.
    const QList<QPair<QString, std::function<QCoro::Task<>()>>> cases{
        {QStringLiteral("Bag type setup"), [s]() -> QCoro::Task<> { return s->configureFacilityBagType(QStringLiteral("b"), true); }},
        {QStringLiteral("Bag type setup"), [s] { return readinessDiscard(s->loadFacilityBagTypeCatalog()); }},
        {QStringLiteral("Automatic lotting setup"), [s] { return readinessDiscard(s->loadFacilityAutoLottingRule()); }},
        {QStringLiteral("Automatic lotting setup"), [s] { return s->configureFacilityAutoLotting(true, true, 1000); }},
        {QStringLiteral("Legacy Coffee review"), [s] { return readinessDiscard(s->loadLegacyCoffeeBatchesForReview()); }},
        {QStringLiteral("Coffee form readiness"), [s] { return readinessDiscard(s->loadFacilityCoffeeFormReadiness()); }},
        {QStringLiteral("Grade storage default"), [s] { return s->setFacilityGradeStorageDefault(QStringLiteral("AA"), QStringLiteral("l")); }},
        {QStringLiteral("Storage location settings"),
         [s] { return s->setFacilityStorageLocationSettings(QStringLiteral("l"), QStringLiteral("bulk"), QStringLiteral("standard")); }},
        {QStringLiteral("Storage location setup"), [s] { return s->createFacilityStorageLocation(QStringLiteral("BIN"), 10); }},
        {QStringLiteral("Legacy Coffee correction"),
         [s] { return s->correctLegacyCoffeeBatchProductForm(QStringLiteral("B"), QString(), QStringLiteral("coffee_cherry"), QString()); }},
        {QStringLiteral("Buyer-approved Coffee grading profile"),
         [s] { return s->activateBuyerApprovedCoffeeReceptionProfile(QString(), QStringLiteral("wet_parchment"), {}); }},
        {QStringLiteral("Default Coffee intake policy"), [s] { return s->activateDefaultCoffeeReceptionIntakePolicy(QStringLiteral("x"), {}); }},
        {QStringLiteral("Coffee form enablement"), [s] { return s->setFacilityCoffeeFormEnabled(true, QStringLiteral("coffee_cherry")); }},
        {QStringLiteral("Facility currency settings"), [s] { return readinessDiscard(s->updateFacilityOperatingCurrency(QStringLiteral("UGX"))); }},
        {QStringLiteral("Facility readiness setup"),
         [s] { return s->configureFacilityOperationalReadiness(QDate(2030, 1, 1), false, true, QStringLiteral("SCALE")); }},
        {QStringLiteral("Facility intake policy management"), [s] { return s->activateGreenCoffeeQualityPolicy(2, 12, 5, 8); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        // ADD_FAILURE records the miss and lets the loop go on to the remaining rows, where FAIL
        // would leave the test at the first one.
        try {
            runTask(c.second());
            ADD_FAILURE() << "expected the guard to refuse";
        } catch (const StateError &error) {
            // The label is joined to a fixed ending, for example "Grade storage default requires a
            // verified, online collection-hub operator." A changed label must be changed in the
            // table too.
            EXPECT_EQ(error.message(), c.first + QStringLiteral(" requires a verified, online collection-hub operator."));
        }
    }
    // Checked once for all rows. It covers table reads as well as procedure calls, so a lookup
    // made ahead of the guard would fail here.
    EXPECT_TRUE(m_backend.requests().isEmpty());
}

// Here the operator passes the guard, and the input itself stops the operation with a
// ReadinessInputError.
TEST_F(ReadinessOperationsTest, InputChecksRefuseBeforeAnyCall)
{
    // Returns the message of the refusal, or "(sent)" when the task ends without one, so a lost
    // check shows up as a readable difference in text. Other exception types are not caught and
    // fail the test.
    auto refusal = [](QCoro::Task<> task) -> QString {
        try {
            runTask(std::move(task));
        } catch (const ReadinessInputError &error) {
            return error.message();
        }
        return QStringLiteral("(sent)");
    };
    // One message serves both faults. The reason "ab " has three characters but only two after
    // trimming, and is too short. In the second call the reason is longer and the evidence
    // reference is nothing but spaces.
    const QString correction = QStringLiteral("A correction reason and evidence reference are required.");
    EXPECT_EQ(refusal(state->correctLegacyCoffeeBatchProductForm(QStringLiteral("B"), QStringLiteral("DOC"), QStringLiteral("coffee_cherry"),
                                                                 QStringLiteral("ab "))),
              correction);
    EXPECT_EQ(refusal(state->correctLegacyCoffeeBatchProductForm(QStringLiteral("B"), QStringLiteral("   "), QStringLiteral("coffee_cherry"),
                                                                 QStringLiteral("abc"))),
              correction);
    // The buyer profile needs three locations, for accepted, held and rejected coffee. Two of them
    // are refused although the reference REF-1 is good.
    const QStringList two{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(refusal(state->activateBuyerApprovedCoffeeReceptionProfile(QStringLiteral("REF-1"), QStringLiteral("wet_parchment"), two)),
              QStringLiteral("Configure separate accepted, hold, and reject storage locations."));
    // The reference is checked first, whatever the list.
    EXPECT_EQ(refusal(state->activateBuyerApprovedCoffeeReceptionProfile(QStringLiteral(" RF "), QStringLiteral("wet_parchment"), two)),
              QStringLiteral("A buyer/cooperative approval reference is required."));
    // The default policy has no such roles, and asks for one location or more.
    EXPECT_EQ(refusal(state->activateDefaultCoffeeReceptionIntakePolicy(QStringLiteral("wet_parchment"), {})),
              QStringLiteral("Select at least one active storage location."));
    // Looks at procedure calls alone, because rpcNames leaves out plain reads. The joined names
    // tell which check let a call through.
    EXPECT_TRUE(rpcNames().isEmpty()) << rpcNames().join(QLatin1Char(',')).toStdString();
}

// Goes through success, odd replies and refusal in turn. The handlers, the currency and the
// notification count carry over from one step to the next, so the steps cannot be reordered
// freely.
TEST_F(ReadinessOperationsTest, CurrencyUpdateNormalisesTheReplyAndLogsItsFailure)
{
    // Has to exist before the first call, or the line that announces the request would be missed.
    LogCapture log;
    countNotifications();
    // The request is trimmed but keeps the case as typed, "ugx", while the returned value and the
    // state both hold "UGX".
    EXPECT_EQ(runTask(state->updateFacilityOperatingCurrency(QStringLiteral(" ugx "))), QStringLiteral("UGX"));
    EXPECT_EQ(rpcCalls(QStringLiteral("update_facility_operating_currency")).last(), obj(R"({"p_currency_code": "ugx"})"));
    EXPECT_EQ(state->operatingCurrency, QStringLiteral("UGX"));
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral(R"([FacilityCurrency] calling update_facility_operating_currency with {"p_currency_code":"ugx"})")))
        << log.text().toStdString();
    EXPECT_TRUE(log.lines().contains(QStringLiteral("[FacilityCurrency] update_facility_operating_currency ok → UGX")));

    // Null and a four-letter code both read as KES.
    answer(QStringLiteral("update_facility_operating_currency"), QJsonValue());
    // TZS was asked for and the reply was null, so the result follows the reply and not the
    // request.
    EXPECT_EQ(runTask(state->updateFacilityOperatingCurrency(QStringLiteral("TZS"))), QStringLiteral("KES"));
    answer(QStringLiteral("update_facility_operating_currency"), QStringLiteral("EURO"));
    EXPECT_EQ(runTask(state->updateFacilityOperatingCurrency(QStringLiteral("EURO"))), QStringLiteral("KES"));
    EXPECT_EQ(state->operatingCurrency, QStringLiteral("KES"));
    // The first fallback moved the currency from UGX to KES, which makes two notifications in
    // total. The second one found KES already there.
    EXPECT_EQ(notifications, 2) << "KES to KES changes nothing";

    // Replaces the answers set above with a refusal that carries a message and a hint, which are
    // both looked for in the log.
    m_backend.onRpc(QStringLiteral("update_facility_operating_currency"), [](const QJsonObject &) {
        return FacilityAdminTest::refusal(QStringLiteral("currency not supported"), QStringLiteral("use ISO 4217"));
    });
    // The failure is logged and then still reaches the caller as the backend's exception.
    EXPECT_THROW(runTask(state->updateFacilityOperatingCurrency(QStringLiteral("XYZ"))), PostgrestException);
    // Finds the header line of the failure block. The checks that follow count from there, so
    // earlier log lines do not matter.
    const qsizetype at = log.lines().indexOf(QStringLiteral("[FacilityCurrency] update_facility_operating_currency FAILED"));
    ASSERT_GE(at, 0) << log.text().toStdString();
    // mid gives a shorter list when the log ends early, so the size is asserted before any at()
    // below.
    const QStringList block = log.lines().mid(at, 9);
    ASSERT_EQ(block.size(), 9);
    // The block has a fixed order: header, parameters, facility, error, message, code, one line
    // not checked here, hint, and then the start of the stack trace. P0001 is the code PostgreSQL
    // gives to an exception raised in a procedure.
    EXPECT_EQ(block.at(1), QStringLiteral(R"([FacilityCurrency] params: {"p_currency_code":"XYZ"})"));
    EXPECT_EQ(block.at(2), QStringLiteral("[FacilityCurrency] activePrimaryFacilityId: FAC-HUB-7"));
    EXPECT_EQ(block.at(3), QStringLiteral("[FacilityCurrency] error: currency not supported"));
    EXPECT_EQ(block.at(4), QStringLiteral("[FacilityCurrency] currency not supported"));
    EXPECT_EQ(block.at(5), QStringLiteral("[FacilityCurrency] P0001"));
    EXPECT_EQ(block.at(7), QStringLiteral("[FacilityCurrency] use ISO 4217"));
    EXPECT_TRUE(block.at(8).startsWith(QStringLiteral("[FacilityCurrency] update_facility_operating_currency stack trace")));
    // The refused code XYZ never reached the state.
    EXPECT_EQ(state->operatingCurrency, QStringLiteral("KES"));
}

// The second way to set the currency is from a facility record already in hand. It normalises the
// code as the update does, but sends nothing.
TEST_F(ReadinessOperationsTest, FacilityRecordCurrencyNotifiesOnlyOnChange)
{
    countNotifications();
    state->applyOperatingCurrencyFromFacilityRecord({{QStringLiteral("operating_currency_code"), QStringLiteral(" ugx ")}});
    EXPECT_EQ(state->operatingCurrency, QStringLiteral("UGX"));
    // " ugx " had already become UGX, so the same code in its clean form is no change, and the
    // count stays at one.
    state->applyOperatingCurrencyFromFacilityRecord({{QStringLiteral("operating_currency_code"), QStringLiteral("UGX")}});
    EXPECT_EQ(notifications, 1);
    // A record without the key falls back to KES. That is a change from UGX and is the second
    // notification, while the four-letter code after it gives KES again and stays silent.
    state->applyOperatingCurrencyFromFacilityRecord({});
    EXPECT_EQ(state->operatingCurrency, QStringLiteral("KES"));
    state->applyOperatingCurrencyFromFacilityRecord({{QStringLiteral("operating_currency_code"), QStringLiteral("EURO")}});
    EXPECT_EQ(notifications, 2);
    EXPECT_TRUE(m_backend.requests().isEmpty());
}

} // namespace
