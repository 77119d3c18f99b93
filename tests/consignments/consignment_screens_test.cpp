// The consignment list, the manager queue and the review of one consignment against the
// fake backend: what each shows for its reads (a failed read is pulled again, never an
// empty list), the counts and filters, the card a role sees, and the review decisions with the
// parameters they send.
#include "exporter/exporter_fixture.h"

#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"

#include "screens/consignments/consignment_card_delegate.h"
#include "screens/consignments/consignment_list_model.h"
#include "screens/consignments/consignment_review_screens.h"
#include "screens/consignments/exporter_consignments_screen.h"
#include "services/consignments/consignment_review.h"
#include "services/exporter/exporter_errors.h"
#include "services/exporter/exporter_workflow_refresh.h"
#include "support/recording_clipboard.h"
#include "support/visual_checks.h"
#include "widgets/exporter/card_painting.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

// One row in the shape the list read returns. Its values are chosen so that formatting shows:
// 19200.44 appears as "19200.4 kg", 4.5 with its currency as "4.50 USD" and the date as "Mar 5,
// 2026". The number is made from the id, so id "1" gives "CN-1".
QJsonObject consignRow(const char *id, const char *status, const char *buyer = "Nordic Roasters AB")
{
    QJsonObject row{{"exporter_consignment_id", id},
                    {"consignment_number", QStringLiteral("CN-%1").arg(QLatin1String(id))},
                    {"buyer_organization_name", buyer},
                    {"coffee_grade", "AA"},
                    {"contracted_quantity_kg", 19200.44},
                    {"unit_price", 4.5},
                    {"currency_code", "USD"},
                    {"delivery_date", "2026-03-05"}};
    // A null status leaves the key out of the row altogether, which is how the tests build a
    // consignment without a status; an empty string would be a different case.
    if (status)
        row.insert("status", status);
    return row;
}

// A full review reply whose odd values each serve a check: the empty readiness_notes must leave
// its row out, the delivery date carries a time that must not show, and the second document has
// neither a type nor a stored path, so it gets the plain title "Document" and no open button.
const QJsonObject kConsignReviewBundle{
    {"consignment",
     QJsonObject{{"consignment_number", "CN-2026-014"}, {"status", "ready_for_approval"}, {"container_number", "MSCU 123456-7"},
                 {"seal_number", "SL-889"}, {"carrier_name", "Maersk"}, {"destination_port", "Hamburg"},
                 {"customs_clearance_reference", "KRA-55"}, {"readiness_notes", ""}}},
    {"contract",
     QJsonObject{{"buyer_organization_name", "Nordic Roasters AB"}, {"coffee_grade", "AA"}, {"contracted_quantity_kg", 19200},
                 {"unit_price", 980.5}, {"currency_code", "EUR"}, {"delivery_date", "2026-12-01T09:30:00Z"},
                 {"payment_deadline", "2027-01-15"}}},
    {"allocations", QJsonArray{QJsonObject{{"source_output_lot_code", "LOT-AA-01"}, {"coffee_grade", "AA"},
                                           {"allocated_weight_kg", 9600}, {"allocated_bag_count", 160}}}},
    {"documents", QJsonArray{QJsonObject{{"exporter_consignment_document_id", "DOC-7"},
                                         {"document_type", "certificate_of_origin"},
                                         {"document_reference", "COO-2026-88"},
                                         {"original_filename", "origin.pdf"},
                                         {"storage_path", "CN-14/certificate_of_origin/origin.pdf"}},
                             QJsonObject{{"document_reference", "PL-1"}, {"storage_path", ""}}}},
    {"can_review", true}};

