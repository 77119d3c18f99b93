// The record-shipment workstation against the fake backend: its two queues and what their
// cards, counts and empty cards show, a failed load with and without rows on screen, the
// way a card leads to the fulfilment form or to the statement screen, a fulfilment's
// result moving the card at once, and the reloads on the workflow tick.
#include "exporter/exporter_fixture.h"

#include "navigation/page_catalogue.h"
#include "screens/consignments/record_shipment_screen.h"
#include "screens/consignments/shipment_card_delegate.h"
#include "screens/consignments/shipment_queue_model.h"
#include "support/visual_checks.h"

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

namespace {

// The id is woven into the number and the container, so an expected text can be traced to its row:
// id "1" gives "CN-1" and "MSCU 123451". A null status means a row without the status key, not one
// with an empty status.
QJsonObject shipmentRow(const char *id, const char *status, const char *buyer = "Nordic Roasters AB")
{
    QJsonObject row{{"exporter_consignment_id", id},
                    {"consignment_number", QStringLiteral("CN-%1").arg(QLatin1String(id))},
                    {"buyer_organization_name", buyer},
                    {"coffee_grade", "AA"},
                    {"contracted_quantity_kg", 19200},
                    {"container_number", QStringLiteral("MSCU 12345%1").arg(QLatin1String(id))},
                    {"carrier_name", "Maersk Line"},
                    {"destination_port", "Hamburg"}};
    if (status)
        row.insert("status", status);
    return row;
}

// Ready: 1 and 4; in transit: 3; the rest in neither queue.
QJsonArray shipmentRows()
{
    // Has no buyer, number, grade, quantity, container or port, so this card must fall back to
    // placeholder texts and show a logistics box with the carrier alone.
    QJsonObject sparse{{"exporter_consignment_id", "4"}, {"status", "approved_for_dispatch"}, {"carrier_name", "CMA CGM"}};
    // The order matters: tests address cards by row. Row 0 of the ready queue is id 1 and row 1 is
    // id 4, while row 0 in transit is id 3, whose long buyer name also strains the layout checks.
    return QJsonArray{shipmentRow("1", "approved_for_dispatch"),
                      shipmentRow("2", "draft"),
                      shipmentRow("3", "shipped", "Caf\u00e9 Import Hamburg GmbH & Co. KG Specialty Division"),
                      sparse,
                      shipmentRow("5", "delivered"),
                      shipmentRow("6", nullptr),
                      shipmentRow("7", "ready_for_approval")};
}

// Completeness and approval vary independently, so a test can fail one condition while the other
// holds.
QJsonObject shipmentSnapshot(const char *completeness, bool approved)
{
    QJsonObject snapshot{{"completeness_status", completeness}, {"generated_at", "2026-03-01T08:00:00Z"}};
    // An unapproved snapshot still carries the key: a default QJsonValue is null, so approved_at
    // is sent as JSON null rather than left out.
    snapshot.insert("approved_at", approved ? QJsonValue("2026-03-02T08:00:00Z") : QJsonValue());
    return snapshot;
}

// Runs the screen with stub pages behind its cards. The stubs live in the static PageRegistry and
// point back to the fixture, so setup and teardown both clear that registry.
class RecordShipmentScreenTest : public ExporterFixture
{
protected:
    void SetUp() override
    {
        ExporterFixture::SetUp();
        // Starts from an empty registry, so a page name resolves to a stub added below and not to
        // an earlier registration.
        PageRegistry::clear();
        // The pages a card opens: each records what it was given and closes as the test says.
        for (const char *pageClass : {"ExporterDdsScreen", "ExporterConsignmentFulfilmentScreen"}) {
            const QString name = QString::fromLatin1(pageClass);
            // The name is captured by value because the factory runs long after this loop
            // iteration has ended. The captured fixture pointer is valid just as long as the test
            // object lives.
            PageRegistry::add(name, [this, name](const QVariantMap &values, QWidget *parent) -> QWidget * {
                // An entry reads "ExporterDdsScreen:1": the page class, then the id inside the
                // "consignment" map handed over. If that map were missing, the id part would be
                // empty and the comparison in the tests would fail.
                opened.append(name + QLatin1Char(':')
                              + values.value(QStringLiteral("consignment")).toMap().value("exporter_consignment_id").toString());
                // The parent passed in owns the label through the usual Qt parent-child rule, so
                // the fixture keeps no pointer to it.
                auto *page = new QLabel(name, parent);
                page->setObjectName(QStringLiteral("stub:") + name);
                return page;
            });
        }
    }
    void TearDown() override
    {
        // Drops the factories while the fixture they capture still exists.
        PageRegistry::clear();
        ExporterFixture::TearDown();
    }
    // Shows the screen and waits until no read is running and the loading state is gone, so
    // callers see the outcome of the first load. Tests that need to act during that load must call
    // showScreen directly.
    ExporterRecordShipmentScreen *openScreen(int width, int height = 900)
    {
        auto *screen = showScreen<ExporterRecordShipmentScreen>(width, height);
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A timeout is
        // recorded as a failure and the caller still gets the screen.
        EXPECT_TRUE(waitUntil([screen] { return screen->readsInFlight() == 0 && !screen->isLoading(); }));
        settle();
        return screen;
    }
    static bool settled(ExporterRecordShipmentScreen *screen) { return screen->readsInFlight() == 0; }
    // Counts what the user can see: a hidden list gives 0 even if its model holds rows, so this
    // also tells an empty or failed state from a filled one.
    static int shownCards(ExporterRecordShipmentScreen *screen)
    {
        return screen->cardList()->isVisible() ? screen->cardList()->model()->rowCount() : 0;
    }
    // The row counts within the selected queue and must exist there. The click goes to the
    // viewport because cards are items of a view, not widgets that could be found and clicked by
    // name.
    void clickCard(ExporterRecordShipmentScreen *screen, int row)
    {
        // Scrolls the page so the card list is on screen before a position inside it is clicked.
        screen->listView()->ensureWidgetVisible(screen->cardList());
        const QRect card = screen->cardList()->cardRect(screen->cardList()->model()->index(row, 0));
        QTest::mouseClick(screen->cardList()->viewport(), Qt::LeftButton, {}, card.center());
    }
    // Needs a non-empty route stack, since last() must not be called on an empty list.
    QString topPage() const { return navigator->routeStack().last(); }
    // Cards inside the view, one height per grid row, parts inside their card.
    QStringList cardLayoutFaults(ExporterRecordShipmentScreen *screen) const
    {
        // Gathers all problems as text instead of stopping at the first, so one failed run names
        // every faulty card. An empty result means the layout passed, and a queue without rows
        // passes trivially.
        QStringList faults;
        ShipmentCardListView *cards = screen->cardList();
        // Stays null for the first row, which has no predecessor. After that it holds the card
        // just checked, so the overlap test compares neighbours in row order.
        QRect previous;
        for (int row = 0; row < cards->model()->rowCount(); ++row) {
            const QModelIndex index = cards->model()->index(row, 0);
            const QRect card = cards->cardRect(index);
            // Recomputes the parts from the delegate's own geometry for this rectangle and index,
            // so the checks below work on numbers and need no pixel comparison.
            const ShipmentCardDelegate::Geometry g = ShipmentCardDelegate::geometry(card, index);
            const QString at = QStringLiteral("card %1: ").arg(row);
            // The whole rectangle must fit, so the list has to be tall enough for all its rows
            // without scrolling inside itself.
            if (!cards->viewport()->rect().contains(card))
                faults << at + QStringLiteral("outside the view");
            // g.height is what the content needs and card.height() is what the view granted;
            // content may be shorter than its card but not taller.
            if (g.height > card.height())
                faults << at + QStringLiteral("content taller than the card");
            if (!previous.isNull() && previous.intersects(card))
                faults << at + QStringLiteral("overlaps the previous card");
            QList<QRect> parts{g.tile, g.buyer, g.number, g.badge, g.grade, g.quantity, g.details, g.action};
            parts.append(g.detailRows);
            // Empty rectangles are skipped, so a part that takes no room on a card, such as a
            // missing detail, is not reported.
            for (const QRect &part : parts)
                if (!part.isEmpty() && !card.contains(part))
                    faults << at + QStringLiteral("a part sticks out");
            // A long buyer name is the likely cause here: it must be cut or wrapped before it
            // reaches the badge.
            if (g.buyer.intersects(g.badge) || g.number.intersects(g.badge))
                faults << at + QStringLiteral("texts overlap");
            previous = card;
        }
        return faults;
    }

