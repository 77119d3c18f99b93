/*
 * Checks a tab strip that shows tabs only whole and brings out its arrows when the titles are too
 * wide for it. TabLine builds and shows the strip, and the tests compare what it reports, its
 * first and last shown index, with the geometry of its tab bar and scroll view. Changes may take
 * effect through posted events, so clicks, choices and new titles are followed by settle() before
 * results are read. The last test sets a plain QTabBar with the same titles, style and width
 * against the strip, to show that the page audit tells the two apart.
 */
#include "support/test_environment.h"
#include "support/visual_checks.h"
#include "widgets/whole_tab_strip.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Five filter titles on a strip `width` px wide.
struct TabLine
{
    explicit TabLine(int width)
    {
        strip = std::make_unique<WholeTabStrip>();
        for (const char *title : {"All (24)", "Pending (6)", "Approved (6)", "Disbursed (6)", "Rejected (6)"})
            strip->tabBar()->addTab(QString::fromLatin1(title));
        // Titles and style are in place before the strip is shown, so the first settle() already
        // works with the final tab widths.
        strip->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 8px 10px; font-size: 14px; }"));
        strip->resize(width, 40);
        strip->show();
        settle();
    }
    static void settle()
    {
        // One pass may not be enough: handling a layout request can resize a child, which posts
        // further events for the next pass.
        for (int pass = 0; pass < 4; ++pass) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // This lookup and the next go by object name and give null for an unknown one, so the tests
    // rely on these names matching the strip's.
    QScrollArea *view() const { return strip->findChild<QScrollArea *>(QStringLiteral("tabStripView")); }
    QToolButton *arrow(const char *name) const { return strip->findChild<QToolButton *>(QString::fromLatin1(name)); }
    // The part of the bar in view, in the bar's coordinates.
    QRect shown() const
    {
        // The scroll value is the bar's x at the view's left edge: value 90 with a view 300 wide
        // covers x 90 to 389.
        return QRect(view()->horizontalScrollBar()->value(), 0, view()->viewport()->width(), strip->tabBar()->height());
    }
    // The tabs that show only in part; and that the arrows leave room for what is shown.
    QStringList cutTabs() const
    {
        QStringList cut;
        QTabBar *bar = strip->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            const QRect seen = tab.intersected(shown());
            // An empty overlap is a tab wholly out of view, which is allowed. A tab at x 280 to
            // 369 in a view of 0 to 299 overlaps by 20 of its 90 px and counts as cut.
            if (!seen.isEmpty() && seen.width() < tab.width())
                cut.append(bar->tabText(i));
        }
        return cut;
    }
    std::unique_ptr<WholeTabStrip> strip;
};

TEST(WholeTabStrip, ShowsWholeTitlesOnlyAndItsArrowsOnlyWhenTheyDoNotAllFit)
{
    for (int width : {200, 358, 388, 420, 470, 700}) {
        TabLine line(width);
        QTabBar *bar = line.strip->tabBar();
        // Text widths depend on the font in use, so whether the titles fit is worked out here
        // rather than written down for each width.
        const bool fits = bar->sizeHint().width() <= width;
        EXPECT_EQ(line.arrow("tabStripForward")->isVisible(), !fits) << width;
        EXPECT_EQ(line.arrow("tabStripBack")->isVisible(), !fits) << width;
        EXPECT_TRUE(line.cutTabs().isEmpty()) << width << ": " << line.cutTabs().join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(line.strip->firstShown(), 0) << width;
        if (fits) {
            EXPECT_EQ(line.strip->lastShown(), bar->count() - 1) << width;
            continue;
        }
        // The tabs in view end before the arrows.
        const QPoint viewEnd = line.view()->mapTo(line.strip.get(), QPoint(line.view()->width(), 0));
        // x() is relative to the arrow's parent, so the comparison holds only while the arrow sits
        // directly in the strip.
        EXPECT_LE(viewEnd.x(), line.arrow("tabStripBack")->x()) << width;
        EXPECT_FALSE(line.arrow("tabStripBack")->isEnabled()) << width;
        EXPECT_TRUE(line.arrow("tabStripForward")->isEnabled()) << width;
    }
}