// Puts the consignment screens before the fake backend and reads them back through object names,
// model roles and the card delegate's geometry. Replies have to be set before openList or
// openReview is called, since both wait for the screen's first read to end. The helpers that look
// into the cards work on whichever list screen is currently found by name.
class ConsignmentScreensTest : public ExporterFixture
{
protected:
    void SetUp() override
    {
        ExporterFixture::SetUp();
        // The recorder is one shared object, so it is replaced by a fresh one here; otherwise URLs
        // opened by an earlier test, or its answer(false), would carry over and spoil the count of
        // opened URLs.
        RecordingUrlOpener::installed() = RecordingUrlOpener();
        // The pages the list opens are not these tests': each opens as the stand-in that
        // names its page class, whether or not an earlier test registered the catalogue.
        PageRegistry::clear();
    }
    void TearDown() override
    {
        ExporterFixture::TearDown();
        PageRegistry::forget();
    }
    void makeManager()
    {
        // The manager role is read from the member_roles of a facility in this reply. It only
        // takes effect at the next role read, so a test either calls this before opening the
        // screen or calls loadRole() afterwards.
        m_backend.onRpc(QStringLiteral("list_my_facilities"), [](const QJsonObject &) {
            return FakeReply::json(200, QJsonArray{QJsonObject{{"facility_type", "export_warehouse"},
                                                               {"member_roles", QJsonArray{"exporter_organization_manager"}}}});
        });
    }
    ExporterConsignmentsScreen *openList(int width)
    {
        // The wait is an EXPECT because ASSERT returns without a value and cannot be used in a
        // function that returns one. After a timeout the test therefore goes on with a screen that
        // is still loading.
        auto *screen = showScreen<ExporterConsignmentsScreen>(width, 900);
        EXPECT_TRUE(waitUntil([screen] { return !screen->isLoading(); }));
        settle();
        return screen;
    }
    ExporterConsignmentReviewScreen *openReview(int width = 1100)
    {
        // The screen asks for "c-14", and the fake answers with whatever bundle the test has set.
        // The wait ends on a bundle or on the load error, so a failed read does not have to run
        // into the timeout. Each call replaces the navigator, which lets a test open one review
        // after another.
        auto *screen = new ExporterConsignmentReviewScreen(*state, QStringLiteral("c-14"));
        navigator = hostInNavigator(screen, width, 900);
        EXPECT_TRUE(waitUntil([this, screen] { return screen->bundle().has_value() || named(QStringLiteral("reviewLoadError")); }));
        settle();
        return screen;
    }
    ExporterConsignmentsScreen *listScreen() const
    {
        // Null when no list screen is found. shownCards allows for that, but cardActions,
        // clickCard and cardLayoutFaults use the result directly, so they may only be called while
        // the list exists.
        return qobject_cast<ExporterConsignmentsScreen *>(named(QStringLiteral("exporterConsignmentsScreen")));
    }
    // The cards the list paints: none while the card view is hidden.
    int shownCards() const
    {
        ExporterConsignmentsScreen *screen = listScreen();
        // Zero covers three states: no list screen, a hidden card view and a model whose filter
        // matches nothing. Reading the model alone would not show that the cards are really on
        // screen.
        return screen && screen->cardList()->isVisible() ? screen->cardList()->model()->rowCount() : 0;
    }
    // Each card's action label and whether it lays out a hint ("Prepare/1").
    QStringList cardActions() const
    {
        QStringList actions;
        ConsignmentCardListView *cards = listScreen()->cardList();
        for (int row = 0; row < cards->model()->rowCount(); ++row) {
            const QModelIndex index = cards->model()->index(row, 0);
            // The label comes from the model but the hint from the delegate's layout, so "View/0"
            // says that no room is given to a hint, not merely that its text is empty.
            const ConsignmentCardDelegate::Geometry g = ConsignmentCardDelegate::geometry(cards->cardRect(index), index);
            actions.append(index.data(ConsignmentListModel::ActionLabelRole).toString() + QLatin1Char('/')
                           + QString::number(g.hint.isEmpty() ? 0 : 1));
        }
        return actions;
    }
    // Clicks a card's pill, or its body away from the pill, in the card view's viewport.
    void clickCard(int row, ConsignmentCardDelegate::Target target)
    {
        // The click goes to viewport coordinates, so the card has to be scrolled into view first;
        // the caller does this with ensureWidgetVisible.
        ConsignmentCardListView *cards = listScreen()->cardList();
        const QModelIndex index = cards->model()->index(row, 0);
        const QRect card = cards->cardRect(index);
        QPoint at = card.topLeft() + QPoint(card.width() / 2, 30); // beside the buyer, off the pill and badge
        // Only a click meant for the pill moves the point to the pill's centre. For Target::card
        // nothing matches and the point on the body stays.
        for (const auto &[kind, rect] : ConsignmentCardDelegate::actionRects(card, index))
            if (kind == ConsignmentCardDelegate::Target::action && target == kind)
                at = rect.center();
        QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, at);
    }
    // Cards lie inside the view, side by side in a grid row of one height, rows apart, and
    // the parts of each card inside it without touching one another.
    QStringList cardLayoutFaults() const
    {
        // Faults are gathered as text instead of failing at the first one, so a caller prints them
        // all together. An empty list means that every card passed.
        QStringList faults;
        ConsignmentCardListView *cards = listScreen()->cardList();
        const QRect area = cards->viewport()->rect();
        QRect previous;
        for (int row = 0; row < cards->model()->rowCount(); ++row) {
            const QModelIndex index = cards->model()->index(row, 0);
            const QRect card = cards->cardRect(index);
            const ConsignmentCardDelegate::Geometry g = ConsignmentCardDelegate::geometry(card, index);
            const QString at = QStringLiteral("card %1: ").arg(row);
            if (!area.contains(card))
                faults << at + QStringLiteral("outside the view");
            // Compares the height the contents need with the height the view gave the card; a
            // stale row height after a text change shows up here.
            if (g.height > card.height())
                faults << at + QStringLiteral("content taller than the card");
            // The first card has nothing before it: previous is still a null rectangle, so this
            // check and the next are skipped for it.
            if (!previous.isNull() && previous.intersects(card))
                faults << at + QStringLiteral("overlaps the previous card");
            // Equal tops mean that two cards share a grid row. In a single column each card has
            // its own top, so there the heights may differ freely.
            if (!previous.isNull() && previous.top() == card.top() && previous.height() != card.height())
                faults << at + QStringLiteral("differs in height from its grid row");
            // An empty rectangle stands for a part this card does not have, such as the hint of a
            // "View" card, and is passed over.
            for (const QRect &part : {g.tile, g.buyer, g.number, g.badge, g.grade, g.quantity, g.terms, g.hint, g.action})
                if (!part.isEmpty() && !card.contains(part))
                    faults << at + QStringLiteral("a part sticks out");
            if (g.buyer.intersects(g.badge) || g.hint.intersects(g.action) || g.number.intersects(g.badge))
                faults << at + QStringLiteral("texts overlap");
            previous = card;
        }
        return faults;
    }
    QString topPageClass() const
    {
        QWidget *top = navigator ? navigator->currentWidget() : nullptr;
        return top ? top->property("pageClass").toString() : QString();
    }
};

} // namespace

// Runs the model without a screen: counts are taken over all records, while rowCount and recordAt
// follow the current filter, and an update has to reach both.
TEST(ConsignmentListModelTest, CountsFiltersAndFulfilmentUpdates)
{
    ConsignmentListModel model;
    QList<ConsignmentRecord> records;
    for (const QJsonObject &row : {consignRow("1", "draft"), consignRow("2", nullptr), consignRow("3", "shipped"),
                                   consignRow("4", "on_hold"), consignRow("5", "shipped")})
        records.append(row.toVariantMap());
    model.setRecords(records);
    // "on_hold" and the absent status are part of the total only. So the total of 5 is more than
    // the draft and shipped counts together, 1 + 2.
    const ConsignmentListModel::Counts counts = model.counts();
    EXPECT_EQ(counts.total, 5);
    EXPECT_EQ(counts.draft, 1); // an absent status reads as a draft but counts in no status
    EXPECT_EQ(counts.shipped, 2);
    EXPECT_EQ(counts.delivered, 0);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.data(model.index(1), ConsignmentListModel::StatusRole).toString(), QStringLiteral("draft"));

    // ... and only All keeps it.
    model.setFilter(ConsignmentFilter::draft);
    // Record 2 shows the status "draft" but is not matched by the draft filter, in line with the
    // count above. The ASSERT guards recordAt(0), which needs a row to read.
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.recordAt(0).value("exporter_consignment_id").toString(), QStringLiteral("1"));

    // A result without a status or an id changes nothing; a full one turns every match.
    EXPECT_FALSE(model.applyConsignmentUpdate({{"exporter_consignment_id", "3"}}));
    EXPECT_FALSE(model.applyConsignmentUpdate({{"status", "delivered"}}));
    // The filter is set before the update, so the row count going from 0 to 1 shows that an update
    // brings a record into a view it did not belong to, without new records being set.
    model.setFilter(ConsignmentFilter::delivered);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.applyConsignmentUpdate({{"exporter_consignment_id", "3"}, {"status", "delivered"}}));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.recordAt(0).value("exporter_consignment_id").toString(), QStringLiteral("3"));
    // Record 3 was one of two shipped consignments. The counts follow the update as well, so one
    // remains.
    EXPECT_EQ(model.counts().shipped, 1);
}

