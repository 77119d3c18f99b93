/*
 * Drives the intake screens through their named widgets and prepares a backend on which a facility
 * can receive stock. The driver functions look a widget up by object name, act on it as a user
 * would and process the pending events, and they return false instead of failing the test, so
 * callers assert on the result. The fixture puts its rows and replies in place during SetUp,
 * before a test builds any screen. Screens live inside the shared window, which is torn down ahead
 * of the base fixture.
 */
#pragma once

#include "intake_fixture.h"

#include "support/test_environment.h"
#include "support/ui_driver.h"

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

// Driving the intake screens: drop-downs by value, wedge fields by Enter, and the facility
// the screens find ready (scale, storage, bag type, policies) on the fake backend.
namespace IntakeUiDriver {

// Chooses the entry whose value is `value` as a user would (the screen listens to activated).
inline bool pick(QWidget *root, const QString &name, const QString &value)
{
    auto *combo = Ui::waitFor<QComboBox>(root, name);
    // A disabled drop-down counts as a failure, since a user could not choose from it either.
    if (!combo || !combo->isEnabled())
        return false;
    // The search goes by the entry's stored data, not by the caption shown, so a changed wording
    // does not break the tests.
    const int index = combo->findData(value);
    if (index < 0)
        return false;
    // Setting the index from code does not emit activated, which Qt keeps for choices made by the
    // user. The signal is therefore sent by hand, after the index, so that a slot reading the
    // current entry sees the new one.
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
    QCoreApplication::processEvents();
    return true;
}

// Types `text` into the field and presses Enter, as a wedge scanner sends it.
inline bool scan(QWidget *root, const QString &name, const QString &text)
{
    auto *edit = Ui::waitFor<QLineEdit>(root, name);
    if (!edit)
        return false;
    edit->setFocus();
    // Text already in the field is not cleared first. An empty text types nothing and leaves just
    // the Enter, which is how the blank-reference test uses this.
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    return true;
}

// Replaces the field's text as typed.
inline bool retype(QWidget *root, const QString &name, const QString &text)
{
    auto *edit = Ui::waitFor<QLineEdit>(root, name);
    if (!edit)
        return false;
    edit->setFocus();
    // Selecting and deleting first means that an empty text clears the field, where typing alone
    // would leave the old content.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QCoreApplication::processEvents();
    return true;
}

// Types `text` at the end of a field of several lines.
inline bool typeLines(QWidget *root, const QString &name, const QString &text)
{
    auto *edit = Ui::waitFor<QPlainTextEdit>(root, name);
    if (!edit)
        return false;
    edit->setFocus();
    // The cursor goes to the end so that the new text follows what is already there.
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, text);
    QCoreApplication::processEvents();
    return true;
}

// Looks once and does not wait, so text that arrives later has to be polled for by the caller. A
// missing label reads as an empty string, the same as a label without text.
inline QString labelText(QWidget *root, const QString &name)
{
    auto *label = Ui::find<QLabel>(root, name);
    return label ? label->text() : QString();
}

} // namespace IntakeUiDriver

