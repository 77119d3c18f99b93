/*
 * Checks the pure rules behind the destination field and picker as tables of cases, with no
 * widgets or backend. Rows built by a small helper go through the type labels, the row filter, the
 * syncing of the choice with the parent's inputs, and the texts for tiles, chip and dropdown. The
 * sync table is the one to extend with most care, because its outcome depends on the current
 * choice, the results and the cleared id together.
 */
#include "services/dispatch/dispatch_destination_rules.h"

#include <gtest/gtest.h>

namespace Rules = DispatchDestinationRules;

namespace {

// A county or legal name left out is an empty string here, not a null value.
DispatchDestinationRecord facility(const char *id, const char *name, const char *type, const char *county = "",
                                   const char *legal = "")
{
    return {{QStringLiteral("facility_id"), QString::fromUtf8(id)},
            {QStringLiteral("facility_name"), QString::fromUtf8(name)},
            {QStringLiteral("facility_type"), QString::fromUtf8(type)},
            {QStringLiteral("county"), QString::fromUtf8(county)},
            {QStringLiteral("legal_name"), QString::fromUtf8(legal)}};
}

// Keeps the order of the rows, so comparing ids also checks that filtering does not reorder them.
QStringList idsOf(const QList<DispatchDestinationRecord> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.value(QStringLiteral("facility_id")).toString();
    return out;
}

} // namespace

TEST(DestinationRules, TypeLabelsCaseTable)
{
    // A missing type reads "Facility", while an unknown one such as "cupping_lab" is shown as it
    // came. Note that "export_warehouse" is labelled "Exporter warehouse", so labels cannot be
    // derived from the keys.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {QStringLiteral("collection_hub"), QStringLiteral("Collection hub")},
        {QStringLiteral("marketing_warehouse"), QStringLiteral("Marketing warehouse")},
        {QStringLiteral("wet_mill"), QStringLiteral("Wet mill")},
        {QStringLiteral("dry_mill"), QStringLiteral("Dry mill")},
        {QStringLiteral("export_warehouse"), QStringLiteral("Exporter warehouse")},
        {std::nullopt, QStringLiteral("Facility")},
        {QStringLiteral("cupping_lab"), QStringLiteral("cupping_lab")},
    };
    for (const auto &[type, label] : cases)
        EXPECT_EQ(Rules::dispatchDestinationTypeLabel(type), label);
}