// Checks the text a card gets when values are missing or odd, then how the manager role changes
// the cards that are already there.
TEST(ConsignmentListModelTest, CardRolesFallBackAndFollowTheRole)
{
    ConsignmentListModel model;
    // Row 0 has nothing but a numeric id, row 1 is a full row awaiting review, and row 2 has
    // numbers without a currency and a date that cannot be parsed.
    model.setRecords({ConsignmentRecord{{"exporter_consignment_id", 41}}, consignRow("2", "ready_for_approval").toVariantMap(),
                      ConsignmentRecord{{"status", "shipped"}, {"contracted_quantity_kg", 1200}, {"unit_price", 4},
                                        {"delivery_date", "not a date"}}});
    struct Case
    {
        int row;
        int role;
        const char *text;
    };
    for (const Case &c : {Case{0, ConsignmentListModel::IdRole, "41"}, Case{0, ConsignmentListModel::StatusRole, "draft"},
                          Case{0, ConsignmentListModel::BuyerRole, "Buyer"},
                          Case{0, ConsignmentListModel::NumberRole, "Consignment"},
                          Case{0, ConsignmentListModel::GradeRole, "\u2014"},
                          Case{0, ConsignmentListModel::ActionLabelRole, "Prepare"},
                          Case{1, ConsignmentListModel::ActionLabelRole, "View"}, Case{1, ConsignmentListModel::HintRole, ""},
                          Case{2, ConsignmentListModel::QuantityTextRole, "1200 kg"},
                          Case{2, ConsignmentListModel::UnitPriceTextRole, "4"},
                          Case{2, ConsignmentListModel::DeliveryTextRole, "not a date"},
                          Case{0, ConsignmentListModel::QuantityTextRole, "\u2014 kg"},
                          Case{2, ConsignmentListModel::ActionLabelRole, "Confirm delivery"}}) {
        // Names the row and role of a failing case, since every case fails on the same line.
        SCOPED_TRACE(testing::Message() << c.row << '/' << c.role);
        EXPECT_EQ(model.index(c.row, 0).data(c.role).toString(), QString::fromUtf8(c.text));
    }

    // The role answering later turns only the awaiting card, and tells the view.
    QList<int> changedRows;
    // A single signal may cover a range of rows, so the range is unrolled into row numbers.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&changedRows](const QModelIndex &from, const QModelIndex &to) {
        for (int row = from.row(); row <= to.row(); ++row)
            changedRows.append(row);
    });
    model.setManager(true);
    EXPECT_FALSE(changedRows.isEmpty());
    // As a non-manager's card the same row read "View" with an empty hint in the table above; now
    // it has both a new label and a hint.
    EXPECT_EQ(model.index(1, 0).data(ConsignmentListModel::ActionLabelRole).toString(), QStringLiteral("Review"));
    EXPECT_EQ(model.index(1, 0).data(ConsignmentListModel::HintRole).toString(),
              QStringLiteral("Review shipping logistics and export documents."));
    EXPECT_EQ(model.index(0, 0).data(ConsignmentListModel::ActionLabelRole).toString(), QStringLiteral("Prepare"));
    changedRows.clear();
    // Setting the same role again must stay silent, otherwise every repeated role read would make
    // the view update its cards for nothing.
    model.setManager(true);
    EXPECT_TRUE(changedRows.isEmpty());
}

// Each underscore turns into one space, so "packing__list" keeps two. The tile capitalises the
// words, while the viewer keeps them lower case and adds the reference. Without a type the tile
// falls back to "Document" and there is no viewer title, even when a reference exists.
TEST(ConsignmentDocumentsTest, TileAndViewerTitles)
{
    struct Case
    {
        QVariantMap document;
        QString tile;
        std::optional<QString> viewer;
    };
    const QList<Case> cases{
        {{{"document_type", "certificate_of_origin"}}, "Certificate Of Origin", QStringLiteral("certificate of origin")},
        {{{"document_type", "bill_of_lading"}, {"document_reference", "BL-9"}}, "Bill Of Lading", QStringLiteral("bill of lading BL-9")},
        {{{"document_type", "packing__list"}}, "Packing  List", QStringLiteral("packing  list")},
        {{{"document_reference", "X-1"}}, "Document", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ConsignmentDocuments::tileTitle(c.document), c.tile);
        EXPECT_EQ(ConsignmentDocuments::viewerTitle(c.document), c.viewer) << c.tile.toStdString();
    }
}

// Goes to the state's operations directly, without a screen: what they send, how they read replies
// of different shapes, and when they bump the alert revision.
TEST_F(ConsignmentScreensTest, ReviewOperationsSendTheirParametersAndReadTheBundle)
{
    // The bundle arrives as a list holding one object and is read from that object. The contract
    // and the allocations are absent and must come out empty instead of failing the read.
    answer(QStringLiteral("get_exporter_consignment_review"),
           QJsonArray{QJsonObject{{"consignment", QJsonObject{{"status", "draft"}}}, {"can_review", "true"}}});
    const ConsignmentReviewBundle bundle = runTask(state->loadExporterConsignmentReview(QStringLiteral("c-14")));
    EXPECT_TRUE(bundle.contract.isEmpty());
    EXPECT_TRUE(bundle.allocations.isEmpty());
    EXPECT_FALSE(bundle.canReview); // only the boolean true counts
    EXPECT_EQ(calls.value("get_exporter_consignment_review").value(0), (QJsonObject{{"p_consignment", "c-14"}}));

    answer(QStringLiteral("review_exporter_consignment"), QJsonObject{{"status", "review_returned"}});
    // Kept as a starting value so that only the changes made by this test are counted.
    const auto alertsBefore = state->alertRevision;
    // The reason goes out trimmed with the decision "return". The approval below passes no reason
    // and has to send an explicit null, not leave the parameter out.
    runTask(state->reviewExporterConsignment(false, QStringLiteral("c-14"), QStringLiteral("  Seal number is wrong  ")));
    runTask(state->reviewExporterConsignment(true, QStringLiteral("c-14")));
    const QList<QJsonObject> sent = calls.value("review_exporter_consignment");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0), (QJsonObject{{"p_consignment", "c-14"}, {"p_decision", "return"}, {"p_reason", "Seal number is wrong"}}));
    EXPECT_EQ(sent.at(1), (QJsonObject{{"p_consignment", "c-14"}, {"p_decision", "approve"}, {"p_reason", QJsonValue()}}));
    EXPECT_EQ(state->alertRevision - alertsBefore, 2);

    // An unusable reply fails after the backend answered, and the alerts stay as they were.
    for (const QJsonValue &reply : {QJsonValue(QJsonArray{}), QJsonValue(7), QJsonValue(QJsonArray{QJsonObject{{"allocations", QJsonArray{1}}}})}) {
        // Both operations get the same reply because they ask different things of it. The last
        // reply, a list with an object, is enough for a decision, but its allocations hold a
        // number instead of an object, so it is no valid bundle.
        answer(QStringLiteral("review_exporter_consignment"), reply);
        answer(QStringLiteral("get_exporter_consignment_review"), reply);
        // 0 sends a decision and 1 loads the bundle.
        for (int which = 0; which < 2; ++which) {
            QString failure;
            try {
                if (which == 0)
                    runTask(state->reviewExporterConsignment(true, QStringLiteral("c-14")));
                else
                    runTask(state->loadExporterConsignmentReview(QStringLiteral("c-14")));
            } catch (...) {
                // An operation that does not throw leaves failure empty, so the comparison below
                // catches a bad reply that was accepted.
                failure = ExporterErrors::shortText(std::current_exception());
            }
            if (which == 0 && reply.isArray() && !reply.toArray().isEmpty())
                continue; // a list led by an object is a valid decision reply
            EXPECT_EQ(failure, QStringLiteral("The consignment review service returned invalid data."));
        }
    }
    // Two decisions were accepted before the loop and one inside it, the reply led by an object: 2
    // + 1 = 3. The empty list and the number 7 failed and added nothing.
    EXPECT_EQ(state->alertRevision - alertsBefore, 3);

    // While offline the operation throws a message made of its own name and the shared ending; no
    // reply has been set for a signed URL.
    state->isOnline = false;
    QString offline;
    try {
        runTask(state->createExporterConsignmentDocumentSignedUrl(QStringLiteral("a/b.pdf")));
    } catch (...) {
        offline = ExporterErrors::shortText(std::current_exception());
    }
    EXPECT_EQ(offline, QStringLiteral("Export document access") + kGuardTail);
}

