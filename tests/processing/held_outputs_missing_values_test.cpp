#include "services/processing/held_outputs_view.h"

#include <QtCore/QVariantMap>

#include <gtest/gtest.h>

namespace {

// What a held grade output card shows when a field is not there: the missing mark "—",
// never a made-up "-".
TEST(HeldOutputsMissingValues, AnAbsentFieldShowsTheMissingMark)
{
    const QVariantMap bare{{QStringLiteral("output_lot_code"), QStringLiteral("GR-AA-0042")},
                           {QStringLiteral("available_weight_kg"), 640.5}};
    EXPECT_EQ(HeldOutputsView::cardSubtitle(bare), QStringLiteral("Source lot: \u2014"));
    EXPECT_EQ(HeldOutputsView::gradeBadge(bare), QStringLiteral("Grade \u2014"));
    EXPECT_EQ(HeldOutputsView::dialogSubtitle(bare), QStringLiteral("Grade \u2014 \u2022 Storage"));
    const QList<HeldOutputsView::Chip> chips = HeldOutputsView::metricChips(bare);
    ASSERT_FALSE(chips.isEmpty());
    EXPECT_EQ(chips.last().icon, QStringLiteral("location"));
    EXPECT_EQ(chips.last().label, QStringLiteral("\u2014"));

    // Present values are shown as they are.
    QVariantMap full = bare;
    full.insert(QStringLiteral("source_lot_code"), QStringLiteral("AGG-L1"));
    full.insert(QStringLiteral("produced_grade"), QStringLiteral("AA"));
    full.insert(QStringLiteral("location_code"), QStringLiteral("BAY-1"));
    EXPECT_EQ(HeldOutputsView::cardSubtitle(full), QStringLiteral("Source lot: AGG-L1"));
    EXPECT_EQ(HeldOutputsView::dialogSubtitle(full), QStringLiteral("Grade AA \u2022 BAY-1"));
    EXPECT_EQ(HeldOutputsView::metricChips(full).last().label, QStringLiteral("BAY-1"));
}

} // namespace

// The release photo button counts its photos in the count's form.
TEST(HeldOutputsPhotoButton, CountsTakeTheirOwnForm)
{
    EXPECT_EQ(HeldOutputsView::photoButtonText(0), QStringLiteral("Add release photos (optional)"));
    EXPECT_EQ(HeldOutputsView::photoButtonText(1), QStringLiteral("1 photo attached"));
    EXPECT_EQ(HeldOutputsView::photoButtonText(3), QStringLiteral("3 photos attached"));
}
