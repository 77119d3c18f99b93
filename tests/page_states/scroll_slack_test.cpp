#include "screens/exporter/exporter_responsive_layout.h"
#include "support/test_environment.h"
#include "support/visual_checks.h"
#include "widgets/scroll_slack.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QStringListModel>
#include <QtTest/QTest>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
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
            QCoreApplication::processEvents();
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

// A block that is 6 px taller at the width a scroll bar leaves, as a list sized to its rows
// wraps a line more when narrower.
class NarrowerIsTaller : public QWidget
{
public:
    explicit NarrowerIsTaller(int fullWidth) : m_fullWidth(fullWidth) { setFixedHeight(796); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        setFixedHeight(width() >= m_fullWidth ? 796 : 802);
    }

private:
    int m_fullWidth;
};

TEST(ScrollSlack, AListPageThatFitsOnlyWithoutItsBarSettlesWithoutOne)
{
    // 24 + 796 + 24 fills the 844 px view exactly; with a bar the block is 6 px taller. The
    // bar's resizes of the viewport once reset the bottom margin the fitter shortened, so the
    // bar came and went for ever.
    auto *block = new NarrowerIsTaller(600 - 48);
    ExporterListView view({block}, QMargins(24, 24, 24, 24));
    view.resize(600, 844);
    view.show();
    // Shown with the bar first, as after a reload that was taller.
    block->setFixedHeight(900);
    SlackPage::settle();
    block->setFixedHeight(802);
    SlackPage::settle();
    int flips = 0;
    QObject::connect(view.verticalScrollBar(), &QScrollBar::rangeChanged, [&flips] { ++flips; });
    QTest::qWait(150); // a bar that comes and goes would have flipped by now
    SlackPage::settle();
    EXPECT_FALSE(view.verticalScrollBar()->isVisible());
    EXPECT_EQ(flips, 0) << "the bar keeps coming and going";
    EXPECT_TRUE(VisualChecks::needlessScrollBars(&view).isEmpty())
        << VisualChecks::needlessScrollBars(&view).join(QLatin1Char('\n')).toStdString();

    // What started the loop, whatever the order events come in on a busy machine: the bar
    // shown or hidden resizes the viewport, and that alone must not give the margin back.
    QLayout *padded = view.content()->parentWidget()->layout();
    QMargins shortened = padded->contentsMargins();
    shortened.setBottom(18);
    padded->setContentsMargins(shortened);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(padded->contentsMargins().bottom(), 18);
}

// The viewport of an area goes after the area has stopped being one; what watches it must not
// reach the dying area through its own type (undefined behaviour the sanitizers report).
TEST(ScrollSlack, AnAreaWatchedByBothHelpersIsDestroyedCleanly)
{
    struct Case {
        const char *name;
        std::function<QAbstractScrollArea *()> make;
    };
    const Case cases[] = {
        {"a list with its idle bar dropped",
         [] {
             auto *list = new QListView;
             auto *model = new QStringListModel(QStringList(40, QStringLiteral("row")), list);
             list->setModel(model);
             ScrollSlack::dropIdleBar(list);
             return list;
         }},
        {"a page whose slack is absorbed and its idle bar dropped",
         [] {
             auto *area = new QScrollArea;
             area->setWidgetResizable(true);
             auto *content = new QWidget;
             auto *column = new QVBoxLayout(content);
             column->setContentsMargins(0, 0, 0, 20);
             auto *block = new QWidget(content);
             block->setFixedHeight(290);
             column->addWidget(block);
             area->setWidget(content);
             ScrollSlack::absorb(area, column);
             ScrollSlack::dropIdleBar(area);
             return area;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QAbstractScrollArea> area = c.make();
        area->resize(300, 200);
        area->show();
        SlackPage::settle();
        QPointer<QWidget> viewport = area->viewport();
        delete area.data();
        EXPECT_TRUE(area.isNull());
        EXPECT_TRUE(viewport.isNull());
        SlackPage::settle(); // a look queued before the end finds nothing to look at
    }
}

// The page audit finds a bar that scrolls only blank space: content that asks for more
// height than it lays out ends inside the view. A page that does overflow passes.
TEST(ScrollSlack, TheAuditFindsABarOverBlankBelowTheContent)
{
    const struct {
        int cardHeight;
        bool flagged;
    } cases[] = {{200, true}, {800, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cardHeight);
        QScrollArea area;
        area.setFrameShape(QFrame::NoFrame);
        area.setWidgetResizable(true);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *card = new QWidget(content);
        card->setFixedHeight(c.cardHeight);
        column->addWidget(card);
        column->addStretch(1);
        // Measured taller than what it lays out, as a part that asks for too much height.
        content->setMinimumHeight(820);
        area.setWidget(content);
        area.resize(400, 300);
        area.show();
        SlackPage::settle();
        ASSERT_TRUE(area.verticalScrollBar()->isVisible());
        EXPECT_EQ(!VisualChecks::needlessScrollBars(&area).isEmpty(), c.flagged)
            << VisualChecks::needlessScrollBars(&area).join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
