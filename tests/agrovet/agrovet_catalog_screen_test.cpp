// The store catalogue with its cart bar, quantity stepper and checkout sheet.
#include "agrovet_fixture.h"
#include "services/app_state.h"

#include "navigation/navigator.h"
#include "screens/agrovet/agrovet_checkout_sheet.h"
#include "widgets/busy_spinner.h"
#include "screens/agrovet/agrovet_store_catalog_screen.h"
#include "services/sync/outbox.h"
#include "support/ui_driver.h"
#include "support/test_pictures.h"
#include "support/visual_checks.h"
#include "platform/images/remote_image_loader.h"
#include "widgets/picture_square.h"
#include "widgets/agrovet/cart_quantity_control.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Drives the store catalogue screen inside a real, shown window and checks what a farmer would
// see: labels, rows, cart bar, checkout sheet and pictures. The fixture puts a Navigator in the
// window with a home page underneath and a placeholder ledger page, and open() pushes a catalogue
// on top and waits until it has loaded. Tests then find widgets by object name or property, click
// or type, let the event loop run and read the result back. The tests start offline with credit
// standing in place; those that need the backend fill its tables and answers first and switch the
// state online before calling open().
class AgrovetCatalogScreenTest : public AgrovetStateTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the lines after it already work on the state it
        // sets up.
        AgrovetStateTest::SetUp();
        giveStanding();
        // Offline, the catalogue still lists three products for this store although no product
        // rows were inserted; the counts and prices in the offline tests rest on those.
        state().isOnline = false;
        m_window = new QWidget;
        m_window->resize(1200, 860);
        auto *layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new Navigator(m_window);
        layout->addWidget(m_navigator);
        m_navigator->registerRoute(QStringLiteral("/home"), [](const QVariant &, QWidget *parent) { return new QWidget(parent); });
        // Checkout ends by navigating to this route. A bare page stands in for the ledger, so the
        // checkout test can check the arrival without building the real screen.
        m_navigator->registerRoute(QStringLiteral("/agrovet_financing"), [](const QVariant &, QWidget *parent) {
            auto *page = new QWidget(parent);
            page->setObjectName(QStringLiteral("ledgerPage"));
            return page;
        });
        m_navigator->pushNamed(QStringLiteral("/home"));
        // QWidget::isVisible() is false while any ancestor is hidden, so the visibility checks,
        // and row() with them, need the window shown.
        m_window->show();
    }
    void TearDown() override
    {
        // The window goes before the base teardown because the screens in it were given the
        // AppState by reference. The event round after it lets anything posted by the deletion run
        // while the state is still there.
        delete m_window;
        QCoreApplication::processEvents();
        AgrovetStateTest::TearDown();
    }
    // Pushes a catalogue as the current page, waits up to three seconds for its first load and
    // returns it. The navigator's window holds the screen, so callers don't delete it; tests that
    // open one per width pop it again themselves.
    AgrovetStoreCatalogScreen *open(AgrovetStoreCatalogScreen::Arguments arguments)
    {
        AppState *appState = m_state.get();
        // The factory holds its own copy of the arguments and a plain pointer to the state, so
        // nothing in it refers to this function's locals.
        m_navigator->pushPage(QStringLiteral("/agrovet_store"), [appState, arguments](QWidget *parent) {
            return new AgrovetStoreCatalogScreen(*appState, arguments, parent);
        });
        auto *screen = qobject_cast<AgrovetStoreCatalogScreen *>(m_navigator->currentWidget());
        EXPECT_TRUE(QTest::qWaitFor([screen] { return !screen->isLoading(); }, 3000));
        QCoreApplication::processEvents();
        return screen;
    }
    // Arguments for a plain store-credit visit. Policy tests add a partnership id and eligible
    // categories to the result, and without a category the screen starts unfiltered.
    AgrovetStoreCatalogScreen::Arguments osiru(const QString &category = QString())
    {
        AgrovetStoreCatalogScreen::Arguments arguments;
        arguments.store = AgrovetTest::store("store_osiru", "Osiru Farm Inputs");
        arguments.initialCategory = category;
        return arguments;
    }
    // Matches on the "label" property rather than on the button's text, and gives nullptr when no
    // chip has that label.
    QPushButton *chip(AgrovetStoreCatalogScreen *screen, const QString &label)
    {
        for (QPushButton *b : screen->findChildren<QPushButton *>(QStringLiteral("catalogChip")))
            if (b->property("label").toString() == label)
                return b;
        return nullptr;
    }
    // A row that is still a child but hidden doesn't count, so a non-null result means the product
    // is on show. Look the row up again after a filter change instead of keeping the pointer.
    QWidget *row(AgrovetStoreCatalogScreen *screen, const QString &productId)
    {
        for (QWidget *w : screen->findChildren<QWidget *>(QStringLiteral("catalogProductRow")))
            if (w->property("productId").toString() == productId && w->isVisible())
                return w;
        return nullptr;
    }
    // A label that isn't there reads as an empty string, so a missing widget shows up as a failed
    // text comparison and not as a crash.
    QString labelText(QWidget *root, const char *name)
    {
        auto *label = root->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }
    // Pending layout and paint events run first, so the picture shows the state the test has just
    // produced.
    void snapshot(const QString &name)
    {
        QCoreApplication::processEvents();
        saveSnapshot(m_window, name);
    }
    // The text of the first visible toast in the window, or an empty string when none is showing.
    QString notice()
    {
        for (ToastWidget *t : m_window->findChildren<ToastWidget *>())
            if (t->isVisible())
                return t->fullMessage();
        return {};
    }

    QWidget *m_window = nullptr;
    Navigator *m_navigator = nullptr;
};

