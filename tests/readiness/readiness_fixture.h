/*
 * Gives tests a temporary time zone and an in-memory hub whose set-up can be read and changed
 * through a fake backend. SetUp seeds one facility row, then registers handlers for the named
 * procedures. Writing handlers change the facility row, the storage table, the policy value or the
 * bag type array, and reading handlers answer from the policy and the array, so a later call sees
 * what an earlier one stored. Tests can seed the same state directly through the add helpers. The
 * zone guard works separately, on the environment of the whole process.
 */
#pragma once

#include "facility_admin/facility_admin_fixture.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <ctime>
#include <cstdlib>

// Runs the test's body in a time zone of its own (the process's zone comes back after).
class ReadinessZone
{
public:
    // Both members read the old TZ before the body overwrites it. The variable belongs to the
    // process, so guards that overlap must end in reverse order, as nested scopes do, for the
    // first zone to come back.
    explicit ReadinessZone(const char *zone)
        : m_old(qgetenv("TZ"))
        , m_hadOld(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; changing the variable alone need not affect local
        // time conversions already set up.
        tzset();
    }
    // Also runs when a failed ASSERT returns early from the test body, so the changed zone does
    // not leak into the next test.
    ~ReadinessZone()
    {
        // An unset TZ and an empty one both read back as an empty array, yet they can mean
        // different zones, so the flag decides between restoring and removing.
        if (m_hadOld)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_hadOld;
};

// The verified manager of a collection hub against a fake backend that keeps the hub's
// reception set-up: the facility row, the intake policy, bag types, storage locations,
// coffee forms and the lotting rule, changed by the set-up procedures as the real backend
// would.
class ReadinessFixture : public FacilityAdminFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, so the hub's values are laid over whatever it leaves in the
        // state.
        FacilityAdminFixture::SetUp();
        state->activePrimaryFacilityId = kAdminFacility;
        state->activePrimaryFacilityType = QStringLiteral("collection_hub");
        // The hub starts with its printer flags off and with no scale keys at all; the operational
        // readiness procedure adds those to this same row.
        QJsonObject facility;
        facility.insert(QStringLiteral("facility_id"), kAdminFacility);
        facility.insert(QStringLiteral("facility_name"), QStringLiteral("Gatundu Hub"));
        facility.insert(QStringLiteral("facility_type"), QStringLiteral("collection_hub"));
        facility.insert(QStringLiteral("active"), true);
        facility.insert(QStringLiteral("qr_label_printer_ready"), false);
        facility.insert(QStringLiteral("intake_receipt_auto_print"), false);
        facility.insert(QStringLiteral("operating_currency_code"), QStringLiteral("KES"));
        m_backend.table(QStringLiteral("trace_facilities")).setKey({QStringLiteral("facility_id")});
        m_backend.table(QStringLiteral("trace_facilities")).insert(facility);
        // These tables get no rows here; a test adds the ones it needs.
        for (const char *table : {"facility_enabled_coffee_forms", "facility_coffee_form_policies", "facility_auto_lotting_rules",
                                  "harvest_batches", "facility_storage_location_occupancy", "facility_inventory_summary",
                                  "aggregate_lots", "aggregator_facilities"})
            m_backend.table(QLatin1String(table));
        keepSetUp();
    }

    // Takes the first row without looking at its id, so the table must not be empty and the row
    // from SetUp must stay first. The result is a reference, so edits land in the table itself.
    QJsonObject &facilityRow() { return m_backend.table(QStringLiteral("trace_facilities")).rows().first(); }

    // The handlers capture the fixture and read its members when called, so a test may change the
    // policy or bag types after SetUp and the next reply shows it. They must not be called once
    // the fixture is gone.
    void keepSetUp()
    {
        // Overwrites all four settings on each call. A parameter left out reads as undefined, and
        // inserting an undefined value removes the key from the row instead of keeping the old
        // setting.
        m_backend.onRpc(QStringLiteral("configure_facility_operational_readiness"), [this](const QJsonObject &p) {
            QJsonObject &row = facilityRow();
            row.insert(QStringLiteral("scale_identifier"), p.value(QStringLiteral("p_scale_identifier")));
            row.insert(QStringLiteral("scale_calibration_expires_at"), p.value(QStringLiteral("p_calibration_expires_at")));
            row.insert(QStringLiteral("qr_label_printer_ready"), p.value(QStringLiteral("p_qr_label_printer_ready")));
            row.insert(QStringLiteral("intake_receipt_auto_print"), p.value(QStringLiteral("p_intake_receipt_auto_print")));
            return FakeReply::json(200, QJsonValue());
        });
        m_backend.onRpc(QStringLiteral("load_active_facility_intake_policy"),
                        [this](const QJsonObject &) { return FakeReply::json(200, policy); });
        // Builds the policy afresh from the four limits, so nothing of the earlier policy
        // survives, and replies with the same object that later loads return.
        m_backend.onRpc(QStringLiteral("configure_facility_intake_policy"), [this](const QJsonObject &p) {
            QJsonObject active;
            active.insert(QStringLiteral("min_moisture_percent"), p.value(QStringLiteral("p_min_moisture_percent")));
            active.insert(QStringLiteral("max_moisture_percent"), p.value(QStringLiteral("p_max_moisture_percent")));
            active.insert(QStringLiteral("max_foreign_matter_percent"), p.value(QStringLiteral("p_max_foreign_matter_percent")));
            active.insert(QStringLiteral("max_weight_variance_percent"), p.value(QStringLiteral("p_max_weight_variance_percent")));
            policy = active;
            return FakeReply::json(200, active);
        });
        m_backend.onRpc(QStringLiteral("list_facility_bag_type_catalog"),
                        [this](const QJsonObject &) { return FakeReply::json(200, bagTypes); });
        // Lists the active subset of the catalog; a row whose flag is missing or not a boolean
        // counts as inactive.
        m_backend.onRpc(QStringLiteral("list_facility_bag_types"), [this](const QJsonObject &) {
            QJsonArray active;
            for (const QJsonValue &row : std::as_const(bagTypes))
                if (row.toObject().value(QStringLiteral("active_at_facility")).toBool())
                    active.append(row);
            return FakeReply::json(200, active);
        });
        m_backend.onRpc(QStringLiteral("create_facility_bag_type"), [this](const QJsonObject &p) {
            // Numbers by array size, seeded rows included: with two bag types present the new one
            // is bt-3. Seeded ids should stay clear of that pattern.
            const QString id = QStringLiteral("bt-%1").arg(bagTypes.size() + 1);
            QJsonObject row;
            row.insert(QStringLiteral("bag_type_id"), id);
            row.insert(QStringLiteral("display_name"), p.value(QStringLiteral("p_name")));
            row.insert(QStringLiteral("standard_weight_kg"), p.value(QStringLiteral("p_standard_weight_kg")));
            row.insert(QStringLiteral("tare_weight_kg"), p.value(QStringLiteral("p_tare_weight_kg")));
            // A new type is in the catalog at once but joins the active list after a configure
            // call with p_active true.
            row.insert(QStringLiteral("active_at_facility"), false);
            bagTypes.append(row);
            return FakeReply::json(200, id);
        });
        m_backend.onRpc(QStringLiteral("configure_facility_bag_type"), [this](const QJsonObject &p) {
            for (qsizetype i = 0; i < bagTypes.size(); ++i) {
                // This is a copy, so the edits reach the array through the replace below.
                QJsonObject row = bagTypes.at(i).toObject();
                if (row.value(QStringLiteral("bag_type_id")) != p.value(QStringLiteral("p_bag_type_id")))
                    continue;
                row.insert(QStringLiteral("active_at_facility"), p.value(QStringLiteral("p_active")));
                // The standard weight decides for both weights: a call with just p_active keeps
                // them, and a tare weight sent alone is ignored.
                if (p.contains(QStringLiteral("p_standard_weight_kg"))) {
                    row.insert(QStringLiteral("standard_weight_kg"), p.value(QStringLiteral("p_standard_weight_kg")));
                    row.insert(QStringLiteral("tare_weight_kg"), p.value(QStringLiteral("p_tare_weight_kg")));
                }
                bagTypes.replace(i, row);
            }
            // An unknown id matches no row and still gets this 200 reply.
            return FakeReply::json(200, QJsonValue());
        });
        m_backend.onRpc(QStringLiteral("create_facility_storage_location"), [this](const QJsonObject &p) {
            FakeTable &table = m_backend.table(QStringLiteral("facility_storage_location_occupancy"));
            QJsonObject row;
            // Counts the rows already there, so after two addLocation calls the next created id is
            // loc-3.
            row.insert(QStringLiteral("location_id"), QStringLiteral("loc-%1").arg(table.rows().size() + 1));
            row.insert(QStringLiteral("facility_id"), kAdminFacility);
            row.insert(QStringLiteral("location_code"), p.value(QStringLiteral("p_location_code")));
            row.insert(QStringLiteral("capacity_kg"), p.value(QStringLiteral("p_capacity_kg")));
            row.insert(QStringLiteral("current_occupancy_kg"), 0);
            row.insert(QStringLiteral("active"), true);
            row.insert(QStringLiteral("storage_method"), QStringLiteral("bagged_packaged"));
            row.insert(QStringLiteral("storage_purpose"), QStringLiteral("standard"));
            table.insert(row);
            return FakeReply::json(200, row.value(QStringLiteral("location_id")));
        });
        // These get a fixed null answer and store nothing, so a test that needs their effect must
        // change the tables itself.
        for (const char *procedure : {"set_facility_storage_location_settings", "set_facility_grade_storage_default",
                                      "set_facility_coffee_form_enabled", "activate_default_coffee_reception_intake_policy",
                                      "activate_buyer_approved_coffee_reception_profile", "correct_legacy_batch_product_form",
                                      "configure_facility_auto_lotting"})
            answer(QLatin1String(procedure), QJsonValue());
        // Echoes the code in lower case, so "KES" comes back as "kes"; the facility row keeps its
        // own currency.
        m_backend.onRpc(QStringLiteral("update_facility_operating_currency"), [](const QJsonObject &p) {
            return FakeReply::json(200, p.value(QStringLiteral("p_currency_code")).toString().toLower());
        });
    }

    // Writes straight to the table with an id of the caller's choice, bypassing the create
    // procedure, and can start a location partly full.
    void addLocation(const QString &id, const QString &code, double capacity = 5000, double occupancy = 0)
    {
        QJsonObject row;
        row.insert(QStringLiteral("location_id"), id);
        row.insert(QStringLiteral("facility_id"), kAdminFacility);
        row.insert(QStringLiteral("location_code"), code);
        row.insert(QStringLiteral("capacity_kg"), capacity);
        row.insert(QStringLiteral("current_occupancy_kg"), occupancy);
        row.insert(QStringLiteral("active"), true);
        row.insert(QStringLiteral("storage_method"), QStringLiteral("bagged_packaged"));
        row.insert(QStringLiteral("storage_purpose"), QStringLiteral("standard"));
        m_backend.table(QStringLiteral("facility_storage_location_occupancy")).insert(row);
    }
    // Sets no tare weight, so that key is absent until a configure call supplies both weights.
    void addBagType(const QString &id, const QString &name, double weight, bool active)
    {
        QJsonObject row;
        row.insert(QStringLiteral("bag_type_id"), id);
        row.insert(QStringLiteral("display_name"), name);
        row.insert(QStringLiteral("standard_weight_kg"), weight);
        row.insert(QStringLiteral("active_at_facility"), active);
        bagTypes.append(row);
    }
    void makeUnverified()
    {
        // Drops the enrollments of all roles, while the active facility id and type stay set.
        state->enrollmentsByRole.clear();
    }

    // Null stands for a hub with no policy yet, and is what a load returns until one is configured
    // or assigned.
    QJsonValue policy = QJsonValue(QJsonValue::Null);
    QJsonArray bagTypes;
};