TEST(WholeTabStrip, ArrowsMoveByOneTabAndChoosingATabBringsItWholeIntoView)
{
    TabLine line(388);
    QTabBar *bar = line.strip->tabBar();
    ASSERT_TRUE(line.arrow("tabStripForward")->isVisible());
    const int lastAtStart = line.strip->lastShown();
    // With the last tab already in view the forward arrow would have nowhere to go, and the steps
    // below would prove nothing.
    ASSERT_LT(lastAtStart, bar->count() - 1);

    line.arrow("tabStripForward")->click();
    TabLine::settle();
    EXPECT_EQ(line.strip->firstShown(), 1);
    EXPECT_TRUE(line.cutTabs().isEmpty()) << line.cutTabs().join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(bar->currentIndex(), 0) << "the arrows move the line, not the choice";

    // At the end the line shows as many tabs as fit, and the forward arrow rests.
    for (int i = 0; i < bar->count(); ++i)
        line.arrow("tabStripForward")->click();
    // click() does nothing on a disabled button, so the loop can click once per tab without
    // counting how many steps are left.
    TabLine::settle();
    EXPECT_EQ(line.strip->lastShown(), bar->count() - 1);
    EXPECT_FALSE(line.arrow("tabStripForward")->isEnabled());
    EXPECT_TRUE(line.arrow("tabStripBack")->isEnabled());
    EXPECT_TRUE(line.cutTabs().isEmpty());

    // Choosing a tab out of view (by keyboard or code) brings it back into view.
    bar->setCurrentIndex(1);
    TabLine::settle();
    // From the end of the line the chosen tab comes in at the left and is the first shown; the
    // last tab, chosen next, comes in at the right and is the last shown.
    EXPECT_EQ(line.strip->firstShown(), 1);
    EXPECT_TRUE(line.cutTabs().isEmpty());
    bar->setCurrentIndex(bar->count() - 1);
    TabLine::settle();
    EXPECT_EQ(line.strip->lastShown(), bar->count() - 1);
    EXPECT_TRUE(line.cutTabs().isEmpty());
}

TEST(WholeTabStrip, ATitleThatGrowsFitsTheLineAgain)
{
    TabLine line(700);
    QTabBar *bar = line.strip->tabBar();
    ASSERT_FALSE(line.arrow("tabStripForward")->isVisible());
    // The strip keeps its 700 px, so the arrows must answer to the bar's new width and not only to
    // a resize.
    bar->setTabText(3, QStringLiteral("Disbursed and collected by the farmers (1,250)"));
    TabLine::settle();
    EXPECT_TRUE(line.arrow("tabStripForward")->isVisible()) << "the titles no longer fit";
    EXPECT_TRUE(line.cutTabs().isEmpty()) << line.cutTabs().join(QStringLiteral(", ")).toStdString();
    bar->setTabText(3, QStringLiteral("Disbursed (6)"));
    TabLine::settle();
    EXPECT_FALSE(line.arrow("tabStripForward")->isVisible());
}

TEST(WholeTabStrip, ThePageAuditFindsATitleUnderAPlainTabBarsArrowsAndNoneOnTheStrip)
{
    QWidget page;
    page.resize(388, 120);
    auto *plain = new QTabBar(&page);
    plain->setUsesScrollButtons(true);
    // Without expanding or eliding, the tabs keep their full width and run past 388 px, which
    // brings out the bar's own scroll buttons.
    plain->setExpanding(false);
    plain->setElideMode(Qt::ElideNone);
    for (const char *title : {"All (24)", "Pending (6)", "Approved (6)", "Disbursed (6)", "Rejected (6)"})
        plain->addTab(QString::fromLatin1(title));
    plain->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 8px 10px; font-size: 14px; }"));
    plain->setGeometry(0, 0, 388, 40);
    page.show();
    TabLine::settle();
    const QStringList faults = VisualChecks::tabsUnderScrollButtons(&page);
    ASSERT_EQ(faults.size(), 1) << faults.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(faults.first().contains(QStringLiteral("\"Disbursed (6)\""))) << faults.first().toStdString();

    TabLine line(388);
    EXPECT_TRUE(VisualChecks::tabsUnderScrollButtons(line.strip.get()).isEmpty());
}

} // namespace
