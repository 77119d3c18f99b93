// The export inventory: banner, filters with counts, search, the painted card grid and
// its split and quality entry points.
#include "exporter/exporter_fixture.h"

#include "screens/exporter/exporter_card_grid_view.h"
#include "screens/exporter/exporter_inventory_screen.h"
#include "screens/exporter/inventory_card_delegate.h"
#include "services/exporter/exporter_inventory_model.h"
#include "support/visual_checks.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

// Builds one line as the inventory list call returns it. The receipt number is derived from the
// id, so "i3" carries "WR-i3", which the history dialog later shows in its title. Without a code
// the lot code key is left out of the row altogether, not sent as an empty text.
QJsonObject inventoryRow(const char *id, const char *status, double kg, int bags, const char *origin = "Othaya Dry Mill",
                         const char *code = nullptr)
{
    QJsonObject row{{"exporter_inventory_lot_id", id}, {"inventory_status", status}, {"current_weight_kg", kg},
                    {"current_bag_count", bags}, {"origin_facility_name", origin}, {"coffee_grade", "AA"},
                    {"receipt_number", QStringLiteral("WR-") + QString::fromLatin1(id)}};
    if (code)
        row.insert("source_output_lot_code", code);
    return row;
}

// The list handler reads the lines field at the moment of the call. A test therefore shapes the
// first load by changing the field before open(), and a reload by changing it afterwards.
class InventoryScreenTest : public ExporterFixture
{
protected:
    void SetUp() override
    {
        ExporterFixture::SetUp();
        // The statuses give two available, one quarantined and three other lines. "AVAILABLE" in
        // capitals checks that the counts ignore case, and i1 alone comes from "Kiambu Mill" with
        // a lot code, so a search for that mill has exactly one hit.
        lines = QJsonArray{inventoryRow("i1", "available", 20, 4, "Kiambu Mill", "GO-AA-1"),
                           inventoryRow("i2", "AVAILABLE", 600.5, 12),
                           inventoryRow("i3", "quarantined", 300, 6),
                           inventoryRow("i4", "allocated", 100, 2),
                           inventoryRow("i5", "reserved", 100, 2),
                           inventoryRow("i6", "depleted", 0, 0)};
        // Captures the fixture rather than a copy of the rows, so the reply follows later changes
        // to them.
        m_backend.onRpc(QStringLiteral("list_exporter_inventory"), [this](const QJsonObject &) {
            ++loads;
            return FakeReply::json(200, lines);
        });
    }
    // Waits for the end of loading, not for rows, so it also serves a load that fails. The wait is
    // an EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
    ExporterInventoryScreen *open(int width)
    {
        auto *screen = showScreen<ExporterInventoryScreen>(width, 900);
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        settle();
        return screen;
    }
    QStringList chipTexts() const
    {
        QStringList out;
        // Chips that exist but are hidden are skipped, so the list holds what a user would see.
        for (auto *chip : host->findChildren<QPushButton *>(QStringLiteral("inventoryFilterChip")))
            if (chip->isVisible())
                out << chip->text();
        return out;
    }
    QString metric(const char *name) const
    {
        // A missing metric comes back as a readable marker, so the comparison fails with a clear
        // text instead of a null dereference.
        auto *w = named(QString::fromLatin1(name));
        return w ? w->property("value").toString() : QStringLiteral("<missing>");
    }
    // Presses a card's button, as a pointer would.
    void press(ExporterInventoryScreen *screen, const QString &lineId, InventoryCardDelegate::Action action)
    {
        // The search runs over the filtered lines, so a card hidden by the current filter or
        // search text counts as absent and ends in the failure below the loop.
        ExporterInventoryFilterModel *visibleLines = screen->visibleLines();
        for (int row = 0; row < visibleLines->rowCount(); ++row) {
            const QModelIndex index = visibleLines->index(row, 0);
            if (index.data(ExporterInventoryModel::LineIdRole).toString() != lineId)
                continue;
            // The place of the buttons depends on whether the line is available, so the flag comes
            // from the same row as the card.
            const bool available = index.data(ExporterInventoryModel::StatusRole).toString() == QLatin1String("available");
            const QRect button = InventoryCardDelegate::buttonRect(screen->grid()->cardRect(index), action, available);
            // An action the card does not offer has an empty rectangle. The click then goes to the
            // middle of the card, so a real position is still pressed.
            const QPoint at = button.isEmpty() ? screen->grid()->cardRect(index).center() : button.center();
            // The cards are painted and have no button widgets, so the click goes to the grid's
            // viewport at a computed point.
            QTest::mouseClick(screen->grid()->viewport(), Qt::LeftButton, {}, at);
            settle();
            return;
        }
        ADD_FAILURE() << "no card for " << lineId.toStdString();
    }

