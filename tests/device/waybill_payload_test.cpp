// The dispatch QR text and the cells of a waybill line.
#include "services/dispatch/waybill_pdf_service.h"
#include "device_fixture.h"

namespace {

// One row of the payload table: dispatchQrPayload(token, waybill) must return expected exactly,
// blanks and letter case included. The name ends up in the test's name, so GoogleTest needs it
// unique within the table and made of letters, digits and underscores.
struct QrPayloadCase {
    const char *name;
    QString token;
    QString waybill;
    QString expected;
};

class DispatchQrPayloadTest : public ::testing::TestWithParam<QrPayloadCase> {};

TEST_P(DispatchQrPayloadTest, FollowsTheTokenRule)
{
    const QrPayloadCase &c = GetParam();
    EXPECT_EQ(WaybillPdfService::dispatchQrPayload(c.token, c.waybill), c.expected);
}

// The rows fix the order of decisions. A token that is empty or blank after trimming gives way to
// the trimmed waybill number, which gets no prefix. Otherwise the prefix is added unless the
// trimmed token already starts with it, so "  KV1:D:abc123 " does not become KV1:D:KV1:D:abc123.
// The comparison respects case: "kv1:d:abc" is taken as a bare token and prefixed whole.
INSTANTIATE_TEST_SUITE_P(
    Payloads, DispatchQrPayloadTest,
    ::testing::Values(
        QrPayloadCase{"bare_token_gets_prefix", QStringLiteral("abc123"), QStringLiteral("WB-1"), QStringLiteral("KV1:D:abc123")},
        QrPayloadCase{"prefixed_token_trimmed_once", QStringLiteral("  KV1:D:abc123 "), QStringLiteral("WB-1"),
                      QStringLiteral("KV1:D:abc123")},
        QrPayloadCase{"lower_case_prefix_counts_as_bare", QStringLiteral("kv1:d:abc"), QStringLiteral("WB-1"),
                      QStringLiteral("KV1:D:kv1:d:abc")},
        QrPayloadCase{"no_token_gives_trimmed_waybill", QString(), QStringLiteral("  WAYBILL-2025-0042 "),
                      QStringLiteral("WAYBILL-2025-0042")},
        QrPayloadCase{"blank_token_gives_waybill", QStringLiteral("   "), QStringLiteral("WB-9"), QStringLiteral("WB-9")}),
    [](const auto &info) { return std::string(info.param.name); });

// Builds a line map from literal pairs, so a row can mix texts, integers, doubles and null
// variants. Leaving a key out and giving it a null value are different inputs here. If a key is
// repeated, the later value replaces the earlier one.
QVariantMap lineOf(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QVariantMap line;
    for (const auto &[key, value] : values)
        line.insert(QString::fromLatin1(key), value);
    return line;
}

// One waybill line and its four expected cells in print order: lot, goods, bags, weight.
struct LineCase {
    const char *name;
    QVariantMap line;
    QStringList cells;
};

class WaybillLineCellsTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(WaybillLineCellsTest, ReadsTheFirstPresentKeys)
{
    EXPECT_EQ(WaybillPdfService::lineCells(GetParam().line), GetParam().cells);
}

// For each cell the first key that is present decides. A QString() counts as present, so an empty
// output_lot_code hides lot_code and prints N/A, and an empty produced_grade hides grade. A null
// variant counts as absent, so the search goes on to batch_id, bag_count or available_weight_kg.
// Missing bags print a hyphen, while missing weight prints 0.00.
INSTANTIATE_TEST_SUITE_P(
    Lines, WaybillLineCellsTest,
    ::testing::Values(
        LineCase{"commodity_grade_and_form",
                 lineOf({{"lot_code", QStringLiteral(" LOT-7 ")}, {"commodity", QStringLiteral("Coffee")},
                         {"grade", QStringLiteral("CH_A")}, {"product_form", QStringLiteral("dry_parchment")},
                         {"bags", 12}, {"weight", 600.5}}),
                 {QStringLiteral("LOT-7"), QStringLiteral("Coffee (Cherry A) · Dry parchment"), QStringLiteral("12"),
                  QStringLiteral("600.50")}},
        LineCase{"empty_output_lot_code_wins_over_lot_code",
                 lineOf({{"output_lot_code", QString()}, {"lot_code", QStringLiteral("LOT-1")}}),
                 {QStringLiteral("N/A"), QStringLiteral("Coffee"), QStringLiteral("-"), QStringLiteral("0.00")}},
        LineCase{"null_values_are_skipped",
                 lineOf({{"output_lot_code", QVariant::fromValue(nullptr)}, {"batch_id", QStringLiteral("BATCH-9")},
                         {"loaded_bag_count", QVariant::fromValue(nullptr)}, {"bag_count", 3},
                         {"loaded_weight_kg", QVariant::fromValue(nullptr)}, {"available_weight_kg", 45}}),
                 {QStringLiteral("BATCH-9"), QStringLiteral("Coffee"), QStringLiteral("3"), QStringLiteral("45.00")}},
        LineCase{"empty_produced_grade_hides_grade",
                 lineOf({{"lot_code", QStringLiteral("L")}, {"commodity", QStringLiteral("Coffee")},
                         {"produced_grade", QString()}, {"grade", QStringLiteral("CH_A")}}),
                 {QStringLiteral("L"), QStringLiteral("Coffee"), QStringLiteral("-"), QStringLiteral("0.00")}},
        LineCase{"grade_without_commodity_and_legacy_form",
                 lineOf({{"lot_code", QStringLiteral("L")}, {"produced_grade", QStringLiteral("green_standard")},
                         {"product_form", QStringLiteral("legacy_unknown")}}),
                 {QStringLiteral("L"), QStringLiteral("Green coffee standard · Legacy form pending review"),
                  QStringLiteral("-"), QStringLiteral("0.00")}},
        LineCase{"unlisted_form_adds_nothing",
                 lineOf({{"lot_code", QStringLiteral("L")}, {"commodity", QStringLiteral("Maize")},
                         {"product_form", QStringLiteral("grain")}, {"loaded_bags", 4}, {"loaded_weight_kg", 200}}),
                 {QStringLiteral("L"), QStringLiteral("Maize"), QStringLiteral("4"), QStringLiteral("200.00")}}),
    [](const auto &info) { return std::string(info.param.name); });

// The type of the value decides, not whether it could be read as a number: the text "12.5" throws,
// while the integer 45 in the table above is accepted and printed as 45.00.
TEST(WaybillLineCells, AWeightThatIsNotANumberStopsTheWaybill)
{
    const QVariantMap line = lineOf({{"lot_code", QStringLiteral("LOT-3")}, {"loaded_weight_kg", QStringLiteral("12.5")}});
    EXPECT_THROW(WaybillPdfService::lineCells(line), WaybillLineTypeError);
    // The document is never built from such a line.
    WaybillInputs inputs;
    // The other inputs keep their defaults, so the same bad line is what makes the document step
    // throw.
    inputs.lineItems = {line};
    EXPECT_THROW(WaybillPdfService::waybillDocument(inputs), WaybillLineTypeError);
}

TEST(WaybillDispatchDate, ShowsTheTimeInItsOwnZone)
{
    EXPECT_EQ(WaybillPdfService::dispatchDateText(deviceDispatchTime()), QStringLiteral("2025-03-04 09:05"));
    // A UTC time must come out unshifted whatever zone the test machine uses. The 59 seconds show
    // that the text is cut to the minute: rounding would print the first minute of 2026.
    const QDateTime utc(QDate(2025, 12, 31), QTime(23, 59, 59), Qt::UTC);
    EXPECT_EQ(WaybillPdfService::dispatchDateText(utc), QStringLiteral("2025-12-31 23:59"));
}

} // namespace