    // Filled by the stub factories in the order pages open. A test that opens several pages clears
    // it between cases.
    QStringList opened;
};

} // namespace

TEST(ShipmentQueueModelTest, QueuesCountsCardTextsAndUpdates)
{
    // Exercises the model without a screen or backend. No queue is chosen at first, so the first
    // half of the test also fixes ready as the default.
    ShipmentQueueModel model;
    QList<ConsignmentRecord> records;
    for (const QJsonValue &row : shipmentRows())
        records.append(row.toObject().toVariantMap());
    // The id is a number here while the rows above use strings, so matching must cope with both.
    // The fractional quantity is there for the rounding check further down.
    records.append(ConsignmentRecord{{"exporter_consignment_id", 8}, {"status", "shipped"}, {"contracted_quantity_kg", 1200.46}});
    model.setRecords(records);

    // Only the two statuses count, each in its own queue; every other status is in neither.
    EXPECT_EQ(model.counts().ready, 2);
    // Ids 3 and 8; ids 2, 5, 6 and 7 add to neither count.
    EXPECT_EQ(model.counts().inTransit, 2);
    ASSERT_EQ(model.rowCount(), 2);
    // Rows keep the order of the records: id 1 comes before id 4 although two other records lie
    // between them.
    EXPECT_EQ(model.index(0, 0).data(ShipmentQueueModel::IdRole).toString(), QStringLiteral("1"));
    EXPECT_EQ(model.index(1, 0).data(ShipmentQueueModel::IdRole).toString(), QStringLiteral("4"));

    struct Case
    {
        int row;
        int role;
        const char *text;
    };
    // Row 0 is the full record, row 1 the sparse one. A missing quantity keeps its unit and shows
    // a dash for the number, and a whole quantity is shown without decimals.
    for (const Case &c : {Case{0, ShipmentQueueModel::BuyerRole, "Nordic Roasters AB"},
                          Case{0, ShipmentQueueModel::QuantityTextRole, "19200 kg"},
                          Case{0, ShipmentQueueModel::BadgeLabelRole, "Approved"},
                          Case{0, ShipmentQueueModel::ActionLabelRole, "Record shipment"},
                          Case{1, ShipmentQueueModel::BuyerRole, "Buyer"},
                          Case{1, ShipmentQueueModel::NumberRole, "Consignment"},
                          Case{1, ShipmentQueueModel::GradeRole, "\u2014"},
                          Case{1, ShipmentQueueModel::QuantityTextRole, "\u2014 kg"}}) {
        SCOPED_TRACE(testing::Message() << c.row << '/' << c.role);
        EXPECT_EQ(model.index(c.row, 0).data(c.role).toString(), QString::fromUtf8(c.text));
    }
    // The logistics box lists the present fields in order, and only those.
    auto labels = [&model](int row) {
        QStringList out;
        for (const QVariant &detail : model.index(row, 0).data(ShipmentQueueModel::DetailsRole).toList())
            out << detail.toMap().value("label").toString() + QLatin1Char('=') + detail.toMap().value("value").toString();
        return out;
    };
    EXPECT_EQ(labels(0), (QStringList{"Container=MSCU 123451", "Carrier=Maersk Line", "Port=Hamburg"}));
    // Absent fields leave no line with an empty value behind.
    EXPECT_EQ(labels(1), QStringList{"Carrier=CMA CGM"});

    // The row count is 2 in this queue as well, so the badge and action texts below are what prove
    // that the rows changed.
    model.setQueue(ShipmentQueue::inTransit);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 0).data(ShipmentQueueModel::BadgeLabelRole).toString(), QStringLiteral("In transit"));
    EXPECT_EQ(model.index(0, 0).data(ShipmentQueueModel::ActionLabelRole).toString(), QStringLiteral("Confirm delivery"));
    // Row 1 is id 8: 1200.46 is rounded to one decimal, giving 1200.5.
    EXPECT_EQ(model.index(1, 0).data(ShipmentQueueModel::QuantityTextRole).toString(), QStringLiteral("1200.5 kg"));

    // A result without an id or a status changes nothing; a shipped one moves the card, a
    // delivered one takes it out of both queues.
    EXPECT_FALSE(model.applyConsignmentUpdate({{"exporter_consignment_id", "1"}}));
    // The return value says whether the update was applied. The counts that follow confirm that
    // both refusals left the records alone.
    EXPECT_FALSE(model.applyConsignmentUpdate({{"status", "shipped"}}));
    EXPECT_EQ(model.counts().ready, 2);
    // Id 1 changes queue while the in-transit queue is selected: ready goes from 2 to 1 and in
    // transit from 2 to 3.
    EXPECT_TRUE(model.applyConsignmentUpdate({{"exporter_consignment_id", "1"}, {"status", "shipped"}}));
    EXPECT_EQ(model.counts().ready, 1);
    EXPECT_EQ(model.counts().inTransit, 3);
    // The numeric id finds record 8, and in transit drops from 3 back to 2.
    EXPECT_TRUE(model.applyConsignmentUpdate({{"exporter_consignment_id", 8}, {"status", "delivered"}}));
    EXPECT_EQ(model.counts().inTransit, 2);
    EXPECT_EQ(model.records().size(), records.size()); // the list keeps every record
}