TEST_F(AgrovetCatalogScreenTest, CatalogueFiltersAndFillsTheCart)
{
    // Each width gets a screen of its own. The cart bar is expected to be hidden at the start of
    // the second pass too, so a cart filled at 700 must not carry over to 1200.
    for (int width : {700, 1200}) {
        m_window->resize(width, 860);
        AgrovetStoreCatalogScreen *screen = open(osiru(QStringLiteral("Fertilizers")));
        ASSERT_TRUE(screen);
        EXPECT_TRUE(chip(screen, QStringLiteral("Fertilizers"))->property("selected").toBool());
        EXPECT_EQ(labelText(screen, "catalogTitle"), QStringLiteral("Available Input Catalog (1)"));
        EXPECT_EQ(labelText(screen, "catalogCreditHeading"), QStringLiteral("STANDARD AGROVET CREDIT"));
        EXPECT_EQ(labelText(screen, "catalogCreditAmount"), QStringLiteral("KES 60,000"));
        EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("catalogCartBar"))->isVisible());
        // findChildren also returns hidden widgets, so a count of 1 means the filtered-out
        // products have no row at all, not just an invisible one.
        EXPECT_EQ(screen->findChildren<QWidget *>(QStringLiteral("catalogProductRow")).size(), 1);

        chip(screen, QStringLiteral("All"))->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(labelText(screen, "catalogTitle"), QStringLiteral("Available Input Catalog (3)"));
        QWidget *crd = row(screen, QStringLiteral("fert_crd_osiru"));
        ASSERT_TRUE(crd);
        EXPECT_EQ(labelText(crd, "productPrice"), QStringLiteral("KES 5,100.00"));
        crd->findChild<QPushButton *>(QStringLiteral("productAddToCart"))->click();
        QCoreApplication::processEvents();
        // Adding the product puts the stepper into the same row widget, which is why crd can still
        // be searched after the cart has changed. The Add click makes the quantity 1 and the plus
        // click makes it 2.
        auto *control = crd->findChild<CartQuantityControl *>();
        ASSERT_TRUE(control);
        control->plusButton()->click();
        row(screen, QStringLiteral("tool_harvest_osiru"))->findChild<QPushButton *>(QStringLiteral("productAddToCart"))->click();
        QCoreApplication::processEvents();
        // The bar counts units, not lines: two of the first product and one tool make 3. The total
        // is 2 x 5,100 = 10,200 plus 2,100 for the tool, so 12,300.
        EXPECT_EQ(labelText(screen, "catalogCartCount"), QStringLiteral("3 Items"));
        EXPECT_EQ(labelText(screen, "catalogCartTotal"), QStringLiteral("Total: KES 12,300"));
        EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("catalogCartBar"))->isVisible());
        snapshot(QStringLiteral("agrovet_catalog_cart_%1").arg(width));
        // Comparing with an empty list instead of testing for emptiness makes a failure print the
        // faults that were found.
        EXPECT_EQ(VisualChecks::pageFaults(m_window), QStringList()) << width;
        // Back to the home page, so the next width starts from the same navigation stack.
        m_navigator->pop();
        QCoreApplication::processEvents();
    }
}

