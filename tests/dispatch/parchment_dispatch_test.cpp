/*
 * Tests the dry parchment dispatch on two levels. The first group calls the rule functions
 * directly on hand-built maps: weights, texts, column layout, return hub choice, and the reading
 * of replies and failures. The second drives the real screen inside a navigator against a faked
 * backend, from selecting lots through routing and transport to the waybill sheet. These screen
 * tests share one fixture, whose lot list feeds the faked reply and can be changed between loads.
 * Its helpers build on each other: the screen is opened, then routed, and only then can the
 * transport fields be filled.
 */
#include "dispatch_fixture.h"

#include "navigation/navigator.h"
#include "platform/backend/backend_errors.h"
#include "screens/aggregator/truck_dispatch/mill_dispatch_waybill_sheet.h"
#include "screens/aggregator/truck_dispatch/parchment_dispatch_screen.h"
#include "screens/aggregator/truck_dispatch/parchment_lot_list.h"
#include "services/app_state.h"
#include "services/dispatch/parchment_dispatch_rules.h"
#include "support/log_capture.h"
#include "support/recording_document_sink.h"
#include "support/test_environment.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "utils/state_error.h"
#include "widgets/app_snack_bar.h"
#include "widgets/dispatch_destination_search_field.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace {

namespace PD = ParchmentDispatch;

// A null text or an invalid QVariant leaves its key out of the map altogether, which is how the
// tests describe a lot the backend sent without that value. A zero would be a present value and
// would test something else. The id is inserted even when it is empty.
QVariantMap parchmentLot(const char *id, const char *code, QVariant checkpoint, QVariant available, QVariant bags,
                         const char *grade = nullptr, const char *variety = nullptr)
{
    QVariantMap lot{{QStringLiteral("aggregate_lot_id"), QString::fromUtf8(id)}};
    if (code)
        lot.insert(QStringLiteral("lot_code"), QString::fromUtf8(code));
    if (checkpoint.isValid())
        lot.insert(QStringLiteral("checkpoint_output_weight_kg"), checkpoint);
    if (available.isValid())
        lot.insert(QStringLiteral("available_weight_kg"), available);
    if (bags.isValid())
        lot.insert(QStringLiteral("available_bags"), bags);
    if (grade)
        lot.insert(QStringLiteral("quality_grade"), QString::fromUtf8(grade));
    if (variety)
        lot.insert(QStringLiteral("variety"), QString::fromUtf8(variety));
    return lot;
}

QVariantMap parchmentFacility(const char *id, const char *name, const char *type)
{
    return {{QStringLiteral("facility_id"), QString::fromUtf8(id)},
            {QStringLiteral("facility_name"), QString::fromUtf8(name)},
            {QStringLiteral("facility_type"), QString::fromUtf8(type)}};
}

} // namespace

