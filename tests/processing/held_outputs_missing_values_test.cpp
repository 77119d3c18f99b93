#include "services/processing/held_outputs_view.h"

#include <QtCore/QVariantMap>

#include <gtest/gtest.h>

namespace {

// What a held grade output card shows when a field is not there: "-" for the source lot,
// the grade and the location, "Storage" in the dialog's subtitle; bags in English words.
TEST(HeldOutputsMissingValues, AnAbsentFieldShowsItsFallback)
{
    const QVariantMap bare{{QStringLiteral("output_lot_code"), QStringLiteral("GR-AA-0042")},
                           {QStringLiteral("available_weight_kg"), 640.5}};
    EXPECT_EQ(HeldOutputsView::cardSubtitle(bare), QStringLiteral("Source lot: -"));
    EXPECT_EQ(HeldOutputsView::gradeBadge(bare), QStringLiteral("Grade -"));
    EXPECT_EQ(HeldOutputsView::dialogSubtitle(bare), QStringLiteral("Grade - \u2022 Storage"));
    const QList<HeldOutputsView::Chip> chips = HeldOutputsView::metricChips(bare);
    ASSERT_FALSE(chips.isEmpty());
    EXPECT_EQ(chips.last().icon, QStringLiteral("location"));
    EXPECT_EQ(chips.last().label, QStringLiteral("-"));

    // Present values are shown as they are.
    QVariantMap full = bare;
    full.insert(QStringLiteral("source_lot_code"), QStringLiteral("AGG-L1"));
    full.insert(QStringLiteral("produced_grade"), QStringLiteral("AA"));
    full.insert(QStringLiteral("location_code"), QStringLiteral("BAY-1"));
    full.insert(QStringLiteral("available_bag_count"), 12);
    EXPECT_EQ(HeldOutputsView::metricChips(full).at(1).label, QStringLiteral("12 bags"));
    EXPECT_EQ(HeldOutputsView::cardSubtitle(full), QStringLiteral("Source lot: AGG-L1"));
    EXPECT_EQ(HeldOutputsView::dialogSubtitle(full), QStringLiteral("Grade AA \u2022 BAY-1"));
    EXPECT_EQ(HeldOutputsView::metricChips(full).last().label, QStringLiteral("BAY-1"));
}

} // namespace

// The release photo button counts its photos; the header pill its lots, in English words.
TEST(HeldOutputsPhotoButton, CountsAsTheScreenWritesThem)
{
    EXPECT_EQ(HeldOutputsView::photoButtonText(0), QStringLiteral("Add release photos (optional)"));
    EXPECT_EQ(HeldOutputsView::photoButtonText(1), QStringLiteral("1 photo(s) attached"));
    EXPECT_EQ(HeldOutputsView::photoButtonText(3), QStringLiteral("3 photo(s) attached"));
    HeldOutputsView::Summary summary;
    summary.count = 3;
    summary.totalKg = Money::fromWhole(1250);
    EXPECT_EQ(HeldOutputsView::holdPill(summary), QStringLiteral("3 Lots on Quality Hold (1.25 MT)"));
    summary.count = 0;
    summary.totalKg = Money();
    EXPECT_EQ(HeldOutputsView::holdPill(summary), QStringLiteral("0 Lots on Quality Hold (0.0 kg)"));
}