TEST_F(AgrovetCatalogScreenTest, QuantityFieldTypingCommitsAndRemoves)
{
    AgrovetStoreCatalogScreen *screen = open(osiru());
    // The product goes into the cart through the screen's own method; the stepper exists in the
    // row only once it is there.
    screen->updateCart(QStringLiteral("pest_sys2_osiru"));
    QCoreApplication::processEvents();
    QWidget *pest = row(screen, QStringLiteral("pest_sys2_osiru"));
    auto *control = pest->findChild<CartQuantityControl *>();
    ASSERT_TRUE(control);
    QLineEdit *field = control->field();
    field->setFocus();
    QCoreApplication::processEvents();
    // A tap on the field, also while it has focus, selects the whole quantity.
    for (int tap = 0; tap < 2; ++tap) {
        // Clearing the selection before each tap keeps an earlier one, from setFocus() or the
        // first tap, from satisfying the check. The second pass is the case where the field
        // already has focus, so the selection can't depend on a focus change.
        field->deselect();
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
        // The selection may be made after the click has been handled, so it is waited for rather
        // than read at once.
        EXPECT_TRUE(QTest::qWaitFor([field] { return field->selectedText() == field->text(); }, 2000)) << "tap " << tap;
    }
    EXPECT_TRUE(field->hasFocus());
    // The whole quantity is selected, so the first key replaces it instead of adding to it. The
    // keys 1 to 4 give 1234 and the 5 is dropped.
    QTest::keyClicks(field, QStringLiteral("12345"));
    EXPECT_EQ(field->text(), QStringLiteral("1234")) << "a fifth digit is refused";
    // No Enter and no loss of focus has happened yet, so the cart has to follow the typing itself.
    // If a cart change rebuilt the field, the focus check after this would fail.
    EXPECT_EQ(screen->cart().quantityOf(QStringLiteral("pest_sys2_osiru")), 1234);
    EXPECT_TRUE(field->hasFocus()) << "typing keeps the field in place";

    field->clear();
    QTest::keyClick(field, Qt::Key_Tab);
    // Called as well as pressing Tab, so the result doesn't hinge on the focus really leaving the
    // field in a test window. Empty text counts as no entry, unlike a typed 0, which removes the
    // line.
    control->commitText();
    EXPECT_EQ(field->text(), QStringLiteral("1234")) << "an empty field shows the quantity again";

    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("0"));
    // Removing the line swaps the stepper for the Add button, so the checks from here on go
    // through the row and the cart, not through control or field.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->cart().quantityOf(QStringLiteral("pest_sys2_osiru")), 0);
    EXPECT_TRUE(pest->findChild<QPushButton *>(QStringLiteral("productAddToCart")));
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("catalogCartBar"))->isVisible());
}