// Covers a failure with nothing loaded yet, the recovery from it by a pull, and a failure when
// there is already a list to keep.
TEST_F(ConsignmentScreensTest, AFailedFirstReadIsPulledAgainAndNeverAnEmptyList)
{
    // Set before the screen opens, so that the very first read is the one refused.
    refuse(QStringLiteral("list_exporter_consignments"), QStringLiteral("permission denied for consignments"));
    openList(1200);
    EXPECT_TRUE(named(QStringLiteral("consignmentsLoadFailed")));
    EXPECT_EQ(labelText(QStringLiteral("consignmentsLoadFailedTitle")), QStringLiteral("Consignments could not be loaded"));
    // The refusal reads as the classification words it, never as the database's wording.
    EXPECT_EQ(labelText(QStringLiteral("consignmentsLoadFailedMessage")),
              QStringLiteral("Your account does not have access to these records."));
    EXPECT_FALSE(labelText(QStringLiteral("consignmentsLoadFailedMessage")).contains(QStringLiteral("permission denied")));
    // The empty view would tell the user that there are no consignments, which a failed read
    // cannot know.
    EXPECT_FALSE(named(QStringLiteral("consignmentsEmpty")));
    saveSnapshot(host.get(), QStringLiteral("consignments_load_failed_1200"));

    // The notice offers no button; pulling the list down reads again.
    EXPECT_FALSE(named(QStringLiteral("consignmentsRetry")));
    EXPECT_TRUE(named(QStringLiteral("consignmentsLoadFailed"))->findChildren<QPushButton *>().isEmpty());
    answer(QStringLiteral("list_exporter_consignments"), QJsonArray{consignRow("1", "draft")});
    {
        // The pull goes through the list view inside the screen, the same path a user's drag
        // takes, and not through reload().
        auto *listScreen = qobject_cast<ExporterConsignmentsScreen *>(named(QStringLiteral("exporterConsignmentsScreen")));
        ASSERT_TRUE(listScreen);
        listScreen->findChild<ExporterListView *>()->pullToRefresh();
    }
    // The pulled read is answered later, so the test waits for the card itself and not for a fixed
    // time.
    ASSERT_TRUE(waitUntil([this] { return shownCards() == 1; }));
    settle();
    // One consignment takes the singular; the count for an empty filter reads "0 consignments".
    EXPECT_EQ(labelText(QStringLiteral("consignmentCount")), QStringLiteral("1 consignment"));

    // A later failure keeps the list on screen without a message.
    refuse(QStringLiteral("list_exporter_consignments"), QStringLiteral("timeout"));
    auto *screen = qobject_cast<ExporterConsignmentsScreen *>(named(QStringLiteral("exporterConsignmentsScreen")));
    ASSERT_TRUE(screen);
    screen->reload();
    // The number of cards is the same before and after this failure, so only the end of loading
    // tells that the read is over.
    ASSERT_TRUE(waitUntil([screen] { return !screen->isLoading(); }));
    settle();
    EXPECT_EQ(shownCards(), 1);
    EXPECT_FALSE(named(QStringLiteral("consignmentsLoadFailed")));
}

// Two ways a list can go stale: a change made on another page, and answers that arrive in a
// different order from their requests.
TEST_F(ConsignmentScreensTest, TheListFollowsTheWorkflowTickAndALateOlderReadNeverWins)
{
    answer(QStringLiteral("list_exporter_consignments"), QJsonArray{consignRow("1", "draft")});
    ExporterConsignmentsScreen *screen = openList(1200);
    ASSERT_EQ(screen->model().rowCount(), 1);

    // Another exporter page reports a change through the tick: the list reads again.
    answer(QStringLiteral("list_exporter_consignments"), QJsonArray{consignRow("1", "ready_for_approval")});
    // The tick is a shared instance; nothing is called on the screen, so the new status can only
    // come from the screen listening to it.
    ExporterWorkflowRefresh::instance().refresh();
    ASSERT_TRUE(waitUntil([screen] {
        return ConsignmentListModel::statusOf(screen->model().recordAt(0)) == QLatin1String("ready_for_approval");
    }));

    // A slow read started first answers after a newer one: the newer list stays.
    int reads = 0;
    // The handler counts its requests: the first answers "draft" after 400 ms and the second
    // "approved" without delay, so the replies arrive in reverse order.
    m_backend.onRpc(QStringLiteral("list_exporter_consignments"), [&reads](const QJsonObject &) {
        FakeReply reply = FakeReply::json(200, QJsonArray{consignRow("1", ++reads == 1 ? "draft" : "approved")});
        reply.delayMs = reads == 1 ? 400 : 0;
        return reply;
    });
    // The second reload starts while the first is still waiting for its answer. It must send a
    // request of its own, since the wait below needs two reads.
    screen->reload();
    screen->reload();
    ASSERT_TRUE(waitUntil([&reads, screen] { return reads == 2 && !screen->isLoading(); }));
    // 600 ms outlasts the 400 ms delay. Without this wait the check could pass before the older
    // answer had any chance to replace the newer list.
    QTest::qWait(600); // the overtaken answer arrives meanwhile
    settle();
    EXPECT_EQ(ConsignmentListModel::statusOf(screen->model().recordAt(0)), QStringLiteral("approved"));
}

