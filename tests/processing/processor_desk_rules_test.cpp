// The widget-free rules of the manager's desk: the hold and disposal inputs, the
// quarantine figures and search, the application form checks and status badge, the
// compliance document names, sizes and counts, and the notification routes.
#include "services/processing/processor_desk_rules.h"

#include <gtest/gtest.h>

namespace {

namespace Rules = ProcessorDeskRules;

// The shown name is the last path segment with its "code-digits-" prefix removed, and only when
// that prefix fits the given document code exactly. When it does not fit, the segment is returned
// unchanged, so an object named in some other way still shows a usable name.
TEST(ProcessorDeskRulesTest, ShownFileNames)
{
    struct Case {
        const char *path;
        const char *code;
        const char *shown;
    };
    const Case cases[] = {
        // The stored form: the code, the upload time, the stored name.
        {"APP-1/coffee_licence-1767225600000000-licence_scan.pdf", "coffee_licence", "licence_scan.pdf"},
        {"APP-1/coffee_licence-1767225600000000-my_licence__final_.pdf", "coffee_licence", "my_licence__final_.pdf"},
        // A stored name that itself holds dashes keeps them.
        {"APP-1/food_hygiene-17-cert-2026-v2.pdf", "food_hygiene", "cert-2026-v2.pdf"},
        // No prefix of this code, another code, a middle part that is not digits, or no
        // middle part at all: the last part whole.
        {"APP-1/scan.pdf", "coffee_licence", "scan.pdf"},
        {"APP-1/business_permit-17-permit.pdf", "coffee_licence", "business_permit-17-permit.pdf"},
        {"APP-1/coffee_licence-v2-scan.pdf", "coffee_licence", "coffee_licence-v2-scan.pdf"},
        {"APP-1/coffee_licence--scan.pdf", "coffee_licence", "coffee_licence--scan.pdf"},
        {"APP-1/coffee_licence-scan.pdf", "coffee_licence", "coffee_licence-scan.pdf"},
        // Without a folder the path is its own last part.
        {"tax_compliance-5-kra.pdf", "tax_compliance", "kra.pdf"},
        {"", "tax_compliance", ""},
    };
    for (const Case &c : cases) {
        // Names the failing row in the test output, since every row runs through the same
        // expectation.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Rules::shownFileName(QString::fromUtf8(c.path), QString::fromUtf8(c.code)), QString::fromUtf8(c.shown));
    }
}

// The stored name drops the folders and keeps ASCII letters, digits, dots, dashes and underscores,
// with upper and lower case as they were. Dashes may stay because the reader stops at the one
// after the digits and leaves later ones alone.
TEST(ProcessorDeskRulesTest, StoredNamesAndObjectPaths)
{
    EXPECT_EQ(Rules::storedFileName(QStringLiteral("/home/u/my licence (final).pdf")), QStringLiteral("my_licence__final_.pdf"));
    EXPECT_EQ(Rules::storedFileName(QStringLiteral("/tmp/Leseni-ya_2026.PDF")), QStringLiteral("Leseni-ya_2026.PDF"));
    // Letters outside ASCII are replaced one for one.
    EXPECT_EQ(Rules::storedFileName(QStringLiteral("/tmp/café.pdf")), QStringLiteral("caf_.pdf"));
    // The path is built as application, slash, code, dash, microseconds, dash, stored name. The
    // source is a full local path here, so its folders must not find their way into the object
    // name.
    const QString path = Rules::documentObjectPath(QStringLiteral("APP-7"), QStringLiteral("coffee_licence"), 1767225600123456,
                                                   QStringLiteral("/tmp/my licence (final).pdf"));
    EXPECT_EQ(path, QStringLiteral("APP-7/coffee_licence-1767225600123456-my_licence__final_.pdf"));
    // What is stored is shown back as the stored name.
    EXPECT_EQ(Rules::shownFileName(path, QStringLiteral("coffee_licence")), QStringLiteral("my_licence__final_.pdf"));
}

TEST(ProcessorDeskRulesTest, DocumentCountsStatesAndCaptions)
{
    // The order of the rows matters: the licence appears first as rejected and then as verified,
    // so a lookup that preferred the newest or the best row would give different results below.
    const QList<QVariantMap> rows = {
        {{"document_type", "coffee_licence"}, {"review_status", "rejected"}, {"review_note", "Expired"}},
        {{"document_type", "coffee_licence"}, {"review_status", "verified"}},
        {{"document_type", "food_hygiene"}, {"review_status", "pending"}},
        {{"document_type", "environmental"}, {"review_status", "verified"}},
        {{"document_type", "tax_compliance"}, {"review_status", "archived"}},
    };
    // Done are the required documents in review or verified: the licence's first row is
    // rejected, the tax certificate archived, and an additional document does not count.
    EXPECT_EQ(Rules::requiredDocumentsOnFile(rows), 1);
    EXPECT_EQ(Rules::requiredDocumentsOnFile({}), 0);
    // Two rows of one type: the first in list order.
    const auto licence = Rules::documentOfType(rows, QStringLiteral("coffee_licence"));
    // Guards the checks after it: a missing row would give the state "not_uploaded" and the
    // caption "Upload", hiding the real cause.
    ASSERT_TRUE(licence);
    EXPECT_EQ(Rules::reviewState(licence), QStringLiteral("rejected"));
    // The caption follows the row: "Re-upload" after a rejection, "Replace" for another row on
    // file, "Upload" when there is none.
    EXPECT_EQ(Rules::uploadCaption(licence), QStringLiteral("Re-upload"));
    EXPECT_EQ(Rules::uploadCaption(Rules::documentOfType(rows, QStringLiteral("food_hygiene"))), QStringLiteral("Replace"));
    EXPECT_EQ(Rules::uploadCaption(std::nullopt), QStringLiteral("Upload"));
    // An unknown review state still offers "Replace" for a row on file.
    EXPECT_EQ(Rules::uploadCaption(Rules::documentOfType(rows, QStringLiteral("tax_compliance"))), QStringLiteral("Replace"));
    // A row that carries no review status counts as not uploaded, although the row itself exists.
    EXPECT_EQ(Rules::reviewState(QVariantMap{{"document_type", "x"}}), QStringLiteral("not_uploaded"));
    // The size is checked before at(3) is read. The position is part of the expectation, so
    // reordering the list breaks this test.
    ASSERT_EQ(Rules::requiredDocumentTypes().size(), 4);
    EXPECT_STREQ(Rules::requiredDocumentTypes().at(3).label, "Tax Compliance Certificate (KRA)");
    ASSERT_EQ(Rules::additionalDocumentTypes().size(), 2);
    EXPECT_STREQ(Rules::additionalDocumentTypes().at(1).code, "workplace_safety");
}

TEST(ProcessorDeskRulesTest, HoldAndDisposalInputs)
{
    const QString holdMessage = QStringLiteral("A reason and evidence reference are required.");
    // The reason needs at least three characters after trimming. "ok" has two, and "  ok  " has
    // six raw characters but still two that count. The evidence reference only has to be more than
    // blanks, and both fields share one message.
    EXPECT_EQ(Rules::holdInputError(QStringLiteral("ok"), QStringLiteral("QA-1")), holdMessage);
    EXPECT_EQ(Rules::holdInputError(QStringLiteral("  ok  "), QStringLiteral("QA-1")), holdMessage);
    EXPECT_EQ(Rules::holdInputError(QStringLiteral("abc"), QStringLiteral("   ")), holdMessage);
    // The result is an optional that holds a message only on error, so false here means the input
    // was accepted.
    EXPECT_FALSE(Rules::holdInputError(QStringLiteral(" abc "), QStringLiteral("QA-1")));
    ASSERT_EQ(Rules::holdActions().size(), 3);
    // The actions are read by position: the first offers the value "reprocess" and the third the
    // label "Dispose".
    EXPECT_STREQ(Rules::holdActions().first().value, "reprocess");
    EXPECT_STREQ(Rules::holdActions().at(2).label, "Dispose");

    const QString disposalMessage = QStringLiteral("Enter a disposal reason of at least 3 characters.");
    // Five characters as typed but two after trimming, so it is refused; the next line has three
    // and passes.
    EXPECT_EQ(Rules::disposalReasonError(QStringLiteral(" ab  ")), disposalMessage);
    EXPECT_FALSE(Rules::disposalReasonError(QStringLiteral("  abc ")));
}

TEST(ProcessorDeskRulesTest, QuarantineFiguresAndSearch)
{
    const QVariantMap a = {{"rejected_lot_code", "REJ-001"}, {"source_lot_code", "WM-77"}, {"location_code", "Q-BAY"},
                           {"available_weight_kg", 600}};
    // The weight is text here and a number in the row above. Both have to be read, or the sum
    // below would stop at 600.
    const QVariantMap b = {{"rejected_lot_code", "REJ-002"}, {"available_weight_kg", "400"}};
    const QVariantMap c = {{"rejected_lot_code", "REJ-003"}};
    // 600 + 400 gives 1000 kg, the point at which the text changes to tonnes with two decimals.
    EXPECT_EQ(Rules::quarantineCountText({a, b}), QStringLiteral("2 Isolated Batches (1.00 MT)"));
    // The unit is chosen from the weight before rounding: 999.96 is below 1000 and stays in
    // kilograms, though one decimal then prints it as 1000.0. A single row also takes the singular
    // "Batch".
    EXPECT_EQ(Rules::quarantineCountText({QVariantMap{{"available_weight_kg", 999.96}}}),
              QStringLiteral("1 Isolated Batch (1000.0 kg)"));
    EXPECT_EQ(Rules::quarantineCountText({}), QStringLiteral("0 Isolated Batches (0.0 kg)"));
    // A row without a weight shows 0.0 kg and adds nothing.
    EXPECT_EQ(Rules::quarantineWeightText(c), QStringLiteral("0.0 kg"));
    EXPECT_EQ(Rules::quarantineCountText({a, c}), QStringLiteral("2 Isolated Batches (600.0 kg)"));

    // An empty search matches a row even when most of its fields are missing, so clearing the
    // search box brings the whole list back.
    EXPECT_TRUE(Rules::quarantineMatches(c, QString()));
    // The search finds part of a field and ignores case: "wm-7" is found in the source lot
    // "WM-77", and "BAY" in the location "Q-BAY".
    EXPECT_TRUE(Rules::quarantineMatches(a, QStringLiteral("wm-7")));
    EXPECT_TRUE(Rules::quarantineMatches(a, QStringLiteral("BAY")));
    // A field the row does not have simply fails to match. Row c has no location, and row b below
    // has no source lot.
    EXPECT_FALSE(Rules::quarantineMatches(c, QStringLiteral("bay")));
    EXPECT_FALSE(Rules::quarantineMatches(b, QStringLiteral("wm")));
}

TEST(ProcessorDeskRulesTest, WorkbenchTabsAndLists)
{
    // Only an integer from 0 to 2 inside a map selects a tab. The cases below all fall back to the
    // first tab: no argument, 3, -1, the text "2", and a bare 2 outside a map.
    EXPECT_EQ(Rules::initialTab(QVariantMap{{"initialTab", 2}}), 2);
    EXPECT_EQ(Rules::initialTab(QVariant()), 0);
    EXPECT_EQ(Rules::initialTab(QVariantMap{{"initialTab", 3}}), 0);
    EXPECT_EQ(Rules::initialTab(QVariantMap{{"initialTab", -1}}), 0);
    EXPECT_EQ(Rules::initialTab(QVariantMap{{"initialTab", "2"}}), 0);
    EXPECT_EQ(Rules::initialTab(QVariant(2)), 0);

    // One lot for each outcome: C is an active run, D and F belong to quality, and A, B and E,
    // which has no state at all, appear in neither list.
    const QList<QVariantMap> lots = {
        {{"aggregate_lot_id", "A"}, {"processing_state", "pending_processing_acceptance"}},
        {{"aggregate_lot_id", "B"}, {"processing_state", "parchment_ready_for_dispatch"}},
        {{"aggregate_lot_id", "C"}, {"processing_state", "processing_wip"}},
        {{"aggregate_lot_id", "D"}, {"processing_state", "held"}},
        {{"aggregate_lot_id", "E"}},
        {{"aggregate_lot_id", "F"}, {"processing_state", "awaiting_quality_release"}},
    };
    ASSERT_EQ(Rules::activeRuns(lots).size(), 1);
    EXPECT_EQ(Rules::activeRuns(lots).first().value("aggregate_lot_id"), QStringLiteral("C"));
    const QList<QVariantMap> quality = Rules::qualityLots(lots);
    // Both held lots and those awaiting release are quality lots, and they keep the order of the
    // input.
    ASSERT_EQ(quality.size(), 2);
    EXPECT_EQ(quality.at(0).value("aggregate_lot_id"), QStringLiteral("D"));
    EXPECT_EQ(quality.at(1).value("aggregate_lot_id"), QStringLiteral("F"));
    // The first two lots, A and B, are waiting for acceptance and ready for dispatch, so neither
    // list may pick them up.
    EXPECT_TRUE(Rules::activeRuns(lots.mid(0, 2)).isEmpty());
    EXPECT_TRUE(Rules::qualityLots(lots.mid(0, 2)).isEmpty());

    // The title is read from the lot nested in the transfer row. It falls back to "Lot" when that
    // entry is missing, is plain text instead of a map, or is a map without a lot code.
    EXPECT_EQ(Rules::handoffTitle({{"aggregate_lots", QVariantMap{{"lot_code", "LOT-9"}}}}), QStringLiteral("LOT-9"));
    EXPECT_EQ(Rules::handoffTitle({{"transfer_id", "T-1"}}), QStringLiteral("Lot"));
    EXPECT_EQ(Rules::handoffTitle({{"aggregate_lots", "LOT-9"}}), QStringLiteral("Lot"));
    EXPECT_EQ(Rules::handoffTitle({{"aggregate_lots", QVariantMap{}}}), QStringLiteral("Lot"));
}

TEST(ProcessorDeskRulesTest, ApplicationFormChecks)
{
    struct Case {
        const char *text;
        bool capacityOk;
    };
    // The text must be a finite number above zero once trimmed. "1e3" passes as 1000, while "inf"
    // is refused even though QString can convert it to a double. "12 kg" fails because of the text
    // after the number.
    const Case capacities[] = {{"50000", true}, {" 1200.5 ", true}, {"0", false}, {"-5", false}, {"abc", false},
                               {"", false},     {"1e3", true},      {"inf", false}, {"12 kg", false}};
    for (const Case &c : capacities) {
        SCOPED_TRACE(c.text);
        // The negation turns "has an error" into "is accepted", which is what capacityOk records.
        EXPECT_EQ(!Rules::capacityError(QString::fromUtf8(c.text)).has_value(), c.capacityOk);
    }
    // Exact comparison works because 1200.5 has an exact binary form. With value_or, an empty
    // result shows up as a failed check instead of an exception.
    EXPECT_EQ(Rules::capacityKg(QStringLiteral(" 1200.5 ")).value_or(0), 1200.5);
    EXPECT_EQ(Rules::capacityError(QStringLiteral("0")), QStringLiteral("Enter a valid capacity"));
    // The minimum lengths differ: two characters are enough for a jurisdiction, while "Ab" is too
    // short for a legal name or for premises. Trimming comes first, so " K " counts as one
    // character.
    EXPECT_FALSE(Rules::jurisdictionError(QStringLiteral("Ke")));
    EXPECT_EQ(Rules::jurisdictionError(QStringLiteral(" K ")), QStringLiteral("Enter the local jurisdiction"));
    EXPECT_EQ(Rules::legalNameError(QStringLiteral("Ab")), QStringLiteral("Enter the legal name"));
    EXPECT_EQ(Rules::premisesError(QStringLiteral("  Ab  ")), QStringLiteral("Enter the premises address"));
    EXPECT_FALSE(Rules::premisesError(QStringLiteral("Plot 4")));
    // Blanks alone count as an empty licence number.
    EXPECT_EQ(Rules::licenceError(QStringLiteral("  ")), QStringLiteral("Enter the licence number"));
}

TEST(ProcessorDeskRulesTest, ApplicationStatusAndBadges)
{
    struct Case {
        // A QVariant instead of text, so that the last row can stand for a missing status.
        QVariant status;
        const char *badge;
        Rules::BadgeTone tone;
    };
    // "submitted" and "under_review" share one badge, while the others show their own status in
    // capitals with blanks for underscores. The tone is a separate choice: a renewal is neutral,
    // but a request for changes is pending.
    const Case cases[] = {
        {"approved", "APPROVED", Rules::BadgeTone::positive},
        {"submitted", "PENDING REVIEW", Rules::BadgeTone::pending},
        {"under_review", "PENDING REVIEW", Rules::BadgeTone::pending},
        {"rejected", "REJECTED", Rules::BadgeTone::negative},
        {"changes_requested", "CHANGES REQUESTED", Rules::BadgeTone::pending},
        {"expired", "EXPIRED", Rules::BadgeTone::negative},
        {"renewal_pending", "RENEWAL PENDING", Rules::BadgeTone::neutral},
        {"draft", "DRAFT", Rules::BadgeTone::neutral},
        {QVariant(), "DRAFT", Rules::BadgeTone::neutral},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.badge);
        QVariantMap row{{"processor_application_id", "APP-1"}};
        // The key is left out entirely when there is no status, so the last case tests a missing
        // key and not one that holds a null.
        if (c.status.isValid())
            row.insert(QStringLiteral("status"), c.status);
        const Rules::StatusBadge badge = Rules::applicationBadge(row);
        EXPECT_EQ(badge.text, QString::fromUtf8(c.badge));
        EXPECT_EQ(badge.tone, c.tone);
    }
    // A row without a status is a draft on the card but not started for the screen.
    EXPECT_EQ(Rules::applicationStatus({QVariantMap{{"processor_application_id", "APP-1"}}}), QStringLiteral("not_started"));
    EXPECT_EQ(Rules::applicationStatus({}), QStringLiteral("not_started"));
    // Whether the form can be edited does not follow from the badge tone. "submitted" and
    // "changes_requested" are both pending, yet only the second may be edited; "renewal_pending"
    // and "draft" are both neutral, yet the first is locked.
    for (const char *status : {"submitted", "under_review", "approved", "renewal_pending"})
        EXPECT_TRUE(Rules::isReadOnlyStatus(QString::fromUtf8(status))) << status;
    for (const char *status : {"not_started", "draft", "changes_requested", "rejected", "expired"})
        EXPECT_FALSE(Rules::isReadOnlyStatus(QString::fromUtf8(status))) << status;
}

