// The parameter maps of the intake procedures, the client operation ids, evidence paths,
// the readiness issues and the collection-hub record's merge.
#include "services/intake/coop_intake_form.h"
#include "services/intake/intake_numbers.h"
#include "services/intake/intake_outbox.h"
#include "services/intake/intake_params.h"
#include "services/intake/intake_readiness.h"
#include "services/intake/reception_intake_form.h"
#include "services/intake/reception_summary.h"
#include "services/sync/outbox.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace {

// Comparing whole sorted key lists, not single lookups, makes a missing parameter and an
// unexpected extra one fail alike.
QStringList paramsKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// The list is taken by value, so sorting leaves the caller's copy as it was. It puts expected
// names written in reading order into the ascending order that paramsKeys and QVariantMap::keys()
// give.
QStringList paramsSorted(QStringList keys)
{
    keys.sort();
    return keys;
}

// Builds a walk-in request that either reception call could be made from. The padding around the
// texts is deliberate, so that the tests can see it trimmed. Both the moisture figures and a
// ripe_percent measurement are filled in, so that a test can tell which of them each call picks
// up.
ReceptionIntakeRequest paramsReception(const char *commodity, std::optional<QString> productForm)
{
    ReceptionIntakeRequest r;
    r.nationalId = QStringLiteral("  12345678 ");
    r.farmerPhone = QStringLiteral(" +254700000001 ");
    r.plotId = QStringLiteral("PLOT-1");
    r.commodity = QString::fromLatin1(commodity);
    r.productForm = productForm;
    // Half an hour before midnight shows up a shift of the day: the parameter has to read
    // 2026-12-14, while a conversion to UTC in a zone one hour behind it would give 00:30 on the
    // 15th.
    r.harvestDate = QDateTime(QDate(2026, 12, 14), QTime(23, 30));
    r.netWeightKg = 121;
    r.bags = 3;
    r.bagType.id = QStringLiteral("JUTE-60");
    r.storageLocation = QStringLiteral("S-2");
    r.variety = QStringLiteral(" SL28 ");
    r.intakeGrade = QStringLiteral(" cherry_a ");
    r.moisturePercent = 12.5;
    r.foreignMatterPercent = 0.5;
    r.qualityMeasurements = {{QStringLiteral("ripe_percent"), 90.0}};
    r.clientOperationId = QStringLiteral("reception-1-2");
    return r;
}

} // namespace

TEST(IntakeParams, ClientOperationIds)
{
    // The id is made from the intake's own values, so the same batch, weight, bag count and
    // location give the same id again. The weight is written with three decimals: 100 becomes
    // 100.000.
    EXPECT_EQ(IntakeParams::coopClientOperationId(QStringLiteral("B-1"), 100, 2, QStringLiteral("S-2")),
              QStringLiteral("receipt-B-1-100.000-2-S-2"));
    // The batch id is trimmed before it goes into the id, and the weight is rounded, not cut:
    // 59.9996 to three decimals is 60.000.
    EXPECT_EQ(IntakeParams::coopClientOperationId(QStringLiteral(" B-7 "), 59.9996, 1, QStringLiteral("A")),
              QStringLiteral("receipt-B-7-60.000-1-A"));
    EXPECT_EQ(IntakeParams::receptionClientOperationId(1765800000123456, 42), QStringLiteral("reception-1765800000123456-42"));
    // The second number wraps: 42 passes through unchanged above, while 999999 comes out as 0.
    EXPECT_EQ(IntakeParams::receptionClientOperationId(5, 999999), QStringLiteral("reception-5-0"));
}