// An empty list and a filter without matches are different views: the first offers an action and
// hides the summary, while the second keeps the count and offers a way back to all.
TEST_F(ConsignmentScreensTest, EmptyListAndEmptyFilterViews)
{
    answer(QStringLiteral("list_exporter_consignments"), QJsonArray{});
    ExporterConsignmentsScreen *screen = openList(1200);
    EXPECT_TRUE(named(QStringLiteral("consignmentsEmptyAction")));
    EXPECT_FALSE(named(QStringLiteral("consignmentSummary")));

    // A single status keeps the summary small, so the tiles for the other statuses have to be
    // missing instead of showing zero.
    answer(QStringLiteral("list_exporter_consignments"), QJsonArray{consignRow("1", "shipped"), consignRow("2", "shipped")});
    screen->reload();
    ASSERT_TRUE(waitUntil([screen] { return !screen->isLoading(); }));
    settle();
    // Only shipped consignments: "In transit" alone on the third row.
    EXPECT_TRUE(named(QStringLiteral("statShipped")));
    EXPECT_FALSE(named(QStringLiteral("statDelivered")));
    EXPECT_FALSE(named(QStringLiteral("statApproved")));
    // Two dividers stand between three rows; a row without tiles must not leave a divider behind.
    EXPECT_EQ(named(QStringLiteral("consignmentSummary"))->findChildren<QFrame *>(QStringLiteral("summaryDivider")).size(), 2);
    // A count is a badge of its own beside the label, never part of the label; "All" has none.
    QPushButton *inTransit = nullptr;
    for (QPushButton *pill : host->findChildren<QPushButton *>(QStringLiteral("filterPill"))) {
        // The pill carries its filter as a number in a property, so the test can tell the pills
        // apart without relying on their order or text.
        const auto filter = ConsignmentFilter(pill->property("filter").toInt());
        EXPECT_EQ(pill->text(), ConsignmentFilters::pillLabel(filter));
        // A count of 0 means no badge. "All" also has 0 here, although it would match both
        // consignments.
        EXPECT_EQ(pill->property("count").toInt(), filter == ConsignmentFilter::shipped ? 2 : 0);
        if (filter == ConsignmentFilter::shipped)
            inTransit = pill;
    }
    ASSERT_TRUE(inTransit);
    {
        // The image is in device pixels, so the logical point is scaled by the ratio. The point
        // lies 19 pixels in from the right edge and 7 above the middle, on the badge's fill: for a
        // pill of 100 by 32 at ratio 2, the logical point (81, 9) is pixel (162, 18).
        const QImage look = inTransit->grab().toImage();
        const qreal ratio = look.devicePixelRatio();
        const QColor fill = look.pixelColor(int((inTransit->width() - 10 - 9) * ratio), int((inTransit->height() / 2 - 7) * ratio));
        EXPECT_EQ(fill.name(), QStringLiteral("#e2e8f0"));
    }
    screen->setFilter(ConsignmentFilter::shipped);
    settle();
    // The pills are looked up again after the filter change instead of using inTransit, so the
    // check does not depend on the same buttons still being there.
    for (QPushButton *pill : host->findChildren<QPushButton *>(QStringLiteral("filterPill"))) {
        if (ConsignmentFilter(pill->property("filter").toInt()) != ConsignmentFilter::shipped)
            continue;
        const QImage look = pill->grab().toImage();
        const qreal ratio = look.devicePixelRatio();
        const QColor fill = look.pixelColor(int((pill->width() - 10 - 9) * ratio), int((pill->height() / 2 - 7) * ratio));
        // The badge of the chosen pill takes the colour of its filter, in place of the grey it had
        // while unselected.
        EXPECT_EQ(fill.name(), QColor::fromRgba(ConsignmentFilters::colour(ConsignmentFilter::shipped)).name());
    }

    // No consignment was returned, so this filter matches nothing while the list itself still
    // holds two.
    screen->setFilter(ConsignmentFilter::returned);
    settle();
    EXPECT_EQ(shownCards(), 0);
    EXPECT_EQ(labelText(QStringLiteral("consignmentCount")), QStringLiteral("0 consignments"));
    EXPECT_EQ(labelText(QStringLiteral("consignmentsFilteredEmptyTitle")), QStringLiteral("No consignments in this view"));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("consignmentsFilteredEmptyAction")));
    settle();
    // The button in the empty view resets the filter, and both cards come back without a new reply
    // being set.
    EXPECT_EQ(screen->model().filter(), ConsignmentFilter::all);
    EXPECT_EQ(shownCards(), 2);
}

// Follows the cards of someone who is not a manager: their labels, their texts, and the page that
// a click or a key opens.
TEST_F(ConsignmentScreensTest, CardsFollowTheRoleAndOpenTheScreenTheStatusCallsFor)
{
    // One row for each status, then one without a status and one with a status the cards do not
    // know. The row numbers used below count from 0 in this order.
    answer(QStringLiteral("list_exporter_consignments"),
           QJsonArray{consignRow("1", "draft"), consignRow("2", "ready_for_approval", "Kaffa Import GmbH"),
                      consignRow("3", "review_returned"), consignRow("4", "approved_for_dispatch"), consignRow("5", "shipped"),
                      consignRow("6", "delivered"), consignRow("7", nullptr), consignRow("8", "on_hold")});
    ExporterConsignmentsScreen *screen = openList(700);
    EXPECT_FALSE(screen->isManager());
    // "ready_for_approval" leaves this user nothing to do, so it shows "View" without a hint, and
    // so does the unknown "on_hold". The row without a status is treated like the draft.
    EXPECT_EQ(cardActions(), (QStringList{"Prepare/1", "View/0", "Prepare/1", "Record shipment/1", "Confirm delivery/1",
                                          "View delivery/1", "Prepare/1", "View/0"}));
    saveSnapshot(host.get(), QStringLiteral("consignments_list_700"));
    EXPECT_TRUE(VisualChecks::pageFaults(host.get()).isEmpty()) << VisualChecks::pageFaults(host.get()).join('\n').toStdString();
    EXPECT_TRUE(cardLayoutFaults().isEmpty()) << cardLayoutFaults().join('\n').toStdString();

    // What a card shows comes from the model's roles.
    const ConsignmentListModel &model = screen->model();
    const QModelIndex first = model.index(0, 0);
    EXPECT_EQ(first.data(ConsignmentListModel::BuyerRole).toString(), QStringLiteral("Nordic Roasters AB"));
    EXPECT_EQ(first.data(ConsignmentListModel::NumberRole).toString(), QStringLiteral("CN-1"));
    EXPECT_EQ(first.data(ConsignmentListModel::GradeRole).toString(), QStringLiteral("AA"));
    // The quantity is cut to one decimal, 19200.44 to 19200.4, while the price always gets two
    // when it has a currency.
    EXPECT_EQ(first.data(ConsignmentListModel::QuantityTextRole).toString(), QStringLiteral("19200.4 kg"));
    EXPECT_EQ(first.data(ConsignmentListModel::UnitPriceTextRole).toString(), QStringLiteral("4.50 USD"));
    EXPECT_EQ(first.data(ConsignmentListModel::DeliveryTextRole).toString(), QStringLiteral("Mar 5, 2026"));
    EXPECT_EQ(first.data(ConsignmentListModel::HintRole).toString(),
              QStringLiteral("Add container, seal, carrier, and export documents."));
    EXPECT_EQ(model.index(6, 0).data(ConsignmentListModel::StatusRole).toString(), QStringLiteral("draft"));

    // A click on a card's body or on its pill opens the screen its status calls for: a
    // non-manager's "ready_for_approval" and an absent status open readiness, an approved
    // one the statement screen.
    struct Case
    {
        int row;
        ConsignmentCardDelegate::Target target;
        const char *page;
    };
    // The cases mix clicks on the body and on the pill because both must lead to the same page for
    // a given status.
    for (const Case &c : {Case{1, ConsignmentCardDelegate::Target::card, "ExporterConsignmentReadinessScreen"},
                          Case{6, ConsignmentCardDelegate::Target::action, "ExporterConsignmentReadinessScreen"},
                          Case{3, ConsignmentCardDelegate::Target::action, "ExporterDdsScreen"},
                          Case{4, ConsignmentCardDelegate::Target::card, "ExporterConsignmentFulfilmentScreen"}}) {
        SCOPED_TRACE(c.row);
        // Back on the list, whatever it reloads on the way is in before a card is pressed.
        ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return screen->isVisible() && !screen->isLoading(); }, 5000));
        // The click is sent to a position in the card view, so the cards have to be scrolled into
        // sight before it.
        screen->listView()->ensureWidgetVisible(screen->cardList());
        settle();
        clickCard(c.row, c.target);
        EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return topPageClass() == QLatin1String(c.page); }, 5000));
        // Repeats the condition that was waited for so that a failure prints the page that did
        // open, which the wait alone cannot tell.
        EXPECT_EQ(topPageClass(), QLatin1String(c.page));
        // Back to the list, since each case starts from there and topPageClass would otherwise
        // still name this page.
        navigator->pop();
        settle();
    }

    // The keyboard: tabbing in lands on the first card; the current card opens on Return
    // and on Space.
    ConsignmentCardListView *cards = screen->cardList();
    // Focus reaches a widget of the active window only; an earlier test's window may be it.
    // The clicks above left the focus on the cards, and a page closing over the list may have
    // started a read: wait for it, then tab in from outside.
    cards->window()->activateWindow();
    // Tells apart a window that never became active from a fault in the focus handling tested
    // below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(cards->window()));
    ASSERT_TRUE(waitUntil([screen] { return !screen->isLoading(); }));
    settle();
    cards->clearFocus();
    // The clicks above may have left a current card. Clearing it makes row 0 below the result of
    // tabbing in and not a leftover.
    cards->setCurrentIndex(QModelIndex());
    cards->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_EQ(cards->currentIndex().row(), 0);
    saveSnapshot(host.get(), QStringLiteral("consignments_list_700_focused"));
    // A screen reader gets the card as one line: buyer, number, the status in words and the
    // action.
    EXPECT_EQ(cards->currentIndex().data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Nordic Roasters AB, CN-1, Draft, Prepare"));
    // Row 3 is approved for dispatch, so Return opens the same page as the click on its pill did.
    cards->setCurrentIndex(model.index(3, 0));
    QTest::keyClick(cards, Qt::Key_Return);
    settle();
    EXPECT_EQ(topPageClass(), QStringLiteral("ExporterDdsScreen"));
    navigator->pop();
    settle();
    // The page that was open over the list may have taken the focus, and key presses reach the
    // cards only while they have it.
    cards->setFocus();
    cards->setCurrentIndex(model.index(0, 0));
    QTest::keyClick(cards, Qt::Key_Space);
    settle();
    EXPECT_EQ(topPageClass(), QStringLiteral("ExporterConsignmentReadinessScreen"));
    navigator->pop();
    settle();
}