// Uses three lots that differ in which weights they have: both, available only, and neither. The
// later checks reuse them, so a change to one number moves several expected totals.
TEST(ParchmentDispatchRules, TheOneWeightRuleAndItsTotals)
{
    // With both weights present the checkpoint output wins, so this lot counts as 480 kg and not
    // as the 500 kg available.
    const QVariantMap both = parchmentLot("A", "aa-12", 480, 500, 10);
    // Without a checkpoint weight the available 320.5 kg is used. The null grade is passed only to
    // reach the variety argument behind it.
    const QVariantMap availableOnly = parchmentLot("B", nullptr, QVariant(), 320.5, QVariant(), nullptr, "SL28 AA");
    const QVariantMap neither = parchmentLot("C", "C-3", QVariant(), QVariant(), 4);
    EXPECT_DOUBLE_EQ(PD::dispatchWeightKg(both), 480);
    EXPECT_DOUBLE_EQ(PD::dispatchWeightKg(availableOnly), 320.5);
    // A lot with neither weight counts as 0 kg rather than failing, yet its 4 bags still enter the
    // bag total.
    EXPECT_DOUBLE_EQ(PD::dispatchWeightKg(neither), 0);
    EXPECT_EQ(PD::lotTitle(availableOnly), QStringLiteral("B"));
    const QList<QVariantMap> loaded{both, availableOnly, neither};
    // The selection keeps the order it was made in; the lots come in load order.
    const QList<QVariantMap> selected = PD::selectedLots(loaded, {QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("gone")});
    // Three ids are asked for and two lots come back, because "gone" matches no loaded lot and is
    // skipped without an error. The size is asserted since the next line indexes the list.
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(PD::lotId(selected[0]), QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(PD::totalWeightKg(selected), 480);
    // 10 bags from A plus 4 from C.
    EXPECT_EQ(PD::totalBags(selected), 14);
    // Unlike selectedLots, which returns A first, keepListed preserves the order of the selection
    // itself: C stays before A, and only "gone" is removed.
    EXPECT_EQ(PD::keepListed({QStringLiteral("C"), QStringLiteral("gone"), QStringLiteral("A")}, loaded),
              (QStringList{QStringLiteral("C"), QStringLiteral("A")}));

    // The line sent and the line printed take the same weight.
    const QList<QVariantMap> lines = PD::lotLines({both, neither});
    EXPECT_DOUBLE_EQ(lines[0].value(QStringLiteral("loaded_weight_kg")).toDouble(), 480);
    EXPECT_EQ(lines[1].value(QStringLiteral("loaded_bags")).toLongLong(), 4);
    const QList<QVariantMap> printed = PD::waybillLines({both, availableOnly});
    EXPECT_DOUBLE_EQ(printed[0].value(QStringLiteral("loaded_weight_kg")).toDouble(), 480);
    // A lot without a code is printed as "Lot", while lotTitle shows the id "B" for the same lot.
    // The two fallbacks differ, so one can't stand in for the other.
    EXPECT_EQ(printed[1].value(QStringLiteral("lot_code")).toString(), QStringLiteral("Lot"));

    // "AA" finds the code aa-12 and the variety ending in AA; a lot without the keys never matches.
    EXPECT_EQ(PD::visibleLots(loaded, QStringLiteral("AA")).size(), 2);
    // The lot has an empty id and neither code, grade nor variety, so the search has no text to
    // match.
    EXPECT_EQ(PD::visibleLots({parchmentLot("", nullptr, 1, 1, 1)}, QStringLiteral("x")).size(), 0);
}

// Covers the limits at which a text, a column count or a field check changes, with values just on
// each side of them.
TEST(ParchmentDispatchRules, TextsColumnsAndTransportChecks)
{
    const struct {
        double kg;
        const char *text;
    } ready[] = {{999.9, "999.9 kg ready"}, {1000, "1.00 MT ready"}, {12345.6, "12.35 MT ready"}, {0, "0.0 kg ready"}};
    // The unit changes at exactly 1000 kg: 999.9 stays in kilograms with one decimal, while 1000
    // becomes 1.00 MT. Tonnes are rounded to two decimals, so 12345.6 kg, or 12.3456 MT, reads
    // 12.35.
    for (const auto &c : ready)
        EXPECT_EQ(PD::readyText(c.kg), QString::fromUtf8(c.text)) << c.kg;
    EXPECT_EQ(PD::selectionText(0), QStringLiteral("0 lots selected"));
    EXPECT_EQ(PD::selectionText(1), QStringLiteral("1 lot selected"));
    EXPECT_EQ(PD::selectionText(2), QStringLiteral("2 lots selected"));
    const struct {
        int width;
        int columns;
    } widths[] = {{749, 1}, {750, 2}, {1349, 2}, {1350, 3}};
    // The second column appears at 750 and the third at 1350. One pixel less still gives the
    // smaller count.
    for (const auto &c : widths)
        EXPECT_EQ(PD::columnCount(c.width), c.columns) << c.width;
    // Five lots in three columns: 1 and 4, 2 and 5, 3.
    EXPECT_EQ(PD::columnPositions(5, 3, 0), (QList<int>{0, 3}));
    // Positions go across the columns in turn, so column c holds c, c + 3 and so on while they are
    // below 5. Column 1 gets 1 and 4; column 2 gets only 2, since 5 is past the end.
    EXPECT_EQ(PD::columnPositions(5, 3, 1), (QList<int>{1, 4}));
    EXPECT_EQ(PD::columnPositions(5, 3, 2), QList<int>{2});

    // The length is counted after trimming. Three spaces fail a minimum of 3, and " 071234 " has
    // eight characters but only six that count, which is short of 7.
    const struct {
        const char *text;
        int minimum;
        bool valid;
    } fields[] = {{"KD", 3, false}, {"KDA", 3, true}, {"   ", 3, false}, {" 071234 ", 7, false}, {"0712345", 7, true}};
    // The function returns an error or nothing, so a field is valid when the optional is empty.
    for (const auto &c : fields)
        EXPECT_EQ(!PD::transportFieldError(QString::fromUtf8(c.text), c.minimum).has_value(), c.valid) << c.text;
}

// Candidates are gathered by returnHubCandidates and then handed to preselectedReturnHub together
// with the present choice. The cases walk down the order of preference: a choice already made, a
// warehouse, another collection hub, nothing.
TEST(ParchmentDispatchRules, ReturnHubPreselection)
{
    const QList<QVariantMap> warehouses{parchmentFacility("WH-1", "Nyeri Warehouse", "marketing_warehouse"),
                                        parchmentFacility("WH-2", "Thika Warehouse", "marketing_warehouse")};
    // The order matters: the operator's own hub comes first and the dry mill second, so FAC-HUB-2
    // can only be picked if both are passed over.
    const QList<QVariantMap> destinations{parchmentFacility("FAC-HUB-1", "Own Hub", "collection_hub"),
                                          parchmentFacility("MILL-1", "Karatina Dry Mill", "dry_mill"),
                                          parchmentFacility("FAC-HUB-2", "Othaya Hub", "collection_hub")};
    const std::optional<QString> own = QStringLiteral("FAC-HUB-1");
    const PD::Choice none;
    // Warehouses first; collection hubs are not considered then.
    EXPECT_EQ(PD::preselectedReturnHub(none, PD::returnHubCandidates(warehouses, destinations, own)).id,
              std::optional<QString>(QStringLiteral("WH-1")));
    // No warehouse: another collection hub, never the operator's own.
    EXPECT_EQ(PD::preselectedReturnHub(none, PD::returnHubCandidates({}, destinations, own)).id,
              std::optional<QString>(QStringLiteral("FAC-HUB-2")));
    // With only the own hub and a dry mill left there is no candidate, and the choice stays open
    // instead of falling back to the own hub.
    EXPECT_FALSE(PD::preselectedReturnHub(none, PD::returnHubCandidates({}, {destinations[0], destinations[1]}, own)).chosen());
    // A hub chosen by hand stays.
    const PD::Choice chosen{QStringLiteral("WH-9"), QStringLiteral("Chosen")};
    // WH-9 is in neither list, so this also shows that a choice already made isn't checked against
    // the candidates.
    EXPECT_EQ(PD::preselectedReturnHub(chosen, PD::returnHubCandidates(warehouses, destinations, own)).id, chosen.id);
}

// Covers both ends of a submission: how a reply is completed from the lots that were sent, and how
// an exception becomes a text for the user.
TEST(ParchmentDispatchRules, ResultAndFailureTexts)
{
    const QList<QVariantMap> lots{parchmentLot("A", "L-1", 480, 500, 10)};
    const QDateTime now(QDate(2025, 3, 4), QTime(9, 5));
    // The reply holds little more than an id, and "soon" can't be read as a time. The missing
    // totals are then worked out from the lots, giving 480 kg and 10 bags, and the time falls back
    // to the one passed in.
    const PD::DispatchResult bare = PD::dispatchResult({{QStringLiteral("dispatch_id"), QStringLiteral("D-77")},
                                                        {QStringLiteral("dispatched_at"), QStringLiteral("soon")}},
                                                       lots, now);
    // The waybill number falls back to the id; the QR text to the waybill number.
    EXPECT_EQ(bare.waybillNumber, QStringLiteral("D-77"));
    EXPECT_EQ(bare.qrText, QStringLiteral("D-77"));
    EXPECT_DOUBLE_EQ(bare.totalWeightKg, 480);
    EXPECT_EQ(bare.totalBags, 10);
    EXPECT_EQ(bare.dispatchedAt, now);
    const PD::DispatchResult full = PD::dispatchResult(
        {{QStringLiteral("dispatch_id"), QStringLiteral("D-77")}, {QStringLiteral("waybill_number"), QStringLiteral("WB-9")},
         {QStringLiteral("qr_token"), QStringLiteral("tok")}, {QStringLiteral("total_weight_kg"), 470.5},
         {QStringLiteral("total_bags"), 9}},
        lots, now);
    EXPECT_EQ(full.waybillNumber, QStringLiteral("WB-9"));
    // A token is wrapped as "KV1:D:" plus the token. The fallback above carries the bare waybill
    // number without that prefix.
    EXPECT_EQ(full.qrText, QStringLiteral("KV1:D:tok"));
    // The total in the reply takes precedence over the 480 kg that the lots add up to.
    EXPECT_DOUBLE_EQ(full.totalWeightKg, 470.5);

    // The auto parameter keeps the concrete type of each error. make_exception_ptr stores a copy
    // by its static type, so a parameter of a base class would slice the error and lose what the
    // message is chosen by.
    const auto failure = [](auto error) { return PD::failureMessage(std::make_exception_ptr(error)); };
    // Details are appended in brackets after the message.
    EXPECT_EQ(failure(PostgrestException(QStringLiteral("P0001"), QStringLiteral("Lot already dispatched"),
                                         QStringLiteral("LOT-1"), QString(), 400)),
              QStringLiteral("Lot already dispatched (LOT-1)"));
    // Details made of spaces count as absent, so no empty brackets are added.
    EXPECT_EQ(failure(PostgrestException(QStringLiteral("P0001"), QStringLiteral("Lot already dispatched"),
                                         QStringLiteral("  "), QString(), 400)),
              QStringLiteral("Lot already dispatched"));
    // The leading "Bad state: " is cut off and the rest is shown word for word.
    EXPECT_EQ(failure(StateError(QStringLiteral("Bad state: Mixed batch and lot dispatch requires a verified, online "
                                                "collection-hub operator."))),
              QStringLiteral("Mixed batch and lot dispatch requires a verified, online collection-hub operator."));
    // Texts not written for people are shown as their classification.
    for (const QString &shown :
         {failure(std::runtime_error("broken")),
          failure(PostgrestException(QStringLiteral("42501"), QStringLiteral("permission denied for table dispatches"), QString(),
                                     QString(), 403)),
          failure(NetworkException(QStringLiteral("Connection refused"), NetworkException::Kind::connection))}) {
        // The exact wording is left open here. What is checked is that something is shown and that
        // neither the raw error text nor a class name gets through.
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_FALSE(shown.contains(QLatin1String("broken"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QLatin1String("permission denied"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QLatin1String("Exception"))) << shown.toStdString();
    }
}

namespace {

// Puts the real screen in a window of its own, with canned replies for what it loads. A test calls
// open() first, because window, navigator and screen are null until then; replies for the dispatch
// call are registered by the tests that submit.
class ParchmentScreenTest : public DispatchFixture
{
protected:
    void SetUp() override
    {
        DispatchFixture::SetUp();
        // The reply handler below captures this and reads the member at each call. A test can
        // therefore assign a new array to lots and have the next reload return it.
        lots = QJsonArray{QJsonObject{{"aggregate_lot_id", "LOT-P1"}, {"lot_code", "WM-KRN-0031"}, {"product_form", "dry_parchment"},
                                      {"quality_grade", "P1"}, {"variety", "SL28"}},
                          QJsonObject{{"aggregate_lot_id", "LOT-P2"}, {"lot_code", "WM-KRN-0032"}, {"variety", "Ruiru 11"}}};
        m_backend.onRpc(QStringLiteral("list_parchment_dispatchable_aggregate_lots"),
                        [this](const QJsonObject &) { return FakeReply::json(200, lots); });
        // Only LOT-P1 has a processing run, so its weight is the 480 kg output although 500 kg
        // were allocated. LOT-P2 has none and falls back to its allocated 250.5 kg. Both branches
        // of the weight rule thus appear on the screen, and together they make 730.5 kg.
        addRow(QStringLiteral("processing_runs"),
               QJsonObject{{"aggregate_lot_id", "LOT-P1"}, {"output_weight_kg", 480.0}, {"stage", "drying"},
                           {"created_at", "2025-03-05T08:00:00Z"}});
        const QString inputs = QStringLiteral("aggregate_lot_inputs");
        addRow(inputs, QJsonObject{{"aggregate_lot_id", "LOT-P1"}, {"batch_id", "B1"}, {"allocated_weight_kg", 500}, {"allocated_bags", 10}});
        addRow(inputs, QJsonObject{{"aggregate_lot_id", "LOT-P2"}, {"batch_id", "B2"}, {"allocated_weight_kg", 250.5}, {"allocated_bags", 5}});
        addRow(QStringLiteral("trace_facilities"),
               QJsonObject{{"facility_id", kDispatchFacility}, {"facility_name", "Kirinyaga Wet Mill"}});
        // Holds two collection hubs around a dry mill. With no warehouse listed below, the screen
        // is expected to preselect FAC-HUB-2 as return hub.
        m_backend.onRpc(QStringLiteral("search_dispatch_destinations"), [](const QJsonObject &) {
            return FakeReply::json(200, QJsonArray{QJsonObject{{"facility_id", "FAC-HUB-1"}, {"facility_name", "Own Hub"},
                                                               {"facility_type", "collection_hub"}},
                                                   QJsonObject{{"facility_id", "MILL-9"}, {"facility_name", "Karatina Dry Mill"},
                                                               {"facility_type", "dry_mill"}},
                                                   QJsonObject{{"facility_id", "FAC-HUB-2"}, {"facility_name", "Othaya Hub"},
                                                               {"facility_type", "collection_hub"}}});
        });
        // The organisation has no marketing warehouse: the dry mill is the only destination.
        m_backend.onRpc(QStringLiteral("list_org_marketing_warehouses"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonArray()); });
        // The plain pointer is taken before the move, since owned is empty afterwards. Ownership
        // goes to install(), and actions is only a view for reading what was copied.
        auto owned = std::make_unique<RecordingDocumentActions>();
        actions = owned.get();
        DispatchDocumentActions::install(std::move(owned));
    }
    // The screen was built on *state, so the window and the widgets in it are destroyed before the
    // base class takes its own set-up down.
    void TearDown() override
    {
        window.reset();
        DispatchFixture::TearDown();
    }

    // Can be called again within a test: assigning the new window deletes the previous one with
    // its child widgets, so pointers taken from an earlier screen are no longer valid. It returns
    // after the first load has finished.
    ParchmentDispatchScreen *open(int width, int height = 860)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        column->addWidget(navigator);
        // A page below the screen gives the back key somewhere to go. The count is 2 while the
        // dispatch screen is open and 1 once it has closed.
        navigator->pushPage(QStringLiteral("home"), [](QWidget *parent) { return new QWidget(parent); });
        navigator->pushPage(QStringLiteral("mill"), [this](QWidget *parent) {
            screen = new ParchmentDispatchScreen(*state, false, parent);
            return screen;
        });
        window->show();
        waitLoaded();
        return screen;
    }
    // A timeout is recorded as a failure but doesn't end the test, because EXPECT is used and the
    // caller carries on. The settle afterwards comes before any widget is read.
    void waitLoaded()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return screen && !screen->isLoading(); }, 5000));
        settle();
    }
    // A label that isn't found gives an empty string, so a comparison with a real text fails
    // instead of dereferencing null.
    QString text(const char *name) const
    {
        auto *label = Ui::find<QLabel>(window.get(), QLatin1String(name));
        return label ? label->text() : QString();
    }
    // Expects a fresh screen on the lots step: toggleLot flips the selection, so a LOT-P1 already
    // selected would be deselected and the later steps refused. The return hub isn't set here; it
    // comes from the preselection. On success the screen is on step 2.
    void route()
    {
        screen->toggleLot(QStringLiteral("LOT-P1"));
        screen->goToStep(1);
        settle();
        screen->dryMillField()->selectDestination(
            {{QStringLiteral("facility_id"), QStringLiteral("MILL-9")}, {QStringLiteral("facility_name"), QStringLiteral("Karatina Dry Mill")}});
        settle();
        screen->proceedFromDestinations();
        settle();
    }
    // Needs the transport step on display, because Ui::find skips hidden fields and its result is
    // used unchecked. The spaces around the truck number and the blank variance are deliberate
    // input: the dispatch test expects the first trimmed and the second sent as null.
    void fillTransport()
    {
        Ui::find<QLineEdit>(screen, QStringLiteral("millTruck"))->setText(QStringLiteral(" KDB 456Y "));
        Ui::find<QLineEdit>(screen, QStringLiteral("millDriverName"))->setText(QStringLiteral("Peter Mwangi"));
        Ui::find<QLineEdit>(screen, QStringLiteral("millDriverPhone"))->setText(QStringLiteral("0712345678"));
        Ui::find<QLineEdit>(screen, QStringLiteral("millSeal"))->setText(QStringLiteral("SEAL-0091"));
        Ui::find<QPlainTextEdit>(screen, QStringLiteral("millVariance"))->setPlainText(QStringLiteral("   "));
    }
    // The sheet only appears once the reply has been handled, so it is polled for up to five
    // seconds. The assignment inside the condition both stores the sheet and ends the wait; on a
    // timeout the result is null, which callers must check.
    MillDispatchWaybillSheet *waitForSheet()
    {
        MillDispatchWaybillSheet *sheet = nullptr;
        (void)QTest::qWaitFor([&] { return (sheet = Ui::find<MillDispatchWaybillSheet>(window.get(), QStringLiteral("MillDispatchWaybillSheet"))); },
                        5000);
        settle();
        return sheet;
    }

    QJsonArray lots;
    // Not owned here; the object belongs to the installed DispatchDocumentActions.
    RecordingDocumentActions *actions = nullptr;
    std::unique_ptr<QWidget> window;
    // This and screen are owned by the widget tree under window and are replaced by each open().
    Navigator *navigator = nullptr;
    ParchmentDispatchScreen *screen = nullptr;
};

} // namespace