TEST_F(RecordShipmentScreenTest, BothQueuesShowTheirCountsCardsAndEmptyCards)
{
    // Set before the screen opens, because the screen reads the list when it is shown.
    answer(QStringLiteral("list_exporter_consignments"), shipmentRows());
    for (int width : {420, 1200}) {
        SCOPED_TRACE(width);
        ExporterRecordShipmentScreen *screen = openScreen(width);
        const bool phone = width < 800;
        // Outside the workstation pane the screen has its own bar.
        if (phone) {
            auto *bar = host->findChild<ExporterAppBar *>();
            ASSERT_TRUE(bar);
            EXPECT_EQ(bar->title(), QStringLiteral("Record shipment"));
            EXPECT_EQ(bar->subtitle(), QStringLiteral("Export handoff and delivery"));
        }
        EXPECT_EQ(named(QStringLiteral("statReadyToShip"))->property("value").toInt(), 2);
        // Highlighting follows the count: it is on with 2 ready, and the empty case at the end of
        // this test expects it off.
        EXPECT_TRUE(named(QStringLiteral("statReadyToShip"))->property("highlighted").toBool());
        EXPECT_EQ(named(QStringLiteral("statInTransit"))->property("value").toInt(), 1);
        EXPECT_EQ(named<QPushButton>(QStringLiteral("shipmentChipReady"))->text(), QStringLiteral("Ready to ship (2)"));
        EXPECT_EQ(named<QPushButton>(QStringLiteral("shipmentChipInTransit"))->text(), QStringLiteral("In transit (1)"));
        EXPECT_TRUE(named(QStringLiteral("shipmentChipReady"))->property("selected").toBool());
        EXPECT_EQ(labelText(QStringLiteral("shipmentCount")), QStringLiteral("2 consignments"));
        EXPECT_EQ(shownCards(screen), 2);
        EXPECT_TRUE(cardLayoutFaults(screen).isEmpty()) << cardLayoutFaults(screen).join('\n').toStdString();
        EXPECT_TRUE(VisualChecks::pageFaults(host.get()).isEmpty()) << VisualChecks::pageFaults(host.get()).join('\n').toStdString();
        saveSnapshot(host.get(), QStringLiteral("record_shipment_ready_%1").arg(width));

        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("shipmentChipInTransit")));
        settle();
        // With one row the label turns singular; zero takes the plural again.
        EXPECT_EQ(labelText(QStringLiteral("shipmentCount")), QStringLiteral("1 consignment"));
        EXPECT_TRUE(named(QStringLiteral("shipmentChipInTransit"))->property("selected").toBool());
        // The accessible text joins buyer, number, badge and action, so a screen reader gets the
        // whole card although it is one painted item.
        EXPECT_EQ(screen->cardList()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
                  QStringLiteral("Caf\u00e9 Import Hamburg GmbH & Co. KG Specialty Division, CN-3, In transit, Confirm delivery"));
        EXPECT_TRUE(cardLayoutFaults(screen).isEmpty()) << cardLayoutFaults(screen).join('\n').toStdString();
        saveSnapshot(host.get(), QStringLiteral("record_shipment_in_transit_%1").arg(width));
        // Tapping the selected chip keeps it selected.
        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("shipmentChipInTransit")));
        settle();
        // A plain checkable button would switch off on the second click. The model's queue and the
        // button's checked state are both tested because they could drift apart.
        EXPECT_EQ(screen->model().queue(), ShipmentQueue::inTransit);
        EXPECT_TRUE(named<QPushButton>(QStringLiteral("shipmentChipInTransit"))->isChecked());
    }

    // Empty queues: each its own card; the overview shows grey zeros.
    answer(QStringLiteral("list_exporter_consignments"), QJsonArray{shipmentRow("2", "draft")});
    // This load succeeds and returns one record. Both queues are empty because a draft belongs to
    // neither, not because the list is empty.
    ExporterRecordShipmentScreen *screen = openScreen(1200);
    EXPECT_FALSE(named(QStringLiteral("statReadyToShip"))->property("highlighted").toBool());
    EXPECT_EQ(labelText(QStringLiteral("shipmentCount")), QStringLiteral("0 consignments"));
    EXPECT_EQ(labelText(QStringLiteral("shipmentReadyEmptyTitle")), QStringLiteral("No consignments ready to ship"));
    EXPECT_EQ(labelText(QStringLiteral("shipmentReadyEmptyMessage")),
              QStringLiteral("Consignments appear here after manager approval. Generate and approve the DDS evidence snapshot "
                             "before recording shipment."));
    EXPECT_EQ(shownCards(screen), 0);
    saveSnapshot(host.get(), QStringLiteral("record_shipment_empty_1200"));
    screen->setQueue(ShipmentQueue::inTransit);
    settle();
    EXPECT_EQ(labelText(QStringLiteral("shipmentInTransitEmptyTitle")), QStringLiteral("No consignments in transit"));
    EXPECT_EQ(labelText(QStringLiteral("shipmentInTransitEmptyMessage")),
              QStringLiteral("Record shipment handoff first, then confirm delivery when the buyer receives the coffee."));
}

