// The operator's catalogue list: its stock, margin, filter and sort rules, the product
// cards in their two layouts, quick restock, the PIN-confirmed delete and the sort sheet.
#include "agrovet_operator_screens_fixture.h"
#include "services/app_state.h"

#include "support/painted_texts.h"
#include "support/pull_gesture.h"
#include "platform/images/remote_image_loader.h"
#include "support/test_pictures.h"

#include "screens/agrovet/catalog_management_screen.h"
#include "screens/agrovet/widgets/pin_confirmation_dialog.h"
#include "services/agrovet/catalog_management_rules.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

namespace CMR = CatalogManagementRules;
using AgrovetTest::obj;

// Parses one product the way the rules receive it: a key left out of the JSON stays absent from
// the map. The cases below depend on that, since a missing buying price and a buying price of 0
// give different margins.
QVariantMap manageProduct(const char *json)
{
    return obj(json).toVariantMap();
}

// Keeps the order of the list, so comparing the result with an expected list checks which products
// passed the filter and how they were sorted in one step.
QStringList manageNames(const QList<QVariantMap> &products)
{
    QStringList names;
    for (const QVariantMap &p : products)
        names << p.value(QStringLiteral("name")).toString();
    return names;
}

// ---- Rules ----

TEST(AgrovetManageRules, StockStatusAndMargins)
{
    // The two margins use different units: cardMargin is a percentage and sortMargin a fraction,
    // so the same product reads 20 in one and 0.2 in the other.
    struct Case {
        const char *json;
        const char *status;
        double cardMargin;
        double sortMargin;
    };
    // With cost 100 and buying price 80 the margin is (100 - 80) / 100 = 0.2, or 20 on the card.
    // Stock equal to the reorder level still counts as low, so 10 against 10 is "Low Stock" and 11
    // against the default of 10 is "In Stock". Zero and negative stock both read as out of stock.
    // The row with "stock":4 shows that this key is read when "stock_quantity" is missing.
    const Case cases[] = {
        {R"({"cost":100,"buying_price":80,"stock_quantity":10,"reorder_level":10})", "Low Stock", 20, 0.2},
        {R"({"cost":100,"buying_price":80,"stock_quantity":0})", "Out of Stock", 20, 0.2},
        {R"({"cost":100,"buying_price":80,"stock_quantity":-3})", "Out of Stock", 20, 0.2},
        {R"({"cost":100,"stock_quantity":10})", "Low Stock", 20, 0.2},   // no reorder level: 10; no buying price: 0.8 × cost
        {R"({"cost":100,"stock_quantity":11})", "In Stock", 20, 0.2},
        {R"({"cost":0,"buying_price":50,"stock":4})", "Low Stock", 0, 0},  // a selling price of 0: no margin
        {R"({"cost":100,"buying_price":0,"stock_quantity":30})", "In Stock", 0, 1}, // no badge, sorts highest
    };
    for (const Case &c : cases) {
        // The rules work on the view, not on the raw map, so the fallbacks for missing keys are
        // applied here once and all three checks below see the same values.
        const CMR::ProductView view = CMR::viewOf(manageProduct(c.json));
        EXPECT_EQ(CMR::stockStatus(view.stock, view.reorderLevel), QString::fromLatin1(c.status)) << c.json;
        EXPECT_DOUBLE_EQ(CMR::cardMarginPercent(view), c.cardMargin) << c.json;
        EXPECT_DOUBLE_EQ(CMR::sortMargin(view), c.sortMargin) << c.json;
    }
}

