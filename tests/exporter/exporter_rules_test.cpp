// The exporter workspace's pure rules: view history and tabs, the card grid, the home
// header texts, weights, the split check, document rules, registration rules and the
// consignment display formats.
#include "screens/consignments/consignment_list_model.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "services/app_state.h"
#include "services/consignments/consignment_records.h"
#include "services/exporter/exporter_compliance_documents.h"
#include "services/exporter/exporter_dashboard_rules.h"
#include "services/exporter/exporter_desktop_navigation.h"
#include "services/exporter/exporter_formats.h"
#include "services/exporter/exporter_inventory_rules.h"
#include "services/exporter/exporter_registration_rules.h"
#include "services/exporter/exporter_values.h"
#include "services/exporter/quality_event_types.h"
#include "support/test_environment.h"

#include <QtCore/QJsonValue>
#include <QtCore/QTimeZone>
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace {

using V = ExporterDesktopView;

// ---- View history and tabs ----

class ExporterHistoryTest : public PlatformFixture
{
protected:
    // The base fixture is set up first, and the listener is added last, so the assignment of the
    // role happens before counting starts. The lambda captures this fixture, which ties the
    // state's lifetime to it.
    void SetUp() override
    {
        PlatformFixture::SetUp();
        state = AppState::createDetached();
        state->currentRole = UserRole::exporter;
        state->addListener([this] { ++notifications; });
    }
    void TearDown() override
    {
        // Dropped before the base teardown, in the reverse order of SetUp, so no listener that
        // points into this fixture is left while the base cleans up.
        state.reset();
        PlatformFixture::TearDown();
    }
    std::unique_ptr<AppState> state;
    // Raised once per call of the listener. Tests compare it with exact numbers, so a call that
    // notifies twice fails as surely as one that stays silent.
    int notifications = 0;
};

// One trail through the view history: some views are set, then some are popped, and the remaining
// history and the tab are compared.
struct HistoryCase
{
    const char *name;
    QList<V> set;     // views set in order, from [dashboard] on tab `startTab`
    int startTab;
    int pops;
    // Its last entry doubles as the expected current view, so the list must not be empty.
    QList<V> history; // expected afterwards
    int tab;
};

class ExporterHistoryCases : public ExporterHistoryTest, public ::testing::WithParamInterface<HistoryCase>
{
};

// Runs one trail on a fresh state. The tab is written straight to the field, which leaves the
// history at its single dashboard entry whatever the starting tab is.
TEST_P(ExporterHistoryCases, HistoryAndTab)
{
    const HistoryCase &c = GetParam();
    state->tabIndex = c.startTab;
    for (V view : c.set)
        state->setExporterDesktopView(view);
    // Each pop must report success, so a row may ask for at most as many pops as there are entries
    // above the first one.
    for (int i = 0; i < c.pops; ++i)
        EXPECT_TRUE(state->popExporterDesktopView());
    EXPECT_EQ(state->exporterDesktopHistory, c.history);
    EXPECT_EQ(state->exporterDesktopView, c.history.last());
    EXPECT_EQ(state->tabIndex, c.tab);
}

// The rows fix the tab of a view: dashboard 0, incoming 1, inventory 2, quarantine 3, settings 4.
// Staging lots has no tab of its own, so tab 2 stays selected when it opens, yet popping back to
// the dashboard moves to 0. In popTwiceGivesIncoming the history of four entries shrinks to
// dashboard and incoming, and the tab follows to 1. The row names become test names, so they must
// be unique and hold no blanks.
INSTANTIATE_TEST_SUITE_P(
    Trails, ExporterHistoryCases,
    ::testing::Values(
        HistoryCase{"incomingInventoryIncoming", {V::incoming, V::inventory, V::incoming}, 0, 0,
                    {V::dashboard, V::incoming, V::inventory, V::incoming}, 1},
        HistoryCase{"popGivesInventory", {V::incoming, V::inventory, V::incoming}, 0, 1,
                    {V::dashboard, V::incoming, V::inventory}, 2},
        HistoryCase{"popTwiceGivesIncoming", {V::incoming, V::inventory, V::incoming}, 0, 2, {V::dashboard, V::incoming}, 1},
        HistoryCase{"stagingKeepsTab", {V::stagingLots}, 2, 0, {V::dashboard, V::stagingLots}, 2},
        HistoryCase{"popToDashboardMovesToZero", {V::stagingLots}, 2, 1, {V::dashboard}, 0},
        HistoryCase{"repeatOfTopDropped", {V::quarantine, V::quarantine}, 0, 0, {V::dashboard, V::quarantine}, 3},
        HistoryCase{"settingsIsTabFour", {V::alerts, V::settings}, 0, 0, {V::dashboard, V::alerts, V::settings}, 4}),
    [](const ::testing::TestParamInfo<HistoryCase> &info) { return std::string(info.param.name); });

TEST_F(ExporterHistoryTest, SameViewAgainStillNotifiesAndPopOnSingleEntryDoesNot)
{
    // Puts the tab out of step with the dashboard view, so that the next call has something to
    // correct although the view itself does not change.
    state->tabIndex = 3;
    state->setExporterDesktopView(V::dashboard);
    // The repeated view adds no second entry, but the tab is still brought back to 0 and listeners
    // are told once.
    EXPECT_EQ(state->exporterDesktopHistory, QList<V>{V::dashboard});
    EXPECT_EQ(state->tabIndex, 0);
    EXPECT_EQ(notifications, 1);
    // The last entry cannot be popped: the call returns false and the count stays at 1, so
    // listeners hear nothing of it.
    EXPECT_FALSE(state->popExporterDesktopView());
    EXPECT_EQ(notifications, 1);
}

// Choosing a tab goes through the same history as setting a view. Index 7 belongs to no tab and
// falls back to the dashboard, which is appended as a new entry rather than cutting the history
// back to the first one.
TEST_F(ExporterHistoryTest, TabsMapBackToViews)
{
    state->setTabIndex(2);
    EXPECT_EQ(state->exporterDesktopView, V::inventory);
    state->setTabIndex(7);
    EXPECT_EQ(state->exporterDesktopView, V::dashboard);
    EXPECT_EQ(state->exporterDesktopHistory, (QList<V>{V::dashboard, V::inventory, V::dashboard}));
}

TEST(ExporterViewsTest, TitlesSectionsAndScreens)
{
    const QList<V> views = ExporterDesktopViews::all();
    // A new view breaks this count on purpose of the loop below: its approval rule must then be
    // considered too. The check stops the test because the rest relies on the full list.
    ASSERT_EQ(views.size(), 11);
    EXPECT_EQ(ExporterDesktopViews::title(V::stagingLots), QStringLiteral("Prepare / blend stock"));
    EXPECT_EQ(ExporterDesktopViews::section(V::managerReview), QStringLiteral("WAREHOUSE INTAKE & QC"));
    EXPECT_EQ(ExporterDesktopViews::section(V::recordShipment), QStringLiteral("CONSIGNMENT LOGISTICS"));
    EXPECT_EQ(ExporterDesktopViews::title(V::settings), QStringLiteral("Account & settings"));
    EXPECT_EQ(ExporterDesktopViews::screenClass(V::quarantine), QStringLiteral("ExporterQuarantineScreen"));
    EXPECT_EQ(ExporterDesktopViews::screenClass(V::alerts), QStringLiteral("RoleAlertsScreen"));
    // Compares both directions for each view, so a view that wrongly opens early fails just as one
    // that is wrongly locked.
    for (V view : views)
        EXPECT_EQ(ExporterDesktopViews::opensWithoutApproval(view),
                  view == V::dashboard || view == V::settings || view == V::alerts);
}

// ---- Card grid ----

struct GridCase
{
    double width;
    int columns;
    double cardWidth;
};

// Checks the column count and card width that follow from the available width alone, without
// building a widget.
class CardGridRuleTest : public ::testing::TestWithParam<GridCase>
{
};

TEST_P(CardGridRuleTest, ColumnsAndWidths)
{
    // The last argument is the gap between cards: two columns in 600 leave (600 - 12) / 2 = 294
    // for a card.
    const ExporterCardGridRule rule = ExporterCardGridRule::compute(GetParam().width, 360, 12);
    EXPECT_EQ(rule.columns, GetParam().columns);
    // The tolerance is needed because 658.67 in the table is itself rounded from (2000 - 24) / 3.
    EXPECT_NEAR(rule.cardWidth, GetParam().cardWidth, 0.01);
}

// The second column appears somewhere above 500 and no later than 540, where a card is only 264
// wide, so the 360 passed in is no lower bound for the card width. At 1200 there are three columns
// of (1200 - 24) / 3 = 392, and 2000 still gives three, with wider cards instead of more of them.
INSTANTIATE_TEST_SUITE_P(Widths, CardGridRuleTest,
                         ::testing::Values(GridCase{500, 1, 500}, GridCase{540, 2, 264}, GridCase{600, 2, 294},
                                           GridCase{1000, 2, 494}, GridCase{1200, 3, 392}, GridCase{2000, 3, 658.67}));

TEST(CardGridTest, EmptyCardListIsAnEmptyBox)
{
    // Even without cards a real widget with a layout comes back, so callers can insert it
    // unchecked. A maximum height of 0 keeps it from taking up room.
    QWidget *grid = ExporterResponsiveLayout::cardGrid({});
    EXPECT_EQ(grid->layout()->count(), 0);
    EXPECT_EQ(grid->maximumHeight(), 0);
    // The grid has no parent here, so the test must free it. The EXPECT checks above do not leave
    // the function when they fail, so this line is still reached.
    delete grid;
}

// ---- Home header ----

struct InitialsCase
{
    const char *name;
    const char *initials;
};

class InitialsTest : public ::testing::TestWithParam<InitialsCase>
{
};

TEST_P(InitialsTest, Initials)
{
    EXPECT_EQ(ExporterHomeText::initials(QString::fromUtf8(GetParam().name)), QString::fromUtf8(GetParam().initials));
}

// Runs of blanks separate words and do not count as words: the first row yields amina, wanjiru and
// njeri, and the first letters of the first two give AW. A single word gives its first two
// letters, or one if it has no more, and a name of blanks gives EX.
INSTANTIATE_TEST_SUITE_P(Names, InitialsTest,
                         ::testing::Values(InitialsCase{"  amina   wanjiru  njeri ", "AW"}, InitialsCase{"kip", "KI"},
                                           InitialsCase{"z", "Z"}, InitialsCase{"   ", "EX"}, InitialsCase{"Exporter", "EX"}));

TEST(ExporterHomeTextTest, DisplayNameGreetingAndNameSize)
{
    EXPECT_EQ(ExporterHomeText::displayName(QString()), QStringLiteral("Exporter"));
    // The fallback name and the fallback initials agree, so the header looks the same whichever of
    // the two functions meets the missing name first.
    EXPECT_EQ(ExporterHomeText::initials(ExporterHomeText::displayName(QString())), QStringLiteral("EX"));
    // The hours on both sides of each change are checked: afternoon begins at 12 and evening at
    // 17.
    EXPECT_EQ(ExporterHomeText::greeting(11), QStringLiteral("Good morning,"));
    EXPECT_EQ(ExporterHomeText::greeting(12), QStringLiteral("Good afternoon,"));
    EXPECT_EQ(ExporterHomeText::greeting(16), QStringLiteral("Good afternoon,"));
    EXPECT_EQ(ExporterHomeText::greeting(17), QStringLiteral("Good evening,"));
    // The wave counts as two UTF-16 units, the blank before it as one: 22 + 3 = 25.
    EXPECT_EQ(ExporterHomeText::nameFontSize(QString(22, QLatin1Char('a'))), 16);
    // One letter more makes 26 units and drops to the middle size, which holds up to 32 + 3 = 35.
    // At 33 letters the 36 units call for the smallest size.
    EXPECT_EQ(ExporterHomeText::nameFontSize(QString(23, QLatin1Char('a'))), 14);
    EXPECT_EQ(ExporterHomeText::nameFontSize(QString(32, QLatin1Char('a'))), 14);
    EXPECT_EQ(ExporterHomeText::nameFontSize(QString(33, QLatin1Char('a'))), 12.5);
}

// ---- Weights and split ----

struct KgCase
{
    double kg;
    const char *text;
};

class FormatKgTest : public ::testing::TestWithParam<KgCase>
{
};

TEST_P(FormatKgTest, Text)
{
    EXPECT_EQ(ExporterFormats::formatKg(GetParam().kg), QString::fromLatin1(GetParam().text));
}

// Below 1000 the text stays in kilograms and shows a decimal only if there is one. From exactly
// 1000 it turns to tonnes with one decimal: 1050.5 kg is 1.0505 t and reads 1.1 t, since it lies
// just above the midpoint.
INSTANTIATE_TEST_SUITE_P(Weights, FormatKgTest,
                         ::testing::Values(KgCase{999.5, "999.5 kg"}, KgCase{1000, "1.0 t"}, KgCase{640, "640 kg"},
                                           KgCase{1500, "1.5 t"}, KgCase{1050.5, "1.1 t"}, KgCase{0, "0 kg"}));

// Weight and bags are kept as text because the rule under test parses what a user typed, including
// blanks and words.
struct SplitCase
{
    const char *name;
    const char *weight;
    const char *bags;
    bool accepted;
};

class SplitRuleTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitRuleTest, TwentyKgFourBags)
{
    // Limits of the line being split: 20 kg in 4 bags. A split has to leave something behind, so
    // both entries must be above zero and strictly below these numbers.
    const ExporterInventoryRules::SplitLimits limits{20, 4};
    const auto entry = ExporterInventoryRules::parseSplit(QString::fromLatin1(GetParam().weight),
                                                          QString::fromLatin1(GetParam().bags), limits);
    EXPECT_EQ(entry.has_value(), GetParam().accepted);
    // The first half of the condition protects the dereference when a valid entry was refused, the
    // second skips the number checks when an invalid one was let through. The line above has
    // already recorded either failure.
    if (entry && GetParam().accepted) {
        EXPECT_DOUBLE_EQ(entry->weightKg, QString::fromLatin1(GetParam().weight).trimmed().toDouble());
        EXPECT_EQ(entry->bags, QString::fromLatin1(GetParam().bags).trimmed().toLongLong());
    }
}

