// The activity ledger's chrome at the widths either side of its 900 px threshold: the type
// chips show whole and say when more lie beyond the row, the list is never wider than its
// viewport, and the floating "Log Activity" button never sits on the last card.
#include "farmer_fixture.h"
#include "screens/farmer/activity_ledger_list.h"
#include "screens/farmer/farm_activity_ledger_screen.h"
#include "support/visual_checks.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPropertyAnimation>
#include <QtTest/QTest>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

class ActivityLedgerLayoutTest : public FarmerFixture
{
protected:
    void SetUp() override
    {
        FarmerFixture::SetUp();
        state->currentRole = UserRole::farmer;
        logActivities(9);
        openHost();
    }
    FarmActivityLedgerScreen *open(bool isTabRoot)
    {
        auto *screen = new FarmActivityLedgerScreen(*state, isTabRoot, host.get());
        host->layout()->addWidget(screen);
        return screen;
    }
    void showAt(int width) { showHostAt(width, 800); }
    // The chips wholly inside the chip row's viewport.
    static QStringList chipsInView(FarmActivityLedgerScreen *screen)
    {
        auto *row = screen->findChild<QScrollArea *>(QStringLiteral("ledgerChipRow"));
        QStringList names;
        for (QPushButton *chip : row->widget()->findChildren<QPushButton *>(QStringLiteral("ledgerFilterChip"))) {
            const QRect onViewport(chip->mapTo(row->viewport(), QPoint(0, 0)), chip->size());
            if (row->viewport()->rect().contains(onViewport))
                names.append(chip->text());
        }
        return names;
    }
    // The chip row has ended its scrolling animation.
    static bool chipsAtRest(FarmActivityLedgerScreen *screen)
    {
        for (const QPropertyAnimation *animation : screen->findChildren<QPropertyAnimation *>())
            if (animation->state() == QAbstractAnimation::Running)
                return false;
        return true;
    }
    static bool shown(FarmActivityLedgerScreen *screen, const char *name)
    {
        auto *w = screen->findChild<QWidget *>(QString::fromLatin1(name));
        return w && w->isVisible();
    }
};

} // namespace

// The chips were cut at the bottom, and at 1100 px four of seven showed with nothing to say
// that three more lay beyond the row.
TEST_F(ActivityLedgerLayoutTest, ChipsShowWholeAndArrowsSayWhenMoreLieBeyond)
{
    FarmActivityLedgerScreen *screen = open(false);
    for (int width : {899, 1100, 1280}) {
        SCOPED_TRACE(width);
        showAt(width);
        auto *row = screen->findChild<QScrollArea *>(QStringLiteral("ledgerChipRow"));
        ASSERT_NE(row, nullptr);
        for (QPushButton *chip : row->widget()->findChildren<QPushButton *>(QStringLiteral("ledgerFilterChip"))) {
            const QRect onViewport(chip->mapTo(row->viewport(), QPoint(0, 0)), chip->size());
            EXPECT_GE(onViewport.top(), 0) << chip->text().toStdString();
            EXPECT_LE(onViewport.bottom(), row->viewport()->rect().bottom()) << chip->text().toStdString() << " is cut";
            EXPECT_GE(chip->height(), chip->sizeHint().height()) << chip->text().toStdString();
        }
        const QStringList inView = chipsInView(screen);
        EXPECT_FALSE(shown(screen, "ledgerChipsBack")) << "at the start nothing lies before the first chip";
        EXPECT_EQ(shown(screen, "ledgerChipsMore"), inView.size() < FarmActivityLedgerScreen::filters().size())
            << inView.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(VisualChecks::clippedTexts(host.get()), QStringList());
        for (const char *cue : {"ledgerChipsBack", "ledgerChipsMore"}) {
            auto *arrow = screen->findChild<QToolButton *>(QString::fromLatin1(cue));
            if (arrow->isVisible()) {
                EXPECT_GE(arrow->width(), arrow->sizeHint().width()) << cue << " is squeezed";
                EXPECT_FALSE(arrow->geometry().intersects(row->geometry())) << cue << " covers a chip";
            }
        }
        saveSnapshot(host.get(), QStringLiteral("farmer_activity_ledger_chips_%1").arg(width));
    }

    // At 1100 px the arrow leads on to the last chip, then the back arrow returns.
    showAt(1100);
    ASSERT_TRUE(shown(screen, "ledgerChipsMore"));
    EXPECT_FALSE(chipsInView(screen).contains(QStringLiteral("Soil Prep")));
    for (int press = 0; press < 4 && shown(screen, "ledgerChipsMore"); ++press) {
        screen->findChild<QToolButton *>(QStringLiteral("ledgerChipsMore"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return chipsAtRest(screen); }, 5000));
    }
    EXPECT_TRUE(chipsInView(screen).contains(QStringLiteral("Soil Prep")));
    EXPECT_FALSE(shown(screen, "ledgerChipsMore"));
    EXPECT_TRUE(shown(screen, "ledgerChipsBack"));
    saveSnapshot(host.get(), QStringLiteral("farmer_activity_ledger_chips_1100_end"));
    for (int press = 0; press < 4 && shown(screen, "ledgerChipsBack"); ++press) {
        screen->findChild<QToolButton *>(QStringLiteral("ledgerChipsBack"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return chipsAtRest(screen); }, 5000));
    }
    EXPECT_TRUE(chipsInView(screen).contains(QStringLiteral("All")));
    EXPECT_FALSE(shown(screen, "ledgerChipsBack"));
}