TEST(AgrovetManageRules, FilterAndSort)
{
    // The list is deliberately out of name order, and "bean seed" starts with a small letter: it
    // comes first in the name sort only if case is ignored, because a plain comparison would put
    // it after "Urea 50kg".
    const QList<QVariantMap> products{
        manageProduct(R"({"name":"Urea 50kg","category":"Fertilizers","sku":"UR-50","cost":3000,"buying_price":2400,"stock_quantity":40,"expiry_date":"2027-05-01"})"),
        manageProduct(R"({"name":"Knapsack Sprayer","category":"Tools & Equipment","brand_logo":"SONET","cost":4200,"buying_price":4000,"stock":2})"),
        manageProduct(R"({"name":"bean seed","category":"Seeds & Hybrids","vendor":"Kerio","cost":500,"buying_price":0,"stock_quantity":0,"expiry_date":""})"),
        manageProduct(R"({"name":"Copper Spray","category":"Crop Protection","cost":900,"stock_quantity":5,"expiry_date":"2026-12-31"})"),
    };
    // One filter setting and the names it must leave, in order. "All" switches the category or
    // stock filter off, and an empty search matches every product.
    struct Case {
        const char *search;
        const char *category;
        const char *stock;
        const char *sort;
        QStringList expected;
    };
    // The margin row works out as follows: bean seed (500 - 0) / 500 = 1, Urea 600 / 3000 = 0.2,
    // Copper with an assumed buying price of 720 also 0.2, the sprayer 200 / 4200, about 0.05. In
    // the stock row the sprayer and the bean seed both sort as 0 and so stay in list order,
    // although the sprayer's "stock" of 2 does make it low stock for the filter.
    const Case cases[] = {
        {"", "All", "All", "Name", {"bean seed", "Copper Spray", "Knapsack Sprayer", "Urea 50kg"}},
        {"sonet", "All", "All", "Name", {"Knapsack Sprayer"}},   // brand, upper case in the product
        {"ur-", "All", "All", "Name", {"Urea 50kg"}},            // SKU
        {"kerio", "All", "All", "Name", {"bean seed"}},          // brand falls back to the vendor
        {"protection", "All", "All", "Name", {}},               // the category is not searched
        {"", "Fertilizers", "All", "Name", {"Urea 50kg"}},
        {"", "All", "In Stock", "Name", {"Urea 50kg"}},
        {"", "All", "Low Stock", "Name", {"Copper Spray", "Knapsack Sprayer"}},
        {"", "All", "Out of Stock", "Name", {"bean seed"}},
        {"", "All", "Expiring Soon", "Name", {"Copper Spray", "Urea 50kg"}}, // any date, none compared with today
        // Stock by "stock_quantity" alone: the sprayer (only "stock") sorts as 0.
        {"", "All", "All", "Stock", {"Knapsack Sprayer", "bean seed", "Copper Spray", "Urea 50kg"}},
        {"", "All", "All", "Margin", {"bean seed", "Urea 50kg", "Copper Spray", "Knapsack Sprayer"}}, // ties keep list order
        // An empty expiry text first, missing dates last.
        {"", "All", "All", "Expiry", {"bean seed", "Copper Spray", "Urea 50kg", "Knapsack Sprayer"}},
    };
    for (const Case &c : cases) {
        // A new filter for each case, so that no setting carries over from the case before.
        CMR::Filter filter;
        filter.search = QString::fromLatin1(c.search);
        filter.category = QString::fromLatin1(c.category);
        filter.stock = QString::fromLatin1(c.stock);
        filter.sortKey = QString::fromLatin1(c.sort);
        EXPECT_EQ(manageNames(CMR::visibleProducts(products, filter)), c.expected)
            << c.search << " / " << c.category << " / " << c.stock << " / " << c.sort;
    }
    // The empty text quotes the search when there is one; without a search it speaks of the filter
    // only.
    EXPECT_EQ(CMR::emptyText(QStringLiteral("zz")), QStringLiteral("No products matching \"zz\""));
    EXPECT_EQ(CMR::emptyText(QString()), QStringLiteral("No products found in filter"));
}

// ---- Screen ----

class AgrovetManageScreenTest : public AgrovetOperatorScreenTest
{
protected:
    void SetUp() override
    {
        AgrovetOperatorScreenTest::SetUp();
        // Sorted by name the rows are PROD-4, PROD-3, PROD-2, PROD-1, and the tests below rely on
        // those positions. PROD-3 is the only product out of stock, and it has no buying price.
        // PROD-1 starts with 12 in stock, from which the restock totals are worked out. Changing
        // these rows means checking the expected counts, orders and totals again.
        linkStoreWith({
            obj(R"({"id":"6f1c2c7e-8a53-4a8e-9a0e-2b8c1d7e0f11","product_id":"PROD-1","agrovet_id":"store_op","name":"Urea 50kg","category":"Fertilizers","cost":3450.75,"buying_price":2760.6,"stock_quantity":12,"reorder_level":10,"unit":"50kg bag","sku":"UR-50","expiry_date":"2027-05-01","is_active":true})"),
            obj(R"({"id":"p2","product_id":"PROD-2","agrovet_id":"store_op","name":"Knapsack Sprayer 16L","category":"Tools & Equipment","brand_logo":"Sonet Agritools","cost":4200,"buying_price":3400,"stock_quantity":3,"is_active":true})"),
            obj(R"({"id":"p3","product_id":"PROD-3","agrovet_id":"store_op","name":"Copper Fungicide 1L","category":"Crop Protection","cost":1250,"stock_quantity":0,"is_active":true})"),
            obj(R"({"id":"p4","product_id":"PROD-4","agrovet_id":"store_op","name":"Batian Seedlings","category":"Seeds & Hybrids","cost":2500,"buying_price":1800,"stock_quantity":60,"is_active":true})"),
        });
        // The delete tests enter this PIN to confirm; the wrong ones they try, 1357 and 0000, must
        // stay different from it.
        setApprovalPin(QStringLiteral("2468"));
    }
    // Opens the screen and gives its list up to five seconds to become visible. The result of the
    // wait is dropped, so a timeout shows up in the caller's own checks, and a null screen is
    // returned as it is.
    CatalogManagementScreen *openScreen()
    {
        AppState *appState = m_state.get();
        CatalogManagementScreen *screen = push<CatalogManagementScreen>(
            [appState](QWidget *parent) { return new CatalogManagementScreen(*appState, parent); });
        (void)QTest::qWaitFor([&] { settle(); return screen && screen->productView() && screen->productView()->isVisible(); }, 5000);
        settle();
        return screen;
    }
    // The card buttons are painted by the delegate and are not widgets, so they cannot be found by
    // name. The click goes to the viewport at the centre of the rectangle the delegate gives for
    // the action. A failed ASSERT leaves only this helper, not the calling test, so callers check
    // for the dialog themselves.
    void clickAction(CatalogManagementScreen *screen, const QString &productId, CatalogProductDelegate::Action action)
    {
        const QRect card = screen->cardRect(productId);
        ASSERT_FALSE(card.isEmpty()) << productId.toStdString();
        const QPoint at = CatalogProductDelegate::actionRect(card.adjusted(0, 0, -1, -1), action).center();
        QTest::mouseClick(screen->productView()->viewport(), Qt::LeftButton, {}, at);
        settle();
    }
    // Searches from the window, not from the screen, so that dialogs and sheets shown over the
    // screen are found too. Null means no such widget is there, which the tests also use to wait
    // for a dialog to close.
    template <typename T>
    T *inModal(const QString &name)
    {
        return Ui::find<T>(m_window, name);
    }
};

