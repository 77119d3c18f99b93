#include "support/test_environment.h"
#include "support/visual_checks.h"
#include "widgets/scroll_slack.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A page of one block `blockHeight` px tall under a 20 px bottom margin, in a 300 px view.
struct SlackPage
{
    explicit SlackPage(int blockHeight)
    {
        area = std::make_unique<QScrollArea>();
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *content = new QWidget;
        column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 20);
        block = new QWidget(content);
        block->setFixedHeight(blockHeight);
        column->addWidget(block);
        area->setWidget(content);
        ScrollSlack::absorb(area.get(), column);
        area->resize(400, 300);
        area->show();
        settle();
    }
    static void settle()
    {
        for (int pass = 0; pass < 4; ++pass) {
            QCoreApplication::sendPostedEvents();
            QTest::qWait(5);
        }
    }
    std::unique_ptr<QScrollArea> area;
    QVBoxLayout *column = nullptr;
    QWidget *block = nullptr;
};

TEST(ScrollSlack, APageAFewPixelsTooTallGivesThemUpFromItsBottomMargin)
{
    struct Case {
        int blockHeight;
        int bottomMargin; // what the margin keeps
        bool scrolls;
    };
    // The view is 300 px: 290 fits with its margin; 300 and 312 give up 20 and 32 - 20
    // would be more than the margin holds; 400 scrolls with its full margin.
    for (const Case &c : {Case{290, 10, false}, Case{300, 0, false}, Case{270, 20, false}, Case{312, 20, true},
                          Case{400, 20, true}}) {
        SCOPED_TRACE(c.blockHeight);
        SlackPage page(c.blockHeight);
        EXPECT_EQ(page.column->contentsMargins().bottom(), c.bottomMargin);
        EXPECT_EQ(page.area->verticalScrollBar()->isVisible(), c.scrolls);
        EXPECT_TRUE(VisualChecks::needlessScrollBars(page.area.get()).isEmpty())
            << VisualChecks::needlessScrollBars(page.area.get()).join(QLatin1Char('\n')).toStdString();
    }
}

TEST(ScrollSlack, TheMarginComesBackWhenTheViewGrowsOrThePageGetsTaller)
{
    SlackPage page(295);
    EXPECT_EQ(page.column->contentsMargins().bottom(), 5);
    page.area->resize(400, 500);
    SlackPage::settle();
    EXPECT_EQ(page.column->contentsMargins().bottom(), 20) << "a view with room keeps the full margin";
    page.area->resize(400, 300);
    SlackPage::settle();
    EXPECT_EQ(page.column->contentsMargins().bottom(), 5);
    page.block->setFixedHeight(600);
    SlackPage::settle();
    EXPECT_EQ(page.column->contentsMargins().bottom(), 20) << "a long page scrolls with its margin";
    EXPECT_TRUE(page.area->verticalScrollBar()->isVisible());
}

} // namespace
