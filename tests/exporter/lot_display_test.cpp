// The one way warehouse lines, staging lots and allocation rows are titled, described,
// searched and offered to a consignment draft.
#include "services/exporter/exporter_lot_display.h"
#include "widgets/exporter/exporter_lot_headers.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>
#include <gtest/gtest.h>

namespace {

// Keys that are not listed stay absent from the map, which is how the cases below express a
// missing field as opposed to a blank one. If a key were given twice, the later value would
// replace the earlier one.
QVariantMap lotRow(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QVariantMap row;
    for (const auto &[key, value] : values)
        row.insert(QString::fromLatin1(key), value);
    return row;
}

// One line with the texts expected for it. The name becomes part of the test name, so it must be
// unique within the suite and made of letters, digits or underscores.
struct TitleCase
{
    const char *name;
    QVariantMap line;
    const char *title;
    const char *subtitle; // nullptr: not checked
};

class InventoryTitleTest : public ::testing::TestWithParam<TitleCase>
{
};

TEST_P(InventoryTitleTest, TitleAndSubtitle)
{
    const TitleCase &c = GetParam();
    // The expected texts hold characters such as the middle dot and the ellipsis, so they are read
    // as UTF-8; Latin-1 would turn them into other characters.
    EXPECT_EQ(ExporterLotDisplay::inventoryPrimaryTitle(c.line), QString::fromUtf8(c.title));
    if (c.subtitle)
        EXPECT_EQ(ExporterLotDisplay::inventorySubtitle(c.line), QString::fromUtf8(c.subtitle));
}

// The title takes the lot code, then the receipt number, then the id, and passes over blanks. The
// 16-character id is cut to its first eight, "01234567", while the 7-character "abc1234" gives the
// general title. A receipt number appears in the subtitle when the lot code is the title, and is
// left out when it is the title itself. An unreadable date adds nothing. Staging lines use their
// own code, and their subtitle lists just the figures that are present.
INSTANTIATE_TEST_SUITE_P(
    Lines, InventoryTitleTest,
    ::testing::Values(
        TitleCase{"shortIdIsWarehouseLine", lotRow({{"exporter_inventory_lot_id", "abc1234"}}), "Warehouse line",
                  "Export warehouse stock"},
        TitleCase{"longIdIsShortened", lotRow({{"exporter_inventory_lot_id", "0123456789abcdef"}}), "Line \u202601234567",
                  nullptr},
        TitleCase{"blankLotCodeFallsToTrimmedReceipt",
                  lotRow({{"source_output_lot_code", "   "}, {"receipt_number", "  WR-77 "}, {"origin_facility_name", "Kiambu Mill"}}),
                  "WR-77", "Kiambu Mill"},
        TitleCase{"receiptNotRepeatedWhenTitle", lotRow({{"receipt_number", "WR-9"}, {"received_at", "not a date"}}), "WR-9",
                  "Export warehouse stock"},
        TitleCase{"lotCodeTitleKeepsReceiptInSubtitle",
                  lotRow({{"source_output_lot_code", "GO-1"}, {"receipt_number", "WR-9"}, {"origin_facility_name", "Nyeri"}}),
                  "GO-1", "Nyeri \u00B7 WR-9"},
        TitleCase{"stagingWithoutCode", lotRow({{"line_kind", "staging"}, {"current_weight_kg", 12.5}, {"current_bag_count", 3}}),
                  "Staging blend", "Blend \u00B7 12.5 kg \u00B7 3 bags"},
        TitleCase{"stagingWithCode", lotRow({{"line_kind", "staging"}, {"staging_code", " STG-4 "}}), "STG-4", "Blend"}),
    [](const ::testing::TestParamInfo<TitleCase> &info) { return std::string(info.param.name); });

TEST(ExporterLotDisplayTest, ReceivedDateIsLocalDayMonthYear)
{
    const QVariantMap line = lotRow({{"source_output_lot_code", "GO-1"}, {"received_at", "2024-03-05T10:00:00Z"}});
    // The expected day is worked out in the zone of the machine. A fixed "5 Mar" would fail at
    // UTC+14, where 10:00 UTC is already midnight of 6 March.
    const QDate local = QDateTime(QDate(2024, 3, 5), QTime(10, 0), QTimeZone::utc()).toLocalTime().date();
    // The locale is fixed to English, so the month name does not follow the settings of the
    // machine.
    EXPECT_EQ(ExporterLotDisplay::inventorySubtitle(line),
              QLocale(QLocale::English, QLocale::UnitedStates).toString(local, QStringLiteral("d MMM yyyy")));
    // The backend's own form: a blank for the "T", microseconds, an hours-only offset.
    EXPECT_TRUE(ExporterLotDisplay::parseDateTime(QStringLiteral("2024-03-05 10:00:00.123456+03")).has_value());
    // Text that is no date and a value that is not text both give an empty result, so callers can
    // leave the date out.
    EXPECT_FALSE(ExporterLotDisplay::parseDateTime(QStringLiteral("yesterday")).has_value());
    EXPECT_FALSE(ExporterLotDisplay::parseDateTime(42).has_value());
}

struct StagingKindCase
{
    const char *name;
    QVariantMap line;
    bool staging;
};

class StagingKindTest : public ::testing::TestWithParam<StagingKindCase>
{
};

TEST_P(StagingKindTest, IsStagingLine)
{
    EXPECT_EQ(ExporterLotDisplay::isStagingLine(GetParam().line), GetParam().staging);
}

// A line kind of "staging" settles it. Otherwise a staging id counts when it is not empty and
// there is no inventory id beside it. The last case shows that the kind "inventory" does not rule
// staging out: its inventory id is null, which is treated like a missing one, so the staging id
// decides.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StagingKindTest,
    ::testing::Values(StagingKindCase{"kindStaging", lotRow({{"line_kind", "staging"}}), true},
                      StagingKindCase{"bothIds", lotRow({{"exporter_staging_lot_id", "s1"}, {"exporter_inventory_lot_id", "i1"}}), false},
                      StagingKindCase{"stagingIdOnly", lotRow({{"exporter_staging_lot_id", "s1"}}), true},
                      StagingKindCase{"emptyStagingId", lotRow({{"exporter_staging_lot_id", ""}}), false},
                      StagingKindCase{"kindInventory", lotRow({{"line_kind", "inventory"}, {"exporter_staging_lot_id", "s1"},
                                                               {"exporter_inventory_lot_id", QVariant()}}),
                                      true}),
    [](const ::testing::TestParamInfo<StagingKindCase> &info) { return std::string(info.param.name); });