// Walks the wizard forwards and back and checks at each stop which step is reachable. Step numbers
// start at 0: lots, destinations, transport.
TEST_F(ParchmentScreenTest, WizardStepsBadgesAndBackHandling)
{
    open(1000);
    ASSERT_EQ(screen->loadedLots().size(), 2);
    // 480 + 250.5: the pill counts the loaded lots, whether selected or not.
    EXPECT_EQ(text("millReadyPill"), QStringLiteral("730.5 kg ready"));
    EXPECT_EQ(text("millBarCount"), QStringLiteral("0 lots selected"));
    EXPECT_FALSE(Ui::find<QPushButton>(screen, QStringLiteral("millBarMain"))->isEnabled());
    // Nothing selected: the later steps are refused.
    screen->goToStep(2);
    EXPECT_EQ(screen->step(), 0);
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Select at least one dry parchment lot."));
    EXPECT_EQ(shownNoticeTone(window.get()), int(AppSnackBar::Tone::warning));

    screen->toggleLot(QStringLiteral("LOT-P1"));
    EXPECT_EQ(text("millBarCount"), QStringLiteral("1 lot selected"));
    EXPECT_EQ(text("millBarTotals"), QStringLiteral("480.0 kg · 10 bags"));
    EXPECT_EQ(text("millCountPill"), QStringLiteral("2 lots"));
    // English in a Swahili session too.
    AppState::instance().language = QStringLiteral("Kiswahili");
    // Toggling off and on again rebuilds the bar's texts under the changed language and leaves the
    // selection as it was.
    screen->toggleLot(QStringLiteral("LOT-P1"));
    screen->toggleLot(QStringLiteral("LOT-P1"));
    const QString totalsInSwahiliSession = text("millBarTotals");
    const QString countInSwahiliSession = text("millCountPill");
    // The language lives in a shared instance, so it is put back before the texts are compared.
    // Nothing between the change and this line can end the test early.
    AppState::instance().language = QStringLiteral("English");
    EXPECT_EQ(totalsInSwahiliSession, QStringLiteral("480.0 kg · 10 bags"));
    EXPECT_EQ(countInSwahiliSession, QStringLiteral("2 lots"));
    // The return hub is preselected (another collection hub); the dry mill never is.
    EXPECT_EQ(screen->returnHub().id, std::optional<QString>(QStringLiteral("FAC-HUB-2")));
    EXPECT_FALSE(screen->dryMill().chosen());
    EXPECT_FALSE(screen->badge(2)->isEnabled());
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("millBarMain")));
    EXPECT_EQ(screen->step(), 1);
    EXPECT_EQ(screen->badge(1)->subtitle(), QStringLiteral("Dry mill & hub"));
    // Without a dry mill the step is refused and the reason appears at the field itself. The
    // return hub is already filled, so the mill is the one thing missing.
    screen->proceedFromDestinations();
    EXPECT_EQ(screen->step(), 1);
    auto *required = screen->dryMillField()->findChild<QLabel *>(QStringLiteral("destinationValidation"));
    ASSERT_TRUE(required);
    EXPECT_EQ(required->text(), QStringLiteral("Required"));
    screen->dryMillField()->selectDestination(
        {{QStringLiteral("facility_id"), QStringLiteral("MILL-9")}, {QStringLiteral("facility_name"), QStringLiteral("Karatina Dry Mill")}});
    settle();
    EXPECT_EQ(screen->badge(1)->subtitle(), QStringLiteral("Routed"));
    EXPECT_TRUE(screen->badge(2)->isEnabled());
    screen->proceedFromDestinations();
    EXPECT_EQ(screen->step(), 2);

    // The system back goes one step back, and closes the screen only from the first.
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_EQ(screen->step(), 1);
    // Clearing the dry mill disables the transport badge again.
    screen->dryMillField()->clearSelection();
    settle();
    EXPECT_FALSE(screen->badge(2)->isEnabled());
    EXPECT_EQ(screen->badge(1)->subtitle(), QStringLiteral("Dry mill & hub"));
    // Three presses in all lead out: from transport to destinations, from there to the lots, and
    // the last one removes the page from the navigator.
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_EQ(screen->step(), 0);
    EXPECT_EQ(navigator->count(), 2);
    QTest::keyClick(screen, Qt::Key_Escape);
    settle();
    EXPECT_EQ(navigator->count(), 1);
}

