// Case tables of what the staff roster, the staff member page and the operations monitor
// show of a row.
#include "services/facility_admin/staff_floor_rules.h"
#include "services/app_state.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

namespace {

namespace F = StaffFloorRules;

// Turns a JSON literal into the kind of map the rules take as a row. A null member stays in the
// map as a key with a null value, so cases can tell it from an absent key. Text that doesn't
// parse, or whose top level isn't an object, gives an empty map without failing, so a typo in a
// literal shows up as a fallback text in the result.
QVariantMap floorRow(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object().toVariantMap();
}

TEST(StaffFloorRulesTest, AvatarLettersAndMemberPhone)
{
    // The name decides when there is one. Otherwise it is the first digit of the phone, not its
    // first character: "+254712345678" gives "2" and "(office) 0712" gives "0". With no digit
    // either, the letter is "M".
    const struct {
        const char *name;
        const char *phone;
        const char *letter;
    } cases[] = {
        {"mary Wambui", "+254712345678", "M"},
        {"", "+254712345678", "2"},
        {"", "(office) 0712", "0"},
        {"", "office", "M"},
        {"", "", "M"},
        {"élise", "", "É"},
    };
    // The texts are read as UTF-8 because "é" takes two bytes; read as Latin-1 it would become two
    // characters and the expected "É" could not match.
    for (const auto &c : cases)
        EXPECT_EQ(F::avatarLetter(QString::fromUtf8(c.name), QString::fromUtf8(c.phone)), QString::fromUtf8(c.letter)) << c.name << c.phone;
    EXPECT_EQ(F::memberPhoneText(floorRow(R"({"member_phone": "+254700000001"})")), QStringLiteral("+254700000001"));
    // An absent phone and a null one both read "Member", and a name in the row does not step in
    // for the phone.
    EXPECT_EQ(F::memberPhoneText(floorRow(R"({"member_name": "Ann"})")), QStringLiteral("Member"));
    EXPECT_EQ(F::memberPhoneText(floorRow(R"({"member_phone": null})")), QStringLiteral("Member"));
}

TEST(StaffFloorRulesTest, InvitationEntriesNeedTwoLettersAndNineDigits)
{
    // Digits are counted, not characters, so blanks, dashes and the plus sign add nothing:
    // "0712-345-678" has 10. The name is measured without its outer blanks, so " J " counts as one
    // character although it is three long.
    const struct {
        const char *name;
        const char *phone;
        bool valid;
    } cases[] = {
        {"Jo", "+254 712 345", true},  // the prefilled +254 counts 3 of the 9
        {"Jo", "+254 712 34", false},  // 8 digits
        {"J", "+254712345678", false}, // one character
        {" J ", "+254712345678", false},
        {"Mary", "0712-345-678", true},
        {"Mary", "+254", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(F::invitationEntriesValid(QString::fromLatin1(c.name), QString::fromLatin1(c.phone)), c.valid) << c.name << " " << c.phone;
}

TEST(StaffFloorRulesTest, DutyAndCompetencyLines)
{
    // The title wins over the duty when the row has both. Either one is shown in capitals with
    // blanks for "_", and a row where both are null reads "OPERATOR".
    EXPECT_EQ(F::dutyTitle(floorRow(R"({"duty_title": "shift_lead", "duty": "processing_operator"})")), QStringLiteral("SHIFT LEAD"));
    EXPECT_EQ(F::dutyTitle(floorRow(R"({"duty": "quality_approver"})")), QStringLiteral("QUALITY APPROVER"));
    EXPECT_EQ(F::dutyTitle(floorRow(R"({"duty_title": null, "duty": null})")), QStringLiteral("OPERATOR"));
    // The department name sits in a nested map, the form in which an embedded table arrives with
    // its row. Without that map the word "Department" takes the place of the name.
    EXPECT_EQ(F::dutyDepartmentLine(floorRow(R"({"facility_departments": {"department_name": "Wet Mill"}})")),
              QStringLiteral("Department: Wet Mill"));
    EXPECT_EQ(F::dutyDepartmentLine(floorRow(R"({"duty": "x"})")), QStringLiteral("Department: Department"));

    const QVariantMap lapsed = floorRow(R"({"competency_type": "quality_moisture_grading", "completed_at": "2024-01-05", "expires_at": "2025-01-05", "status": "expired"})");
    // Titles are the stored type with blanks for "_", its case kept; dates read as they come.
    const struct {
        // A null expiry drops the whole "Expires" part along with its separator, while a null
        // completion date keeps its label and shows a dash. "soon" is not a date and still appears
        // as it stands.
        const char *row;
        const char *title;
        const char *dates;
    } competencies[] = {
        {R"({"competency_type": "quality_moisture_grading", "completed_at": "2024-01-05", "expires_at": "2025-01-05"})",
         "quality moisture grading", "Completed 2024-01-05 · Expires 2025-01-05"},
        {R"({"competency_type": "OSH_ppe", "completed_at": "2026-03-02T09:30:00+03:00", "expires_at": "soon"})", "OSH ppe",
         "Completed 2026-03-02T09:30:00+03:00 · Expires soon"},
        {R"({"competency_type": "first_aid", "completed_at": "2026-03-02", "expires_at": null})", "first aid",
         "Completed 2026-03-02"},
        {R"({"competency_type": null, "completed_at": null})", "", "Completed —"},
    };
    for (const auto &c : competencies) {
        EXPECT_EQ(F::competencyTitle(floorRow(c.row)), QString::fromUtf8(c.title)) << c.row;
        EXPECT_EQ(F::competencyDatesLine(floorRow(c.row)), QString::fromUtf8(c.dates)) << c.row;
    }
    EXPECT_TRUE(F::competencyExpired(lapsed));
    // The expiry is null and the status is written with a capital, and the competency still does
    // not count as expired.
    const QVariantMap open = floorRow(R"({"competency_type": "first_aid", "completed_at": "2026-03-02", "expires_at": null, "status": "Valid"})");
    EXPECT_FALSE(F::competencyExpired(open));
}

TEST(StaffFloorRulesTest, DispatchCardTexts)
{
    const struct {
        const char *row;
        // Lot codes, when there are any, replace the batch count: a count of 2 with one code reads
        // "Lot: LOT-A". An empty list falls back to the count. Repeated codes are kept, and three
        // entries give the plural "Lots". Weights show one decimal, so 420.56 becomes 420.6, and a
        // weight sent as text is read as a number.
        const char *load;
    } loads[] = {
        {R"({"batch_count": 1})", "1 batch • 0.0 kg • 0 bags"},
        {R"({"batch_count": 0, "aggregate_lot_codes": []})", "0 batches • 0.0 kg • 0 bags"},
        {R"({})", "0 batches • 0.0 kg • 0 bags"},
        {R"({"batch_count": 3, "total_weight_kg": 420.56, "total_bags": 8})", "3 batches • 420.6 kg • 8 bags"},
        {R"({"batch_count": 2, "aggregate_lot_codes": ["LOT-A"], "total_weight_kg": "1200"})", "Lot: LOT-A • 1200.0 kg • 0 bags"},
        {R"({"aggregate_lot_codes": ["LOT-A", "LOT-A", "L2"], "total_bags": 30})", "Lots: LOT-A, LOT-A, L2 • 0.0 kg • 30 bags"},
    };
    for (const auto &c : loads)
        EXPECT_EQ(F::dispatchLoadLine(floorRow(c.row)), QString::fromUtf8(c.load)) << c.row;

    EXPECT_EQ(F::dispatchReference(floorRow(R"({"waybill_number": "WB-1", "dispatch_id": "D1"})")), QStringLiteral("WB-1"));
    EXPECT_EQ(F::dispatchReference(floorRow(R"({"waybill_number": null, "dispatch_id": "D1"})")), QStringLiteral("D1"));
    EXPECT_EQ(F::dispatchReference(floorRow(R"({})")), QString());
    // Truck and driver fall back separately, so a row with one of them still shows it.
    EXPECT_EQ(F::dispatchVehicleLine(floorRow(R"({"truck_number": "KBX 123A"})")), QStringLiteral("KBX 123A • Unknown Driver"));
    EXPECT_EQ(F::dispatchVehicleLine(floorRow(R"({"driver_name": "Peter"})")), QStringLiteral("Unknown Truck • Peter"));
    EXPECT_EQ(F::dispatchDestination(floorRow(R"({})")), QStringLiteral("Destination Mill"));
    // The load line is English in either interface language, one bag in the singular.
    AppState::instance().language = QStringLiteral("Kiswahili");
    // The text is kept in a variable so that the language is back to English before the check. The
    // AppState instance is shared by the whole process, and a language left changed would carry
    // over into later tests.
    const QString load = F::dispatchLoadLine(floorRow(R"({"batch_count": 2, "total_bags": 1})"));
    AppState::instance().language = QStringLiteral("English");
    EXPECT_EQ(load, QStringLiteral("2 batches • 0.0 kg • 1 bag"));
}

TEST(StaffFloorRulesTest, StockCountsFollowTheEffectiveStatus)
{
    // Builds a batch from the two fields the effective status is drawn from; the status is
    // optional because a batch may have none stored.
    auto batch = [](std::optional<QString> status, bool sealed) {
        BatchItem item;
        item.batchStatus = std::move(status);
        item.isSealed = sealed;
        return item;
    };
    // A stored status wins over the seal: the first batch is sealed and still counts as held, and
    // both received batches count whether sealed or not. The last two have no stored status and
    // belong to neither count.
    const QList<BatchItem> batches{batch(QStringLiteral("held"), true),
                                   batch(QStringLiteral("rejected"), false),
                                   batch(QStringLiteral("received_at_coop"), true),
                                   batch(QStringLiteral("received_at_coop"), false),
                                   batch(std::nullopt, true),   // sealed
                                   batch(std::nullopt, false)}; // active
    EXPECT_EQ(F::heldOrRejectedCount(batches), 2);
    EXPECT_EQ(F::receivedAtFacilityCount(batches), 2);
    // Without the backend's count the local received batches stand in.
    EXPECT_EQ(F::availableStockText(floorRow(R"({"available_batch_weight_kg": 1250.4})"), 2), QStringLiteral("2 / 1250 kg"));
    // The backend's count of 14 replaces the local 2 passed in. Weights are rounded to whole
    // kilograms, so 980.6 reads 981 and 1250.4 above reads 1250.
    EXPECT_EQ(F::availableStockText(floorRow(R"({"available_batch_count": 14, "available_batch_weight_kg": 980.6})"), 2),
              QStringLiteral("14 / 981 kg"));
    EXPECT_EQ(F::availableStockText(QVariantMap(), 0), QStringLiteral("0 / 0 kg"));
    EXPECT_EQ(F::allocatedWeightText(floorRow(R"({"allocated_weight_kg": 300.2})")), QStringLiteral("300 kg"));
    EXPECT_EQ(F::allocatedWeightText(QVariantMap()), QStringLiteral("0 kg"));
}

TEST(StaffFloorRulesTest, ChoicesAndTheirDefaults)
{
    QStringList roles;
    for (const F::Choice &role : F::invitationRoles())
        roles.append(role.code);
    // The comparison covers the order of the roles as well as their codes. The extra parentheses
    // keep the commas of the braced list from splitting the macro's arguments.
    EXPECT_EQ(roles, (QStringList{QStringLiteral("receiver"), QStringLiteral("quality_inspector"), QStringLiteral("storekeeper"),
                                  QStringLiteral("dispatcher"), QStringLiteral("compliance_officer"), QStringLiteral("auditor")}));
    EXPECT_EQ(F::choiceLabel(F::departmentDuties(), QStringLiteral("finished_goods_operator")), QStringLiteral("Finished Goods Operator"));
    EXPECT_EQ(F::choiceLabel(F::competencyTypes(), QStringLiteral("osh_ppe")), QStringLiteral("OSH / PPE"));
    // A code that is not in the list is its own label, so an unfamiliar type still shows
    // something.
    EXPECT_EQ(F::choiceLabel(F::competencyTypes(), QStringLiteral("unknown")), QStringLiteral("unknown"));
}

} // namespace