// The fixture with a facility that is ready to receive and a shown window.
class IntakeScreenFixture : public IntakeFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, because the rows and replies below build on it.
        IntakeFixture::SetUp();
        addRow(QStringLiteral("trace_facilities"),
               QJsonObject{{"facility_id", kIntakeFacility}, {"facility_name", "Githunguri Collection Hub"},
                           {"facility_type", "collection_hub"}, {"scale_identifier", "SCALE-001"},
                           {"scale_calibration_expires_at", "2099-01-01T00:00:00Z"}, {"active", true},
                           {"intake_receipt_auto_print", false}});
        m_backend.table(QStringLiteral("trace_facilities")).setKey({QStringLiteral("facility_id")});
        // S-2 has 4000 kg free and S-1 below has 50 kg, so a delivery of 100 kg fits into the
        // first and not into the second.
        addRow(QStringLiteral("facility_storage_location_occupancy"),
               QJsonObject{{"location_id", "L-1"}, {"facility_id", kIntakeFacility}, {"location_code", "S-2"},
                           {"capacity_kg", 5000}, {"current_occupancy_kg", 1000}, {"active", true}});
        addRow(QStringLiteral("facility_storage_location_occupancy"),
               QJsonObject{{"location_id", "L-2"}, {"facility_id", kIntakeFacility}, {"location_code", "S-1"},
                           {"capacity_kg", 500}, {"current_occupancy_kg", 450}, {"active", true}});
        // The hub's other reads find no rows (the dashboard record still loads).
        for (const char *table : {"facility_inventory_summary", "aggregate_lots", "aggregator_facilities",
                                  "facility_coffee_form_policies", "facility_receipts"})
            m_backend.table(QString::fromLatin1(table));
        // BAG-60 comes without a tare weight, so both kinds of bag type are on offer: with a known
        // tare and without.
        m_backend.onRpc(QStringLiteral("list_facility_bag_types"), [](const QJsonObject &) {
            return FakeReply::json(200, QJsonArray{QJsonObject{{"bag_type_id", "BAG-50"}, {"display_name", "Poly bag 50 kg"},
                                                               {"standard_weight_kg", 50}, {"tare_weight_kg", 0.2}},
                                                   QJsonObject{{"bag_type_id", "BAG-60"}, {"display_name", "Jute bag 60 kg"},
                                                               {"standard_weight_kg", 60}}});
        });
        m_backend.onRpc(QStringLiteral("load_current_facility_inspection"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonArray{}); });
        m_backend.onRpc(QStringLiteral("load_active_facility_intake_policy"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"policy_id", "QP-1"}}); });
        window = std::make_unique<QWidget>();
        window->resize(1200, 860);
        window->show();
    }
    void TearDown() override
    {
        // The window goes first, since the screens inside it were built on the fixture's state and
        // must not outlive it.
        window.reset();
        IntakeFixture::TearDown();
    }

    // The product form is a JSON value so that a crop without one can pass null. The bag type
    // matches BAG-50 from the list above.
    void addSealedBatch(const QString &batchId, const QString &commodity, const QJsonValue &productForm, double weight,
                        int bags)
    {
        addRow(QStringLiteral("harvest_batches"),
               QJsonObject{{"batch_id", batchId}, {"commodity", commodity}, {"product_form", productForm},
                           {"weight", weight}, {"bags", bags}, {"batch_status", "sealed"},
                           {"bag_type_id", "BAG-50"}, {"bag_type_name", "Poly bag 50 kg"},
                           {"bag_standard_weight_kg", 50}, {"farmer_phone", "+254700000001"}});
    }

    // A dry-parchment policy with two grades and the three readings the wizard records.
    void addDryParchmentPolicy()
    {
        // Moisture and foreign matter share these bounds, 0 to 100, and are required. The mould
        // flag is optional and has no range.
        const QJsonObject bounded{{"requirement", "required"}, {"min", 0}, {"max", 100}};
        addRow(QStringLiteral("facility_coffee_form_policies"),
               QJsonObject{{"policy_id", "CFP-1"}, {"facility_id", kIntakeFacility}, {"product_form", "dry_parchment"},
                           {"active", true}, {"version", 1},
                           {"intake_grades", QJsonArray{QJsonObject{{"code", "DP_A"}}, QJsonObject{{"code", "DP_B"}}}},
                           {"measurements", QJsonObject{{"moisture_percent", bounded},
                                                        {"foreign_matter_percent", bounded},
                                                        {"mould_odour_flag", QJsonObject{{"requirement", "optional"}}}}}});
    }

    // Owned here but replaceable: a test that needs a second screen assigns a new window, which
    // destroys the old one together with its contents.
    std::unique_ptr<QWidget> window;
};