// Each refused row breaks one condition while the other field stays valid, so a failure points at
// a single check. For example 20 kg equals the limit and fails with 3 bags, and 4 bags fail with
// 10 kg. Bags must be a whole number, hence 2.5 is refused rather than rounded.
INSTANTIATE_TEST_SUITE_P(
    Entries, SplitRuleTest,
    ::testing::Values(SplitCase{"halfUnderBoth", "19.5", "3", true}, SplitCase{"blanksAround", " 10 ", " 1 ", true},
                      SplitCase{"wholeWeight", "20", "3", false}, SplitCase{"zeroWeight", "0", "3", false},
                      SplitCase{"allBags", "10", "4", false}, SplitCase{"zeroBags", "10", "0", false},
                      SplitCase{"letters", "ten", "3", false}, SplitCase{"fractionBags", "10", "2.5", false}),
    [](const ::testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

TEST(SplitRuleTest, LineOfOneBagCannotBeSplit)
{
    // With one bag on the line the count would have to be at least 1 and below 1 at once, so no
    // entry can pass. A line of zero bags is refused the same way.
    EXPECT_FALSE(ExporterInventoryRules::parseSplit(QStringLiteral("1"), QStringLiteral("1"), {20, 1}));
    EXPECT_FALSE(ExporterInventoryRules::parseSplit(QStringLiteral("1"), QStringLiteral("1"), {20, 0}));
}

TEST(InventoryRulesTest, CountsAndFilters)
{
    // The rows mix letter case, leave out the weight and end with an empty row, so missing fields
    // must be tolerated.
    const QList<QVariantMap> lines{
        {{"inventory_status", "AVAILABLE"}, {"current_weight_kg", 600.5}},
        {{"inventory_status", "available"}, {"current_weight_kg", 399}},
        {{"inventory_status", "quarantined"}, {"current_weight_kg", 50}},
        {{"inventory_status", "allocated"}},
        {{"inventory_status", "depleted"}},
        {},
    };
    const ExporterInventoryRules::Counts counts = ExporterInventoryRules::countsOf(lines);
    // The groups do not overlap and add up to the total: 2 + 1 + 3 = 6. The third group takes the
    // allocated, the depleted and the empty row.
    EXPECT_EQ(counts.total, 6);
    EXPECT_EQ(counts.available, 2);
    EXPECT_EQ(counts.quarantined, 1);
    EXPECT_EQ(counts.other, 3);
    // Only available rows add to this weight: 600.5 + 399 = 999.5, leaving out the 50 kg in
    // quarantine.
    EXPECT_DOUBLE_EQ(counts.availableKg, 999.5);
    // The filter must agree with the counts above: the row without a status belongs to the third
    // group, and AVAILABLE does not despite its capitals.
    EXPECT_TRUE(ExporterInventoryRules::matchesFilter(lines.at(5), InventoryStatusFilter::other));
    EXPECT_FALSE(ExporterInventoryRules::matchesFilter(lines.at(0), InventoryStatusFilter::other));
    // The search matches part of a text and ignores case, so dry mi is found across the blank in
    // Dry Mill.
    EXPECT_TRUE(ExporterInventoryRules::matchesSearch({{"origin_facility_name", "Kiambu Dry Mill"}}, QStringLiteral("dry mi")));
    EXPECT_FALSE(ExporterInventoryRules::matchesSearch({{"origin_facility_name", "Kiambu"}}, QStringLiteral("nyeri")));
}

// ---- Documents ----

struct SizeCase
{
    qint64 bytes;
    bool allowed;
};

class DocumentSizeTest : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(DocumentSizeTest, Allowed)
{
    EXPECT_EQ(ExporterComplianceDocuments::sizeAllowed(GetParam().bytes), GetParam().allowed);
}

// Both edges are covered: an empty file is refused, and 10 * 1024 * 1024 = 10485760 bytes is the
// last size allowed.
INSTANTIATE_TEST_SUITE_P(Bytes, DocumentSizeTest,
                         ::testing::Values(SizeCase{0, false}, SizeCase{1, true}, SizeCase{10485760, true},
                                           SizeCase{10485761, false}));

TEST(ComplianceDocumentsTest, TypeSafeNameAndReference)
{
    namespace Docs = ExporterComplianceDocuments;
    // The type comes from the file extension alone, in any letter case and with either kind of
    // path separator.
    EXPECT_EQ(Docs::mimeTypeOf(QStringLiteral("/tmp/Scan.PDF")), QStringLiteral("application/pdf"));
    EXPECT_EQ(Docs::mimeTypeOf(QStringLiteral("c:\\docs\\photo.JpEg")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(Docs::mimeTypeOf(QStringLiteral("a.png")), QStringLiteral("image/png"));
    // A name without an extension, or with one that is not accepted, gives no type at all instead
    // of a general one.
    EXPECT_FALSE(Docs::mimeTypeOf(QStringLiteral("/tmp/README")));
    EXPECT_FALSE(Docs::mimeTypeOf(QStringLiteral("/tmp/a.docx")));
    // The directory is cut off first, then each character that is not kept becomes one underscore.
    // Replacements are not merged: the blank and the bracket before 2024 leave two in a row.
    EXPECT_EQ(Docs::safeFileName(QStringLiteral("/home/a/Tax cert (2024).pdf")), QStringLiteral("Tax_cert__2024_.pdf"));
    EXPECT_EQ(Docs::safeFileName(QStringLiteral("C:\\Users\\a\\Leseni ya KRA.pdf")), QStringLiteral("Leseni_ya_KRA.pdf"));
    // A letter outside ASCII becomes a single underscore, while the hyphen and the dot are kept.
    EXPECT_EQ(Docs::safeFileName(QStringLiteral("x/caf\u00E9-1.png")), QStringLiteral("caf_-1.png"));
    // The number between type and name keeps two uploads of the same file at different values from
    // sharing a path.
    EXPECT_EQ(Docs::objectPath(QStringLiteral("d1"), QStringLiteral("cr12"), 1700000000000000, QStringLiteral("a.pdf")),
              QStringLiteral("d1/cr12-1700000000000000-a.pdf"));
    // The reference is built from the first eight characters in capitals. A shorter id is used
    // whole, and an absent one gives a fixed text.
    EXPECT_EQ(Docs::applicationReference(QStringLiteral("3f2a9c1e-77aa-4c1e-9d2b-0a1b2c3d4e5f")), QStringLiteral("EXP-3F2A9C1E"));
    EXPECT_EQ(Docs::applicationReference(QStringLiteral("ab12")), QStringLiteral("EXP-AB12"));
    EXPECT_EQ(Docs::applicationReference(std::nullopt), QStringLiteral("EXP-REG-PENDING"));
}

TEST(ComplianceDocumentsTest, ReadinessAndCards)
{
    namespace Docs = ExporterComplianceDocuments;
    // Builds a document row with just the fields that the readiness and card rules read. The
    // source is optional because it matters only to the cards here.
    auto row = [](const char *type, const char *scan, const char *source = "") {
        return QVariantMap{{"document_type", type}, {"scan_status", scan}, {"source", source}};
    };
    QList<QVariantMap> rows{row("coffee_buyer_licence", "clean"), row("certificate_of_incorporation", "clean"),
                            row("cr12", "clean"), row("kra_tax_compliance", "failed")};
    Docs::Readiness r = Docs::readiness(Docs::fileByType(rows));
    // Only clean scans count, so the failed one leaves 3 of 4, which is 75 %, and the set as a
    // whole is not yet complete.
    EXPECT_EQ(r.verified, 3);
    EXPECT_EQ(r.required, 4);
    EXPECT_EQ(r.percent(), 75);
    EXPECT_FALSE(Docs::allRequiredClean(Docs::fileByType(rows)));
    // A later row of a type replaces an earlier one.
    rows.append(row("kra_tax_compliance", "clean", "existing_application"));
    EXPECT_TRUE(Docs::allRequiredClean(Docs::fileByType(rows)));
    EXPECT_EQ(Docs::readiness(Docs::fileByType({row("cr12", "clean")})).percent(), 25);
    EXPECT_EQ(Docs::readiness({}).percent(), 0);
    // With nothing required the division would be by zero. The answer is 0 and not 100, so an
    // empty list never looks finished.
    EXPECT_EQ(Docs::readiness({}, {}).percent(), 0);
    // Three of seven required documents: 42.86 % reads 42.
    QList<ExporterComplianceDocumentType> seven;
    // The built-in list requires four documents and can only give multiples of 25. Seven made-up
    // types are needed to show which way a fraction goes.
    for (int i = 0; i < 7; ++i)
        seven.append({QString::number(i), QString(), true});
    QMap<QString, QVariantMap> three;
    for (int i = 0; i < 3; ++i)
        three.insert(QString::number(i), {{"scan_status", "clean"}});
    EXPECT_EQ(Docs::readiness(three, seven).percent(), 42);
    // A clean document taken over from an existing application gets its own badge, so the source
    // is looked at as well as the scan status.
    EXPECT_EQ(Docs::cardStatus(row("cr12", "clean", "existing_application")).badge, QStringLiteral("CURRENT ON-FILE"));
    EXPECT_EQ(Docs::cardStatus(row("cr12", "clean")).badge, QStringLiteral("CLEAN SCAN"));
    EXPECT_EQ(Docs::cardStatus(row("cr12", "failed")).badge, QStringLiteral("SCAN FAILED"));
    // A queued scan is shown as still running. Only a missing row gives the empty card, as the
    // next check shows.
    EXPECT_EQ(Docs::cardStatus(row("cr12", "queued")).badge, QStringLiteral("ANALYZING"));
    EXPECT_EQ(Docs::cardStatus(std::nullopt).state, Docs::CardState::empty);
}

// ---- Registration ----

ExporterRegistrationFields completeFields()
{
    // A form that passes the field checks. Tests start from it and spoil one field, so a message
    // can be traced to that change.
    ExporterRegistrationFields f;
    f.countryCode = QStringLiteral("KE");
    f.jurisdiction = QStringLiteral("AFA");
    f.legalName = QStringLiteral("Highland Exporters Ltd");
    f.registeredAddress = QStringLiteral("Kenyatta Avenue, Nairobi");
    f.depotName = QStringLiteral("Nairobi Depot");
    f.depotCode = QStringLiteral("NBO-01");
    f.depotAddress = QStringLiteral("Plot 7, Industrial Area");
    f.capacity = QStringLiteral("150000");
    return f;
}

TEST(RegistrationRulesTest, SnapshotCapacityAndPreview)
{
    namespace R = ExporterRegistrationRules;
    // A number loses a needless decimal part, so 150000.0 and the integer 150000 give the same
    // text and do not look like an edit. Text that is no number passes through unchanged.
    EXPECT_EQ(R::capacityText(QVariant(150000.0)), QStringLiteral("150000"));
    EXPECT_EQ(R::capacityText(QVariant(qint64(150000))), QStringLiteral("150000"));
    EXPECT_EQ(R::capacityText(QVariant(1500.5)), QStringLiteral("1500.5"));
    EXPECT_EQ(R::capacityText(QVariant(QStringLiteral("big"))), QStringLiteral("big"));
    // Tonnes are the kilograms divided by 1000: 150000 gives 150.0. Zero and words give no
    // preview.
    EXPECT_EQ(R::capacityPreview(QStringLiteral("150000")), QStringLiteral("Calculated Storage: 150.0 Metric Tons (150000.0 kg)"));
    EXPECT_FALSE(R::capacityPreview(QStringLiteral("0")));
    EXPECT_FALSE(R::capacityPreview(QStringLiteral("lots")));
    // Unlike the preview, this line is always produced: it repeats the typed text and counts a
    // word as 0.0 tonnes.
    EXPECT_EQ(R::declaredCapacityLine(QStringLiteral("lots")), QStringLiteral("lots kg (0.0 MT)"));
    ExporterRegistrationFields current;
    current.capacity = QStringLiteral("900");
    // The map has no capacity, so the 900 already in the form survives. A blank draft id is read
    // as no draft.
    const R::Snapshot none = R::readSnapshot({{"legal_name", "X Ltd"}, {"draft_id", ""}}, current);
    EXPECT_EQ(none.fields.countryCode, QStringLiteral("KE"));
    EXPECT_EQ(none.fields.capacity, QStringLiteral("900"));
    EXPECT_FALSE(none.draftId);
    // Values that the map does hold win over the current form, and the numeric capacity arrives as
    // editable text.
    const R::Snapshot some = R::readSnapshot({{"country_code", "UG"}, {"declared_storage_capacity_kg", 1500.5},
                                              {"draft_id", "d-1"}},
                                             current);
    EXPECT_EQ(some.fields.countryCode, QStringLiteral("UG"));
    EXPECT_EQ(some.fields.capacity, QStringLiteral("1500.5"));
    EXPECT_EQ(some.draftId, QStringLiteral("d-1"));
}

// One attempt to leave a step of the registration form, with an optional change to the complete
// fields and the expected message.
struct StepCase
{
    const char *name;
    ExporterRegistrationRules::Step step;
    std::function<void(ExporterRegistrationFields &)> edit;
    bool documentsClean;
    const char *message; // "" passes
};

class RegistrationStepTest : public ::testing::TestWithParam<StepCase>
{
};

TEST_P(RegistrationStepTest, Message)
{
    ExporterRegistrationFields f = completeFields();
    // Rows given as {} hold an empty std::function. Calling it would throw, so the fields are then
    // left as they are.
    if (GetParam().edit)
        GetParam().edit(f);
    const auto message = ExporterRegistrationRules::stepMessage(GetParam().step, f, GetParam().documentsClean);
    // No message turns into a null QString, which Qt compares as equal to the empty text of a
    // passing row.
    EXPECT_EQ(message.value_or(QString()), QString::fromLatin1(GetParam().message));
}

using RStep = ExporterRegistrationRules::Step;
// A cleared capacity is reported as a missing field, while 0 and lots are present but invalid and
// get the capacity message. The organisation step passes with the documents not clean, so that
// flag does not hold up the first page. A three-letter country passes here as well, though the
// full check in the next test refuses it.
INSTANTIATE_TEST_SUITE_P(
    Steps, RegistrationStepTest,
    ::testing::Values(
        StepCase{"organisationComplete", RStep::organisation, {}, false, ""},
        StepCase{"organisationBlankName", RStep::organisation, [](auto &f) { f.legalName = QStringLiteral("  "); }, false,
                 "Complete all required fields before continuing."},
        StepCase{"threeLetterCountryPasses", RStep::organisation, [](auto &f) { f.countryCode = QStringLiteral("KEN"); }, false, ""},
        StepCase{"depotNoCapacity", RStep::depot, [](auto &f) { f.capacity.clear(); }, false,
                 "Complete all required fields before continuing."},
        StepCase{"depotZeroCapacity", RStep::depot, [](auto &f) { f.capacity = QStringLiteral("0"); }, false,
                 "Enter a valid storage capacity above zero."},
        StepCase{"depotWordCapacity", RStep::depot, [](auto &f) { f.capacity = QStringLiteral("lots"); }, false,
                 "Enter a valid storage capacity above zero."},
        StepCase{"documentsNotClean", RStep::documents, {}, false,
                 "Upload and verify all required statutory documents before continuing."},
        StepCase{"documentsClean", RStep::documents, {}, true, ""}),
    [](const ::testing::TestParamInfo<StepCase> &info) { return std::string(info.param.name); });

TEST(RegistrationRulesTest, CompletenessDraftDifferenceAndAudit)
{
    namespace R = ExporterRegistrationRules;
    ExporterRegistrationFields f = completeFields();
    EXPECT_TRUE(R::hasCompleteOrganisationAndWarehouseFields(f));
    // The full check wants a two-letter country, so KEN fails it, and the audit reports the fields
    // even though the documents are clean.
    f.countryCode = QStringLiteral("KEN");
    EXPECT_FALSE(R::hasCompleteOrganisationAndWarehouseFields(f));
    EXPECT_EQ(R::auditFailure(f, true), QStringLiteral("Complete all required fields before continuing."));
    f = completeFields();
    EXPECT_EQ(R::auditFailure(f, false), QStringLiteral("Upload and verify all required statutory documents before continuing."));
    EXPECT_FALSE(R::auditFailure(f, true));
    // What the draft carries: trimmed texts, the upper-cased country, the capacity's value.
    ExporterRegistrationFields typed = f;
    // These edits change only the spelling: the country trims and capitalises to KE, 150000.0 has
    // the value 150000, and the blanks after the name are cut. None of them may count as a
    // difference.
    typed.countryCode = QStringLiteral(" ke ");
    typed.capacity = QStringLiteral("150000.0");
    typed.legalName += QStringLiteral("  ");
    EXPECT_FALSE(R::draftDiffers(f, typed));
    // A change in a single field that survives the trimming is enough to make the draft differ.
    typed.depotCode = QStringLiteral("NBO-02");
    EXPECT_TRUE(R::draftDiffers(f, typed));
}

// ---- Dates and dashboard texts ----

TEST(ExporterFormatsTest, SubmittedDateShowsItsFieldsWithoutLocalTime)
{
    // On a machine three hours east of UTC the fields stay those of the text, a text that
    // names its zone read in UTC.
    const QByteArray zone = qgetenv("TZ");
    // Kept apart from the value, because qgetenv returns an empty array both for an unset variable
    // and for an empty one, and the two are restored differently.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    // POSIX writes the offset with the opposite sign, so EAT-3 means three hours ahead of UTC. The
    // C library takes up the change with tzset.
    qputenv("TZ", "EAT-3");
    tzset();
    // With local time the first row would read 01:05 on the next day. The second is 09:07 at
    // +03:00 and so 06:07 in UTC, the third names no zone and keeps its fields, and the last is no
    // date and is returned unchanged.
    const struct {
        const char *submitted;
        const char *shown;
    } cases[] = {
        {"2025-01-31T22:05:00Z", "31/01/2025 22:05"},
        {"2025-03-04T09:07:00+03:00", "04/03/2025 06:07"},
        {"2025-03-04T09:07:00", "04/03/2025 09:07"},
        {"last Tuesday", "last Tuesday"},
    };
    // The texts are collected first and compared only after the old zone is back, so the changed
    // zone covers nothing but the formatting.
    QStringList shown;
    for (const auto &c : cases)
        shown << ExporterFormats::formatApplicationDate(QString::fromLatin1(c.submitted));
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    tzset();
    for (qsizetype i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown.at(i), QString::fromLatin1(cases[i].shown)) << cases[i].submitted;
}

TEST(ExporterFormatsTest, ReceiptOperationIdShape)
{
    const QString id = ExporterFormats::receiptClientOperationId();
    const QStringList parts = id.split(QLatin1Char('-'));
    // Stops the test here, since the lines below index up to part 3. It also rules out a negative
    // number, whose minus sign would add a fifth part.
    ASSERT_EQ(parts.size(), 4) << id.toStdString();
    EXPECT_EQ(parts.at(0) + QLatin1Char('-') + parts.at(1), QStringLiteral("exporter-rcv"));
    bool ok = false;
    EXPECT_GT(parts.at(2).toLongLong(&ok), 0);
    EXPECT_TRUE(ok);
    // Zero is a valid draw and is also what a failed conversion returns, so only the flag tells
    // the two apart.
    const qint64 draw = parts.at(3).toLongLong(&ok);
    EXPECT_TRUE(ok);
    EXPECT_GE(draw, 0);
    EXPECT_LT(draw, 999999);
    // The draw is not padded with zeros: a lone 0 is fine, but 042 would fail.
    EXPECT_FALSE(parts.at(3).size() > 1 && parts.at(3).startsWith(QLatin1Char('0')));
}

TEST(DashboardRulesTest, DerivedCountsAndTexts)
{
    ExporterDashboardRules::Lists lists;
    // The status values vary in letter case and some rows are empty, so the counting must cope
    // with both.
    lists.inventory = {{{"inventory_status", "available"}}, {{"inventory_status", "Available"}}, {{"inventory_status", "allocated"}}};
    lists.stagingLots = {{{"status", "open"}}, {{"status", "sealed"}}, {{"status", "Open"}}};
    lists.consignments = {{{"status", "draft"}}, {{"status", "review_returned"}}, {{"status", "ready_for_approval"}},
                          {{"status", "approved_for_dispatch"}}, {{"status", "approved_for_dispatch"}}, {}};
    lists.quarantinedReceipts = {{}, {}};
    lists.pendingDispatches = {{}};
    const ExporterDashboardRules::Derived d = ExporterDashboardRules::derive(lists);
    EXPECT_EQ(d.available, 3);
    // Returned consignments count as drafts, since draft and review_returned together give 2. The
    // one ready for approval is the pending review, and the consignment without a status enters
    // none of these three figures.
    EXPECT_EQ(d.drafts.size(), 2);
    EXPECT_EQ(d.pendingReviews.size(), 1);
    EXPECT_EQ(d.readyToShip, 2);
    // Quarantined and expected follow from the length of their lists, as the rows in them are
    // empty.
    EXPECT_EQ(d.quarantined, 2);
    EXPECT_EQ(d.expected, 1);
    // The legal name holds only blanks and is treated as missing. In the detail line the blank
    // code is skipped and the warehouse name trimmed, so no stray separator appears.
    const QVariantMap app{{"legal_name", "  "}, {"warehouse_name", " Depot "}, {"warehouse_code", ""},
                          {"regulatory_jurisdiction_code", "AFA"}};
    EXPECT_EQ(ExporterDashboardRules::organisationName(&app), QStringLiteral("Export organisation"));
    EXPECT_EQ(ExporterDashboardRules::organisationDetail(&app, true), QStringLiteral("Depot \u00B7 AFA"));
    // Without an application there is nothing to join, and the approval flag alone picks the text.
    EXPECT_EQ(ExporterDashboardRules::organisationDetail(nullptr, true), QStringLiteral("Approved export warehouse"));
    EXPECT_EQ(ExporterDashboardRules::organisationDetail(nullptr, false), QStringLiteral("Exporter workspace"));
    EXPECT_EQ(ExporterDashboardRules::statusCard(ExporterAccessState::underReview).badge, QStringLiteral("AWAITING APPROVAL"));
    // A suspended exporter is offered a status check, a rejected one is not.
    EXPECT_TRUE(ExporterDashboardRules::statusCard(ExporterAccessState::suspended).checksStatus);
    EXPECT_FALSE(ExporterDashboardRules::statusCard(ExporterAccessState::rejected).checksStatus);
    EXPECT_EQ(ExporterDashboardRules::statusCard(ExporterAccessState::draft).button, QStringLiteral("Start exporter setup"));
}

// ---- Quality event types and consignment formats ----

TEST(QualityEventTypesTest, StartingTypeLabelsAndIcons)
{
    namespace T = WarehouseQualityEventType;
    EXPECT_EQ(T::startingType(QStringLiteral("psi_pass")), QStringLiteral("psi_pass"));
    // An unknown or missing type starts the form on sample_drawn, so it never opens with a value
    // that is not in the list.
    EXPECT_EQ(T::startingType(QStringLiteral("nonsense")), QStringLiteral("sample_drawn"));
    EXPECT_EQ(T::startingType(QString()), QStringLiteral("sample_drawn"));
    // This label needs its own wording: capitalising the code would only give Rebag. The two below
    // read like their codes, with the underscore as a blank and a capital first letter.
    EXPECT_EQ(T::labelOf(QStringLiteral("rebag")), QStringLiteral("Re-bag"));
    EXPECT_EQ(T::labelOf(QStringLiteral("fumigation")), QStringLiteral("Fumigation"));
    EXPECT_EQ(T::labelOf(QStringLiteral("moisture_recheck")), QStringLiteral("Moisture recheck"));
    // A type without its own icon shares the one for a missing type, and its tone is neutral.
    EXPECT_EQ(T::iconOf(QStringLiteral("fumigation")), QStringLiteral("checklist"));
    EXPECT_EQ(T::iconOf(QString()), QStringLiteral("checklist"));
    EXPECT_EQ(T::toneOf(QStringLiteral("psi_fail")), T::Tone::alert);
    EXPECT_EQ(T::toneOf(QStringLiteral("fumigation")), T::Tone::neutral);
}

TEST(ConsignmentFormatsTest, QuantityPriceDateAndFilters)
{
    // Zero is a real quantity and must not be mistaken for a missing one, which shows a dash. One
    // decimal is kept only where it is not zero, so 19.0 reads 19.
    EXPECT_EQ(ConsignmentFormats::quantity(0), QStringLiteral("0"));
    EXPECT_EQ(ConsignmentFormats::quantity(12.34), QStringLiteral("12.3"));
    EXPECT_EQ(ConsignmentFormats::quantity(19.0), QStringLiteral("19"));
    EXPECT_EQ(ConsignmentFormats::quantity(QVariant()), QStringLiteral("\u2014"));
    EXPECT_EQ(ConsignmentFormats::kilograms(9600.44), QStringLiteral("9600.4 kg"));
    EXPECT_EQ(ConsignmentFormats::kilograms(0), QStringLiteral("0 kg"));
    EXPECT_EQ(ConsignmentFormats::kilograms(QVariant()), QStringLiteral("\u2014 kg")) << "a missing quantity keeps its unit";
    // With a currency the amount has two decimals; without one, 7 stays bare. An amount that is no
    // number becomes a dash and the currency is dropped.
    EXPECT_EQ(ConsignmentFormats::price(980.5, QStringLiteral("EUR")), QStringLiteral("980.50 EUR"));
    EXPECT_EQ(ConsignmentFormats::price(7, QString()), QStringLiteral("7"));
    // The decimal digits as sent: 1.005 is not the double just below it.
    EXPECT_EQ(ConsignmentFormats::price(QJsonValue(1.005).toVariant(), QStringLiteral("USD")), QStringLiteral("1.01 USD"));
    EXPECT_EQ(ConsignmentFormats::price(QStringLiteral("n/a"), QStringLiteral("USD")), QStringLiteral("\u2014"));
    EXPECT_EQ(ConsignmentFormats::date(QStringLiteral("2026-12-01T09:30:00Z")), QStringLiteral("Dec 1, 2026"));
    EXPECT_EQ(ConsignmentFormats::date(QStringLiteral("2026-03-05")), QStringLiteral("Mar 5, 2026"));
    EXPECT_EQ(ConsignmentFormats::date(QStringLiteral("2026-12-01T23:30:00-05:00")), QStringLiteral("Dec 1, 2026"))
        << "the day as written, not the day in another zone";
    EXPECT_EQ(ConsignmentFormats::date(QStringLiteral("next week")), QStringLiteral("next week")) << "shown unchanged";
    EXPECT_EQ(ConsignmentFormats::date(QString()), QStringLiteral("\u2014"));
    EXPECT_EQ(ConsignmentFormats::date(QVariant()), QStringLiteral("\u2014"));
    // Fractions of a second down to microseconds must not keep the text from being read as a date.
    EXPECT_EQ(ConsignmentFormats::date(QStringLiteral("2026-03-05T10:00:00.123456+00:00")), QStringLiteral("Mar 5, 2026"));
    // A status without an entry of its own shows its code with the underscore as a blank. Its
    // icon, checked further down, is the general info one.
    EXPECT_EQ(ConsignmentStatus::badgeOf(QStringLiteral("on_hold")).label, QStringLiteral("on hold"));
    EXPECT_EQ(ConsignmentStatus::badgeOf(QStringLiteral("ready_for_approval")).label, QStringLiteral("For review"));
    // The badge of an approved consignment points outbound, as its card's tile does; the
    // lorry is the shipped one's.
    EXPECT_EQ(ConsignmentStatus::badgeOf(QStringLiteral("approved_for_dispatch")).icon,
              ConsignmentCardLook::of(QStringLiteral("approved_for_dispatch"), false).icon);
    EXPECT_EQ(ConsignmentStatus::badgeOf(QStringLiteral("draft")).icon, ConsignmentCardLook::of(QStringLiteral("draft"), false).icon);
    const ConsignmentRecord noStatus;
    EXPECT_TRUE(ConsignmentFilters::keeps(ConsignmentFilter::all, noStatus));
    // Runs over the filters as the program lists them, so a filter added there later is checked
    // without touching this test.
    for (ConsignmentFilter filter : ConsignmentFilters::all())
        if (filter != ConsignmentFilter::all)
            EXPECT_FALSE(ConsignmentFilters::keeps(filter, noStatus)) << "an absent status passes All alone";
    EXPECT_EQ(ConsignmentStatus::badgeOf(QStringLiteral("review_returned")).icon, QStringLiteral("replay"));
    EXPECT_EQ(ConsignmentStatus::badgeOf(QStringLiteral("shipped")).icon, QStringLiteral("sailing"));
    EXPECT_EQ(ConsignmentStatus::badgeOf(QStringLiteral("delivered")).icon, QStringLiteral("flag"));
    EXPECT_EQ(ConsignmentStatus::badgeOf(QStringLiteral("on_hold")).icon, QStringLiteral("info"));
    EXPECT_TRUE(ConsignmentFilters::keeps(ConsignmentFilter::returned, {{"status", "review_returned"}}));
}

} // namespace

// Whole numbers beyond every integer were cast to one.
TEST(ExporterValuesNumbers, WholeNumbersOutsideTheIntegersFallBack)
{
    // A signed 64-bit integer ends near 9.223e18, so 9.3e18 is just too large, and converting such
    // a double is undefined in C++. NaN needs care of its own, because it compares false with both
    // limits.
    for (const double value : {1e300, -1e300, qQNaN(), 9.3e18})
        EXPECT_EQ(ExporterValues::wholeOr(value, -5), -5) << value;
    // Just inside the range the value itself must come back, which shows that the check does not
    // refuse large numbers in general.
    EXPECT_EQ(ExporterValues::wholeOr(9.2e18, -5), qint64(9.2e18));
    EXPECT_EQ(ExporterValues::wholeOr(-12.0, -5), -12);
}