// At 899 px the rows were wider than the list's viewport: the cards ran under the vertical
// scroll bar and the list scrolled sideways.
TEST_F(ActivityLedgerLayoutTest, RowsAreNeverWiderThanTheListViewport)
{
    FarmActivityLedgerScreen *screen = open(false);
    for (int width : {899, 1100, 899, 560}) {
        SCOPED_TRACE(width);
        showAt(width);
        QListView *list = screen->view();
        ASSERT_TRUE(list->verticalScrollBar()->isVisible()) << "the fixture has enough rows to scroll";
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QRect rect = list->visualRect(list->model()->index(r, 0));
            EXPECT_LE(rect.right(), list->viewport()->rect().right()) << "row " << r;
        }
    }
}

// On wide windows "Log Activity" is an action of the app bar: it stood as tall as a page's
// main button, stretching the bar and pressing on its top edge. It keeps to the bar's height,
// centred, and beside the pending chip it reads as the bar's action.
TEST_F(ActivityLedgerLayoutTest, TheWideLogButtonIsAnAppBarActionCentredInTheBar)
{
    for (int width : {900, 1280}) {
        SCOPED_TRACE(width);
        FarmActivityLedgerScreen *screen = open(false);
        showAt(width);
        auto *bar = screen->findChild<QWidget *>(QStringLiteral("ledgerAppBar"));
        auto *button = screen->findChild<QPushButton *>(QStringLiteral("ledgerLogActivityButton"));
        ASSERT_TRUE(bar && button && button->isVisible());
        EXPECT_FALSE(shown(screen, "ledgerLogActivityFab"));
        EXPECT_EQ(bar->height(), 56) << "the bar keeps its own height";
        const QRect inBar(button->mapTo(bar, QPoint(0, 0)), button->size());
        // Inside the bar's frame (its bottom rule is the bar's edge).
        const QRect inside = bar->contentsRect();
        const int above = inBar.top() - inside.top();
        const int below = inside.bottom() - inBar.bottom();
        EXPECT_GE(above, 6);
        EXPECT_LE(std::abs(above - below), 1) << above << " above, " << below << " below";
        EXPECT_EQ(VisualChecks::pageFaults(host.get()), QStringList());
        saveSnapshot(host.get(), QStringLiteral("farmer_activity_ledger_app_bar_%1").arg(width));
        delete screen;
    }
}

// The floating button covered the chevron of the last card in view: the list ends above
// the button, as a page and as the tab root (where the button is lifted), and scrolled to
// the end its last card shows whole.
TEST_F(ActivityLedgerLayoutTest, TheFloatingButtonNeverSitsOnACard)
{
    for (bool tabRoot : {false, true}) {
        for (int width : {560, 899}) {
            SCOPED_TRACE(std::string(tabRoot ? "tab root " : "page ") + std::to_string(width));
            FarmActivityLedgerScreen *screen = open(tabRoot);
            showAt(width);
            auto *fab = screen->findChild<QPushButton *>(QStringLiteral("ledgerLogActivityFab"));
            ASSERT_TRUE(fab && fab->isVisible());
            QListView *list = screen->view();
            const QRect viewport(list->viewport()->mapTo(screen, QPoint(0, 0)), list->viewport()->size());
            EXPECT_FALSE(viewport.intersects(fab->geometry()))
                << "list ends at " << viewport.bottom() << ", button from " << fab->y();
            if (width == 560)
                saveSnapshot(host.get(), QStringLiteral("farmer_activity_ledger_%1%2").arg(width).arg(tabRoot ? "_tab" : ""));
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            const int lastRow = screen->model()->rowOfEntry(state->activityList.last().id);
            ASSERT_GE(lastRow, 0);
            const QRect card = list->visualRect(list->model()->index(lastRow, 0));
            const QRect onScreen(list->viewport()->mapTo(screen, card.topLeft()), card.size());
            EXPECT_FALSE(onScreen.intersects(fab->geometry()))
                << "card " << onScreen.top() << ".." << onScreen.bottom() << ", button from " << fab->y();
            EXPECT_TRUE(viewport.contains(onScreen));
            if (width == 560)
                saveSnapshot(host.get(), QStringLiteral("farmer_activity_ledger_end_%1%2").arg(width).arg(tabRoot ? "_tab" : ""));
            delete screen;
        }
    }
}

