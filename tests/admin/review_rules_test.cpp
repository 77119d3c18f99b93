/*
 * Checks the rules behind the admin review screens by calling them directly, with no window and no
 * backend reply. Each test runs a table of inputs through one function, and since the checks are
 * EXPECT, a failing row does not hide the rows after it.
 */
#include "admin_fixture.h"

#include "services/admin/review_rules.h"

#include <gtest/gtest.h>

// A note that already holds the remark comes back untouched, outer blanks included. Otherwise
// trailing blanks go and the remark is joined with "; ", or stands alone when the note was blank.
TEST(ReviewRules, QuickRemarksFillTheNoteOnceAndDropTrailingBlanks)
{
    const QString remark = QStringLiteral("Physical inspection satisfied");
    struct Case {
        const char *note;
        const char *expected;
    };
    const Case cases[] = {
        {"", "Physical inspection satisfied"},
        {"   ", "Physical inspection satisfied"},
        {"Permit checked  ", "Permit checked; Physical inspection satisfied"},
        {"Physical inspection satisfied", "Physical inspection satisfied"},
        {"  Permit checked; Physical inspection satisfied ", "  Permit checked; Physical inspection satisfied "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReviewRules::applyQuickRemark(QString::fromUtf8(c.note), remark), QString::fromUtf8(c.expected)) << c.note;
    // Pressed twice: added once.
    const QString once = ReviewRules::applyQuickRemark(QStringLiteral("Seen"), remark);
    EXPECT_EQ(ReviewRules::applyQuickRemark(once, remark), once);
}

TEST(ReviewRules, TheViewerShowsImagesAndDocumentsByPathThenTitle)
{
    struct Case {
        const char *title;
        const char *path;
        bool document;
    };
    // A file extension counts in either case and outranks the title: "Business permit" with
    // permit.JPG is an image, while "Hygiene certificate" with no extension is a document. When
    // neither path nor title decides, as for docs/unknown, the result is an image.
    const Case cases[] = {
        {"National ID (Back Side)", "kyc/ID-1/back.pdf", false}, // the title rule comes first
        {"Business permit", "docs/permit.JPG", false},
        {"Farm photo", "plots/p1", false},
        {"Evidence", "docs/scan.PDF", true},
        {"Evidence", "https://viewer.example/inspect-doc/?ticket=T1", true},
        {"Evidence", "https://api.example/functions/v1/view-compliance-document?id=3", true},
        {"Hygiene certificate", "docs/h-1", true},
        {"Land title deed", "docs/deed", true},
        {"Evidence", "docs/unknown", false},
        {"Evidence", "docs/cover.webp", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReviewRules::viewerShowsDocument(QString::fromUtf8(c.title), QString::fromUtf8(c.path)), c.document)
            << c.title << " | " << c.path;
}

TEST(ReviewRules, ProcessorCapacityIsShownInTonnesAndKilograms)
{
    struct Case {
        QVariantMap row;
        const char *text;
    };
    // Declared kilograms win over the daily tonnage: 2500 kg gives 2500 / 1000 = 2.5 MT and the 9
    // is ignored. A number held as text is still converted, and text that is no number is shown as
    // it stands.
    const Case cases[] = {
        {{{QStringLiteral("plant_capacity_mt_day"), 12.5}}, "12.5 MT (12500 kg)"},
        {{{QStringLiteral("plant_capacity_mt_day"), QStringLiteral("3")}}, "3.0 MT (3000 kg)"},
        {{{QStringLiteral("declared_capacity_kg"), 2500}, {QStringLiteral("plant_capacity_mt_day"), 9}}, "2.5 MT (2500 kg)"},
        {{{QStringLiteral("plant_capacity_mt_day"), QStringLiteral("about ten")}}, "about ten"},
        {{}, "Not Provided"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReviewRules::processorCapacityText(c.row), QString::fromUtf8(c.text));
}

TEST(ReviewRules, InspectionBucketsByCategory)
{
    // An unmatched category falls back to the processor bucket, so a change of case alone moves a
    // document there.
    const std::pair<const char *, const char *> cases[] = {
        {"exporter", "exporter-compliance-documents"},
        {"export_consignment", "exporter-consignment-documents"},
        {"kyc", "kyc-documents"},
        {"processor", "processor-compliance"},
        {"Exporter", "processor-compliance"}, // exact comparison
    };
    for (const auto &[category, bucket] : cases)
        EXPECT_EQ(AppStateAdmin::documentInspectionBucket(QString::fromLatin1(category)), QString::fromLatin1(bucket));
}