// The grade has no parameter of its own in this call. It travels as an object at the end of
// p_evidence, behind the file paths, so the order of that array matters to whoever reads it.
TEST(IntakeParams, CompleteFacilityIntakeCarriesThirteenKeysAndTheGradeAfterTheEvidence)
{
    CompleteIntakeRequest r;
    r.intakeGrade = QStringLiteral(" Standard ");
    r.bagType.id = QStringLiteral("BAG-1");
    r.batchId = QStringLiteral("  B-9 ");
    r.clientOperationId = QStringLiteral("receipt-B-9-95.000-2-S-1");
    r.decisionCode = QStringLiteral("hold");
    r.foreignMatterPercent = 1.5;
    r.grossWeightKg = 100;
    r.moisturePercent = 13;
    r.tareWeightKg = 5;
    r.evidencePaths = {QStringLiteral("fac/inspection/B-9/1-a.jpg"), QStringLiteral("fac/inspection/B-9/2-b.jpg")};
    r.reason = QStringLiteral("  damp bags ");
    r.receivedBags = 2;
    r.reuseAcceptedInspection = true;
    r.storageLocation = QStringLiteral(" S-1 ");
    const QJsonObject p = IntakeParams::completeFacilityIntake(r);
    // The whole key set is pinned, so adding, renaming or dropping a parameter in
    // completeFacilityIntake fails here even when the values checked below still match.
    EXPECT_EQ(paramsKeys(p),
              paramsSorted({"p_batch_id", "p_moisture_percent", "p_foreign_matter_percent", "p_gross_weight_kg",
                            "p_tare_weight_kg", "p_decision", "p_reason", "p_storage_location", "p_evidence",
                            "p_reuse_accepted_inspection", "p_received_bags", "p_client_operation_id", "p_bag_type_id"}));
    EXPECT_EQ(p.value("p_batch_id").toString(), QStringLiteral("B-9"));
    EXPECT_EQ(p.value("p_reason").toString(), QStringLiteral("damp bags"));
    EXPECT_EQ(p.value("p_storage_location").toString(), QStringLiteral("S-1"));
    // The flag has to be a JSON boolean. The text "true" or the number 1 would fail this check.
    EXPECT_TRUE(p.value("p_reuse_accepted_inspection").isBool());
    EXPECT_EQ(p.value("p_received_bags").toInt(), 2);
    EXPECT_DOUBLE_EQ(p.value("p_gross_weight_kg").toDouble(), 100);
    const QJsonArray evidence = p.value("p_evidence").toArray();
    // Two evidence paths and one grade object make three entries. The paths keep the order in
    // which the request lists them.
    ASSERT_EQ(evidence.size(), 3);
    EXPECT_EQ(evidence.at(0).toString(), QStringLiteral("fac/inspection/B-9/1-a.jpg"));
    EXPECT_EQ(evidence.at(1).toString(), QStringLiteral("fac/inspection/B-9/2-b.jpg"));
    // The grade is trimmed on the way, from " Standard " to "Standard", and the object holds that
    // one key and nothing else.
    EXPECT_EQ(evidence.at(2).toObject(), (QJsonObject{{"assessment_grade", "Standard"}}));
}

// Coffee is received in two calls, inspection first and receipt after it, and each has its own
// parameter map. Optional texts that were not given go out as JSON null, not as missing keys.
TEST(IntakeParams, CoffeeInspectionAndReceipt)
{
    CoffeeInspectionRequest inspection;
    inspection.batchId = QStringLiteral(" B-1 ");
    // The form's own grade name is translated for the call: " dry_standard " is trimmed and sent
    // as DP_B. The reception test further down sees the same kind of mapping, from cherry_a to
    // CH_A.
    inspection.intakeGrade = QStringLiteral(" dry_standard ");
    inspection.decisionCode = QStringLiteral("accept");
    inspection.reason = QStringLiteral("  ");
    const QJsonObject i = IntakeParams::coffeeFormInspection(inspection);
    EXPECT_EQ(i.value("p_intake_grade").toString(), QStringLiteral("DP_B"));
    // The request sets no storage location, and the key is still sent with null. The key list
    // below shows that it stays in the map.
    EXPECT_TRUE(i.value("p_storage_location").isNull());
    EXPECT_EQ(i.value("p_decision_reason").toString(), QString());
    EXPECT_EQ(paramsKeys(i), paramsSorted({"p_batch_id", "p_intake_grade", "p_quality_measurements", "p_gross_weight_kg",
                                            "p_tare_weight_kg", "p_decision", "p_decision_reason", "p_storage_location",
                                            "p_evidence"}));

    CoffeeReceiptRequest receipt;
    receipt.batchId = QStringLiteral("B-1 ");
    receipt.receivedNetWeightKg = 100;
    receipt.receivedBags = 2;
    receipt.storageLocation = QStringLiteral(" S-2");
    receipt.clientOperationId = QStringLiteral("receipt-B-1-100.000-2-S-2");
    const QJsonObject r = IntakeParams::coffeeFormReceipt(receipt);
    // No variance reason was given, so the value is null. Once one is set on the same request, it
    // is sent trimmed, as "rain".
    EXPECT_TRUE(r.value("p_variance_reason").isNull());
    EXPECT_EQ(r.value("p_storage_location").toString(), QStringLiteral("S-2"));
    receipt.varianceReason = QStringLiteral(" rain ");
    EXPECT_EQ(IntakeParams::coffeeFormReceipt(receipt).value("p_variance_reason").toString(), QStringLiteral("rain"));
}