TEST_F(AgrovetManageScreenTest, CardsInBothLayouts)
{
    for (int width : {1200, 700}) {
        // The window gets its size before the screen is opened, so each round tests the layout
        // chosen at opening and not a switch between layouts.
        m_window->resize(width, 860);
        CatalogManagementScreen *screen = openScreen();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->model()->rowCount(), 4);
        const bool wide = width >= DesktopModalHelper::kDesktopWidth;
        EXPECT_EQ(screen->isWideLayout(), wide);
        // Comparing the presence of each bar with the layout checks both directions: the right bar
        // exists and the other one was not built as well.
        EXPECT_EQ(Ui::find<QWidget>(screen, QStringLiteral("catalogWideBar")) != nullptr, wide);
        EXPECT_EQ(Ui::find<QWidget>(screen, QStringLiteral("catalogNarrowBar")) != nullptr, !wide);
        // Wide: three cards on the first row at 1200 px; narrow: one card per row.
        const QRect first = screen->cardRect(QStringLiteral("PROD-4"));
        // PROD-4, PROD-3 and PROD-2 are the first three rows by name. Equal tops mean that cards
        // share a row, so the second card must match the first when wide and must not when narrow.
        const QRect second = screen->cardRect(QStringLiteral("PROD-3"));
        EXPECT_EQ(first.height(), CatalogProductDelegate::kCardHeight);
        EXPECT_EQ(second.top() == first.top(), wide) << "width " << width;
        if (wide)
            EXPECT_EQ(screen->cardRect(QStringLiteral("PROD-2")).top(), first.top())
                << screen->productView()->viewport()->width() << " " << first.left() << "-" << first.right() << " "
                << second.left() << "-" << second.right();
        EXPECT_LE(first.right(), screen->productView()->viewport()->width());
        snapshot(QStringLiteral("agrovet_catalog_management_%1").arg(width));
        // Takes the screen off again so that the next width starts with a fresh one.
        m_navigator->pop();
        settle();
    }
}