TEST(ProcessorDeskRulesTest, NotificationRoutes)
{
    // A route is returned only when the payload is a map holding non-empty text under "route";
    // otherwise the optional stays empty and there is nowhere to go.
    EXPECT_EQ(Rules::notificationRoute({{"payload", QVariantMap{{"route", "/aggregator/processing-hub"}}}}),
              QStringLiteral("/aggregator/processing-hub"));
    // Taken as it stands, blanks included.
    EXPECT_EQ(Rules::notificationRoute({{"payload", QVariantMap{{"route", " /x "}}}}), QStringLiteral(" /x "));
    // Five ways to have no route: empty text, a number, a payload without the key, a payload that
    // is itself the text, and no payload. The number is not turned into "5", and the plain text is
    // not taken as a route although it looks like one.
    EXPECT_FALSE(Rules::notificationRoute({{"payload", QVariantMap{{"route", ""}}}}));
    EXPECT_FALSE(Rules::notificationRoute({{"payload", QVariantMap{{"route", 5}}}}));
    EXPECT_FALSE(Rules::notificationRoute({{"payload", QVariantMap{}}}));
    EXPECT_FALSE(Rules::notificationRoute({{"payload", "/aggregator/processing-hub"}}));
    EXPECT_FALSE(Rules::notificationRoute({}));
}

} // namespace