TEST_F(AgrovetCatalogScreenTest, CheckoutOfflineQueuesAndOpensTheLedger)
{
    AgrovetStoreCatalogScreen *screen = open(osiru());
    // Two units and one unit on two lines. The sheet must show 60,000 - 12,300 = 47,700 as
    // remaining, and the two lines matter again when the queued events are counted.
    screen->setCartQuantity(QStringLiteral("fert_crd_osiru"), 2);
    screen->setCartQuantity(QStringLiteral("tool_harvest_osiru"), 1);
    screen->showCartCheckoutModal();
    QCoreApplication::processEvents();
    AgrovetCheckoutSheet *sheet = screen->checkoutSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(labelText(sheet, "checkoutAvailable"), QStringLiteral("KES 60,000.00"));
    EXPECT_EQ(labelText(sheet, "checkoutTotal"), QStringLiteral("KES 12,300.00"));
    EXPECT_EQ(labelText(sheet, "checkoutRemaining"), QStringLiteral("KES 47,700.00"));
    auto *confirm = sheet->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"));
    EXPECT_EQ(confirm->text(), QStringLiteral("Confirm Credit Checkout (KES 12,300.00)"));
    EXPECT_TRUE(confirm->isEnabled());
    // Read before confirming, because the sheet belongs to a page that the checkout navigates away
    // from. The same reference is looked for in each queued event further down.
    const QString reference = sheet->checkoutReference();
    EXPECT_TRUE(reference.startsWith(QLatin1String("checkout_")) && reference.endsWith(QLatin1String("_store_osiru")));
    snapshot(QStringLiteral("agrovet_checkout_sheet_1200"));
    EXPECT_EQ(VisualChecks::pageFaults(sheet), QStringList());

    confirm->click();
    // The route change marks the end of the checkout, so the toast and the outbox are looked at
    // only after it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_navigator->currentRoute() == QLatin1String("/agrovet_financing"); }, 5000));
    // The farmer gets the success message even offline: a queued purchase counts as made.
    EXPECT_EQ(notice(), QStringLiteral("Credit purchase successful! Checked out items."));
    int credit = 0;
    for (const OutboxEvent &event : runTask(Outbox::pendingFor(*m_store, state().sessionPhone))) {
        // Other saves may wait in the same outbox, so only the financing events count. There is
        // one per cart line, hence 2 and not 3 for the three units.
        if (event.tableName.value() == QLatin1String("AgrovetInputFinancing")) {
            ++credit;
            EXPECT_TRUE(event.serializedData.value().contains(reference));
        }
    }
    EXPECT_EQ(credit, 2);
}

TEST_F(AgrovetCatalogScreenTest, OverTheLimitCannotConfirmAndDeletingTheLastLineCloses)
{
    m_window->resize(700, 860);
    // Set before the screen opens, so the first rendering already works with 60,000 - 55,000 =
    // 5,000.
    state().outstandingInputCredit = 55000; // 5000 left
    AgrovetStoreCatalogScreen *screen = open(osiru());
    screen->setCartQuantity(QStringLiteral("fert_crd_osiru"), 1);
    screen->showCartCheckoutModal();
    QCoreApplication::processEvents();
    AgrovetCheckoutSheet *sheet = screen->checkoutSheet();
    ASSERT_TRUE(sheet);
    auto *confirm = sheet->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"));
    EXPECT_EQ(confirm->text(), QStringLiteral("Exceeds Credit Limit"));
    EXPECT_FALSE(confirm->isEnabled());
    // 5100 against 5000: the remaining credit reads 0 in red under its own caption.
    const auto captions = [sheet] {
        QStringList texts;
        for (const QLabel *label : sheet->findChildren<QLabel *>())
            texts.append(label->text());
        return texts;
    };
    EXPECT_TRUE(captions().contains(QStringLiteral("Remaining Credit After Purchase:")));
    EXPECT_EQ(labelText(sheet, "checkoutRemaining"), QStringLiteral("KES 0.00"));
    // The colour tells this case from a cart that uses the credit up exactly, since both read KES
    // 0.00: 5,000 - 5,100 is shown as zero and not as -100.
    EXPECT_TRUE(sheet->findChild<QLabel *>(QStringLiteral("checkoutRemaining"))->styleSheet().contains(QStringLiteral("#b91c1c")));
    EXPECT_EQ(labelText(sheet, "checkoutTitle"), QStringLiteral("Review Cart & Credit Checkout"));
    EXPECT_TRUE(sheet->findChild<QToolButton *>(QStringLiteral("checkoutClose"))->isEnabled());
    snapshot(QStringLiteral("agrovet_checkout_sheet_over_limit_700"));
    // The same open sheet is taken from 700 through 390 to 1280, so it has to adapt to a resize
    // and not only to the width it was opened at.
    m_window->resize(390, 860);
    QCoreApplication::processEvents();
    snapshot(QStringLiteral("agrovet_checkout_sheet_over_limit_390"));
    m_window->resize(1280, 860);
    QCoreApplication::processEvents();
    // A bottom sheet at every width, at most 640 px wide and 80 % of the window high.
    EXPECT_EQ(sheet->modal()->form(), ResponsiveModal::Form::sheet);
    // The card reaches its final width some time after the resize. Waiting for 640 first means the
    // height is read from a settled layout: 80 % of 860 is 688.
    ASSERT_TRUE(QTest::qWaitFor([&] { QCoreApplication::processEvents(); return sheet->modal()->card()->width() == 640; }, 3000));
    EXPECT_EQ(sheet->modal()->card()->height(), 688);
    snapshot(QStringLiteral("agrovet_checkout_sheet_over_limit_1280"));

    // Exactly the limit fits, and then nothing remains.
    state().outstandingInputCredit = 54900;
    // The figure was assigned straight into the state, so the open sheet is rendered by hand to
    // pick it up. Now 60,000 - 54,900 = 5,100 equals the cart, and confirm, fetched before the
    // rendering, must still be the live button.
    sheet->render();
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_EQ(labelText(sheet, "checkoutRemaining"), QStringLiteral("KES 0.00"));

    // Closing may delete the modal or only hide it. QPointer turns null on deletion, so the wait
    // can accept either outcome, and it is taken before the click while the sheet is certain to
    // exist.
    QPointer<ResponsiveModal> modal = sheet->modal();
    sheet->findChild<QToolButton *>(QStringLiteral("checkoutLineDelete"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&modal] { return modal.isNull() || !modal->isVisible(); }, 3000));
    // Deleting in the sheet must empty the screen's own cart as well, which the hidden bar shows.
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("catalogCartBar"))->isVisible());
}