// Follows one dispatch from the form through the request and the sheet to the fresh start
// afterwards.
TEST_F(ParchmentScreenTest, TheParchmentLineCarriesItsReturnHubAndTheSheetItsWaybill)
{
    m_backend.onRpc(QStringLiteral("create_confirmed_mixed_dispatch"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"dispatch_id", "9c0d-uuid"}, {"waybill_number", "WB-P-0001"},
                                                           {"qr_token", "tok-p"}, {"dispatched_at", "2025-03-04T09:05:00Z"}}});
    });
    RecordingDocumentSink &sink = RecordingDocumentSink::installed();
    // The sink is the installed, shared one and may already hold documents, so the test compares
    // against this count and not against zero.
    const qsizetype sharedBefore = sink.shared().size();
    open(1000);
    route();
    ASSERT_EQ(screen->step(), 2);
    // The form checks first: a two-letter truck is refused under the field.
    Ui::find<QLineEdit>(screen, QStringLiteral("millTruck"))->setText(QStringLiteral("KD"));
    screen->submit();
    settle();
    EXPECT_EQ(text("millTruckError"), QStringLiteral("Required"));
    // The check in the form stops the submission before a request is made. This also means the
    // single call counted further down is the valid one.
    EXPECT_TRUE(rpcCalls(QStringLiteral("create_confirmed_mixed_dispatch")).isEmpty());

    fillTransport();
    screen->submit();
    MillDispatchWaybillSheet *sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    // The sheet takes at most 92 % of the window's height in either form.
    ASSERT_TRUE(ResponsiveModal::of(sheet));
    EXPECT_DOUBLE_EQ(ResponsiveModal::of(sheet)->options().desktopMaxHeight, 0.92);
    EXPECT_DOUBLE_EQ(ResponsiveModal::of(sheet)->options().sheetMaxHeight, 0.92);
    const QList<QJsonObject> calls = rpcCalls(QStringLiteral("create_confirmed_mixed_dispatch"));
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject &p = calls[0];
    EXPECT_EQ(p.value("p_destination_facility_id").toString(), QStringLiteral("MILL-9"));
    // Was not chosen in this test: it is the preselected hub, sent along with the dispatch.
    EXPECT_EQ(p.value("p_return_custody_facility_id").toString(), QStringLiteral("FAC-HUB-2"));
    // The variance field held three spaces. Blank input goes out as null, not as an empty text.
    EXPECT_TRUE(p.value("p_variance_reason").isNull());
    EXPECT_EQ(p.value("p_truck_number").toString(), QStringLiteral("KDB 456Y"));
    // Parchment lots travel in p_aggregate_lot_lines, while p_lines stays empty.
    EXPECT_TRUE(p.value("p_lines").toArray().isEmpty());
    const QJsonArray lines = p.value("p_aggregate_lot_lines").toArray();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].toObject().value("aggregate_lot_id").toString(), QStringLiteral("LOT-P1"));
    // The checkpoint output is sent, not the 500 kg allocated, and the sheet prints the same
    // figure.
    EXPECT_DOUBLE_EQ(lines[0].toObject().value("loaded_weight_kg").toDouble(), 480);
    EXPECT_EQ(lines[0].toObject().value("loaded_bags").toInt(), 10);

    EXPECT_EQ(text("millSheetWaybill"), QStringLiteral("WB-P-0001"));
    EXPECT_EQ(sheet->facts().result.qrText, QStringLiteral("KV1:D:tok-p"));
    EXPECT_EQ(text("millSheetTotals"), QStringLiteral("480.0 kg · 10 bags"));
    // The app's own date and time style, in its language, whatever the machine's locale.
    EXPECT_EQ(text("millSheetTime"), QStringLiteral("4 Mar 2025, 09:05"));
    bool shared = false;
    // Sharing finishes later than the click, so its signal is awaited. With the sheet as context
    // the connection ends when the sheet is destroyed.
    QObject::connect(sheet, &MillDispatchWaybillSheet::shareFinished, sheet, [&shared] { shared = true; });
    ASSERT_TRUE(Ui::click(sheet, QStringLiteral("millSheetShare")));
    ASSERT_TRUE(QTest::qWaitFor([&shared] { return shared; }, 10000));
    ASSERT_EQ(sink.shared().size(), sharedBefore + 1);
    EXPECT_EQ(sink.shared().last().fileName, QStringLiteral("Kavendu_Waybill_WB-P-0001.pdf"));
    ASSERT_TRUE(Ui::click(sheet, QStringLiteral("millSheetCopy")));
    ASSERT_TRUE(Ui::click(sheet, QStringLiteral("millSheetCopy")));
    EXPECT_EQ(actions->copied, (QStringList{QStringLiteral("WB-P-0001"), QStringLiteral("WB-P-0001")}));
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Waybill number copied."));

    // A PDF that cannot be made is told.
    sink.failWith(QStringLiteral("disk full"));
    // Has to be reset, or the wait below would pass at once on the flag left by the first share.
    // The signal is expected after a failure too.
    shared = false;
    ASSERT_TRUE(Ui::click(sheet, QStringLiteral("millSheetShare")));
    ASSERT_TRUE(QTest::qWaitFor([&shared] { return shared; }, 10000));
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Failed to generate PDF: disk full"));
    sink.failWith(QString());

    // Closing the sheet starts the next truck: lots step, nothing selected, the list reloaded.
    lots = QJsonArray{lots[1]};
    for (ResponsiveModal *modal : window->findChildren<ResponsiveModal *>())
        modal->dismiss();
    // Checking the loading flag alone could pass before the reload has begun, while the two old
    // lots are still there. The count of one proves the new list has arrived.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !screen->isLoading() && screen->loadedLots().size() == 1; }, 5000));
    settle();
    EXPECT_EQ(screen->step(), 0);
    EXPECT_TRUE(screen->selection().isEmpty());
    EXPECT_EQ(text("millBarCount"), QStringLiteral("0 lots selected"));
    // The mill is kept for the next truck, although the lot selection is cleared.
    EXPECT_EQ(screen->dryMill().id, std::optional<QString>(QStringLiteral("MILL-9")));
    EXPECT_EQ(Ui::find<QLineEdit>(screen->findChild<QWidget *>(QStringLiteral("millTransportHolder")), QStringLiteral("millTruck")),
              nullptr); // not shown on the lots step
    // findChild also reaches hidden widgets, which shows that the field still exists and has kept
    // its text. The spaces are still in it, so trimming applies to the value sent and not to the
    // field.
    EXPECT_EQ(screen->findChild<QLineEdit *>(QStringLiteral("millTruck"))->text(), QStringLiteral(" KDB 456Y "));
}