// The cards reach as far right as they start from the left; a scroll bar takes its room
// only while the cards do not fit, and goes again when a filter leaves fewer.
TEST_F(AgrovetManageScreenTest, TheCardsFillTheRowAndTheBarShowsOnlyWhileTheyScroll)
{
    // One window size and search text, with whether the scroll bar must be visible for it.
    struct Fit {
        int width, height;
        QString search;
        bool bar;
    };
    m_window->resize(1200, 860);
    CatalogManagementScreen *screen = openScreen();
    ASSERT_TRUE(screen);
    QAbstractItemView *view = screen->productView();
    // One screen goes through all the steps, so the bar has to come and go on a live list. At
    // 700x560 four cards do not fit and the bar shows; searching "urea" leaves one card and it
    // goes; the last step repeats 700x560 to see it return.
    for (const Fit &f : {Fit{1200, 860, QString(), false}, Fit{700, 860, QString(), false}, Fit{700, 560, QString(), true},
                         Fit{700, 560, QStringLiteral("urea"), false}, Fit{1200, 560, QString(), false},
                         Fit{700, 560, QString(), true}}) {
        m_window->resize(f.width, f.height);
        screen->setSearchText(f.search);
        (void)QTest::qWaitFor([&] { settle(); return view->verticalScrollBar()->isVisible() == f.bar; }, 3000);
        const QString at = QStringLiteral("%1x%2 \"%3\"").arg(f.width).arg(f.height).arg(f.search);
        QScrollBar *bar = view->verticalScrollBar();
        EXPECT_EQ(bar->isVisible(), f.bar) << at.toStdString();
        // A range above 0 means there is something to scroll. Checking it beside visibility
        // catches a bar that shows with nothing to scroll, and a list that scrolls without showing
        // one.
        EXPECT_EQ(bar->maximum() > 0, f.bar) << at.toStdString() << ": range " << bar->maximum();
        // The edges start at the opposite ends, so the loop narrows them to the leftmost and
        // rightmost pixel that any card covers.
        int left = view->viewport()->width();
        int right = 0;
        for (int row = 0; row < screen->model()->rowCount(); ++row) {
            const QRect card = view->visualRect(screen->model()->index(row));
            left = std::min(left, card.left());
            right = std::max(right, card.right());
        }
        // QRect::right() is the last pixel inside the card, hence the 1: in a viewport 1000 px
        // wide, a card ending at pixel 979 leaves a gap of 20. The viewport leaves out the room
        // the bar takes, so a negative gap means cards wider than the space left to them.
        const int rightGap = view->viewport()->width() - 1 - right;
        EXPECT_GE(rightGap, 0) << at.toStdString() << ": the cards run under the bar";
        // The right gap may exceed the left one by 4 px at most; a larger difference means the
        // cards do not fill the row.
        EXPECT_LE(rightGap - left, 4) << at.toStdString() << ": " << left << " px at the left, " << rightGap
                                      << " px at the right";
    }
}

TEST_F(AgrovetManageScreenTest, ACardShowsItsExpiryAsStored)
{
    m_window->resize(1200, 860);
    CatalogManagementScreen *screen = openScreen();
    ASSERT_TRUE(screen);
    QAbstractItemView *view = screen->productView();
    const QModelIndex urea = view->indexAt(screen->cardRect(QStringLiteral("PROD-1")).center());
    ASSERT_TRUE(urea.isValid());
    // The card has no labels to read, so the texts are collected from what the delegate paints for
    // this item. They are joined into one string to be searched, and the label and date must be
    // drawn as a single text to match.
    const QString drawn = PaintedTexts::ofItem(view, urea).join(QLatin1Char('|'));
    // The date the operator entered, as the catalogue holds it: the text the expiry sort
    // compares.
    EXPECT_TRUE(drawn.contains(QStringLiteral("Exp: 2027-05-01"))) << drawn.toStdString();
}

TEST_F(AgrovetManageScreenTest, PullingTheCardsDownReadsTheCatalogueAgain)
{
    CatalogManagementScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    // Counts the requests afresh on each call, so the same lambda serves for the waits and for the
    // comparison.
    const auto reads = [this] { return m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_products")).size(); };
    // The read the screen starts after its first frame comes first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads() >= 1; }, 5000));
    settle();
    PullToRefresh *pull = PullToRefresh::of(screen->productView());
    ASSERT_NE(pull, nullptr);
    // The count is taken after the first read has arrived; otherwise that read could be mistaken
    // for the one the pull starts. From here exactly one more is expected.
    const qsizetype before = reads();
    PullGesture::pull(screen->productView());
    EXPECT_TRUE(pull->isRefreshing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pull->isRefreshing(); }, 5000));
    EXPECT_EQ(reads(), before + 1);
    // Still four rows: the second read replaces the products and does not add them again.
    EXPECT_EQ(screen->model()->rowCount(), 4);
}