TEST_F(AgrovetCatalogScreenTest, PolicyCheckoutShowsOnlyFinancedCategoriesAtCreditPrices)
{
    state().isOnline = true;
    enrolFarmer();
    // The general credit is 20,000 and the partnership's 15,000. The different figures let the
    // test see which of them the heading uses.
    answer(QStringLiteral("get_farmer_policy_credit_summaries"), AgrovetTest::arr(R"([{"available_credit":20000}])"));
    answer(QStringLiteral("list_farmer_partner_agrovets"),
           AgrovetTest::arr(R"([{"partnership_id":"p-7","available_credit_at_partnership":15000}])"));
    FakeTable &products = m_backend.table(QStringLiteral("agrovet_products"));
    // The three rows each cover a case: npk has a credit price above its cash price, can has equal
    // prices and its category spelt "fertilizer", and rake lies outside the eligible categories.
    products.insert(AgrovetTest::obj(R"({"product_id":"npk","agrovet_id":"store_osiru","name":"NPK 17:17:17","category":"Fertilizers","cost":4000,"credit_price":4200,"is_active":true,"created_at":"2026-02-01T00:00:00Z"})"));
    products.insert(AgrovetTest::obj(R"({"product_id":"can","agrovet_id":"store_osiru","name":"CAN 50kg","category":"fertilizer","cost":3000,"credit_price":3000,"is_active":true,"created_at":"2026-01-01T00:00:00Z"})"));
    products.insert(AgrovetTest::obj(R"({"product_id":"rake","agrovet_id":"store_osiru","name":"Rake","category":"Tools & Equipment","cost":900,"is_active":true,"created_at":"2026-01-02T00:00:00Z"})"));

    AgrovetStoreCatalogScreen::Arguments arguments = osiru();
    arguments.partnershipId = QStringLiteral("p-7");
    arguments.eligibleCategories = {QStringLiteral("Fertilizers")};
    AgrovetStoreCatalogScreen *screen = open(arguments);
    // The screen can finish loading before the partner figures have arrived, so the amount is
    // waited for instead of being read right after open().
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelText(screen, "catalogCreditAmount") == QLatin1String("KES 15,000"); }, 3000))
        << "the partnership's credit once the partner rows are current";
    EXPECT_EQ(labelText(screen, "catalogCreditHeading"), QStringLiteral("COOPERATIVE-BACKED INPUT CREDIT"));
    EXPECT_EQ(labelText(screen, "catalogCreditAmount"), QStringLiteral("KES 15,000"));
    // npk and can remain. The eligible category is "Fertilizers", so can's singular, lower-case
    // spelling has to match it too, and rake is left out.
    EXPECT_EQ(labelText(screen, "catalogTitle"), QStringLiteral("Available Input Catalog (2)"));
    QWidget *npk = row(screen, QStringLiteral("npk"));
    ASSERT_TRUE(npk);
    EXPECT_EQ(labelText(npk, "productCreditPrice"), QStringLiteral("Credit KES 4,200.00"));
    EXPECT_EQ(labelText(npk, "productCashPrice"), QStringLiteral("Cash KES 4,000.00"));
    EXPECT_FALSE(row(screen, QStringLiteral("can"))->findChild<QLabel *>(QStringLiteral("productCashPrice")))
        << "the same price shows once";
    screen->setCartQuantity(QStringLiteral("npk"), 2);
    // Policy carts add up credit prices: 2 x 4,200 = 8,400, where the cash price would give 8,000.
    EXPECT_EQ(screen->cart().cartTotalCost(), Money::fromWhole(8400));
    snapshot(QStringLiteral("agrovet_catalog_policy_1200"));

    // Cancelling the agreement sends nothing and leaves the sheet ready.
    screen->showCartCheckoutModal();
    QCoreApplication::processEvents();
    AgrovetCheckoutSheet *sheet = screen->checkoutSheet();
    ASSERT_TRUE(sheet);
    sheet->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"))->click();
    // Confirming asks for the agreement first and the dialog appears later, so its button is
    // waited for. Until it is answered the sheet stays in its submitting state, which the next
    // checks look at.
    QPushButton *cancel = Ui::waitFor<QPushButton>(m_window, QStringLiteral("coopAgreementCancel"));
    ASSERT_TRUE(cancel);
    // While the agreement is asked the confirm button turns its progress mark.
    auto *confirm = sheet->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"));
    auto *spinner = sheet->findChild<BusySpinner *>(QStringLiteral("checkoutConfirmSpinner"));
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(confirm->text(), QStringLiteral("Processing credit request..."));
    EXPECT_TRUE(confirm->icon().isNull());
    EXPECT_FALSE(sheet->findChild<QToolButton *>(QStringLiteral("checkoutClose"))->isEnabled()) << "no closing while submitting";
    snapshot(QStringLiteral("agrovet_policy_agreement_1200"));
    cancel->click();
    // The click only starts the cancellation; the spinner and the close button are checked once
    // the sheet has left its submitting state.
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return !sheet->isSubmitting(); }, 3000));
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(sheet->findChild<QToolButton *>(QStringLiteral("checkoutClose"))->isEnabled());
    EXPECT_TRUE(AgrovetTest::rpcBodies(m_backend, QStringLiteral("request_policy_scoped_credit_cart")).isEmpty());
}