// One request type feeds two different calls. The test runs the same figures through both and
// checks which keys they share, which are their own, and where moisture, variety and grade end up.
TEST(IntakeParams, ReceptionCallsDifferByCommodity)
{
    struct Case { const char *name; const char *commodity; std::optional<QString> form; bool coffee; };
    // The coffee call needs both conditions: a commodity that reads as coffee whatever its case or
    // padding, and a product form. "Coffee" without a form falls back to the general call, and so
    // does maize even when a form is present.
    const QList<Case> cases = {
        {"coffee with a form", " Coffee ", QStringLiteral("coffee_cherry"), true},
        {"coffee without a form", "Coffee", std::nullopt, false},
        {"maize", "maize", QStringLiteral("coffee_cherry"), false},
    };
    // These fifteen keys belong to both calls. Each call then adds three of its own, which makes
    // eighteen in either case.
    const QStringList shared = {"p_national_id", "p_farmer_phone", "p_plot_id", "p_harvest_date", "p_delivery_party_type",
                                "p_representative_name", "p_representative_phone", "p_representative_id_number",
                                "p_net_weight_kg", "p_bags", "p_bag_type_id", "p_storage_location",
                                "p_quality_measurements", "p_duplicate_reason", "p_client_operation_id"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReceptionIntakeRequest request = paramsReception(c.commodity, c.form);
        // The request's own choice is checked before the map, so a failure shows whether the
        // decision or the building of the parameters went wrong.
        EXPECT_EQ(request.usesCoffeeCall(), c.coffee);
        const QJsonObject p = IntakeParams::receptionIntake(request);
        QStringList expected = shared;
        if (c.coffee)
            expected << "p_product_form" << "p_variety" << "p_intake_grade";
        else
            expected << "p_commodity" << "p_moisture_percent" << "p_foreign_matter_percent";
        EXPECT_EQ(paramsKeys(p), paramsSorted(expected));
        EXPECT_EQ(p.value("p_national_id").toString(), QStringLiteral("12345678"));
        EXPECT_EQ(p.value("p_farmer_phone").toString(), QStringLiteral("+254700000001"));
        EXPECT_EQ(p.value("p_harvest_date").toString(), QStringLiteral("2026-12-14"));
        // deliveredByRepresentative is not set in this request, so the party is the farmer and the
        // representative's name is sent as null.
        EXPECT_EQ(p.value("p_delivery_party_type").toString(), QStringLiteral("farmer"));
        EXPECT_TRUE(p.value("p_representative_name").isNull());
        EXPECT_TRUE(p.value("p_duplicate_reason").isNull());
        if (c.coffee) {
            EXPECT_EQ(p.value("p_intake_grade").toString(), QStringLiteral("CH_A"));
            EXPECT_EQ(p.value("p_variety").toString(), QStringLiteral("SL28"));
            // The coffee call passes on the request's own measurements and nothing more. The 12.5
            // and 0.5 set for moisture and foreign matter do not appear among them.
            EXPECT_EQ(p.value("p_quality_measurements").toObject(), (QJsonObject{{"ripe_percent", 90.0}}));
        } else {
            // The commodity is sent as entered: "Coffee" keeps its capital, although the choice of
            // call ignores case.
            EXPECT_EQ(p.value("p_commodity").toString(), QString::fromLatin1(c.commodity));
            // The general call builds its measurements afresh. Moisture and foreign matter are
            // sent here as well as in their own parameters, variety and grade move in under
            // crop_variety and assessment_grade, and ripe_percent is left out. The grade stays
            // cherry_a, since the translation to CH_A belongs to the coffee call.
            EXPECT_EQ(p.value("p_quality_measurements").toObject(),
                      (QJsonObject{{"moisture_percent", 12.5}, {"foreign_matter_percent", 0.5},
                                   {"crop_variety", "SL28"}, {"assessment_grade", "cherry_a"}}));
        }
    }
}

