// The sync centre's list: rows laid out under each other, the list as tall as its rows, and
// a change repainting only what it moved or changed. A list of 10,000 queued events that
// grows by one at the end must not paint the rows in sight again.
#include "widgets/sync_list_view.h"

#include <QtCore/QStringListModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr int kListGap = 8;

// Rows of 48 px (a row whose text starts with "tall" is 96 px) that note which rows they
// painted.
class CountingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    mutable std::set<int> painted;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painted.insert(index.row());
        QStyledItemDelegate::paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return {200, index.data().toString().startsWith(QLatin1String("tall")) ? 96 : 48};
    }
};

// The list inside a scrolling page 300 px tall: rows 0 to 6 are in sight.
struct ListOnAPage {
    QScrollArea page;
    QStringListModel model;
    CountingDelegate *delegate = nullptr;
    SyncListView *list = nullptr;

    explicit ListOnAPage(bool uniform, int rows)
    {
        QStringList texts;
        for (int i = 0; i < rows; ++i)
            texts.append(QStringLiteral("row %1").arg(i));
        model.setStringList(texts);
        auto *content = new QWidget;
        // As the sync centre's column: growing repaints only what the new height exposes.
        content->setAttribute(Qt::WA_StaticContents);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        list = new SyncListView(kListGap, content);
        delegate = new CountingDelegate(list);
        list->setItemDelegate(delegate);
        list->setUniformItemSizes(uniform);
        list->setModel(&model);
        column->addWidget(list);
        column->addStretch(1);
        page.setWidgetResizable(true);
        page.setWidget(content);
        page.resize(320, 300);
        page.show();
        settle();
    }
    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    // The rows painted by what `change` did, once the page has caught up.
    template <typename Change>
    std::set<int> paintedBy(Change change)
    {
        settle();
        delegate->painted.clear();
        change();
        settle();
        return delegate->painted;
    }
};

std::set<int> rowsFrom(int first, int last)
{
    std::set<int> out;
    for (int row = first; row <= last; ++row)
        out.insert(row);
    return out;
}

TEST(SyncListView, RowsLieUnderEachOtherAndTheListIsAsTallAsThey)
{
    for (const bool uniform : {true, false}) {
        ListOnAPage page(uniform, 20);
        SyncListView &list = *page.list;
        EXPECT_EQ(list.height(), 20 * 48 - kListGap) << "uniform " << uniform;
        EXPECT_EQ(list.visualRect(page.model.index(3)), QRect(0, 3 * 48, list.viewport()->width(), 48));
        EXPECT_EQ(list.indexAt(QPoint(10, 3 * 48 + 5)).row(), 3);
        EXPECT_FALSE(list.indexAt(QPoint(10, 20 * 48 + 5)).isValid());
        EXPECT_EQ(page.delegate->painted, rowsFrom(0, 6)) << "only the rows in sight are painted";
    }
}

TEST(SyncListView, AChangeRepaintsOnlyWhatItMovedOrChanged)
{
    for (const bool uniform : {true, false}) {
        ListOnAPage page(uniform, 1000);
        QStringListModel &model = page.model;
        // A row that joins at the end moves no row in sight.
        EXPECT_EQ(page.paintedBy([&] {
            model.insertRows(model.rowCount(), 1);
            model.setData(model.index(model.rowCount() - 1), QStringLiteral("row new"));
        }),
                  std::set<int>())
            << "uniform " << uniform;
        EXPECT_EQ(page.list->height(), 1001 * 48 - kListGap);
        // A row whose data changed repaints that row alone.
        EXPECT_EQ(page.paintedBy([&] { model.setData(model.index(2), QStringLiteral("row two")); }), std::set<int>{2});
        // A row inserted in sight repaints itself and the rows it pushed down.
        EXPECT_EQ(page.paintedBy([&] { model.insertRows(3, 1); }), rowsFrom(3, 6));
        // A row removed in sight repaints the rows that moved up into its place.
        EXPECT_EQ(page.paintedBy([&] { model.removeRows(1, 1); }), rowsFrom(1, 6));
        EXPECT_EQ(page.list->height(), 1001 * 48 - kListGap);
    }
}

TEST(SyncListView, ARowThatGrowsMovesTheRowsBelowIt)
{
    ListOnAPage page(false, 10);
    EXPECT_EQ(page.paintedBy([&] { page.model.setData(page.model.index(1), QStringLiteral("tall row")); }),
              rowsFrom(1, 5));
    EXPECT_EQ(page.list->visualRect(page.model.index(1)).height(), 96);
    EXPECT_EQ(page.list->visualRect(page.model.index(2)).top(), 48 + 96);
    EXPECT_EQ(page.list->height(), 11 * 48 - kListGap);
}

} // namespace