struct AllocatableCase
{
    const char *name;
    QVariantMap line;
    bool allocatable;
};

class AllocatableTest : public ::testing::TestWithParam<AllocatableCase>
{
};

TEST_P(AllocatableTest, DraftAllocatable)
{
    EXPECT_EQ(ExporterLotDisplay::isDraftAllocatableLine(GetParam().line), GetParam().allocatable);
}

// A staging line can be allocated when it is sealed or open and weighs more than zero; a missing
// weight counts as none, and "status" is read when "inventory_status" is absent. "available" works
// for warehouse lines and not for staging lines. The comparison here is case-sensitive:
// "Available" is refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, AllocatableTest,
    ::testing::Values(
        AllocatableCase{"sealedStaging", lotRow({{"line_kind", "staging"}, {"inventory_status", "sealed"}, {"current_weight_kg", 12.5}}), true},
        AllocatableCase{"stagingStatusFallback", lotRow({{"line_kind", "staging"}, {"status", "open"}, {"current_weight_kg", 3}}), true},
        AllocatableCase{"stagingZeroWeight", lotRow({{"line_kind", "staging"}, {"inventory_status", "sealed"}, {"current_weight_kg", 0}}), false},
        AllocatableCase{"stagingNoWeight", lotRow({{"line_kind", "staging"}, {"inventory_status", "sealed"}}), false},
        AllocatableCase{"availableLine", lotRow({{"inventory_status", "available"}, {"current_weight_kg", 1}}), true},
        AllocatableCase{"capitalAvailable", lotRow({{"inventory_status", "Available"}, {"current_weight_kg", 1}}), false},
        AllocatableCase{"stagingAvailableIsNot", lotRow({{"line_kind", "staging"}, {"inventory_status", "available"}, {"current_weight_kg", 1}}), false}),
    [](const ::testing::TestParamInfo<AllocatableCase> &info) { return std::string(info.param.name); });

TEST(ExporterLotDisplayTest, SearchTokensInOrderAndOnlyWithText)
{
    const QVariantMap line = lotRow({{"exporter_inventory_lot_id", "inv-1"}, {"inventory_status", "available"},
                                     {"origin_facility_name", " "}, {"coffee_grade", "AA"}, {"source_output_lot_code", "GO-7"},
                                     {"receipt_number", 1204}});
    // The order comes from the function, since the map sorts its keys by name: lot code, grade,
    // receipt number, status, id. The origin is just a blank and is dropped, and the numeric
    // receipt 1204 becomes text.
    EXPECT_EQ(ExporterLotDisplay::inventorySearchTokens(line),
              (QStringList{QStringLiteral("GO-7"), QStringLiteral("AA"), QStringLiteral("1204"), QStringLiteral("available"),
                           QStringLiteral("inv-1")}));
}