TEST_F(AgrovetManageScreenTest, SearchChipsSortAndEmptyState)
{
    CatalogManagementScreen *screen = openScreen();
    // Typed into the field itself, which also tests its connection to the filter; the later
    // searches call setSearchText directly. "sonet" is found in the sprayer's brand, "Sonet
    // Agritools".
    ASSERT_TRUE(Ui::type(screen, QStringLiteral("catalogSearch"), QStringLiteral("sonet")));
    EXPECT_EQ(screen->model()->rowCount(), 1);
    screen->setSearchText(QStringLiteral("nothing-like-it"));
    EXPECT_EQ(Ui::find<QLabel>(screen, QStringLiteral("catalogEmptyText"))->text(),
              QStringLiteral("No products matching \"nothing-like-it\""));
    screen->setSearchText(QString());
    // All stock chips share one object name, so the right one is picked by its "label" property.
    // The search was cleared just before, because the filters add up.
    for (QPushButton *chip : screen->findChildren<QPushButton *>(QStringLiteral("catalogStockChip")))
        if (chip->property("label").toString() == QLatin1String("Out of Stock"))
            chip->click();
    EXPECT_EQ(screen->model()->rowCount(), 1);
    // The category is added to the stock filter that is still on. The only fertilizer, Urea, has
    // 12 in stock, so nothing is left, and with no search text the general message appears.
    for (QPushButton *chip : screen->findChildren<QPushButton *>(QStringLiteral("catalogCategoryChip")))
        if (chip->property("label").toString() == QLatin1String("Fertilizers"))
            chip->click();
    EXPECT_EQ(Ui::find<QLabel>(screen, QStringLiteral("catalogEmptyText"))->text(), QStringLiteral("No products found in filter"));
    // Both filters go back to "All" so that the sort below has all four products to order.
    screen->setCategory(QStringLiteral("All"));
    screen->setStockFilter(QStringLiteral("All"));

    ASSERT_TRUE(Ui::click(screen, QStringLiteral("catalogSortButton")));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("sortOptionMargin")));
    EXPECT_EQ(screen->filter().sortKey, QStringLiteral("Margin"));
    EXPECT_EQ(Ui::find<QPushButton>(screen, QStringLiteral("catalogSortButton"))->text(), QStringLiteral("Sort: Margin"));
    // Copper has no buying price (0.8 × cost: 20 %), the sprayer 19 %, the seedlings 28 %.
    EXPECT_EQ(screen->model()->productAt(0).value(QStringLiteral("product_id")).toString(), QStringLiteral("PROD-4"));
    // Only the two ends are checked. Urea's margin is 690.15 / 3450.75, which is 20 % like
    // Copper's, so the order of the middle rows would rest on a tie.
    EXPECT_EQ(screen->model()->productAt(3).value(QStringLiteral("product_id")).toString(), QStringLiteral("PROD-2"));
}

TEST_F(AgrovetManageScreenTest, QuickRestockAddsStockOnlyForAWholeQuantity)
{
    CatalogManagementScreen *screen = openScreen();
    clickAction(screen, QStringLiteral("PROD-1"), CatalogProductDelegate::Action::restock);
    auto *quantity = inModal<QLineEdit>(QStringLiteral("restockQuantity"));
    ASSERT_TRUE(quantity);
    EXPECT_EQ(quantity->text(), QStringLiteral("20"));
    EXPECT_EQ(inModal<QLabel>(QStringLiteral("restockCurrent"))->text(), QStringLiteral("Current Stock Qty: 12 units"));

    // Text that is not a number, zero and a negative number are each refused, and the same open
    // dialog is used for the next try.
    for (const char *refused : {"abc", "0", "-5"}) {
        quantity->setText(QString::fromLatin1(refused));
        ASSERT_TRUE(Ui::click(m_window, QStringLiteral("restockConfirm")));
        settle(50); // a refused quantity sends nothing: the change would have gone by now
        EXPECT_TRUE(inModal<QLineEdit>(QStringLiteral("restockQuantity"))) << "the dialog stays open for " << refused;
        EXPECT_TRUE(patches(QStringLiteral("agrovet_products")).isEmpty());
    }
    // The 7 makes the chip's effect clear: replacing gives 25, while adding would give 32.
    quantity->setText(QStringLiteral("7"));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("restockChip25")));
    EXPECT_EQ(quantity->text(), QStringLiteral("25")) << "the chips replace the quantity";
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("restockConfirm")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inModal<QLineEdit>(QStringLiteral("restockQuantity")); }, 3000));
    EXPECT_EQ(notice(), QStringLiteral("Restocked 25 units for \"Urea 50kg\""));
    const QList<QJsonObject> sent = patches(QStringLiteral("agrovet_products"));
    ASSERT_EQ(sent.size(), 1);
    // The change carries the new total and not the amount added: 12 in stock plus 25 makes 37.
    EXPECT_EQ(sent.first().value("stock_quantity").toInt(), 37);
}

// A second press of "Restock Stock" while the first restock is being saved adds nothing.
TEST_F(AgrovetManageScreenTest, ASecondRestockPressWhileOneIsSavedAddsNothing)
{
    CatalogManagementScreen *screen = openScreen();
    clickAction(screen, QStringLiteral("PROD-1"), CatalogProductDelegate::Action::restock);
    auto *confirm = inModal<QPushButton>(QStringLiteral("restockConfirm"));
    ASSERT_TRUE(confirm);
    // No events are processed between the two clicks, so the second one surely comes before the
    // first restock has been answered.
    confirm->click();
    confirm->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inModal<QLineEdit>(QStringLiteral("restockQuantity")); }, 3000));
    EXPECT_EQ(notice(), QStringLiteral("Restocked 20 units for \"Urea 50kg\""));
    settle(50); // a second restock would have sent its change by now
    const QList<QJsonObject> sent = patches(QStringLiteral("agrovet_products"));
    ASSERT_EQ(sent.size(), 1);
    // The suggested 20 on top of 12 makes 32; a second restock would show as another change or as
    // 52.
    EXPECT_EQ(sent.first().value("stock_quantity").toInt(), 32);
    EXPECT_EQ(CMR::viewOf(screen->model()->productAt(screen->model()->rowCount() - 1)).stock, 32) << "Urea sorts last by name";
}