// The window decides the layout, the body's own width the dossier: inside the workstation a
// 1000 px window leaves the ledger less than 900 px, and it keeps the wide window's app bar
// button, search and cards, with the list alone in its body.
TEST_F(ActivityLedgerLayoutTest, TheWindowDecidesTheLayoutTheBodyTheDossier)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *sidebar = new QWidget(host.get());
    sidebar->setFixedWidth(260);
    row->addWidget(sidebar);
    auto *screen = new FarmActivityLedgerScreen(*state, true, host.get());
    row->addWidget(screen, 1);
    qobject_cast<QVBoxLayout *>(host->layout())->addLayout(row);
    const struct
    {
        int window;
        bool wide;
        bool dossier;
    } cases[] = {{860, false, false}, {1000, true, false}, {1280, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        showAt(c.window);
        EXPECT_EQ(screen->isWide(), c.wide);
        EXPECT_EQ(screen->showsDossier(), c.dossier);
        EXPECT_EQ(shown(screen, "ledgerLogActivityButton"), c.wide);
        EXPECT_EQ(shown(screen, "ledgerSearchField"), c.wide);
        EXPECT_EQ(shown(screen, "ledgerLogActivityFab"), !c.wide);
        EXPECT_EQ(shown(screen, "ledgerDossier"), c.dossier);
    }
}

// A chosen chip turns green over 200 ms (and the chip it replaces turns light again), and a
// tapped card opens over 250 ms: partly open on the way, whole at the end, and closes the same
// way.
TEST_F(ActivityLedgerLayoutTest, ChipsChangeColourAndCardsOpenOverTheirTimes)
{
    FarmActivityLedgerScreen *screen = open(false);
    showAt(560);
    auto *row = screen->findChild<QScrollArea *>(QStringLiteral("ledgerChipRow"));
    QPushButton *all = nullptr;
    QPushButton *pruning = nullptr;
    for (QPushButton *chip : row->widget()->findChildren<QPushButton *>(QStringLiteral("ledgerFilterChip"))) {
        if (chip->text() == QLatin1String("All"))
            all = chip;
        else if (chip->text() == QLatin1String("Pruning"))
            pruning = chip;
    }
    ASSERT_TRUE(all && pruning);
    EXPECT_TRUE(all->styleSheet().contains(QLatin1String("background: #15803d")));
    QElapsedTimer clock;
    clock.start();
    pruning->click();
    EXPECT_EQ(screen->selectedFilter(), QStringLiteral("Pruning"));
    EXPECT_TRUE(pruning->styleSheet().contains(QLatin1String("background: #f8fafc"))) << "not yet green";
    EXPECT_TRUE(QTest::qWaitFor([&] { return pruning->styleSheet().contains(QLatin1String("background: #15803d")); }, 2000));
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return all->styleSheet().contains(QLatin1String("background: #f8fafc")); }, 2000));
    all->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return all->styleSheet().contains(QLatin1String("background: #15803d")); }, 2000));

    QListView *list = screen->view();
    ActivityLedgerModel *model = screen->model();
    int cardRow = -1;
    for (int r = 0; r < model->rowCount() && cardRow < 0; ++r)
        if (!model->row(r).isHeader)
            cardRow = r;
    ASSERT_GE(cardRow, 0);
    const QString id = model->entryAt(cardRow).id;
    const auto height = [&] {
        QCoreApplication::processEvents();
        return list->visualRect(model->index(cardRow)).height();
    };
    const int collapsed = height();
    clock.restart();
    screen->toggleExpanded(id);
    EXPECT_TRUE(model->isExpanded(id));
    EXPECT_LT(model->openness(id), 1.0) << "opening, not yet open";
    std::optional<int> partway;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const double open = model->openness(id);
            if (open > 0.05 && open < 0.95)
                partway = height();
            return open >= 1.0;
        },
        2000));
    EXPECT_GE(clock.elapsed(), 200);
    const int expanded = height();
    EXPECT_GT(expanded, collapsed + 40);
    ASSERT_TRUE(partway.has_value());
    EXPECT_GT(*partway, collapsed);
    EXPECT_LT(*partway, expanded);
    screen->toggleExpanded(id);
    EXPECT_FALSE(model->isExpanded(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->openness(id) <= 0.0; }, 2000));
    EXPECT_EQ(height(), collapsed);
}