TEST_F(RecordShipmentScreenTest, AFailedLoadShowsOnlyWhileNoConsignmentsAreOnScreen)
{
    // The raw backend text is chosen so that it can be recognised: the message shown must be the
    // friendly wording and must not contain it.
    refuse(QStringLiteral("list_exporter_consignments"), QStringLiteral("permission denied for consignments"));
    ExporterRecordShipmentScreen *screen = openScreen(420);
    EXPECT_EQ(labelText(QStringLiteral("shipmentsLoadFailedTitle")), QStringLiteral("Shipments could not be loaded"));
    EXPECT_EQ(labelText(QStringLiteral("shipmentsLoadFailedMessage")),
              QStringLiteral("Your account does not have access to these records."));
    EXPECT_FALSE(labelText(QStringLiteral("shipmentsLoadFailedMessage")).contains(QStringLiteral("permission denied")));
    // The card offers no button of its own: a pull reads again.
    EXPECT_TRUE(named(QStringLiteral("shipmentsLoadFailed"))->findChildren<QPushButton *>().isEmpty());
    // Without data there are no counts to show, so the overview is absent instead of claiming
    // zeros.
    EXPECT_FALSE(named(QStringLiteral("shipmentOverview")));
    EXPECT_TRUE(VisualChecks::pageFaults(host.get()).isEmpty()) << VisualChecks::pageFaults(host.get()).join('\n').toStdString();
    saveSnapshot(host.get(), QStringLiteral("record_shipment_load_failed_420"));

    // A pull loads again; rows arrive.
    answer(QStringLiteral("list_exporter_consignments"), shipmentRows());
    screen->listView()->pullToRefresh();
    // Waiting for the cards as well matters: with settled() alone the wait could end before the
    // pull has started its read.
    ASSERT_TRUE(waitUntil([screen] { return settled(screen) && shownCards(screen) == 2; }));
    settle();
    EXPECT_FALSE(named(QStringLiteral("shipmentsLoadFailed")));

    // With rows on screen, a failed reload keeps them and shows nothing; the failure is kept.
    refuse(QStringLiteral("list_exporter_consignments"), QStringLiteral("timeout"));
    screen->reload();
    // Checked straight after reload(), before the test waits, so that the read is still running
    // when the spinner is looked for.
    EXPECT_FALSE(named(QStringLiteral("shipmentsLoading"))); // no spinner over rows
    ASSERT_TRUE(waitUntil([screen] { return settled(screen); }));
    settle();
    EXPECT_EQ(shownCards(screen), 2);
    EXPECT_FALSE(named(QStringLiteral("shipmentsLoadFailed")));
    // The failure stays readable from the screen even though no card reports it.
    EXPECT_FALSE(screen->loadFailure().isEmpty());
}