// At phone width the texts have to wrap, so card heights depend on their contents and must follow
// when the contents change.
TEST_F(ConsignmentScreensTest, PhoneWidthStacksCardsWithTheirHintsWrapped)
{
    // The first row has both a long buyer name and a hint, the second has no hint for a
    // non-manager, and the third has a hint with a short name.
    answer(QStringLiteral("list_exporter_consignments"),
           QJsonArray{consignRow("1", "approved_for_dispatch", "Kaffa Import und Handelsgesellschaft GmbH"),
                      consignRow("2", "ready_for_approval"), consignRow("3", "review_returned")});
    ExporterConsignmentsScreen *screen = openList(390);
    ConsignmentCardListView *cards = screen->cardList();
    EXPECT_EQ(cards->rule().columns, 1);
    EXPECT_TRUE(cardLayoutFaults().isEmpty()) << cardLayoutFaults().join('\n').toStdString();
    // The long buyer and the hint wrap, so that card is taller than the one without a hint.
    const QRect wrapped = cards->cardRect(screen->model().index(0, 0));
    // A copy of the rectangle as it is now; it is compared again further down, after the role has
    // changed this card.
    const QRect plain = cards->cardRect(screen->model().index(1, 0));
    EXPECT_GT(wrapped.height(), plain.height());
    const ConsignmentCardDelegate::Geometry g = ConsignmentCardDelegate::geometry(wrapped, screen->model().index(0, 0));
    // Taller than one line of the font means that the hint has wrapped instead of being cut off.
    EXPECT_GT(g.hint.height(), QFontMetrics(cards->font()).height());
    // The number takes one line, so a buyer more than one and a half times as high must take at
    // least two.
    EXPECT_GT(g.buyer.height(), g.number.height() * 1.5);
    // It breaks between its words: its longest word fits the names' width, the badge having
    // moved under them, clear of both.
    EXPECT_LE(CardPainting::widestWordWidth(CardPainting::font(16, true),
                                            QStringLiteral("Kaffa Import und Handelsgesellschaft GmbH")),
              g.buyer.width());
    EXPECT_FALSE(g.badge.intersects(g.buyer) || g.badge.intersects(g.number));
    screen->listView()->verticalScrollBar()->setValue(0);
    saveSnapshot(host.get(), QStringLiteral("consignments_list_390"));
    EXPECT_TRUE(VisualChecks::pageFaults(host.get()).isEmpty()) << VisualChecks::pageFaults(host.get()).join('\n').toStdString();

    // The role arriving later turns the "ready_for_approval" card to "Review" with its hint,
    // and the card grows to hold it.
    makeManager();
    // The screen read the role while opening, before the backend knew a manager, so it has to be
    // asked again.
    screen->loadRole();
    ASSERT_TRUE(waitUntil([screen] { return screen->isManager(); }));
    settle();
    EXPECT_EQ(cardActions(), (QStringList{"Record shipment/1", "Review/1", "Prepare/1"}));
    // The card gained a hint, so its stored height must be worked out anew; with the old height
    // the layout check below would report contents taller than the card.
    EXPECT_GT(cards->cardRect(screen->model().index(1, 0)).height(), plain.height());
    EXPECT_TRUE(cardLayoutFaults().isEmpty()) << cardLayoutFaults().join('\n').toStdString();
}

// The manager's side of the list: the review action, the two-column layout, and the reload after a
// review is closed.
TEST_F(ConsignmentScreensTest, AManagerReviewsAndTheListLooksRightWide)
{
    // Set before the screen opens, so that its own first role read already finds a manager.
    makeManager();
    answer(QStringLiteral("list_exporter_consignments"),
           QJsonArray{consignRow("1", "draft"), consignRow("2", "ready_for_approval", "Kaffa Import GmbH"),
                      consignRow("3", "approved_for_dispatch"), consignRow("4", "review_returned")});
    answer(QStringLiteral("get_exporter_consignment_review"), kConsignReviewBundle);
    ExporterConsignmentsScreen *screen = openList(1200);
    // The role is read apart from the list, so the end of loading in openList does not yet mean
    // that the role is known.
    ASSERT_TRUE(waitUntil([screen] { return screen->isManager(); }));
    settle();
    EXPECT_EQ(cardActions(), (QStringList{"Prepare/1", "Review/1", "Record shipment/1", "Prepare/1"}));
    EXPECT_TRUE(named(QStringLiteral("statApproved")));
    EXPECT_TRUE(named(QStringLiteral("statReturned")));
    saveSnapshot(host.get(), QStringLiteral("consignments_list_1200"));
    EXPECT_TRUE(VisualChecks::pageFaults(host.get()).isEmpty()) << VisualChecks::pageFaults(host.get()).join('\n').toStdString();
    EXPECT_EQ(screen->cardList()->rule().columns, 2);
    EXPECT_TRUE(cardLayoutFaults().isEmpty()) << cardLayoutFaults().join('\n').toStdString();

    // Taken before the review opens, because the check at the end looks for any read after this
    // point.
    const int reads = rpcCount(QStringLiteral("list_exporter_consignments"));
    // Row 1 is "ready_for_approval". A manager gets the review screen for it, where other users
    // get the readiness screen.
    screen->openConsignment(screen->model().recordAt(1));
    settle();
    EXPECT_EQ(topPageClass(), QStringLiteral("ExporterConsignmentReviewScreen"));
    navigator->pop();
    // Closing the review reloads the list.
    ASSERT_TRUE(waitUntil([this, reads] { return rpcCount(QStringLiteral("list_exporter_consignments")) > reads; }));
}