TEST_F(AgrovetCatalogScreenTest, PartnershipFinancingNothingHereShowsTheEmptyCatalogue)
{
    AgrovetStoreCatalogScreen::Arguments arguments = osiru();
    arguments.partnershipId = QStringLiteral("p-7");
    // None of the three offline products is in this category. The screen must then show its empty
    // text and a count of 0, not fall back to the unfiltered list.
    arguments.eligibleCategories = {QStringLiteral("Seeds & Hybrids")};
    AgrovetStoreCatalogScreen *screen = open(arguments);
    EXPECT_EQ(labelText(screen, "catalogTitle"), QStringLiteral("Available Input Catalog (0)"));
    EXPECT_EQ(labelText(screen, "catalogEmpty"), QStringLiteral("No products currently listed at this Agrovet store."));
}

} // namespace

TEST_F(AgrovetCatalogScreenTest, PicturesAtWebAddressesShowAndFallBackToTheCategoryPicture)
{
    // The build's category pictures and the uploaded photo, on the backend's public storage.
    const QString storage = m_backend.url() + QStringLiteral("/storage/v1/object/public/");
    qputenv("KAVENDU_AGROVET_CATEGORY_PICTURE_TEMPLATE", (storage + QStringLiteral("category-pictures/{key}.png")).toUtf8());
    // Only the category picture with the key "seed" exists. "Seeds" must resolve to it, while
    // "Tools & Equipment" finds nothing and ends at the icon.
    m_backend.objects().insert(QStringLiteral("category-pictures/seed.png"), TestPictures::bytes({300, 300}, QColor(0xA16207)));
    m_backend.objects().insert(QStringLiteral("agrovet_product_images/products/p-urea.jpg"),
                               TestPictures::bytes({640, 480}, QColor(0x1D4ED8), "JPG"));
    // The products differ in their image only: p-urea points to a stored photo, p-seed to
    // p-gone.jpg, which is never stored, and p-tool has no image path.
    auto product = [](const char *id, const char *name, const char *category, const QString &image) {
        return QJsonObject{{"product_id", id}, {"agrovet_id", "store_osiru"}, {"name", name}, {"category", category},
                           {"cost", 3450}, {"vendor", "Yara"}, {"is_active", true}, {"image_path", image},
                           {"created_at", "2026-03-01T08:00:00Z"}};
    };
    m_backend.table(QStringLiteral("agrovet_products"))
        .insert(product("p-urea", "Urea 50kg", "Fertilizers", storage + QStringLiteral("agrovet_product_images/products/p-urea.jpg")));
    m_backend.table(QStringLiteral("agrovet_products"))
        .insert(product("p-seed", "Hybrid Maize Seed", "Seeds",
                        storage + QStringLiteral("agrovet_product_images/products/p-gone.jpg")));
    m_backend.table(QStringLiteral("agrovet_products")).insert(product("p-tool", "Pruning Shears", "Tools & Equipment", QString()));
    state().isOnline = true;
    // The loader is shared by the whole process, so pictures kept from earlier tests are dropped.
    // This happens once, before the loop, so the second width may be served from memory.
    RemoteImageLoader::shared().clearMemory();

    for (int width : {700, 1200}) {
        SCOPED_TRACE(width);
        m_window->resize(width, 860);
        AgrovetStoreCatalogScreen *screen = open(osiru());
        ASSERT_TRUE(screen);
        // Looks the row up anew on each call, so the wait below doesn't hold on to a thumbnail
        // that a refresh has replaced.
        auto thumbnail = [this, screen](const char *id) {
            QWidget *line = row(screen, QString::fromLatin1(id));
            return line ? line->findChild<PictureSquare *>(QStringLiteral("productThumbnail")) : nullptr;
        };
        // Checked first because the wait dereferences the thumbnails without a test for null.
        for (const char *id : {"p-urea", "p-seed", "p-tool"})
            ASSERT_NE(thumbnail(id), nullptr) << id;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !thumbnail("p-urea")->isPending() && !thumbnail("p-seed")->isPending() && !thumbnail("p-tool")->isPending(); },
            5000));
        // The uploaded photo; the category's picture for a photo that is gone; the icon
        // where the build has no picture of the category either.
        EXPECT_EQ(thumbnail("p-urea")->property("pictureAddress").toString(),
                  storage + QStringLiteral("agrovet_product_images/products/p-urea.jpg"));
        EXPECT_EQ(thumbnail("p-seed")->property("pictureAddress").toString(), storage + QStringLiteral("category-pictures/seed.png"));
        EXPECT_EQ(thumbnail("p-tool")->property("pictureSource").toString(), QStringLiteral("icon:hardware"));
        // The photo is drawn (JPEG: close to its colour, not exact).
        const QColor drawn = thumbnail("p-urea")->pixmap().toImage().pixelColor(16, 64);
        // The three channel differences are added up, so being off by 4 in each gives 12 and
        // passes, while a different picture or a blank square lands far above 24.
        EXPECT_LE(std::abs(drawn.red() - 0x1D) + std::abs(drawn.green() - 0x4E) + std::abs(drawn.blue() - 0xD8), 24)
            << drawn.name().toStdString();
        snapshot(QStringLiteral("agrovet_catalog_pictures_%1").arg(width));
        m_navigator->pop();
        QCoreApplication::processEvents();
    }
    qunsetenv("KAVENDU_AGROVET_CATEGORY_PICTURE_TEMPLATE");
}