// Both calls have a single p_duplicate_reason, but the request can hold two reasons. The test
// fixes which one wins in each call and where the other one goes.
TEST(IntakeParams, ReceptionReasonsGoWhereEachCallReadsThem)
{
    ReceptionIntakeRequest general = paramsReception("maize", std::nullopt);
    general.bagCountOverrideReason = QStringLiteral(" scale bags torn ");
    general.duplicateReason = QStringLiteral(" second trip ");
    general.deliveredByRepresentative = true;
    general.representativeName = QStringLiteral(" Jane Wanjiru ");
    const QJsonObject g = IntakeParams::receptionIntake(general);
    // In the general call the bag-count reason takes the parameter, ahead of the duplicate reason.
    // Neither is lost, because the measurements below carry both under separate keys.
    EXPECT_EQ(g.value("p_duplicate_reason").toString(), QStringLiteral("scale bags torn"));
    EXPECT_EQ(g.value("p_delivery_party_type").toString(), QStringLiteral("representative"));
    EXPECT_EQ(g.value("p_representative_name").toString(), QStringLiteral("Jane Wanjiru"));
    const QJsonObject gm = g.value("p_quality_measurements").toObject();
    EXPECT_EQ(gm.value("bag_count_override_reason").toString(), QStringLiteral("scale bags torn"));
    EXPECT_EQ(gm.value("duplicate_intake_reason").toString(), QStringLiteral("second trip"));

    ReceptionIntakeRequest coffee = paramsReception("coffee", QStringLiteral("coffee_cherry"));
    // The same two reasons are given to the coffee request, so the difference in the result comes
    // from the call and not from the input.
    coffee.bagCountOverrideReason = general.bagCountOverrideReason;
    coffee.duplicateReason = general.duplicateReason;
    const QJsonObject c = IntakeParams::receptionIntake(coffee);
    // Here the duplicate reason takes the parameter. The measurements stay free of both reason
    // keys, so the bag-count reason is not found in either place checked.
    EXPECT_EQ(c.value("p_duplicate_reason").toString(), QStringLiteral("second trip"));
    EXPECT_FALSE(c.value("p_quality_measurements").toObject().contains("duplicate_intake_reason"));
    EXPECT_FALSE(c.value("p_quality_measurements").toObject().contains("bag_count_override_reason"));

    // A reason given but blank is sent as the empty text and the other one is not used.
    coffee.duplicateReason = QStringLiteral("   ");
    // The whole JSON value is compared because toString() gives an empty text for null too. This
    // check tells a blank reason from one that was not given.
    EXPECT_EQ(IntakeParams::receptionIntake(coffee).value("p_duplicate_reason"), QJsonValue(QString()));
    // With the override cleared, the duplicate reason moves up into the parameter, and the
    // override's key leaves the measurements instead of staying there empty.
    general.bagCountOverrideReason = std::nullopt;
    EXPECT_EQ(IntakeParams::receptionIntake(general).value("p_duplicate_reason").toString(), QStringLiteral("second trip"));
    EXPECT_FALSE(IntakeParams::receptionIntake(general).value("p_quality_measurements").toObject().contains(
        "bag_count_override_reason"));
}