// The queue is read from the same list as the consignments screen and filtered afterwards, so rows
// in other states have to be dropped here.
TEST_F(ConsignmentScreensTest, TheQueueKeepsOnlyConsignmentsAwaitingReview)
{
    // Only the second row belongs in the queue. The row without a status counts as a draft
    // elsewhere and must not slip in.
    answer(QStringLiteral("list_exporter_consignments"),
           QJsonArray{consignRow("1", "draft"), consignRow("2", "ready_for_approval"), consignRow("3", nullptr)});
    auto *queue = showScreen<ExporterConsignmentReviewsScreen>(1100, 800);
    ASSERT_TRUE(waitUntil([queue] { return queue->queue().size() == 1; }));
    settle();
    EXPECT_EQ(labelText(QStringLiteral("reviewsBannerText")), QStringLiteral("1 consignment ready for manager review."));
    EXPECT_EQ(labelText(QStringLiteral("reviewCardGrade")), QStringLiteral("AA \u00B7 19200.4 kg"));
    saveSnapshot(host.get(), QStringLiteral("consignment_review_queue_1100"));

    refuse(QStringLiteral("list_exporter_consignments"), QStringLiteral("network unreachable"));
    // The task ends normally although the read fails: the screen has to show the failure itself,
    // as an exception leaving runTask would fail the test.
    runTask(queue->reload());
    settle();
    EXPECT_EQ(labelText(QStringLiteral("reviewsLoadFailedTitle")), QStringLiteral("Reviews could not be loaded"));
    // The notice has no action of its own: a pull reads again.
    EXPECT_TRUE(named(QStringLiteral("reviewsLoadFailed"))->findChildren<QPushButton *>().isEmpty());
    answer(QStringLiteral("list_exporter_consignments"), QJsonArray{consignRow("2", "ready_for_approval")});
    queue->findChild<ExporterListView *>()->pullToRefresh();
    // Waits for the notice to go as well, because a queue kept from the earlier read would already
    // have one entry.
    ASSERT_TRUE(waitUntil([queue] { return queue->queue().size() == 1 && !queue->findChild<QWidget *>(QStringLiteral("reviewsLoadFailed")); }));
}

// Shows a complete bundle and then opens its documents: one that works, one the system refuses to
// open, and one with nothing stored.
TEST_F(ConsignmentScreensTest, TheReviewShowsTheBundleAndOpensAStoredDocument)
{
    answer(QStringLiteral("get_exporter_consignment_review"), kConsignReviewBundle);
    // A handler set with onRpc has to note its parameters in calls itself; the checks on the
    // ticket request further down read them from there.
    m_backend.onRpc(QStringLiteral("create_document_inspection_ticket"), [this](const QJsonObject &params) {
        calls["create_document_inspection_ticket"].append(params);
        return FakeReply::json(200, QJsonObject{{"ticket", "TK-9"}});
    });
    ExporterConsignmentReviewScreen *screen = openReview(1100);
    ASSERT_TRUE(screen->bundle());
    EXPECT_TRUE(host->findChild<QWidget *>(QStringLiteral("reviewActionBar"))->isVisible());
    EXPECT_FALSE(named(QStringLiteral("reviewStatusBanner")));
    // Each row is read from its properties as "label=value", so the checks do not depend on the
    // order or the layout of the rows.
    QStringList rows;
    for (QWidget *row : host->findChildren<QWidget *>(QStringLiteral("consignmentInfoRow")))
        rows.append(row->property("label").toString() + QLatin1Char('=') + row->property("value").toString());
    // The bundle holds 980.5, so this shows the two decimals and the contract's own currency. The
    // delivery below loses its time of day, and a whole quantity gets no decimal.
    EXPECT_TRUE(rows.contains(QStringLiteral("Unit price=980.50 EUR")));
    EXPECT_TRUE(rows.contains(QStringLiteral("Delivery=Dec 1, 2026")));
    EXPECT_TRUE(rows.contains(QStringLiteral("Quantity=19200 kg")));
    EXPECT_FALSE(rows.join(',').contains(QStringLiteral("Notes="))); // empty notes leave the row out
    const QList<QWidget *> tiles = host->findChildren<QWidget *>(QStringLiteral("documentTile"));
    // Both documents get a tile, including the one without a file; the ASSERT protects the access
    // by index below.
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles.at(0)->property("title").toString(), QStringLiteral("Certificate Of Origin"));
    EXPECT_EQ(tiles.at(1)->property("title").toString(), QStringLiteral("Document"));
    EXPECT_FALSE(tiles.at(1)->findChild<QToolButton *>(QStringLiteral("documentOpenButton")));
    saveSnapshot(host.get(), QStringLiteral("consignment_review_1100"));
    EXPECT_TRUE(VisualChecks::pageFaults(host.get()).isEmpty()) << VisualChecks::pageFaults(host.get()).join('\n').toStdString();

    // Opening a document takes two steps: a ticket is requested for the document's id, then a URL
    // ending in that ticket goes to the opener.
    runTask(screen->openDocument(screen->bundle()->documents.at(0)));
    const QJsonObject asked = calls.value("create_document_inspection_ticket").value(0);
    EXPECT_EQ(asked.value("p_category").toString(), QStringLiteral("export_consignment"));
    EXPECT_EQ(asked.value("p_document_id").toString(), QStringLiteral("DOC-7"));
    ASSERT_EQ(RecordingUrlOpener::installed().opened().size(), 1);
    EXPECT_TRUE(RecordingUrlOpener::installed().opened().at(0).toString().endsWith(QStringLiteral("ticket=TK-9")));

    // From here on the opener reports failure, which has to reach the user as a message.
    RecordingUrlOpener::installed().answer(false);
    runTask(screen->openDocument(screen->bundle()->documents.at(0)));
    EXPECT_EQ(snackText(), QStringLiteral("Could not open the document."));
    // The second document has an empty storage path, so it gets a message of its own instead of
    // the one for a failed opening.
    runTask(screen->openDocument(screen->bundle()->documents.at(1)));
    EXPECT_EQ(snackText(), QStringLiteral("This document has no stored attachment."));
}