TEST(DestinationRules, FiltersCaseTable)
{
    const QList<DispatchDestinationRecord> rows{facility("F1", "Own hub", "collection_hub"),
                                                facility("F2", "Karatina", "dry_mill"),
                                                facility("F3", "Nyeri WH", "marketing_warehouse"),
                                                facility("F4", "Othaya Mill", "dry_mill")};
    // An exclusion is trimmed before use, and a blank one excludes nothing; an empty type list
    // allows all types. Both rules must pass: in "return hubs", F1 is of an allowed type but
    // excluded and F3 alone remains.
    struct Case {
        const char *name;
        std::optional<QString> excluded;
        QStringList types;
        QStringList ids;
    } cases[] = {
        {"nothing", std::nullopt, {}, {"F1", "F2", "F3", "F4"}},
        {"excluded, trimmed", QStringLiteral(" F1 "), {}, {"F2", "F3", "F4"}},
        {"blank exclusion", QStringLiteral("  "), {}, {"F1", "F2", "F3", "F4"}},
        {"dry mills only", std::nullopt, {"dry_mill"}, {"F2", "F4"}},
        {"return hubs", QStringLiteral("F1"), {"marketing_warehouse", "collection_hub"}, {"F3"}},
        {"excluded even when of an allowed type", QStringLiteral("F2"), {"dry_mill"}, {"F4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(Rules::filterRows(rows, c.excluded, c.types)), c.ids);
    }
}

// The selection synchronisation rules, plus the cleared choice that stays cleared.
TEST(DestinationRules, SelectionSyncRulesCaseTable)
{
    // The row F2 as the backend would send it; cases use the same id with another name to show
    // which source won.
    const DispatchDestinationRecord backendRow = facility("F2", "Karatina Dry Mill", "dry_mill", "Nyeri");
    const DispatchDestinationRecord other = facility("F9", "Other", "dry_mill");
    struct Case {
        const char *name;
        // What is chosen before the sync; nothing when no facility is chosen.
        std::optional<DispatchDestinationRecord> current;
        QList<DispatchDestinationRecord> results;
        // Filled by position: the parent's id, the parent's name, the allowed types, and the id
        // the user cleared.
        Rules::SelectionInputs inputs;
        // No value means that the sync must leave nothing chosen; the name and type columns are
        // then not compared.
        std::optional<QString> expectedId;
        QString expectedName;
        QString expectedType;
    } cases[] = {
        {"no parent id clears", backendRow, {backendRow}, {std::nullopt, std::nullopt, {}, std::nullopt}, std::nullopt, {}, {}},
        {"empty parent id clears", backendRow, {}, {QString(), QStringLiteral("x"), {}, std::nullopt}, std::nullopt, {}, {}},
        {"same facility unchanged while not among the results", facility("F2", "Stale name", "dry_mill"), {other},
         {QStringLiteral("F2"), QStringLiteral("Parent"), {}, std::nullopt}, QStringLiteral("F2"), QStringLiteral("Stale name"),
         QStringLiteral("dry_mill")},
        {"a result row", other, {other, backendRow}, {QStringLiteral("F2"), QStringLiteral("Parent"), {}, std::nullopt},
         QStringLiteral("F2"), QStringLiteral("Karatina Dry Mill"), QStringLiteral("dry_mill")},
        {"the backend row replaces a record of the passed name", facility("F2", "Passed", "dry_mill"), {backendRow},
         {QStringLiteral("F2"), QStringLiteral("Passed"), {}, std::nullopt}, QStringLiteral("F2"),
         QStringLiteral("Karatina Dry Mill"), QStringLiteral("dry_mill")},
        {"known by id and name gets the first allowed type", std::nullopt, {},
         {QStringLiteral("F2"), QStringLiteral("Karatina"), {"dry_mill", "collection_hub"}, std::nullopt},
         QStringLiteral("F2"), QStringLiteral("Karatina"), QStringLiteral("dry_mill")},
        {"no name: unchanged", other, {}, {QStringLiteral("F2"), QStringLiteral("   "), {}, std::nullopt},
         QStringLiteral("F9"), QStringLiteral("Other"), QStringLiteral("dry_mill")},
        {"cleared stays cleared", std::nullopt, {backendRow},
         {QStringLiteral("F2"), QStringLiteral("Karatina"), {}, QStringLiteral("F2")}, std::nullopt, {}, {}},
        {"cleared another id does not block", std::nullopt, {backendRow},
         {QStringLiteral("F2"), std::nullopt, {}, QStringLiteral("F1")}, QStringLiteral("F2"),
         QStringLiteral("Karatina Dry Mill"), QStringLiteral("dry_mill")},
    };
    // The cases fix an order of sources. With F2 passed, a result row F2 wins even over a current
    // F2; without one, a current F2 is kept. Otherwise a record is made from the passed name and
    // the first allowed type, and with a blank name the current F9 stays. A cleared F2 blocks F2
    // alone.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DispatchDestinationRecord> chosen = Rules::syncedSelection(c.current, c.results, c.inputs);
        // Once both sides agree on having a value, the check for chosen below also covers the
        // dereference of expectedId.
        ASSERT_EQ(chosen.has_value(), c.expectedId.has_value());
        if (!chosen)
            continue;
        EXPECT_EQ(chosen->value(QStringLiteral("facility_id")).toString(), *c.expectedId);
        EXPECT_EQ(chosen->value(QStringLiteral("facility_name")).toString(), c.expectedName);
        EXPECT_EQ(chosen->value(QStringLiteral("facility_type")).toString(), c.expectedType);
    }
}

TEST(DestinationRules, TileChipAndDropdownTexts)
{
    const DispatchDestinationRecord row = facility("F2", "Karatina", "dry_mill", "Nyeri", "Karatina Millers Ltd");
    EXPECT_EQ(Rules::tileName(row), QStringLiteral("Karatina"));
    EXPECT_EQ(Rules::tileLegalName(row), QStringLiteral("Karatina Millers Ltd"));
    // A legal name equal to the name is dropped, so that a tile does not show the same words
    // twice.
    EXPECT_EQ(Rules::tileLegalName(facility("F", "Same", "dry_mill", "", "Same")), QString());
    EXPECT_EQ(Rules::chipDetail(row), QStringLiteral("Dry mill · Nyeri"));
    // Without a county the separator goes too.
    EXPECT_EQ(Rules::chipDetail(facility("F", "X", "wet_mill")), QStringLiteral("Wet mill"));
    // An empty record falls back to different words in the chip and in the tile.
    EXPECT_EQ(Rules::chipName(DispatchDestinationRecord{}), QStringLiteral("Destination"));
    EXPECT_EQ(Rules::tileName(DispatchDestinationRecord{}), QStringLiteral("Facility"));

    // The arguments are the parent's id, the parent's name, the chosen record and the hint.
    // Without an id the name and the record are ignored, and the default prompt appears.
    const auto prompt = Rules::dropdownText(std::nullopt, QStringLiteral("Ignored"), row, std::nullopt);
    EXPECT_TRUE(prompt.prompt);
    EXPECT_EQ(prompt.text, QStringLiteral("Search and select"));
    // An empty id counts as no id, and a given hint takes the place of the default prompt.
    EXPECT_EQ(Rules::dropdownText(QString(), std::nullopt, std::nullopt, QStringLiteral("Pick the mill")).text,
              QStringLiteral("Pick the mill"));
    // With an id, the record's name comes before the parent's name, which serves only when there
    // is no record.
    EXPECT_EQ(Rules::dropdownText(QStringLiteral("F2"), QStringLiteral("Parent"), row, std::nullopt).text,
              QStringLiteral("Karatina"));
    EXPECT_EQ(Rules::dropdownText(QStringLiteral("F2"), QStringLiteral("Parent"), std::nullopt, std::nullopt).text,
              QStringLiteral("Parent"));
    // An id with no known name still asks for a tap, but it is not flagged as a prompt, because
    // something is already selected.
    const auto choose = Rules::dropdownText(QStringLiteral("F2"), std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(choose.text, QStringLiteral("Tap to choose a facility"));
    EXPECT_FALSE(choose.prompt);
}