// The sort choices come up as a bottom sheet, quick restock and the delete PIN as dialogs,
// whatever the window's width.
TEST_F(AgrovetManageScreenTest, SortIsASheetRestockAndPinAreDialogsAtEveryWidth)
{
    for (int width : {1200, 700}) {
        m_window->resize(width, 860);
        CatalogManagementScreen *screen = openScreen();
        ASSERT_TRUE(screen);
        const bool wide = width >= DesktopModalHelper::kDesktopWidth;
        // The sort control has a different name in each layout, but both open the same choices.
        ASSERT_TRUE(Ui::click(screen, wide ? QStringLiteral("catalogSortButton") : QStringLiteral("catalogSortIcon")));
        auto *byName = inModal<QPushButton>(QStringLiteral("sortOptionName"));
        ASSERT_TRUE(byName);
        EXPECT_EQ(ResponsiveModal::of(byName)->form(), ResponsiveModal::Form::sheet) << width;
        snapshot(QStringLiteral("agrovet_catalog_sort_%1").arg(width));
        ASSERT_TRUE(Ui::click(m_window, QStringLiteral("sortOptionName")));
        // Each modal must be gone before the next action, or the click on the card could land on
        // the modal still closing above it.
        ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !inModal<QWidget>(QStringLiteral("sortOptionName")); }, 5000));

        clickAction(screen, QStringLiteral("PROD-1"), CatalogProductDelegate::Action::restock);
        auto *quantity = inModal<QLineEdit>(QStringLiteral("restockQuantity"));
        ASSERT_TRUE(quantity);
        EXPECT_EQ(ResponsiveModal::of(quantity)->form(), ResponsiveModal::Form::dialog) << width;
        snapshot(QStringLiteral("agrovet_catalog_restock_%1").arg(width));
        ASSERT_TRUE(Ui::click(m_window, QStringLiteral("restockCancel")));
        ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !inModal<QWidget>(QStringLiteral("restockQuantity")); }, 5000));

        clickAction(screen, QStringLiteral("PROD-1"), CatalogProductDelegate::Action::remove);
        auto *dialog = inModal<PinConfirmationDialog>(QStringLiteral("pinConfirmationDialog"));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(ResponsiveModal::of(dialog)->form(), ResponsiveModal::Form::dialog) << width;
        snapshot(QStringLiteral("agrovet_catalog_pin_dialog_%1").arg(width));
        ASSERT_TRUE(Ui::click(m_window, QStringLiteral("pinDialogCancel")));
        ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !inModal<QWidget>(QStringLiteral("pinConfirmationDialog")); }, 5000));
        m_navigator->pop();
        settle();
    }
}

TEST_F(AgrovetManageScreenTest, RestockRefusedOfflineKeepsTheDialog)
{
    CatalogManagementScreen *screen = openScreen();
    // The connection is dropped only after the screen is open, so the products are already loaded
    // and only the restock meets the offline state.
    state().isOnline = false;
    clickAction(screen, QStringLiteral("PROD-2"), CatalogProductDelegate::Action::restock);
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("restockConfirm")));
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return !notice().isEmpty(); }, 5000));
    EXPECT_TRUE(inModal<QLineEdit>(QStringLiteral("restockQuantity")));
    // The wording of the refusal is left open here; what matters is that it is not the success
    // notice.
    EXPECT_FALSE(notice().startsWith(QStringLiteral("Restocked"))) << notice().toStdString();
    EXPECT_FALSE(notice().isEmpty()) << "the refusal is shown";
}