// The backend refuses the dispatch. The user must be told why and keep the work done so far, and
// the log must help without holding the driver's name or phone number.
TEST_F(ParchmentScreenTest, AFailedDispatchLogsNoDriverAndKeepsTheStep)
{
    m_backend.onRpc(QStringLiteral("create_confirmed_mixed_dispatch"), [](const QJsonObject &) {
        return FakeReply::json(400, QJsonObject{{"code", "P0001"}, {"message", "Lot already dispatched"},
                                                {"details", "LOT-P1 left on 3 March"}, {"hint", QJsonValue()}});
    });
    open(1000);
    route();
    fillTransport();
    // Starts after the form is filled, so the captured text covers the submission only.
    LogCapture log;
    bool finished = false;
    // Connected before submit() so that the signal can't be missed. It is expected on failure as
    // well, where no sheet appears to wait for.
    QObject::connect(screen, &ParchmentDispatchScreen::submissionFinished, screen, [&finished] { finished = true; });
    screen->submit();
    ASSERT_TRUE(QTest::qWaitFor([&finished] { return finished; }, 5000));
    settle();
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Lot already dispatched (LOT-P1 left on 3 March)"));
    const QString text = log.text();
    EXPECT_TRUE(text.contains(QStringLiteral("[ParchmentDispatch] ERROR GENERATING WAYBILL (DRY MILL DISPATCH):")));
    EXPECT_TRUE(text.contains(QStringLiteral("Karatina Dry Mill")));
    EXPECT_TRUE(text.contains(QStringLiteral("(none)")));
    EXPECT_FALSE(text.contains(QStringLiteral("Peter Mwangi")));
    EXPECT_FALSE(text.contains(QStringLiteral("0712345678")));
    EXPECT_EQ(screen->step(), 2);
    EXPECT_FALSE(screen->isSubmitting());
    // Step and selection survive the refusal, so the user can correct and submit again without
    // starting over.
    EXPECT_EQ(screen->selection(), QStringList{QStringLiteral("LOT-P1")});
}