    QJsonArray lines;
    // Number of list calls answered by the handler above; comparing it before and after an action
    // shows whether a reload took place.
    int loads = 0;
};

TEST_F(InventoryScreenTest, BannerChipsCountsAndSearch)
{
    auto *screen = open(1050);
    EXPECT_EQ(labelText(QStringLiteral("inventoryTotalLots")), QStringLiteral("6 lots"));
    // 20 kg of i1 plus 600.5 kg of i2; the quarantined, allocated and reserved weights stay out of
    // the sum.
    EXPECT_EQ(metric("metricAvailableKg"), QStringLiteral("620.5 kg"));
    EXPECT_EQ(metric("metricReadyLots"), QStringLiteral("2"));
    EXPECT_EQ(metric("metricQuarantined"), QStringLiteral("1"));
    // Allocated, reserved and depleted lines share the last chip, so the three groups add up to
    // the total: 2 + 1 + 3 = 6.
    EXPECT_EQ(chipTexts(), (QStringList{"All (6)", "Available (2)", "Quarantined (1)", "Committed / other (3)"}));
    EXPECT_EQ(labelText(QStringLiteral("inventoryCountLine")), QStringLiteral("6 lots"));
    EXPECT_NE(named(QStringLiteral("inventoryQuickActions")), nullptr);
    EXPECT_TRUE(VisualChecks::pageFaults(host.get()).isEmpty()) << VisualChecks::pageFaults(host.get()).join('\n').toStdString();
    saveSnapshot(host.get(), QStringLiteral("exporter_inventory_1050"));

    // The blanks around the text and the mixed case must not matter: it still finds "Kiambu Mill"
    // on i1, whose lot code is then the title of the one visible row.
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("inventorySearch"), QStringLiteral("  kIAMBU ")));
    EXPECT_EQ(labelText(QStringLiteral("inventoryCountLine")), QStringLiteral("1 lot \u00B7 filtered"));
    EXPECT_EQ(screen->visibleLines()->index(0, 0).data(ExporterInventoryModel::TitleRole).toString(), QStringLiteral("GO-AA-1"));
    // The banner and chips count every line, whatever the search.
    EXPECT_EQ(chipTexts().first(), QStringLiteral("All (6)"));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("inventorySearchClear")));
    EXPECT_EQ(screen->searchField()->text(), QString());
    EXPECT_EQ(labelText(QStringLiteral("inventoryCountLine")), QStringLiteral("6 lots"));

    screen->setFilter(InventoryStatusFilter::available);
    settle();
    // Both spellings of the available status pass the filter, i1 and i2.
    EXPECT_EQ(labelText(QStringLiteral("inventoryCountLine")), QStringLiteral("2 lots \u00B7 filtered"));
    screen->setFilter(InventoryStatusFilter::other);
    settle();
    EXPECT_EQ(labelText(QStringLiteral("inventoryCountLine")), QStringLiteral("3 lots \u00B7 filtered"));
    // A reload after which nothing is "other": the chip goes and nothing matches.
    lines = QJsonArray{inventoryRow("i1", "available", 20, 4)};
    screen->listView()->pullToRefresh();
    // The reload is asynchronous, so the number of chips tells when the new row has arrived:
    // "Committed / other" goes and three remain.
    ASSERT_TRUE(waitUntil([&] { return chipTexts().size() == 3; }));
    // The chosen filter outlives its chip. The remaining available line does not pass it, so the
    // page shows the no-match view, and "Show all" is the way back to the full list.
    EXPECT_EQ(screen->filter(), InventoryStatusFilter::other);
    EXPECT_NE(named(QStringLiteral("inventoryNoMatch")), nullptr);
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("inventoryShowAll")));
    settle();
    EXPECT_EQ(screen->filter(), InventoryStatusFilter::all);
    EXPECT_EQ(named(QStringLiteral("inventoryNoMatch")), nullptr);
    // One line takes the singular, and the "filtered" suffix is gone with the filter.
    EXPECT_EQ(labelText(QStringLiteral("inventoryCountLine")), QStringLiteral("1 lot"));
}