TEST_F(AgrovetManageScreenTest, DeleteNeedsTheOperatorsPin)
{
    // Starts before the screen opens so that everything logged during the whole delete is covered
    // by the PIN check further down.
    LogCapture log;
    CatalogManagementScreen *screen = openScreen();
    clickAction(screen, QStringLiteral("PROD-3"), CatalogProductDelegate::Action::remove);
    auto *dialog = Ui::find<PinConfirmationDialog>(m_window, QStringLiteral("pinConfirmationDialog"));
    ASSERT_TRUE(dialog);
    snapshot(QStringLiteral("agrovet_catalog_delete_pin_1200"));
    // Five keys are typed against a limit of four, so the 9 is dropped and 1357 remains as the
    // wrong PIN.
    QTest::keyClicks(dialog->pinField(), QStringLiteral("13579"));
    EXPECT_EQ(dialog->pinField()->text(), QStringLiteral("1357")) << "at most four characters";
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("pinDialogConfirm")));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Incorrect PIN. Please enter correct operator security PIN."));
    EXPECT_EQ(dialog->pinField()->text(), QStringLiteral("1357")) << "the PIN stays as typed";
    QTest::keyClick(dialog->pinField(), Qt::Key_Backspace);
    EXPECT_TRUE(dialog->errorText().isEmpty()) << "typing clears the error";
    // A delete reaches the backend as a change to the product's row, so an empty list of changes
    // shows that the wrong PIN sent nothing.
    EXPECT_TRUE(patches(QStringLiteral("agrovet_products")).isEmpty());

    dialog->pinField()->setText(QStringLiteral("2468"));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("pinDialogConfirm")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice().contains(QStringLiteral("deleted")); }, 3000));
    EXPECT_EQ(notice(), QStringLiteral("\"Copper Fungicide 1L\" deleted successfully")) << "no reason, no parentheses";
    EXPECT_FALSE(Ui::find<QWidget>(m_window, QStringLiteral("pinConfirmationDialog")));
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return screen->cardRect(QStringLiteral("PROD-3")) == QRect(); }, 5000));
    EXPECT_EQ(screen->cardRect(QStringLiteral("PROD-3")), QRect()) << "the deleted product leaves the list";
    // Neither the right PIN nor the mistyped one may appear in any log line.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("2468")) || line.contains(QStringLiteral("1357"))) << line.toStdString();

    clickAction(screen, QStringLiteral("PROD-2"), CatalogProductDelegate::Action::remove);
    dialog = Ui::find<PinConfirmationDialog>(m_window, QStringLiteral("pinConfirmationDialog"));
    ASSERT_TRUE(dialog);
    dialog->pinField()->setText(QStringLiteral("2468"));
    // The spaces around the reason test that it is trimmed before it goes into the notice in
    // parentheses.
    dialog->reasonField()->setText(QStringLiteral("  Discontinued "));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("pinDialogConfirm")));
    // Waits for the product's name and not for "deleted", because the notice of the first delete
    // already contains that word and would end the wait at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice().contains(QStringLiteral("Knapsack")); }, 3000)) << notice().toStdString()
        << " / " << dialog->errorText().toStdString();
    EXPECT_EQ(notice(), QStringLiteral("\"Knapsack Sprayer 16L\" deleted successfully (Discontinued)"));
}

TEST_F(AgrovetManageScreenTest, CancelledDeleteCallsNothing)
{
    CatalogManagementScreen *screen = openScreen();
    clickAction(screen, QStringLiteral("PROD-1"), CatalogProductDelegate::Action::remove);
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("pinDialogCancel")));
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return !Ui::find<QWidget>(m_window, QStringLiteral("pinConfirmationDialog")); }, 5000));
    EXPECT_FALSE(Ui::find<QWidget>(m_window, QStringLiteral("pinConfirmationDialog")));
    EXPECT_TRUE(patches(QStringLiteral("agrovet_products")).isEmpty());
    // The list is unchanged too: cancelling does not take the product off the screen.
    EXPECT_EQ(screen->model()->rowCount(), 4);
}

} // namespace

namespace {

TEST_F(AgrovetManageScreenTest, WrongPinsKeepTheDialogOpenWithoutALimit)
{
    CatalogManagementScreen *screen = openScreen();
    clickAction(screen, QStringLiteral("PROD-1"), CatalogProductDelegate::Action::remove);
    auto *dialog = Ui::find<PinConfirmationDialog>(m_window, QStringLiteral("pinConfirmationDialog"));
    ASSERT_TRUE(dialog);
    // Eight misses in a row, each with the PIN set again, must all give the same message; a lock
    // or a changed text after some number of tries would fail here.
    for (int miss = 0; miss < 8; ++miss) {
        dialog->pinField()->setText(QStringLiteral("0000"));
        dialog->validateAndConfirm();
        EXPECT_EQ(dialog->errorText(), QStringLiteral("Incorrect PIN. Please enter correct operator security PIN."));
        EXPECT_EQ(dialog->pinField()->text(), QStringLiteral("0000")) << "the PIN stays as typed";
    }
    EXPECT_TRUE(patches(QStringLiteral("agrovet_products")).isEmpty());
    dialog->pinField()->setText(QStringLiteral("2468"));
    dialog->validateAndConfirm();
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return !Ui::find<QWidget>(m_window, QStringLiteral("pinConfirmationDialog")); }, 5000))
        << "the right PIN still confirms after many misses";
    // The dialog closing is not enough; the change to the product must also reach the backend.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !patches(QStringLiteral("agrovet_products")).isEmpty(); }, 5000));
}

} // namespace