TEST(ExporterLotDisplayTest, AllocationAndStagingTexts)
{
    // A weight of zero is still a value and is printed, while the empty row further down yields an
    // empty text.
    EXPECT_EQ(ExporterLotDisplay::allocationSubtitle(lotRow({{"allocated_weight_kg", 0}})), QStringLiteral("0 kg reserved"));
    EXPECT_EQ(ExporterLotDisplay::allocationSubtitle(lotRow({{"allocated_weight_kg", 120.5}, {"allocated_bag_count", 2}})),
              QStringLiteral("120.5 kg reserved \u00B7 2 bags"));
    EXPECT_EQ(ExporterLotDisplay::allocationSubtitle({}), QString());
    // Lot code first, unlike the inventory title of a staging line.
    EXPECT_EQ(ExporterLotDisplay::allocationPrimaryTitle(lotRow({{"staging_code", "STG-1"}, {"source_output_lot_code", "GO-2"}})),
              QStringLiteral("GO-2"));
    // Without a usable code, the presence of a staging id decides between the two general titles.
    EXPECT_EQ(ExporterLotDisplay::allocationPrimaryTitle(lotRow({{"exporter_staging_lot_id", "s"}})),
              QStringLiteral("Staging allocation"));
    EXPECT_EQ(ExporterLotDisplay::allocationPrimaryTitle({}), QStringLiteral("Inventory allocation"));
    EXPECT_EQ(ExporterLotDisplay::stagingPrimaryTitle(lotRow({{"staging_code", "  "}})), QStringLiteral("Staging lot"));
    EXPECT_EQ(ExporterLotDisplay::stagingSubtitle(lotRow({{"current_weight_kg", 650.5}, {"source_line_count", 3}})),
              QStringLiteral("650.5 kg \u00B7 3 sources"));
    // The counts are a contract with the consignment screens: the count, then " bags" or
    // " sources", for every count and in every language.
    const struct {
        // One row feeds both functions, since they read different count fields. The second row
        // gives the allocated bags as the text "40", which must read the same as a number.
        QVariantMap row;
        const char *staging;
        const char *allocation;
    } counts[] = {
        {lotRow({{"current_bag_count", 1}, {"source_line_count", 1}, {"allocated_bag_count", 1}}), "1 bags \u00B7 1 sources",
         "1 bags"},
        {lotRow({{"current_bag_count", 40}, {"source_line_count", 3}, {"allocated_bag_count", "40"}}),
         "40 bags \u00B7 3 sources", "40 bags"},
    };
    for (const auto &c : counts) {
        EXPECT_EQ(ExporterLotDisplay::stagingSubtitle(c.row), QString::fromUtf8(c.staging));
        EXPECT_EQ(ExporterLotDisplay::allocationSubtitle(c.row), QString::fromUtf8(c.allocation));
    }
    // The same row turned into a staging line: the inventory subtitle shows the bags but leaves
    // out the source count that the staging subtitle prints.
    QVariantMap stagingLine = counts[0].row;
    stagingLine.insert(QStringLiteral("line_kind"), QStringLiteral("staging"));
    EXPECT_EQ(ExporterLotDisplay::inventorySubtitle(stagingLine), QStringLiteral("Blend \u00B7 1 bags"));
    // A whole number as the backend sent it, a real number with its decimals.
    EXPECT_EQ(ExporterLotDisplay::stagingSubtitle(lotRow({{"current_weight_kg", 400.0}})), QStringLiteral("400.0 kg"));
}

TEST(ExporterLotDisplayTest, StatusLabelsAndGradeChip)
{
    // Known statuses are matched without regard to case, an unknown one is shown as it came, and
    // an empty one reads "Unknown".
    EXPECT_EQ(ExporterInventoryStatus::label(QStringLiteral("depleted")), QStringLiteral("Shipped"));
    EXPECT_EQ(ExporterInventoryStatus::label(QStringLiteral("RESERVED")), QStringLiteral("Reserved"));
    EXPECT_EQ(ExporterInventoryStatus::label(QStringLiteral("on_hold")), QStringLiteral("on_hold"));
    EXPECT_EQ(ExporterInventoryStatus::label(QString()), QStringLiteral("Unknown"));
    // A grade of blanks counts as missing and gives a dash; a real grade loses its surrounding
    // blanks.
    EXPECT_EQ(ExporterGradeChip::textFor(QStringLiteral("  ")), QStringLiteral("\u2014"));
    EXPECT_EQ(ExporterGradeChip::textFor(QStringLiteral(" AB ")), QStringLiteral("AB"));
}

} // namespace