TEST_F(InventoryScreenTest, OnlyCommittedLinesHideTheQuickActions)
{
    // Set before the screen opens, so the first load already returns lines that are neither
    // available nor quarantined.
    lines = QJsonArray{inventoryRow("i4", "allocated", 100, 2), inventoryRow("i5", "reserved", 100, 2)};
    open(799);
    EXPECT_EQ(named(QStringLiteral("inventoryQuickActions")), nullptr);
    EXPECT_EQ(metric("metricReadyLots"), QStringLiteral("0"));
    EXPECT_EQ(metric("metricAvailableKg"), QStringLiteral("0 kg"));
    // The available and quarantined chips stay with a count of zero, whereas the last chip
    // disappears when its count is zero, as the reload in the previous test shows.
    EXPECT_EQ(chipTexts(), (QStringList{"All (2)", "Available (0)", "Quarantined (0)", "Committed / other (2)"}));
    saveSnapshot(host.get(), QStringLiteral("exporter_inventory_799_committed"));
}

TEST_F(InventoryScreenTest, SplitChecksTheEntryThenSendsItAndReloads)
{
    auto *screen = open(1050);
    answer(QStringLiteral("split_exporter_inventory_lot_fifo"), QJsonObject{{"child", "i1-b"}});
    press(screen, QStringLiteral("i1"), InventoryCardDelegate::Action::split);
    ASSERT_NE(Ui::waitFor<QWidget>(host.get(), QStringLiteral("inventorySplitDialog")), nullptr);
    saveSnapshot(host.get(), QStringLiteral("exporter_inventory_split_dialog"));
    // 20 kg is the whole weight of i1. A split must stay below it, so this entry is refused
    // although 3 of 4 bags would be fine.
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("splitWeightField"), QStringLiteral("20")));
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("splitBagsField"), QStringLiteral("3")));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("splitConfirm")));
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("Enter valid split quantities below the line totals."));
    // The refusal comes from the check on the entry itself, so no request has left the screen.
    EXPECT_TRUE(calls.value(QStringLiteral("split_exporter_inventory_lot_fifo")).isEmpty());

    // Both counters are read just before the successful split, so the increases checked below come
    // from it and not from the opening load.
    const int ticks = ExporterWorkflowRefresh::instance().value();
    const int loadsBefore = loads;
    press(screen, QStringLiteral("i1"), InventoryCardDelegate::Action::split);
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("splitWeightField"), QStringLiteral(" 19.5 ")));
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("splitBagsField"), QStringLiteral("3")));
    // The typed figures survive a press beside the dialog (a fixed wait shows it stays).
    QPointer<ResponsiveModal> splitModal(ResponsiveModal::of(named(QStringLiteral("inventorySplitDialog"))));
    // The guarded pointer turns null if the modal is deleted, so the check after the wait can tell
    // a closed dialog without touching freed memory.
    ASSERT_NE(splitModal, nullptr);
    splitModal->pressBarrier();
    QTest::qWait(150);
    ASSERT_TRUE(splitModal && splitModal->isVisible());
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("splitConfirm")));
    // Waits for this exact text, since the message of the refused entry may still be on screen.
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("Inventory line split successfully."); }));
    // The first recorded call is this one, as the refused entry sent nothing. The weight typed as
    // " 19.5 " goes out as a plain number without its blanks.
    EXPECT_EQ(calls.value(QStringLiteral("split_exporter_inventory_lot_fifo")).first(),
              (QJsonObject{{"p_inventory_lot", "i1"}, {"p_split_weight_kg", 19.5}, {"p_split_bags", 3}}));
    EXPECT_GT(ExporterWorkflowRefresh::instance().value(), ticks);
    EXPECT_GT(loads, loadsBefore);

    // The handler's rows did not change with the split, so i1 still has 20 kg and 4 bags. The
    // entry of 5 kg and 1 bag passes the local check, and the backend's own message reaches the
    // user.
    refuse(QStringLiteral("split_exporter_inventory_lot_fifo"), QStringLiteral("Line is locked by a draft"));
    press(screen, QStringLiteral("i1"), InventoryCardDelegate::Action::split);
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("splitWeightField"), QStringLiteral("5")));
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("splitBagsField"), QStringLiteral("1")));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("splitConfirm")));
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("Line is locked by a draft"); }));
}