// Stocks and reorder levels beyond every integer were cast to one; they read as absent.
TEST(CatalogManagementRules, StocksOutsideTheIntegersReadAsAbsent)
{
    // 9.3e18 lies just above the largest 64-bit integer, about 9.22e18, and so tests the edge of
    // the range. NaN is neither below nor above any limit, so a range check has to reject it
    // explicitly or by how it is written.
    for (const double stock : {1e300, -1e300, qQNaN(), 9.3e18}) {
        QVariantMap product = manageProduct(R"({"cost":100})");
        // Inserted as doubles after parsing, since JSON has no way to write NaN.
        product.insert(QStringLiteral("stock_quantity"), stock);
        product.insert(QStringLiteral("reorder_level"), stock);
        const CMR::ProductView view = CMR::viewOf(product);
        // With "stock_quantity" unusable and no "stock" key the stock is 0, and the reorder level
        // falls back to its default of 10, just as when the keys are missing.
        EXPECT_EQ(view.stock, 0) << stock;
        EXPECT_EQ(view.reorderLevel, 10) << stock;
    }
}

TEST_F(AgrovetManageScreenTest, UploadedPhotosAtWebAddressesShowOnTheCards)
{
    // Two products carry the public address of their uploaded photo; one of them is gone.
    const QString storage = m_backend.url() + QStringLiteral("/storage/v1/object/public/agrovet_product_images/products/");
    // Only the photo of PROD-4 is stored. The address given to PROD-3 below has no object behind
    // it, so loading it must fail.
    m_backend.objects().insert(QStringLiteral("agrovet_product_images/products/PROD-4-1.jpg"),
                               TestPictures::bytes({400, 400}, QColor(0x7C3AED), "JPG"));
    // A reference to the backend's own rows: a copy would leave the served products without their
    // image paths.
    QList<QJsonObject> &rows = m_backend.table(QStringLiteral("agrovet_products")).rows();
    for (QJsonObject &row : rows) {
        if (row.value("product_id") == QJsonValue("PROD-4"))
            row.insert("image_path", storage + QStringLiteral("PROD-4-1.jpg"));
        if (row.value("product_id") == QJsonValue("PROD-3"))
            row.insert("image_path", storage + QStringLiteral("PROD-3-gone.jpg"));
    }
    // The catalogue is read again after the rows were changed, so the app state holds the image
    // paths before a screen is opened.
    runTask(m_state->fetchOperatorCatalog());
    // The loader is shared by the whole process, so pictures kept from earlier tests are dropped
    // before this one looks at their status.
    RemoteImageLoader::shared().clearMemory();
    for (int width : {1200, 700}) {
        SCOPED_TRACE(width);
        m_window->resize(width, 860);
        CatalogManagementScreen *screen = openScreen();
        ASSERT_TRUE(screen);
        const QString photo = storage + QStringLiteral("PROD-4-1.jpg");
        const QString gone = storage + QStringLiteral("PROD-3-gone.jpg");
        // Waits until both addresses have reached their final state, one ready and one failed;
        // painting the cards earlier could catch a picture still loading.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return RemoteImageLoader::shared().status(photo) == RemoteImageLoader::Status::ready
                       && RemoteImageLoader::shared().status(gone) == RemoteImageLoader::Status::failed;
            },
            5000));
        settle();
        EXPECT_FALSE(screen->model()->pictureFor(photo).isNull());
        EXPECT_TRUE(screen->model()->pictureFor(gone).isNull());
        // The card paints the photo in its picture square; the missing one keeps its icon.
        const QImage cards = screen->productView()->viewport()->grab().toImage();
        const QRect card = screen->cardRect(QStringLiteral("PROD-4"));
        // Card positions are used directly as image pixels, which holds at a device pixel ratio of
        // 1. The point lies inside the picture square.
        const QColor drawn = cards.pixelColor(card.left() + 24, card.top() + 48);
        // JPEG does not keep colours exactly, so the differences of the three channels are added
        // up and may reach 24. A pixel of (126, 60, 235) against (124, 58, 237) gives 6 and
        // passes.
        EXPECT_LE(std::abs(drawn.red() - 0x7C) + std::abs(drawn.green() - 0x3A) + std::abs(drawn.blue() - 0xED), 24)
            << drawn.name().toStdString();
        const QRect missing = screen->cardRect(QStringLiteral("PROD-3"));
        // This point is plain background beside the icon, with no JPEG involved, so the colour is
        // compared exactly.
        EXPECT_EQ(cards.pixelColor(missing.left() + 30, missing.top() + 30), QColor(0xF0FDF4));
        snapshot(QStringLiteral("agrovet_catalog_management_pictures_%1").arg(width));
        m_navigator->pop();
        settle();
    }
}