TEST_F(RecordShipmentScreenTest, ALateOlderReadNeverReplacesANewerList)
{
    // The first read answers last, with the list as it was before a shipment was recorded.
    int call = 0;
    // The counter is a local captured by reference, so the handler must not run once the test body
    // has returned.
    m_backend.onRpc(QStringLiteral("list_exporter_consignments"), [&call](const QJsonObject &) {
        ++call;
        FakeReply reply = FakeReply::json(
            200, call == 1 ? QJsonArray{shipmentRow("1", "approved_for_dispatch")} : QJsonArray{shipmentRow("1", "shipped")});
        // Reverses the arrival order: the first request gets the old approved row after 600 ms,
        // later ones get the shipped row at once.
        reply.delayMs = call == 1 ? 600 : 0;
        return reply;
    });
    // Uses showScreen because openScreen would wait for the slow first read, and the two reads
    // would no longer overlap.
    auto *screen = showScreen<ExporterRecordShipmentScreen>(1200, 900);
    // Makes sure the first request has reached the backend before the second is sent, which fixes
    // which of them gets the old list.
    ASSERT_TRUE(waitUntil([&call] { return call == 1; }));
    screen->reload();
    // Waits for both reads. Checking sooner could pass before the old reply had its chance to
    // overwrite the list; had it won, the counts would be 1 ready and 0 in transit.
    ASSERT_TRUE(waitUntil([screen] { return screen->readsInFlight() == 0; }));
    settle();
    EXPECT_EQ(screen->model().counts().ready, 0);
    EXPECT_EQ(screen->model().counts().inTransit, 1);
}