TEST_F(InventoryScreenTest, QuarantinedCardsOfferOnlyTheHistory)
{
    auto *screen = open(1050);
    answer(QStringLiteral("list_exporter_quality_events"),
           QJsonArray{QJsonObject{{"event_type", "sample_drawn"}, {"recorded_at", "2026-03-01T08:00:00Z"}}});
    // Where "Split" would be on an available card, a quarantined card has nothing.
    const QModelIndex quarantined = [&] {
        // Looks the row up by id, so the test does not depend on the order of the cards. An
        // unknown id gives an invalid index, which the assertion below catches.
        for (int row = 0; row < screen->visibleLines()->rowCount(); ++row)
            if (screen->visibleLines()->index(row, 0).data(ExporterInventoryModel::LineIdRole) == QStringLiteral("i3"))
                return screen->visibleLines()->index(row, 0);
        return QModelIndex();
    }();
    ASSERT_TRUE(quarantined.isValid());
    const QRect card = screen->grid()->cardRect(quarantined);
    // With the available flag off the split button has no rectangle. The click below uses the
    // rectangle it would have with the flag on, to show that the spot does nothing.
    EXPECT_TRUE(InventoryCardDelegate::buttonRect(card, InventoryCardDelegate::Action::split, false).isEmpty());
    QTest::mouseClick(screen->grid()->viewport(), Qt::LeftButton, {},
                      InventoryCardDelegate::buttonRect(card, InventoryCardDelegate::Action::split, true).center());
    settle();
    EXPECT_EQ(named(QStringLiteral("inventorySplitDialog")), nullptr);
    press(screen, QStringLiteral("i3"), InventoryCardDelegate::Action::history);
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("qualityHistoryCount")) != nullptr; }));
    EXPECT_EQ(labelText(QStringLiteral("qualityHistoryCount")), QStringLiteral("1 event"));
    EXPECT_EQ(labelText(QStringLiteral("modalTitle")), QStringLiteral("QC history \u00B7 WR-i3"));
    EXPECT_EQ(calls.value(QStringLiteral("list_exporter_quality_events")).first().value("p_inventory_lot").toString(),
              QStringLiteral("i3"));
}

TEST_F(InventoryScreenTest, FailedFirstLoadAndEmptyWarehouse)
{
    // Replaces the answer from SetUp before the screen opens, so the very first load fails and
    // there are no rows to fall back on.
    refuse(QStringLiteral("list_exporter_inventory"), QStringLiteral("permission denied for table exporter_inventory"), 403);
    ExporterInventoryScreen *screen = open(1050);
    // The one error view: what could not be loaded, the failure in words, and Retry.
    EXPECT_EQ(labelText(QStringLiteral("errorStateTitle")), QStringLiteral("Inventory could not be loaded"));
    EXPECT_TRUE(screen->hasFailure());
    EXPECT_TRUE(VisualChecks::internalErrorTexts(host.get()).isEmpty())
        << VisualChecks::internalErrorTexts(host.get()).join('\n').toStdString();
    saveSnapshot(host.get(), QStringLiteral("exporter_inventory_load_failed"));
    // The new answer has to be in place before Retry is pressed; a successful load without rows
    // then shows the empty state instead of the error.
    answer(QStringLiteral("list_exporter_inventory"), QJsonArray());
    QSignalSpy reloaded(screen, &ExporterInventoryScreen::reloaded);
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("errorStateRetry")));
    // The reload may finish while the click is still being processed, and wait() sees just later
    // signals, so the count is checked first.
    ASSERT_TRUE(reloaded.count() > 0 || reloaded.wait(5000));
    settle();
    EXPECT_FALSE(screen->hasFailure());
    EXPECT_EQ(labelText(QStringLiteral("emptyStateTitle")), QStringLiteral("No inventory on hand"));
}

} // namespace