// With can_review false the screen explains why there is nothing to decide, and the text depends
// on the status.
TEST_F(ConsignmentScreensTest, StatusBannersWhenNoDecisionIsOffered)
{
    struct Case
    {
        QJsonObject consignment;
        QString title;
        QString text;
    };
    // The first case has the status that would normally allow a decision, so it shows that
    // can_review has the last word. In the third, the manager's reason replaces the standard text.
    const QList<Case> cases{
        {QJsonObject{{"status", "ready_for_approval"}}, "Not awaiting review",
         "This consignment is no longer waiting for manager approval."},
        {QJsonObject{{"status", "review_returned"}}, "Returned for revision", "Dispatch staff must revise and resubmit readiness."},
        {QJsonObject{{"status", "review_returned"}, {"manager_review_reason", "Seal photo missing"}}, "Returned for revision",
         "Seal photo missing"},
        {QJsonObject{{"status", "approved_for_dispatch"}}, "Already approved", "This consignment has been approved for dispatch."},
    };
    for (const Case &c : cases) {
        answer(QStringLiteral("get_exporter_consignment_review"), QJsonObject{{"consignment", c.consignment}, {"can_review", false}});
        openReview();
        EXPECT_EQ(labelText(QStringLiteral("reviewBannerTitle")), c.title);
        EXPECT_EQ(labelText(QStringLiteral("reviewBannerText")), c.text);
        // The bar is hidden but still exists, so it can be looked up and asked; the test relies on
        // it being built in every state.
        EXPECT_FALSE(host->findChild<QWidget *>(QStringLiteral("reviewActionBar"))->isVisible());
        // A bundle without a contract shows dashes.
        bool dashedQuantity = false;
        // One matching row is enough, so the results are joined over all rows. The dash stands in
        // for the missing number and the unit stays.
        for (QWidget *row : host->findChildren<QWidget *>(QStringLiteral("consignmentInfoRow")))
            dashedQuantity |= row->property("label") == QStringLiteral("Quantity") && row->property("value") == QStringLiteral("\u2014 kg");
        EXPECT_TRUE(dashedQuantity);
    }
}

// Walks through a return: cancelled, refused for a short reason, then sent and turned down by the
// backend, with the screen usable after each step.
TEST_F(ConsignmentScreensTest, ReturnNeedsAReasonAndAFailedApprovalKeepsTheScreen)
{
    answer(QStringLiteral("get_exporter_consignment_review"), kConsignReviewBundle);
    answer(QStringLiteral("review_exporter_consignment"), QJsonObject{{"status", "review_returned"}});
    ExporterConsignmentReviewScreen *screen = openReview();

    // Cancelling sends nothing and leaves the buttons enabled.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("reviewReturnButton")));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("returnReasonCancel")));
    settle();
    // A saving flag set when the dialog opens, and not when the decision is sent, would stay on
    // after a cancel and block both buttons.
    EXPECT_FALSE(screen->isSaving());
    EXPECT_TRUE(calls.value("review_exporter_consignment").isEmpty());

    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("reviewReturnButton")));
    auto *field = Ui::waitFor<QPlainTextEdit>(host.get(), QStringLiteral("returnReasonField"));
    ASSERT_TRUE(field);
    // Eight characters with the spaces but only four without them, so it falls short of five. "
    // Seals  " below has exactly five after trimming and passes.
    field->setPlainText(QStringLiteral("  Seal  "));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("returnReasonSubmit")));
    EXPECT_EQ(labelText(QStringLiteral("returnReasonError")), QStringLiteral("Enter a return reason of at least five characters."));
    saveSnapshot(host.get(), QStringLiteral("consignment_return_reason_error"));
    // The edit alone must clear the error, before anything is submitted again.
    field->setPlainText(QStringLiteral("  Seals  "));
    EXPECT_FALSE(host->findChild<QWidget *>(QStringLiteral("returnReasonError"))->isVisible());
    EXPECT_TRUE(calls.value("review_exporter_consignment").isEmpty());
    // The typed reason survives a press beside the dialog (a fixed wait shows it stays).
    {
        // A QPointer turns null when the dialog is destroyed, so the check after the wait can tell
        // a closed dialog without touching freed memory.
        QPointer<ResponsiveModal> modal(ResponsiveModal::of(field));
        ASSERT_NE(modal, nullptr);
        modal->pressBarrier();
        QTest::qWait(150);
        ASSERT_TRUE(modal && modal->isVisible());
    }

    // A failed send keeps the screen with its buttons enabled again.
    refuse(QStringLiteral("review_exporter_consignment"), QStringLiteral("Consignment is not awaiting review"));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("returnReasonSubmit")));
    settle(2);
    // The refusal may already be back by now, so the saving state is only checked when it is
    // caught; a fixed expectation would depend on timing.
    if (screen->isSaving()) {
        // While the decision is on its way neither button can start another.
        EXPECT_FALSE(host->findChild<QPushButton *>(QStringLiteral("reviewApproveButton"))->isEnabled());
        EXPECT_EQ(host->findChild<QPushButton *>(QStringLiteral("reviewApproveButton"))->text(), QStringLiteral("Saving..."));
        saveSnapshot(host.get(), QStringLiteral("consignment_review_saving"));
    }
    // Both conditions are needed: the screen is also not saving before the request goes out, and a
    // recorded request alone does not mean that its answer was handled.
    ASSERT_TRUE(waitUntil([&] { return calls.value("review_exporter_consignment").size() == 1 && !screen->isSaving(); }));
    settle();
    // The reason is sent as "Seals", without the spaces typed around it.
    EXPECT_EQ(calls.value("review_exporter_consignment").at(0).value("p_reason").toString(), QStringLiteral("Seals"));
    EXPECT_TRUE(snackText().contains(QStringLiteral("Consignment is not awaiting review")));
    EXPECT_TRUE(named<QPushButton>(QStringLiteral("reviewApproveButton"))->isEnabled());
    // The label has to return from "Saving..." together with the enabled state, or the button
    // would look busy although it can be pressed.
    EXPECT_EQ(named<QPushButton>(QStringLiteral("reviewApproveButton"))->text(), QStringLiteral("Approve"));
    EXPECT_TRUE(named(QStringLiteral("exporterConsignmentReviewScreen")));
}

TEST(ConsignmentPagesTest, TheListQueueAndReviewAreRegisteredUnderTheirPageClasses)
{
    // Starts from an empty registry, so the names found below can only come from registerAll.
    PageRegistry::clear();
    PageCatalogue::registerAll();
    for (const char *page : {"ExporterConsignmentsScreen", "ExporterConsignmentReviewsScreen", "ExporterConsignmentReviewScreen"})
        EXPECT_TRUE(PageRegistry::contains(QString::fromLatin1(page))) << page;
    // Emptied again so that the real pages do not stay registered for a test that runs later.
    PageRegistry::clear();
}