TEST_F(RecordShipmentScreenTest, ACardLeadsToFulfilmentOnlyWithAnApprovedCompleteStatement)
{
    answer(QStringLiteral("list_exporter_consignments"), shipmentRows());
    struct Case
    {
        const char *name;
        ShipmentQueue queue;
        QJsonValue snapshot; // undefined: the read fails
        const char *page;
        // How often the snapshot may be fetched for one click. A shipment already in transit needs
        // none.
        int snapshotReads;
    };
    // The in-transit case answers null, which would lead to the statement screen if it were
    // consulted. Reaching the fulfilment form with 0 reads shows that the snapshot plays no part
    // there.
    const QList<Case> cases{
        {"in transit", ShipmentQueue::inTransit, QJsonValue(), "ExporterConsignmentFulfilmentScreen:3", 0},
        {"complete and approved", ShipmentQueue::ready, shipmentSnapshot("complete", true), "ExporterConsignmentFulfilmentScreen:1", 1},
        {"complete, not approved", ShipmentQueue::ready, shipmentSnapshot("complete", false), "ExporterDdsScreen:1", 1},
        {"approved, incomplete", ShipmentQueue::ready, shipmentSnapshot("incomplete", true), "ExporterDdsScreen:1", 1},
        {"no snapshot", ShipmentQueue::ready, QJsonValue(QJsonValue::Null), "ExporterDdsScreen:1", 1},
        {"snapshot read fails", ShipmentQueue::ready, QJsonValue(QJsonValue::Undefined), "ExporterDdsScreen:1", 1},
    };
    // One screen serves all cases, so each has to close its page and let the reload finish before
    // the next begins.
    ExporterRecordShipmentScreen *screen = openScreen(1200);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        opened.clear();
        if (c.snapshot.isUndefined())
            refuse(QStringLiteral("get_exporter_consignment_dds_snapshot"), QStringLiteral("lineage unavailable"));
        else
            answer(QStringLiteral("get_exporter_consignment_dds_snapshot"), c.snapshot);
        // The queue must be switched before the click: row 0 is id 3 in transit but id 1 in the
        // ready queue.
        screen->setQueue(c.queue);
        settle();
        clickCard(screen, 0);
        // Two routes mean this screen plus the page opened from the card. The wait also covers the
        // snapshot read that comes first for ready cards.
        ASSERT_TRUE(waitUntil([this] { return navigator->count() == 2; }));
        settle();
        EXPECT_EQ(opened, QStringList{QString::fromLatin1(c.page)});
        EXPECT_EQ(calls.value("get_exporter_consignment_dds_snapshot").size(), c.snapshotReads);
        // The guard keeps at(0) away from an empty list when no read was expected.
        if (c.snapshotReads > 0)
            EXPECT_EQ(calls.value("get_exporter_consignment_dds_snapshot").at(0), (QJsonObject{{"p_consignment", "1"}}));
        // Closing the page reloads the list.
        const int before = rpcCount(QStringLiteral("list_exporter_consignments"));
        navigator->pop();
        // The count has to rise first. Right after the pop no read may be running yet, so
        // settled() alone could be true too early.
        ASSERT_TRUE(waitUntil([this, before, screen] {
            return rpcCount(QStringLiteral("list_exporter_consignments")) > before && settled(screen);
        }));
        settle();
    }
}

