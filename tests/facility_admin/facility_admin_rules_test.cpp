// Case tables of the facility administration pages' pure rules.
#include "services/facility_admin/facility_admin_rules.h"

#include <QtCore/QDate>

#include <gtest/gtest.h>

namespace {

namespace R = FacilityAdminRules;

// A null status leaves the key out of the row, so the rules meet an absent value; a blank string
// such as " " is stored and tests a different input.
QVariantMap invitationWithStatus(const char *status)
{
    QVariantMap row;
    if (status)
        row.insert(QStringLiteral("status"), QString::fromLatin1(status));
    return row;
}

TEST(FacilityAdminRulesTest, AccessReviewTagNotes)
{
    QStringList tags;
    QString notes;
    // The rows build on each other: tags and notes carry over from one step to the next, so their
    // order matters. The second "Roles Up-to-Date" takes that tag away again, which leaves one tag
    // for step three and none after step four.
    const struct {
        const char *tag;
        const char *expected;
    } steps[] = {
        {"Roles Up-to-Date", "Audit summary: Roles Up-to-Date."},
        {"All Staff Verified", "Audit summary: Roles Up-to-Date, All Staff Verified."},
        {"Roles Up-to-Date", "Audit summary: All Staff Verified."},
        // The last tag removed: the notes stay as they are.
        {"All Staff Verified", "Audit summary: All Staff Verified."},
    };
    for (const auto &step : steps) {
        tags = R::toggleTag(tags, QString::fromLatin1(step.tag));
        // The previous notes go back in. Notes that consist of a summary alone are replaced, so
        // step two ends with one summary naming both tags and not with two summaries.
        notes = R::notesFromTags(notes, tags);
        EXPECT_EQ(notes, QString::fromLatin1(step.expected)) << step.tag;
    }
    EXPECT_TRUE(tags.isEmpty());

    // Typed notes keep their text; each new summary goes on a line of its own.
    tags = R::toggleTag({}, QStringLiteral("Duties Confirmed"));
    // The typed text ends in a space, which is dropped before the line break is added.
    notes = R::notesFromTags(QStringLiteral("Two readers retrained. "), tags);
    EXPECT_EQ(notes, QStringLiteral("Two readers retrained.\nAudit summary: Duties Confirmed."));
    // Applying unchanged tags again must change nothing, or repeated calls would pile up equal
    // summary lines.
    EXPECT_EQ(R::notesFromTags(notes, tags), notes);
    tags = R::toggleTag(tags, QStringLiteral("Competencies Audited"));
    // Here the notes begin with typed text, so the older summary line stays and the new one
    // follows it.
    EXPECT_EQ(R::notesFromTags(notes, tags),
              QStringLiteral("Two readers retrained.\nAudit summary: Duties Confirmed.\n"
                             "Audit summary: Duties Confirmed, Competencies Audited."));
    EXPECT_EQ(R::accessReviewQuickTags().size(), 5);
}

TEST(FacilityAdminRulesTest, InvitationFiltersCountsAndCards)
{
    // The order matters, because the flags in the filter table below are matched to these rows by
    // index. Row 1 differs from row 0 in capitals only, and row 5 has no status key.
    const QList<QVariantMap> rows = {invitationWithStatus("pending"), invitationWithStatus("Pending"),
                                     invitationWithStatus("accepted"), invitationWithStatus("expired"),
                                     invitationWithStatus("revoked"), invitationWithStatus(nullptr)};
    const R::InvitationCounts counts = R::invitationCounts(rows);
    // The total takes in the expired and revoked rows as well, so it exceeds pending plus
    // accepted: 3 + 1 of 6.
    EXPECT_EQ(counts.total, 6);
    // Both spellings of pending and the invitation without a status: each shows a PENDING
    // badge, so each is counted as pending.
    EXPECT_EQ(counts.pending, 3);
    EXPECT_EQ(counts.accepted, 1);
    // The roster's badge counts the stored status only.
    EXPECT_EQ(R::pendingInvitationCount(rows), 2);

    const struct {
        R::InvitationFilter filter;
        // One flag for each entry of rows. Pending takes rows 0, 1 and 5, accepted row 2, and
        // revoked rows 3 and 4, so the expired invitation is found under revoked and each row
        // falls under exactly one filter besides all.
        QList<bool> shown;
    } cases[] = {
        {R::InvitationFilter::all, {true, true, true, true, true, true}},
        {R::InvitationFilter::pending, {true, true, false, false, false, true}},
        {R::InvitationFilter::accepted, {false, false, true, false, false, false}},
        {R::InvitationFilter::revoked, {false, false, false, true, true, false}},
    };
    for (const auto &c : cases)
        for (qsizetype i = 0; i < rows.size(); ++i)
            EXPECT_EQ(R::invitationPasses(rows.at(i), c.filter), c.shown.at(i))
                << R::invitationFilterValue(c.filter).toStdString() << " row " << i;

    // No status, or a blank one: a PENDING badge and a revoke button.
    EXPECT_EQ(R::invitationStatusBadge(rows.last()), QStringLiteral("PENDING"));
    EXPECT_EQ(R::invitationStatusBadge(invitationWithStatus(" ")), QStringLiteral("PENDING"));
    EXPECT_TRUE(R::invitationPasses(invitationWithStatus(" "), R::InvitationFilter::pending));
    EXPECT_EQ(R::invitationStatusBadge(rows.at(1)), QStringLiteral("PENDING"));
    EXPECT_TRUE(R::invitationRevocable(rows.last()));
    EXPECT_TRUE(R::invitationRevocable(rows.at(1)));
    EXPECT_FALSE(R::invitationRevocable(rows.at(2)));
    EXPECT_EQ(R::emptyInvitationsTitle(R::InvitationFilter::all), QStringLiteral("No invitations created yet"));
    EXPECT_EQ(R::emptyInvitationsTitle(R::InvitationFilter::revoked), QStringLiteral("No revoked invitations found"));
    // The expiry day reads in the medium date style, never as stored.
    EXPECT_EQ(R::invitationExpiryText({{QStringLiteral("expires_at"), QStringLiteral("2026-12-22T10:00:00Z")}}),
              QStringLiteral("Exp: 22 Dec 2026"));
    EXPECT_EQ(R::invitationExpiryText({{QStringLiteral("expires_at"), QStringLiteral("2026-12-01")}}),
              QStringLiteral("Exp: 1 Dec 2026"));
    // The stored day stands, whatever the time zone; a text that holds no day reads as missing.
    EXPECT_EQ(R::invitationExpiryText({{QStringLiteral("expires_at"), QStringLiteral("2026-12-22T23:30:00-05:00")}}),
              QStringLiteral("Exp: 22 Dec 2026"));
    EXPECT_EQ(R::invitationExpiryText({{QStringLiteral("expires_at"), QStringLiteral("next week")}}), QStringLiteral("Exp: \u2014"));
    // Without the key the result is empty, with no "Exp:" label at all; an unreadable text keeps
    // the label and shows a dash.
    EXPECT_EQ(R::invitationExpiryText({}), QString());
}

TEST(FacilityAdminRulesTest, StaffNamesRolesAndPhones)
{
    // A key that is present but null is passed over, and the name found next is trimmed.
    EXPECT_EQ(R::staffDisplayName({{QStringLiteral("member_name"), QVariant()}, {QStringLiteral("full_name"), QStringLiteral(" Njeri ")}}),
              QStringLiteral("Njeri"));
    // The full name wins over the display name, although display_name sorts first in the map.
    EXPECT_EQ(R::staffDisplayName({{QStringLiteral("display_name"), QStringLiteral("Kip")}, {QStringLiteral("name"), QStringLiteral("Kipchoge")}}),
              QStringLiteral("Kipchoge"));
    EXPECT_EQ(R::staffDisplayName({}), QString());
    EXPECT_EQ(R::roleDisplayText(QStringLiteral("quality_inspector")), QStringLiteral("QUALITY INSPECTOR"));

    // The spellings meet in one stored form: "0712 345 678" loses its spaces and its leading 0
    // becomes +254. Blank input stays empty and does not turn into a bare prefix.
    const struct {
        const char *typed;
        const char *stored;
    } phones[] = {{"0712 345 678", "+254712345678"}, {" +254712345678 ", "+254712345678"}, {"254712345678", "+254712345678"},
                  {"  ", ""}};
    for (const auto &c : phones)
        EXPECT_EQ(R::invitationPhone(QString::fromLatin1(c.typed)), QString::fromLatin1(c.stored)) << c.typed;

    // The space, the slash and the ç each become an underscore, so "a b/ç.pdf" turns into
    // "a_b__.pdf" and a slash in a file name cannot add a path level. The plus of the phone is
    // kept.
    EXPECT_EQ(R::competencyEvidencePath(QStringLiteral("F1"), QStringLiteral("+2547"), 42, QStringLiteral("a b/ç.pdf")),
              QStringLiteral("F1/+2547/42-a_b__.pdf"));
}

TEST(FacilityAdminRulesTest, CountyText)
{
    // The country is appended unless the region already ends with it, compared without regard to
    // case: " Nakuru County, Kenya " with "kenya" is only trimmed. An empty part leaves no stray
    // comma.
    const struct {
        const char *region;
        const char *country;
        const char *county;
    } cases[] = {{"Nakuru", "Kenya", "Nakuru, Kenya"},        {" Nakuru County, Kenya ", "kenya", "Nakuru County, Kenya"},
                 {"Texas", "", "Texas"},                      {"", "Uganda", "Uganda"},
                 {" ", " ", ""},                              {"Eastern Province", "Rwanda", "Eastern Province, Rwanda"}};
    for (const auto &c : cases)
        EXPECT_EQ(R::composeCounty(QString::fromUtf8(c.region), QString::fromUtf8(c.country)), QString::fromUtf8(c.county))
            << c.region << "|" << c.country;

    // The split is at the last comma, so the region keeps its own comma, and both parts are
    // trimmed.
    const R::CountyParts split = R::splitCounty(QStringLiteral("Kisumu, Western , Kenya "));
    EXPECT_EQ(split.region, QStringLiteral("Kisumu, Western"));
    EXPECT_EQ(split.country, QStringLiteral("Kenya"));
    // Without a comma the whole text is the region.
    EXPECT_EQ(R::splitCounty(QStringLiteral("Mukono")).region, QStringLiteral("Mukono"));
    EXPECT_TRUE(R::splitCounty(QStringLiteral("Mukono")).country.isEmpty());
}

TEST(FacilityAdminRulesTest, BinFill)
{
    const struct {
        QVariant capacity;
        QVariant occupancy;
        const char *figures;
        // True only above 0.85: 850 of 1000 lies exactly on the limit and stays false, 851 of 1000
        // is over it.
        bool red;
        // Held between 0 and 1. An occupancy of -10 gives a fill of 0, while the figures still
        // print -10.
        double fill;
    } cases[] = {
        // No capacity: a fill of 0 whatever the occupancy, drawn green.
        {0, 500, "500 / 0 kg (0.0%)", false, 0.0},
        {1000, 850, "850 / 1000 kg (85.0%)", false, 0.85},
        {1000, 851, "851 / 1000 kg (85.1%)", true, 0.851},
        {1000, 1000, "1000 / 1000 kg (100.0%)", true, 1.0},
        // Over capacity: the fill is held at 100 %, a full red bar.
        {500, 650, "650 / 500 kg (100.0%)", true, 1.0},
        {QVariant(), QVariant(), "0 / 0 kg (0.0%)", false, 0.0},
        {2000, -10, "-10 / 2000 kg (0.0%)", false, 0.0},
    };
    for (const auto &c : cases) {
        QVariantMap location;
        // An invalid variant means the key is left out, so the row with two of them tests an empty
        // map.
        if (c.capacity.isValid())
            location.insert(QStringLiteral("capacity_kg"), c.capacity);
        if (c.occupancy.isValid())
            location.insert(QStringLiteral("current_occupancy_kg"), c.occupancy);
        const R::BinFill fill = R::binFill(location);
        EXPECT_EQ(fill.figures, QString::fromUtf8(c.figures));
        EXPECT_EQ(fill.overThreshold, c.red) << c.figures;
        // The expected fill is a decimal literal and the actual one is computed, so the comparison
        // allows for the last bits of rounding.
        EXPECT_DOUBLE_EQ(fill.fill, c.fill) << c.figures;
    }
}

TEST(FacilityAdminRulesTest, ExceptionAmountIsReportedWhole)
{
    const struct {
        const char *amount;
        const char *message;
    } cases[] = {{"12500.6", "Exception limit of KES 12,501 is active for 2026."},
                 {"12500.5", "Exception limit of KES 12,501 is active for 2026."},
                 {"12500.4", "Exception limit of KES 12,500 is active for 2026."},
                 {"30000", "Exception limit of KES 30,000 is active for 2026."},
                 {"999.5", "Exception limit of KES 1,000 is active for 2026."},
                 {"1250000", "Exception limit of KES 1,250,000 is active for 2026."}};
    // The parse result is dereferenced directly, so each amount in the table has to be one that
    // parses. Halves round up: 12500.5 gives 12,501, not the even neighbour 12,500.
    for (const auto &c : cases)
        EXPECT_EQ(R::exceptionActiveMessage(*Money::parse(QString::fromLatin1(c.amount)), QStringLiteral("2026")),
                  QString::fromLatin1(c.message));
}

} // namespace