TEST(IntakeParams, EvidenceNamesAndPaths)
{
    struct Case { const char *path; const char *name; };
    // Only the last part of the path is kept, with either kind of slash as separator. Characters
    // such as spaces and brackets become one underscore each, so "photo (1)" turns into
    // "photo__1_". Letter case, dots and hyphens stay. A path that ends in a slash or is empty
    // leaves no name, and evidence.bin stands in for it.
    const Case cases[] = {
        {"/home/user/Pictures/bag photo (1).jpg", "bag_photo__1_.jpg"},
        {"C:\\Users\\op\\scale-2.PNG", "scale-2.PNG"},
        {"/tmp/dir/", "evidence.bin"},
        {"", "evidence.bin"},
        {"plain_name.v2-final.jpeg", "plain_name.v2-final.jpeg"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IntakeParams::evidenceFileName(QString::fromLatin1(c.path)), QString::fromLatin1(c.name)) << c.path;
    // Slashes become underscores, so the value stays one segment of the path. Its dots are kept,
    // as they are harmless inside a longer name.
    EXPECT_EQ(IntakeParams::evidencePathSegment(QStringLiteral("../../etc")), QStringLiteral(".._.._etc"));
    // A segment of two dots alone would mean the parent folder, so it is replaced as a whole by an
    // underscore.
    EXPECT_EQ(IntakeParams::evidencePathSegment(QStringLiteral("..")), QStringLiteral("_"));
    EXPECT_EQ(IntakeParams::evidencePathSegment(QStringLiteral("B-1")), QStringLiteral("B-1"));
    // The order is facility, purpose, batch, then number and file name joined by a hyphen. The
    // number keeps two files of the same name apart within one batch.
    EXPECT_EQ(IntakeParams::evidenceStoragePath(QStringLiteral("fac-1"), QStringLiteral("inspection"), QStringLiteral("B-1"), 77,
                                                QStringLiteral("a.jpg")),
              QStringLiteral("fac-1/inspection/B-1/77-a.jpg"));
}

TEST(IntakeReadiness, IssuesComeInOrderScalePolicyStoragePackaging)
{
    // The clock is passed in, so the calibration cases below hold on whatever day the tests run.
    const QDateTime now(QDate(2026, 12, 15), QTime(10, 0));
    const QString scale = QStringLiteral("A calibrated facility scale is required before receiving stock.");
    const QString coffeePolicy = QStringLiteral("Enable this Coffee form and activate its reception policy before receiving stock.");
    const QString qualityPolicy = QStringLiteral("Activate a facility quality policy before receiving stock.");
    const QString storage = QStringLiteral("Add an active storage location before receiving stock.");
    const QString packaging = QStringLiteral("Activate at least one standardized bag type before receiving stock.");
    // A null pointer or an invalid variant leaves the key out of the map. The cases can therefore
    // tell a value that is absent from one that is present but blank or of the wrong type.
    auto dashboard = [](const char *scaleId, const char *expires, QVariant packagingReady) {
        QVariantMap d;
        if (scaleId)
            d.insert(QStringLiteral("scale_identifier"), QString::fromLatin1(scaleId));
        if (expires)
            d.insert(QStringLiteral("scale_calibration_expires_at"), QString::fromLatin1(expires));
        if (packagingReady.isValid())
            d.insert(QStringLiteral("packaging_ready"), packagingReady);
        return d;
    };
    struct Case { const char *name; QVariantMap dashboard; bool policy; bool storage; std::optional<QString> form; QStringList issues; };
    // A two-letter scale id is refused and "SCALE" is accepted. An expiry given as a bare date
    // counts from its midnight: 2026-12-15 is ten hours past at 10:00 that day, while 2026-12-16
    // is still fourteen hours ahead. The text "true" does not count as packaging being ready. A
    // product form selects the coffee wording of the policy issue, and no form selects the quality
    // wording.
    const QList<Case> cases = {
        {"ready", dashboard("SC-001", "2027-01-01T00:00:00Z", true), true, true, QStringLiteral("coffee_cherry"), {}},
        {"short scale id", dashboard("SC", "2027-01-01T00:00:00Z", true), true, true, std::nullopt, {scale}},
        {"blank scale id", dashboard("   ", "2027-01-01", true), true, true, std::nullopt, {scale}},
        {"expired yesterday", dashboard("SCALE", "2026-12-14T09:00:00", true), true, true, std::nullopt, {scale}},
        {"today as a date has expired", dashboard("SCALE", "2026-12-15", true), true, true, std::nullopt, {scale}},
        {"tomorrow as a date", dashboard("SCALE", "2026-12-16", true), true, true, std::nullopt, {}},
        {"no calibration", dashboard("SCALE", nullptr, true), true, true, std::nullopt, {scale}},
        {"unreadable calibration", dashboard("SCALE", "soon", true), true, true, std::nullopt, {scale}},
        {"packaging must be exactly true", dashboard("SCALE", "2027-01-01", QStringLiteral("true")), true, true, std::nullopt,
         {packaging}},
        {"everything missing, coffee", dashboard(nullptr, nullptr, {}), false, false, QStringLiteral("dry_parchment"),
         {scale, coffeePolicy, storage, packaging}},
        {"everything but the scale, not coffee", dashboard("SCALE-9", "2027-06-01T00:00:00Z", false), false, false, std::nullopt,
         {qualityPolicy, storage, packaging}},
    };
    // The lists are compared in order, so a correct set of issues in another sequence fails as
    // well.
    for (const Case &c : cases)
        EXPECT_EQ(IntakeReadiness::issues(c.dashboard, c.policy, c.storage, c.form, now), c.issues) << c.name;
}

TEST(CollectionHubRecord, LaterRowsReplaceEarlierKeysAndCountsComeLast)
{
    // The overlapping keys are chosen to show who wins: received_batch_count is 1, 2 and 3 in the
    // three sources, and open_lot_count starts at 99, which matches no real count of lots.
    const QVariantMap facility = {{QStringLiteral("facility_id"), QStringLiteral("FAC-1")},
                                  {QStringLiteral("facility_name"), QStringLiteral("Hub")},
                                  {QStringLiteral("verification_status"), QStringLiteral("from facility")},
                                  {QStringLiteral("received_batch_count"), 1},
                                  {QStringLiteral("open_lot_count"), 99}};
    const QVariantMap registration = {{QStringLiteral("business_name"), QStringLiteral("Hub Ltd")},
                                      {QStringLiteral("verification_status"), QStringLiteral("verified")},
                                      {QStringLiteral("received_batch_count"), 2}};
    const QVariantMap inventory = {{QStringLiteral("received_batch_count"), 3}, {QStringLiteral("received_weight_kg"), 450.5}};
    const QJsonArray lots = {QJsonObject{{"aggregate_lot_id", "L-1"}}, QJsonObject{{"aggregate_lot_id", "L-2"}}};
    const QJsonArray bagTypes = {QJsonObject{{"bag_type_id", "JUTE"}}};

    // The sources are laid over one another in argument order. The inventory's 3 replaces the
    // registration's 2 and the facility's 1, while a key found in one source, such as
    // business_name, comes through untouched.
    const QVariantMap merged = IntakeReadiness::mergeDashboard(facility, registration, inventory, lots, bagTypes);
    EXPECT_EQ(merged.value(QStringLiteral("verification_status")).toString(), QStringLiteral("verified"));
    EXPECT_EQ(merged.value(QStringLiteral("received_batch_count")).toInt(), 3);
    EXPECT_EQ(merged.value(QStringLiteral("business_name")).toString(), QStringLiteral("Hub Ltd"));
    // The number of lots in the array, 2, replaces the facility's 99, because the counts are
    // written after the merged rows.
    EXPECT_EQ(merged.value(QStringLiteral("open_lot_count")).toInt(), 2);
    EXPECT_EQ(merged.value(QStringLiteral("active_bag_type_count")).toInt(), 1);
    EXPECT_EQ(merged.value(QStringLiteral("packaging_ready")), QVariant(true));

    // An object in place of the lots array and a null in place of the bag types both count as
    // empty. The absent registration and inventory add no keys.
    const QVariantMap bare = IntakeReadiness::mergeDashboard(facility, std::nullopt, std::nullopt,
                                                             QJsonValue(QJsonObject{{"x", 1}}), QJsonValue());
    // open_lot_count is already among the facility's five keys, so just two names are added, seven
    // in all.
    QStringList expectedKeys = facility.keys();
    expectedKeys << QStringLiteral("active_bag_type_count") << QStringLiteral("packaging_ready");
    expectedKeys.sort();
    EXPECT_EQ(bare.keys(), expectedKeys);
    // The count is written even when it is zero. Otherwise the facility's 99 would show through.
    EXPECT_EQ(bare.value(QStringLiteral("open_lot_count")).toInt(), 0);
    EXPECT_EQ(bare.value(QStringLiteral("packaging_ready")), QVariant(false));
}

TEST(ReceptionMeasurements, MapFollowsCommodityAndForm)
{
    // Every form gets the same readings, whether or not its product form uses them. The keys that
    // come out then show what qualityMeasurements selects, not what was typed.
    auto form = [](const char *commodity, const char *productForm) {
        ReceptionIntakeForm f;
        f.selectedCommodity = QString::fromLatin1(commodity);
        f.productForm = QString::fromLatin1(productForm);
        f.moisture = QStringLiteral(" 11.5 ");
        f.foreignMatter = QStringLiteral("0.5");
        f.ripe = QStringLiteral("80");
        f.underRipe = QStringLiteral("15");
        f.overRipe = QStringLiteral("5");
        f.insectDamage = QStringLiteral("1");
        f.visibleDefects = QStringLiteral("2");
        f.defectCount = QStringLiteral("12");
        return f;
    };
    struct Case { const char *name; ReceptionIntakeForm form; QStringList keys; };
    // Water activity and screen size are optional: the key appears once the field is filled. Each
    // is tested with and without a value for that reason.
    ReceptionIntakeForm dryWithActivity = form("coffee", "dry_parchment");
    dryWithActivity.waterActivity = QStringLiteral("0.6");
    ReceptionIntakeForm greenWithScreen = form("coffee", "green_coffee_beans");
    greenWithScreen.screen17Plus = QStringLiteral("40");
    // In the maize case the product form is coffee_cherry, yet the general pair of readings comes
    // out, so the commodity is looked at before the form. Wet parchment uses none of the typed
    // numbers and reports its conditions alone.
    const QList<Case> cases = {
        {"maize", form("maize", "coffee_cherry"), {"moisture_percent", "foreign_matter_percent"}},
        {"cherry", form("coffee", "coffee_cherry"), {"ripe_percent", "under_ripe_percent", "over_ripe_percent"}},
        {"wet parchment", form("Coffee", "wet_parchment"),
         {"process_condition", "fermentation_state", "cleanliness", "odour", "visible_contamination", "handling_condition"}},
        {"dry parchment", form("coffee", "dry_parchment"),
         {"moisture_percent", "foreign_matter_percent", "mould_odour_flag", "insect_damage_percent",
          "visible_defects_percent", "colour_condition"}},
        {"dry parchment with water activity", dryWithActivity,
         {"moisture_percent", "foreign_matter_percent", "mould_odour_flag", "insect_damage_percent",
          "visible_defects_percent", "colour_condition", "water_activity"}},
        {"green beans", form("coffee", "green_coffee_beans"),
         {"moisture_percent", "foreign_matter_percent", "mould_odour_flag", "defect_count", "colour_condition"}},
        {"green beans with screen", greenWithScreen,
         {"moisture_percent", "foreign_matter_percent", "mould_odour_flag", "defect_count", "colour_condition",
          "screen_17_plus_percent"}},
    };
    for (const Case &c : cases) {
        const QVariantMap map = c.form.qualityMeasurements();
        EXPECT_EQ(map.keys(), paramsSorted(c.keys)) << c.name;
    }
    // The typed texts are converted: " 11.5 " is read as the number 11.5 despite its padding.
    // Fields the test left alone still give values, a boolean flag for mould or odour and "normal"
    // for the colour.
    const QVariantMap dry = dryWithActivity.qualityMeasurements();
    EXPECT_DOUBLE_EQ(dry.value(QStringLiteral("moisture_percent")).toDouble(), 11.5);
    EXPECT_EQ(dry.value(QStringLiteral("mould_odour_flag")).typeId(), QMetaType::Bool);
    EXPECT_EQ(dry.value(QStringLiteral("colour_condition")).toString(), QStringLiteral("normal"));
    const QVariantMap wet = form("coffee", "wet_parchment").qualityMeasurements();
    EXPECT_EQ(wet.value(QStringLiteral("fermentation_state")).toString(), QStringLiteral("optimal"));
    EXPECT_EQ(wet.value(QStringLiteral("visible_contamination")).typeId(), QMetaType::Bool);
    // The defect count is typed as "12" but stored as a double, like the other readings.
    EXPECT_EQ(form("coffee", "green_coffee_beans").qualityMeasurements().value(QStringLiteral("defect_count")).typeId(),
              QMetaType::Double);
}

// Bag counts beyond every integer were cast to one, and two counts near the top of int
// overflowed the day's sum.
TEST(ReceptionSummaryNumbers, BagCountsOutsideTheIntegersAddNothing)
{
    const QDate today(2026, 3, 5);
    QList<OutboxEvent> events;
    QList<QVariantMap> rows;
    // 9.3e18 lies just above the largest 64-bit integer, about 9.22e18. 2.1e9 would still fit a
    // 32-bit int, whose limit is 2147483647, yet the expected total of 3 leaves it out as well.
    // Only the last value adds bags.
    for (const double bags : {1e300, -1e300, qQNaN(), 9.3e18, 2.1e9, 3.0}) {
        OutboxEvent e;
        e.id = events.size() + 1;
        e.action = QStringLiteral("CREATE");
        e.recordId = QStringLiteral("R-%1").arg(e.id);
        e.tableName = QString::fromLatin1(IntakeOutbox::verifiedReceiptKind);
        // The event is stamped at nine in the morning local time of the day asked for, so it
        // belongs to that day's totals.
        e.timestamp = QDateTime(today, QTime(9, 0), Qt::LocalTime);
        e.userPhone = QStringLiteral("+254700000001");
        // NaN has no JSON form: that event carries the text "nan", which is no number either.
        const QJsonValue value = std::isnan(bags) ? QJsonValue(QStringLiteral("nan")) : QJsonValue(bags);
        e.serializedData = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"batchId", "B"}, {"receivedWeightKg", 10}, {"receivedBags", value}}).toJson());
        events.append(e);
        // A variant map can hold NaN itself, so the stored rows test the raw double where the
        // queued event had to use a text.
        rows.append({{QStringLiteral("received_weight_kg"), 10}, {QStringLiteral("received_bags"), bags}});
    }
    const ReceptionSummary::DayTotals pending = ReceptionSummary::pendingDayTotals(events, today);
    // A delivery with an unusable bag count is still a delivery: all six are counted, and only
    // their bags are dropped.
    EXPECT_EQ(pending.count, 6);
    EXPECT_EQ(pending.bags, 3);
    const ReceptionSummary::DayTotals stored = ReceptionSummary::rowTotals(rows);
    EXPECT_EQ(stored.count, 6);
    EXPECT_EQ(stored.bags, 3);
    // wholeOr gives back the caller's fallback for these values. With -1 as fallback, the result
    // cannot be mistaken for a real count of zero.
    for (const double value : {1e300, -1e300, qQNaN(), 9.3e18})
        EXPECT_EQ(IntakeNumbers::wholeOr(value, -1), -1) << value;
}

// The farmer's declared bags beyond every integer were cast to one; they read as not declared.
TEST(CoopIntakeFormNumbers, DeclaredBagsOutsideTheIntegersAreNotDeclared)
{
    for (const double bags : {1e300, -1e300, qQNaN(), 9.3e18}) {
        CoopIntakeForm form;
        // The batch id is valid, so the bag count is the one odd value in the argument.
        form.applyArgument({{QStringLiteral("batch_id"), QStringLiteral("BATCH-1")}, {QStringLiteral("bags"), bags}});
        EXPECT_FALSE(form.farmerDeclaredBags.has_value()) << bags;
    }
    CoopIntakeForm form;
    form.applyArgument({{QStringLiteral("bags"), 12.0}});
    // The optional equals 12 only if it holds a value, so this also checks that an ordinary count
    // given as a double is kept.
    EXPECT_EQ(form.farmerDeclaredBags, 12);
}