TEST_F(RecordShipmentScreenTest, AFulfilmentResultMovesTheCardAtOnceThenReloads)
{
    answer(QStringLiteral("list_exporter_consignments"), shipmentRows());
    answer(QStringLiteral("get_exporter_consignment_dds_snapshot"), shipmentSnapshot("complete", true));
    ExporterRecordShipmentScreen *screen = openScreen(1200);
    clickCard(screen, 0);
    ASSERT_TRUE(waitUntil([this] { return navigator->count() == 2; }));
    settle();
    ASSERT_EQ(topPage(), QStringLiteral("ExporterConsignmentFulfilmentScreen"));

    // The backend's next list still says approved: the card moved at once all the same.
    const int before = rpcCount(QStringLiteral("list_exporter_consignments"));
    m_backend.onRpc(QStringLiteral("list_exporter_consignments"), [](const QJsonObject &) {
        FakeReply reply = FakeReply::json(200, shipmentRows());
        // The delay leaves time to look at the counts before this list arrives, and settle() has
        // to return within it. Since the list still has id 1 as approved, the new counts can come
        // from the returned result alone.
        reply.delayMs = 400;
        return reply;
    });
    navigator->popWithResult(QVariantMap{{"exporter_consignment_id", "1"}, {"status", "shipped"}});
    settle();
    // Id 1 has moved: ready goes from 2 to 1 and in transit from 1 to 2.
    EXPECT_EQ(screen->model().counts().ready, 1);
    EXPECT_EQ(screen->model().counts().inTransit, 2);
    ASSERT_TRUE(named<QPushButton>(QStringLiteral("shipmentChipInTransit")));
    EXPECT_EQ(named<QPushButton>(QStringLiteral("shipmentChipInTransit"))->text(), QStringLiteral("In transit (2)"));
    // The ready queue is still selected, so the label counts its one remaining card, id 4.
    EXPECT_EQ(labelText(QStringLiteral("shipmentCount")), QStringLiteral("1 consignment"));
    ASSERT_TRUE(waitUntil([this, before] { return rpcCount(QStringLiteral("list_exporter_consignments")) == before + 1; }));
    // Once this reply is in, the list read from the backend replaces the moved card: id 1 is ready
    // again, which leaves id 3 alone in transit for the steps below.
    ASSERT_TRUE(waitUntil([screen] { return settled(screen); }));

    // A result without a status changes nothing and reads nothing; Back only reloads.
    answer(QStringLiteral("list_exporter_consignments"), shipmentRows());
    screen->setQueue(ShipmentQueue::inTransit);
    settle();
    // The first result is a valid map without a status. The second is an invalid QVariant, which
    // here selects the plain pop().
    for (const QVariant &result : {QVariant(QVariantMap{{"exporter_consignment_id", "3"}}), QVariant()}) {
        clickCard(screen, 0);
        ASSERT_TRUE(waitUntil([this] { return navigator->count() == 2; }));
        // Taken while the page is still open, so the difference below counts just the reads caused
        // by closing it.
        const int reads = rpcCount(QStringLiteral("list_exporter_consignments"));
        if (result.isValid())
            navigator->popWithResult(result);
        else
            navigator->pop();
        // Gives a reload the chance to start before the wait, which would otherwise be satisfied
        // at once.
        settle();
        ASSERT_TRUE(waitUntil([screen] { return settled(screen); }));
        EXPECT_EQ(rpcCount(QStringLiteral("list_exporter_consignments")), reads + (result.isValid() ? 0 : 1));
        EXPECT_EQ(screen->model().counts().inTransit, 1);
    }
}

TEST_F(RecordShipmentScreenTest, TheWorkflowTickReloadsAndThePageIsRegistered)
{
    // Starts with an empty list, so the 2 ready cards expected later must come from the reload and
    // not from the first load.
    answer(QStringLiteral("list_exporter_consignments"), QJsonArray{});
    ExporterRecordShipmentScreen *screen = openScreen(1200);
    answer(QStringLiteral("list_exporter_consignments"), shipmentRows());
    ExporterWorkflowRefresh::instance().refresh();
    ASSERT_TRUE(waitUntil([screen] { return settled(screen) && screen->model().counts().ready == 2; }));

    // Removes the stubs first, so that finding the page afterwards proves registerAll() added it.
    PageRegistry::clear();
    PageCatalogue::registerAll();
    EXPECT_TRUE(PageRegistry::contains(QStringLiteral("ExporterRecordShipmentScreen")));
}
