// The processing card lists pick their columns from the list's own width.
#include "widgets/processing/round_robin_card_list.h"

#include <QtGui/QStandardItemModel>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <gtest/gtest.h>

namespace {

TEST(RoundRobinCardList, AScrollBarComingOrGoingKeepsTheColumns)
{
    QStandardItemModel model;
    for (int row = 0; row < 40; ++row)
        model.appendRow(new QStandardItem(QStringLiteral("Card %1").arg(row)));
    QStyledItemDelegate delegate;
    RoundRobinCardList list(&model, &delegate);
    // 752 px holds two columns; the viewport beside a bar is narrower than the 750 px they need.
    list.resize(752, 300);
    list.show();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(list.columnCount(), 2);
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QCoreApplication::sendPostedEvents();
    ASSERT_LT(list.viewport()->width(), 750);
    EXPECT_EQ(list.columnCount(), 2);
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(list.columnCount(), 2);
    list.resize(700, 300);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(list.columnCount(), 1) << "a narrower list still takes one column";
}

} // namespace