// First a successful reload with a shorter list, then a failed one. The success prunes the
// selection; the failure leaves the loaded lots in place and shows an error with a retry.
TEST_F(ParchmentScreenTest, AReloadDropsLotsNoLongerListedAndAFailedLoadOffersARetry)
{
    open(1000);
    screen->toggleSelectAll();
    EXPECT_EQ(screen->selection().size(), 2);
    lots = QJsonArray{lots[1]};
    screen->reload();
    waitLoaded();
    // LOT-P1 is no longer listed and leaves the selection, while LOT-P2 stays selected across the
    // reload.
    EXPECT_EQ(screen->selection(), QStringList{QStringLiteral("LOT-P2")});
    EXPECT_EQ(text("millBarCount"), QStringLiteral("1 lot selected"));

    // Going offline is what makes this reload fail. The flag is set back before the retry button
    // is clicked.
    state->isOnline = false;
    screen->reload();
    waitLoaded();
    EXPECT_TRUE(Ui::find(screen, QStringLiteral("millLoadError")));
    EXPECT_EQ(screen->loadedLots().size(), 1); // kept
    state->isOnline = true;
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("millRetry")));
    waitLoaded();
    EXPECT_FALSE(Ui::find(screen, QStringLiteral("millLoadError")));
}

// Runs the whole wizard at three widths, checks each step for layout faults and saves pictures of
// the steps and the sheet.
TEST_F(ParchmentScreenTest, Snapshots)
{
    m_backend.onRpc(QStringLiteral("create_confirmed_mixed_dispatch"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"dispatch_id", "9c0d-uuid"}, {"waybill_number", "WB-P-0001"},
                                                           {"qr_token", "tok-p"}, {"dispatched_at", "2025-03-04T09:05:00Z"}}});
    });
    // One width below 750, one between 750 and 1350, and one above, the limits at which
    // columnCount changes.
    for (int width : {700, 1000, 1400}) {
        open(width);
        route();
        // Goes back after routing, so the lots are drawn with one selected and the later steps can
        // be reached directly.
        screen->goToStep(0);
        settle();
        // The faults are joined into one text and compared with an empty one, so a failure prints
        // the list of faults and the width.
        EXPECT_EQ((VisualChecks::pageFaults(window.get()) + VisualChecks::oversizedButtons(window.get()))
                      .join(QLatin1Char('\n'))
                      .toStdString(),
                  std::string())
            << width;
        saveSnapshot(window.get(), QStringLiteral("parchment_dispatch_lots_%1").arg(width));
        screen->goToStep(1);
        settle();
        EXPECT_EQ((VisualChecks::pageFaults(window.get()) + VisualChecks::oversizedButtons(window.get()))
                      .join(QLatin1Char('\n'))
                      .toStdString(),
                  std::string())
            << width;
        saveSnapshot(window.get(), QStringLiteral("parchment_dispatch_destinations_%1").arg(width));
        screen->goToStep(2);
        settle();
        // Must hold before going on, since fillTransport() uses the fields without checking that
        // they were found.
        ASSERT_EQ(screen->step(), 2) << width;
        fillTransport();
        settle();
        EXPECT_EQ((VisualChecks::pageFaults(window.get()) + VisualChecks::oversizedButtons(window.get()))
                      .join(QLatin1Char('\n'))
                      .toStdString(),
                  std::string())
            << width;
        saveSnapshot(window.get(), QStringLiteral("parchment_dispatch_transport_%1").arg(width));
        screen->submit();
        ASSERT_TRUE(waitForSheet());
        QTest::qWait(300);
        saveSnapshot(window.get(), QStringLiteral("parchment_dispatch_sheet_%1").arg(width));
        // Closing the sheet returns the screen to the lots step and reloads it, as after a real
        // dispatch. The next width starts from a new window.
        for (ResponsiveModal *modal : window->findChildren<ResponsiveModal *>())
            modal->dismiss();
        waitLoaded();
    }
}
