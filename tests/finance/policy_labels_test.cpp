// Season policy labels, colours, tabs and the compact KES amounts.
#include "finance_fixture.h"
#include "theme/app_theme.h"
#include "services/finance/cooperative_policy_helpers.h"
#include "widgets/policy_status_chip.h"

#include <gtest/gtest.h>

namespace {

// Checks how stored policy values become what the user sees: shortened KES amounts, labels for
// coded columns, the numbered waterfall, and the colours and workspace tab of a status. Most
// checks feed a value straight into a helper and compare the result, with cases at the rounding
// edges and for missing or unknown input. This function supplies values as they arrive from JSON;
// it wraps the text in an array because a bare number or null may not parse as a document on its
// own.
QVariant json(const char *value)
{
    return QJsonDocument::fromJson(QByteArray("[") + value + "]").array().at(0).toVariant();
}

TEST(PolicyLabels, FormatPolicyKes)
{
    // The unit is picked from the raw amount before rounding, so 999.5 shows as KES 1000 and not
    // 1K, and 999999 as KES 1000K and not 1.0M. Halves round up: 2500 / 1000 = 2.5 gives 3K, and
    // 1.25 million gives 1.3M. Negative amounts are not shortened. Text is accepted when it is a
    // plain number, with outer spaces allowed, but a thousands separator or a boolean gives the
    // dash.
    const struct {
        QVariant value;
        const char *expected;
    } cases[] = {
        {QVariant(), "—"},
        {QStringLiteral("abc"), "—"},
        {json("0"), "KES 0"},
        {json("999"), "KES 999"},
        {json("999.5"), "KES 1000"},
        {json("1000"), "KES 1K"},
        {json("1500"), "KES 2K"},
        {json("2500"), "KES 3K"},
        {json("50000"), "KES 50K"},
        {QStringLiteral("25000"), "KES 25K"},
        {QStringLiteral(" 25000 "), "KES 25K"},
        {json("999999"), "KES 1000K"},
        {json("1000000"), "KES 1.0M"},
        {json("1250000"), "KES 1.3M"},
        {json("-2500"), "KES -2500"},
        {QStringLiteral("100,000"), "—"},
        {json("true"), "—"},
        {json("49999.99"), "KES 50K"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatPolicyKes(c.value), QString::fromUtf8(c.expected)) << c.value.toString().toStdString();
}

TEST(PolicyLabels, CodedColumns)
{
    EXPECT_EQ(settlementScheduleLabel(QStringLiteral("seasonal_payroll")), QStringLiteral("Seasonal payroll"));
    EXPECT_EQ(settlementScheduleLabel(QStringLiteral("pay_on_delivery")), QStringLiteral("Pay on delivery"));
    // A code without a label is shown as stored, so a new backend value stays readable; only a
    // missing value becomes "Unknown".
    EXPECT_EQ(settlementScheduleLabel(QStringLiteral("weekly")), QStringLiteral("weekly"));
    EXPECT_EQ(settlementScheduleLabel(json("5")), QStringLiteral("5"));
    EXPECT_EQ(settlementScheduleLabel(QVariant()), QStringLiteral("Unknown"));
    EXPECT_EQ(paymentChannelLabel(QStringLiteral("mpesa")), QStringLiteral("M-Pesa"));
    EXPECT_EQ(paymentChannelLabel(QStringLiteral("sacco_account")), QStringLiteral("SACCO account"));
    EXPECT_EQ(paymentChannelLabel(QStringLiteral("MPESA")), QStringLiteral("MPESA")) << "codes are case-sensitive";
    EXPECT_EQ(creditLimitMethodLabel(QStringLiteral("prior_season_value")), QStringLiteral("Prior season value"));
    // JSON null arrives as a QVariant holding a null pointer, which is not the same as the invalid
    // QVariant used elsewhere, so both forms need a check.
    EXPECT_EQ(creditLimitMethodLabel(json("null")), QStringLiteral("Unknown"));
    EXPECT_EQ(inputCreditApprovalModeLabel(QStringLiteral("threshold_split")), QStringLiteral("Split by amount threshold"));
    // For this column a missing or empty value has a meaning, falling back to the cooperative's
    // setting, so it does not read "Unknown". The word "inherit" is not a known code and passes
    // through unchanged.
    EXPECT_EQ(inputCreditApprovalModeLabel(QString()), QStringLiteral("Inherit cooperative default"));
    EXPECT_EQ(inputCreditApprovalModeLabel(QVariant()), QStringLiteral("Inherit cooperative default"));
    EXPECT_EQ(inputCreditApprovalModeLabel(QStringLiteral("inherit")), QStringLiteral("inherit"));
    EXPECT_EQ(waterfallStepLabel(QStringLiteral("levies")), QStringLiteral("Levies & fees"));
    EXPECT_EQ(waterfallStepLabel(QVariant()), QStringLiteral("Unknown"));
}

TEST(PolicyLabels, Waterfall)
{
    // An empty list is a stored choice and shows a dash, while a value that is not a list, such as
    // the bare text "levies", falls back to the default three steps.
    EXPECT_EQ(waterfallOrderLabel(json("[]")), QStringLiteral("—"));
    const QString defaults = QStringLiteral("1. Levies & fees\n2. Prior cooperative loans\n3. Agrovet input credit");
    EXPECT_EQ(waterfallOrderLabel(QVariant()), defaults);
    EXPECT_EQ(waterfallOrderLabel(QStringLiteral("levies")), defaults);
    // Numbers follow the position in the list, and steps left out are not added: two entries give
    // two lines.
    EXPECT_EQ(waterfallOrderLabel(json(R"(["agrovet_credit", "levies"])")),
              QStringLiteral("1. Agrovet input credit\n2. Levies & fees"));
    // Blank entries are dropped but duplicates stay, so three entries become two.
    EXPECT_EQ(parsePolicyWaterfallOrder(json(R"(["levies", "", "levies"])")),
              (QStringList{QStringLiteral("levies"), QStringLiteral("levies")}));
    // Changing the returned list must not alter the defaults handed to the next caller.
    QStringList mine = parsePolicyWaterfallOrder(QVariant());
    mine[0] = QStringLiteral("x");
    EXPECT_EQ(parsePolicyWaterfallOrder(QVariant()).first(), QStringLiteral("levies")) << "each call gives a new list";
}

TEST(PolicyLabels, StatusesColoursAndTabs)
{
    // Codes are case-sensitive. "active" is green and sits in the active tab, while "Active" is an
    // unknown code: its label looks the same only because unknown codes are shown as stored, and
    // it gets the draft grey and the history tab.
    const struct {
        const char *status;
        const char *label;
        QRgb text;
        QRgb fill;
        PolicyWorkspaceTab tab;
    } cases[] = {
        {"draft", "Draft", 0xFF64748B, 0xFFF1F5F9, PolicyWorkspaceTab::drafts},
        {"pending_review", "Pending review", 0xFFFFA000, 0xFFFEF3C7, PolicyWorkspaceTab::inReview},
        {"approved", "Approved", 0xFF3B82F6, 0xFFDBEAFE, PolicyWorkspaceTab::inReview},
        {"scheduled", "Scheduled", 0xFF3B82F6, 0xFFDBEAFE, PolicyWorkspaceTab::inReview},
        {"active", "Active", 0xFF22C55E, 0xFFDCFCE7, PolicyWorkspaceTab::active},
        {"superseded", "Superseded", 0xFF94A3B8, 0xFFF1F5F9, PolicyWorkspaceTab::history},
        {"suspended", "Suspended", 0xFFEF4444, 0xFFFEE2E2, PolicyWorkspaceTab::history},
        {"Active", "Active", 0xFF64748B, 0xFFF1F5F9, PolicyWorkspaceTab::history},
        {"", "", 0xFF64748B, 0xFFF1F5F9, PolicyWorkspaceTab::history},
    };
    for (const auto &c : cases) {
        const QString status = QString::fromLatin1(c.status);
        EXPECT_EQ(policyStatusLabel(status), QString::fromLatin1(c.label)) << c.status;
        EXPECT_EQ(policyStatusColor(status), c.text) << c.status;
        EXPECT_EQ(policyStatusBackground(status), c.fill) << c.status;
        EXPECT_EQ(tabForPolicyStatus(status), c.tab) << c.status;
        SeasonPolicyRecord row;
        row.insert(QStringLiteral("status"), status);
        EXPECT_TRUE(policyMatchesTab(row, c.tab)) << c.status;
    }
    // History also takes rows whose status is missing, so such a row still appears in a tab.
    EXPECT_TRUE(policyMatchesTab(SeasonPolicyRecord(), PolicyWorkspaceTab::history)) << "a row without a status";
    EXPECT_EQ(policyWorkspaceTabName(PolicyWorkspaceTab::inReview), QStringLiteral("PolicyWorkspaceTab.inReview"));
}

TEST(PolicyLabels, StatusChip)
{
    QWidget host;
    PolicyStatusChip *chip = policyStatusChip(QStringLiteral("pending_review"), &host);
    EXPECT_EQ(chip->text(), QStringLiteral("Pending review"));
    // The plain status amber on this tint reaches only about 1.8 to 1, so the chip has to use a
    // darker text colour than policyStatusColor gives. The hue check below keeps that darker shade
    // recognisably amber, within 0.02 of a full turn, or about 7 degrees.
    EXPECT_GE(AppTheme::contrastRatio(chip->textColor(), chip->fill()), 4.5) << "the amber reads on its tint";
    EXPECT_NEAR(chip->textColor().hslHueF(), QColor(0xFF, 0xA0, 0x00).hslHueF(), 0.02);
    EXPECT_EQ(chip->fill(), QColor(0xFE, 0xF3, 0xC7));
    EXPECT_EQ(chip->font().pixelSize(), 11);
    EXPECT_TRUE(chip->font().bold());
    PolicyStatusChip *unknown = policyStatusChip(QStringLiteral("Active"), &host);
    EXPECT_EQ(unknown->text(), QStringLiteral("Active"));
    // The plain grey falls just short of 4.5 on its tint, so unknown statuses depend on the same
    // adjustment.
    EXPECT_GE(AppTheme::contrastRatio(unknown->textColor(), unknown->fill()), 4.5) << "the slate grey reads on its tint";
}

} // namespace
