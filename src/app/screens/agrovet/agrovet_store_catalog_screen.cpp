/*
 * Lists one store's products by category, keeps a cart for them and leads to the checkout sheet.
 * The constructor builds the lasting widgets once and starts loadStoreProducts, which hands
 * products and credit prices to m_cart; the render methods then fill the widgets from the cart,
 * the active category and the state. Quantity changes from the rows pass through setCartQuantity,
 * which updates the cart first and then just the parts that show it. A partnership id switches the
 * screen to cooperative credit, which affects the credit shown, the prices and the products
 * offered.
 */
#include "screens/agrovet/agrovet_store_catalog_screen.h"

#include "domain/agrovet_category_utils.h"
#include "navigation/navigator.h"
#include "navigation/route_values.h"
#include "navigation/safe_navigation.h"
#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "screens/agrovet/agrovet_checkout_sheet.h"
#include "services/agrovet/agrovet_store_values.h"
#include "services/app_state.h"
#include "services/finance/finance_values.h"
#include "services/operating_currency.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/agrovet/cart_quantity_control.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/picture_square.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QJsonArray>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

namespace FV = FinanceValues;

const QColor kCatalogInk(AppTheme::Palette::slate900);
const QColor kCatalogMuted(AppTheme::Palette::slate500);
const QColor kCatalogGreen(AppTheme::Palette::green700);

// Up to 15 significant digits with trailing zeros dropped: 3.0 gives "3", 2.50 gives "2.5", and
// 0.1 + 0.2 gives "0.3" without the rounding tail of a double.
QString catalogPlainNumber(double value)
{
    return QString::number(value, 'g', 15);
}

// The product's picture: its own (a web address, an asset of the application or a file on
// this device), else the category's picture, else the category's icon on a pale square.
// The icon also stands in while a picture loads.
PictureSquare *catalogThumbnail(const AgrovetProduct &product, QWidget *parent)
{
    auto *square = new PictureSquare(64, 14, parent);
    square->setObjectName(QStringLiteral("productThumbnail"));
    const QString category = product.category.value();
    square->setPlaceholder({AgrovetCategoryArt::fallbackIcon(category), 28, kCatalogGreen, QColor(AppTheme::Palette::green50)});
    square->setSources({product.imagePath.value(), AgrovetCategoryArt::pictureAddress(category)});
    return square;
}

// Both looks have a border of one pixel and the same padding, so the frame of a chip keeps its
// measures when the selection moves.
QString catalogChipStyle(bool selected)
{
    return selected ? AppTheme::sheet(QStringLiteral("QPushButton { background: %green700; color: white; font-weight: 700; border: 1px solid %green700;"
                                     " border-radius: 16px; padding: 0px 14px; min-height: 0px; font-size: 13px; }"))
                    : AppTheme::sheet(QStringLiteral("QPushButton { background: white; color: %slate700; font-weight: 500; border: 1px solid %slate200;"
                                     " border-radius: 16px; padding: 0px 14px; min-height: 0px; font-size: 13px; }"));
}

// Removes keyboard focus when pressed (a quantity being typed is committed).
class CatalogFocusSink : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Presses on labels and frames that do not handle them travel up to this widget, so a click on
    // almost any blank part of the page ends the typing. Buttons and editors take their own
    // presses and do not get here.
    void mousePressEvent(QMouseEvent *event) override
    {
        // Asks the window, not this widget, because the field with the focus is a child deep
        // inside a product row.
        if (QWidget *focused = window()->focusWidget())
            focused->clearFocus();
        QWidget::mousePressEvent(event);
    }
};

} // namespace

// m_cart is initialised from m_arguments, so m_arguments must stay declared before it in the
// class. The cart works on cooperative terms only with a partnership id that is present and not
// empty.
AgrovetStoreCatalogScreen::AgrovetStoreCatalogScreen(AppState &state, Arguments arguments, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_arguments(std::move(arguments))
    , m_cart(m_arguments.partnershipId.has_value() && !m_arguments.partnershipId->isEmpty())
{
    setObjectName(QStringLiteral("agrovetStoreCatalogScreen"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the page colour would be missing.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#agrovetStoreCatalogScreen { background: %slate50; }")));
    // A blank category, even one of spaces alone, opens the unfiltered list.
    m_activeCategory = m_arguments.initialCategory.trimmed().isEmpty() ? AgrovetCategoryUtils::allFilter()
                                                                        : m_arguments.initialCategory;
    // Must come before the listener and the load, since both write to labels and pages created
    // here.
    buildChrome();
    // Other parts of the app can change the credit, so the header follows the state. Products and
    // cart do not depend on this and are left alone.
    m_listener = m_state.addListener([this] { renderHeader(); });
    loadStoreProducts();
    if (isPolicyCheckout()) {
        // After the first frame, so the partner rows behind the available credit are current.
        QPointer<AgrovetStoreCatalogScreen> self(this);
        QMetaObject::invokeMethod(this, [self] {
            if (self)
                self->m_state.refreshFarmerPolicyCredit(true);
        }, Qt::QueuedConnection);
    }
}

AgrovetStoreCatalogScreen::~AgrovetStoreCatalogScreen()
{
    // The listener captures this and must not be called once the screen is gone.
    m_state.removeListener(m_listener);
}

// Reads the screen's arguments from a loose map, either directly or from a nested
// "initialArguments" map, which replaces the outer one as the source. Wrong types are dropped, not
// converted; only a missing or unreadable store makes the whole result empty.
std::optional<AgrovetStoreCatalogScreen::Arguments> AgrovetStoreCatalogScreen::argumentsFrom(const QVariantMap &values)
{
    std::optional<QVariantMap> source = values;
    if (const std::optional<QVariantMap> initial = RouteValues::asMap(values.value(QStringLiteral("initialArguments"))))
        source = *initial;
    // The screen cannot work without a store, so the caller gets nullopt and has to deal with it.
    std::optional<AgrovetStore> store = AgrovetStoreValues::storeFromVariant(source->value(QStringLiteral("store")));
    if (!store)
        return std::nullopt;
    Arguments arguments;
    arguments.store = *store;
    // The presence of the key decides, not its value: an "initialCategory" that is null still wins
    // over "category" and ends as the empty text, which opens the unfiltered list.
    const QVariant category = source->contains(QStringLiteral("initialCategory")) ? source->value(QStringLiteral("initialCategory"))
                                                                                 : source->value(QStringLiteral("category"));
    arguments.initialCategory = category.typeId() == QMetaType::QString ? category.toString() : QString();
    const QVariant partnership = source->value(QStringLiteral("partnershipId"));
    // An id that is not text leaves the partnership unset, and the screen then runs on standard
    // credit.
    if (partnership.typeId() == QMetaType::QString)
        arguments.partnershipId = partnership.toString();
    // A value that is no list becomes an empty list, which loadStoreProducts takes as no
    // restriction.
    arguments.eligibleCategories =
        AgrovetCategoryUtils::textList(source->value(QStringLiteral("eligibleCategories"))).value_or(QStringList());
    // Read from the outer map even when the other values came from the nested one, because
    // embedding is decided by whoever hosts the screen.
    arguments.embedded = values.value(QStringLiteral("embedded")).toBool();
    return arguments;
}

// With a partnership the limit is that of the partnership, otherwise the farmer's general one.
// renderHeader reads it afresh on each call.
Money AgrovetStoreCatalogScreen::availableCredit() const
{
    return isPolicyCheckout() ? m_state.availableCreditForPartnership(m_arguments.partnershipId) : m_state.availableCreditLimit();
}

// Creates each lasting widget once, mostly with empty text, and ends with a render that fills
// them. Later passes replace only the product rows; the chips are restyled in place.
void AgrovetStoreCatalogScreen::buildChrome()
{
    auto *root = Kit::column(this, {0, 0, 0, 0}, 0);
    if (!m_arguments.embedded) {
        auto *bar = Kit::styledFrame(this, QStringLiteral("catalogAppBar"), AppTheme::sheet(QStringLiteral("QFrame#catalogAppBar { background: white; border-bottom: 1px solid %slate100; }")));
        auto *row = Kit::row(bar, {8, 8, 16, 8});
        auto *back = new QToolButton(bar);
        back->setObjectName(QStringLiteral("catalogBack"));
        back->setIcon(ShellIcon::icon(QStringLiteral("arrow_back"), 22, kCatalogInk));
        back->setAutoRaise(true);
        connect(back, &QToolButton::clicked, this, [this] { SafeNavigation::popOrReplace(this); });
        row->addWidget(back);
        auto *titles = Kit::column(nullptr, 0);
        // Elided, so a long store name is shortened to the bar's width and does not force the
        // window wider.
        QLabel *name = Kit::elidedText(m_arguments.store.name.value(), {17, 800, kCatalogInk}, bar);
        name->setObjectName(QStringLiteral("catalogStoreName"));
        titles->addWidget(name);
        QLabel *where = Kit::elidedText(m_arguments.store.location.value() + QStringLiteral(" • ")
                                            + catalogPlainNumber(m_arguments.store.distanceKm) + QStringLiteral(" km away"),
                                        {12, 500, kCatalogMuted}, bar);
        where->setObjectName(QStringLiteral("catalogStoreLocation"));
        titles->addWidget(where);
        row->addLayout(titles, 1);
        root->addWidget(bar);
    }

    // The spinner page has to be added before the catalogue page, because render picks them by
    // index, 0 and 1.
    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages, 1);
    auto *loading = new QWidget(m_pages);
    auto *loadingColumn = new QVBoxLayout(loading);
    auto *spinner = new BusySpinner(36, QColor(AppTheme::Color::primary), loading);
    spinner->setObjectName(QStringLiteral("catalogLoading"));
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);
    m_pages->addWidget(loading);

    m_scroll = Kit::scrollArea(m_pages, QStringLiteral("catalogScroll"));
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The scrolled content itself is the focus sink, so clicks beside the rows also commit a
    // quantity being typed.
    auto *sink = new CatalogFocusSink(m_scroll);
    sink->setObjectName(QStringLiteral("catalogContent"));
    sink->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#catalogContent { background: %slate50; }")));
    QVBoxLayout *column = Kit::centredColumn(sink, 1040, {16, 16, 16, 96}, 14);
    // The parent for the widgets below is taken from the column, so it stays right whatever widget
    // centredColumn places the column on.
    QWidget *content = column->parentWidget();

    auto *card = Kit::styledFrame(content, QStringLiteral("catalogCreditCard"), AppTheme::sheet(QStringLiteral("QFrame#catalogCreditCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                                       " stop:0 %green800, stop:1 %green700); border-radius: 20px; }")));
    auto *cardColumn = Kit::column(card, {20, 18, 20, 18}, 6);
    m_creditHeading = Kit::text(QString(), {12, 800, QColor(AppTheme::Palette::green100)}, card, Kit::TextLook::measured);
    m_creditHeading->setObjectName(QStringLiteral("catalogCreditHeading"));
    m_creditAmount = Kit::text(QString(), {30, 800, Qt::white}, card, Kit::TextLook::measured);
    m_creditAmount->setObjectName(QStringLiteral("catalogCreditAmount"));
    m_creditNote = Kit::text(QString(), {12, 500, QColor(AppTheme::Palette::green200)}, card, Kit::TextLook::measured);
    m_creditNote->setObjectName(QStringLiteral("catalogCreditNote"));
    cardColumn->addWidget(m_creditHeading);
    cardColumn->addWidget(m_creditAmount);
    cardColumn->addWidget(m_creditNote);
    column->addWidget(card);

    auto *chipScroll = Kit::scrollArea(content, QStringLiteral("catalogChips"));
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setFixedHeight(58);
    chipScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *chipHost = new QWidget(chipScroll);
    chipHost->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *chipRow = Kit::row(chipHost, {0, 2, 0, 14}, 8);
    // The unfiltered choice comes first, ahead of the catalogue's own categories.
    QStringList labels{AgrovetCategoryUtils::allFilter()};
    labels << AgrovetCategoryUtils::catalogCategories();
    for (const QString &label : labels) {
        // A doubled ampersand shows as one in Qt button text; a single one would be taken as a
        // shortcut mark. The property below keeps the plain label for renderChips to compare.
        auto *chip = new QPushButton(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")), chipHost);
        chip->setObjectName(QStringLiteral("catalogChip"));
        chip->setProperty("label", label);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(34);
        connect(chip, &QPushButton::clicked, this, [this, label] { setActiveCategory(label); });
        chipRow->addWidget(chip);
        m_chips.append(chip);
    }
    chipRow->addStretch(1);
    chipScroll->setWidget(chipHost);
    column->addWidget(chipScroll);

    auto *titleRow = new QHBoxLayout;
    m_catalogTitle = Kit::text(QString(), {17, 800, kCatalogInk}, content, Kit::TextLook::measured);
    m_catalogTitle->setObjectName(QStringLiteral("catalogTitle"));
    titleRow->addWidget(m_catalogTitle, 1);
    QLabel *badge = Kit::text(QStringLiteral("In Stock"), {12, 700, kCatalogGreen}, content, Kit::TextLook::measured);
    badge->setWordWrap(false);
    badge->setStyleSheet(badge->styleSheet() + AppTheme::sheet(QStringLiteral(" QLabel { background: %green100; border-radius: 10px; padding: 3px 10px; }")));
    titleRow->addWidget(badge, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);

    // The rows have a layout of their own, so that renderProducts can clear them without touching
    // the credit card, chips and title above.
    m_productColumn = Kit::column(nullptr, 10);
    // Needed before the first render: renderProducts takes its parent from this layout, and a
    // layout not yet attached has no parent widget.
    column->addLayout(m_productColumn);
    column->addStretch(1);
    m_scroll->setWidget(sink);
    m_pages->addWidget(m_scroll);

    // Sits under the pages in the root layout, not inside the scroll area, so the total stays in
    // view while the products scroll.
    m_cartBar = Kit::styledFrame(this, QStringLiteral("catalogCartBar"), AppTheme::sheet(QStringLiteral("QFrame#catalogCartBar { background: white; border-top: 1px solid %slate200; }")));
    auto *barRow = Kit::row(m_cartBar, {16, 10, 16, 10});
    m_viewCart = Kit::solidButton(QStringLiteral("View Cart"), m_cartBar);
    m_viewCart->setObjectName(QStringLiteral("catalogViewCart"));
    m_viewCart->setFixedHeight(46);
    m_viewCart->setIcon(ShellIcon::icon(QStringLiteral("shopping_cart"), 18, Qt::white));
    connect(m_viewCart, &QPushButton::clicked, this, &AgrovetStoreCatalogScreen::showCartCheckoutModal);
    barRow->addWidget(m_viewCart);
    barRow->addStretch(1);
    auto *totals = Kit::column(nullptr, 0);
    m_cartTotal = Kit::text(QString(), {16, 800, kCatalogInk}, m_cartBar, Kit::TextLook::measured);
    m_cartTotal->setObjectName(QStringLiteral("catalogCartTotal"));
    m_cartTotal->setAlignment(Qt::AlignRight);
    m_cartCount = Kit::text(QString(), {12, 500, kCatalogMuted}, m_cartBar, Kit::TextLook::measured);
    m_cartCount->setObjectName(QStringLiteral("catalogCartCount"));
    m_cartCount->setAlignment(Qt::AlignRight);
    totals->addWidget(m_cartTotal);
    totals->addWidget(m_cartCount);
    barRow->addLayout(totals);
    root->addWidget(m_cartBar);
    // Last on purpose, as it writes to the labels, chips, rows and cart bar made above.
    render();
}

// Fetches the store's products, adds the credit prices in a cooperative checkout, drops what the
// policy does not cover and hands the rest to the cart. Between the first wait and the self check
// it works on locals only, because the screen may be closed meanwhile.
QCoro::Task<> AgrovetStoreCatalogScreen::loadStoreProducts()
{
    QPointer<AgrovetStoreCatalogScreen> self(this);
    AppState &state = m_state;
    // A copy and not a reference: the store id and the eligible categories are needed after waits
    // during which the screen and its members may be destroyed.
    const Arguments arguments = m_arguments;
    const bool policy = isPolicyCheckout();
    m_isLoading = true;
    render();

    QList<AgrovetProduct> products = co_await state.fetchProductsForStore(arguments.store.storeId.value());
    // Credit prices by product id. The map stays empty without a partnership, a backend or a
    // connection.
    QHash<QString, Money> prices;
    if (policy && state.isSupabaseActive() && state.isOnline) {
        // Any failure ends the read quietly: prices read so far stay, the rest cost cash.
        try {
            const QJsonArray rows = co_await Backend::client()
                                        ->from(QStringLiteral("agrovet_products"))
                                        .select(QStringLiteral("product_id, category, credit_price, cost"))
                                        .eq(QStringLiteral("agrovet_id"), arguments.store.storeId.value())
                                        .eq(QStringLiteral("is_active"), true)
                                        .rows();
            for (const QJsonValue &value : rows) {
                const QVariantMap row = value.toObject().toVariantMap();
                // A row without a usable id cannot be tied to a product and is skipped.
                const QString id = FV::textOr(row.value(QStringLiteral("product_id")), QString());
                if (id.isEmpty())
                    continue;
                // The credit price comes first, then the plain cost: a row with no credit_price
                // and a cost of 1200 is entered at 1200.
                std::optional<Money> price = FV::amount(row.value(QStringLiteral("credit_price")));
                if (!price)
                    price = FV::amount(row.value(QStringLiteral("cost")));
                prices.insert(id, price.value_or(Money()));
            }
        } catch (...) {
        }
    }
    // The restriction applies only on cooperative terms and with a list given. An empty list keeps
    // the full range, so it does not mean that nothing is eligible.
    if (policy && !arguments.eligibleCategories.isEmpty()) {
        const QVariant eligible(arguments.eligibleCategories);
        QList<AgrovetProduct> kept;
        for (const AgrovetProduct &p : products) {
            if (AgrovetCategoryUtils::isProductEligible(p.category.value(), eligible))
                kept.append(p);
        }
        products = kept;
    }
    // From here on members are used, so a screen closed during the waits ends the work now.
    if (!self)
        co_return;
    // Products and prices go in together and before render, so no row is drawn with a price from
    // an earlier load.
    m_cart.setProducts(std::move(products), std::move(prices));
    m_isLoading = false;
    render();
}

// Filters the products already loaded, without a new request. Items in the cart stay there even if
// their category is no longer on show.
void AgrovetStoreCatalogScreen::setActiveCategory(const QString &label)
{
    m_activeCategory = label;
    render();
}

// The common path for changes from the product rows. A move into or out of the cart swaps the
// row's action; a change within it just updates the control. So 0 to 1 replaces the button with a
// control, 1 to 2 keeps the control, and 2 to 0 brings the button back. Keeping the control
// matters while the user is working in it.
void AgrovetStoreCatalogScreen::setCartQuantity(const QString &productId, qint64 quantity)
{
    // Has to be read before the cart changes, as the comparison below depends on the old state.
    const bool wasInCart = m_cart.quantityOf(productId) > 0;
    m_cart.setCartQuantity(productId, quantity);
    if (wasInCart != (m_cart.quantityOf(productId) > 0))
        renderRowAction(productId);
    else if (CartQuantityControl *control = m_rowControls.value(productId))
        control->setQuantity(m_cart.quantityOf(productId));
    renderCartBar();
    // The checkout sheet shows the same cart, so an open one is redrawn after the change.
    if (m_sheet)
        m_sheet->render();
}

// Adds one piece through setCartQuantity, so a product not yet in the cart goes from 0 to 1 and
// its row switches to the quantity control.
void AgrovetStoreCatalogScreen::updateCart(const QString &productId)
{
    setCartQuantity(productId, m_cart.quantityOf(productId) + 1);
}

// Redraws everything that depends on the members. It discards and rebuilds the product rows, so a
// mere quantity change goes through setCartQuantity and not through here.
void AgrovetStoreCatalogScreen::render()
{
    m_pages->setCurrentIndex(m_isLoading ? 0 : 1);
    renderHeader();
    renderChips();
    renderProducts();
    renderCartBar();
}

// Also runs on its own from the state listener, so it must not rely on products being loaded.
void AgrovetStoreCatalogScreen::renderHeader()
{
    const bool policy = isPolicyCheckout();
    m_creditHeading->setText(policy ? QStringLiteral("COOPERATIVE-BACKED INPUT CREDIT") : QStringLiteral("STANDARD AGROVET CREDIT"));
    m_creditAmount->setText(L10n::formatOperatingMoney(m_state, availableCredit(), 0));
    m_creditNote->setText(policy ? QStringLiteral("Recorded for cooperative approval and settlement recovery")
                                 : QStringLiteral("Not linked to cooperative settlement recovery"));
}

// Compares the stored label and not the button text, which has doubled ampersands. A starting
// category that matches no label leaves the chips all unselected.
void AgrovetStoreCatalogScreen::renderChips()
{
    for (QPushButton *chip : std::as_const(m_chips)) {
        const bool selected = chip->property("label").toString() == m_activeCategory;
        chip->setProperty("selected", selected);
        chip->setStyleSheet(catalogChipStyle(selected));
    }
}

// Rebuilds the rows for the active category. The two maps hold pointers into the old rows, so they
// are emptied along with them and refilled by buildProductRow and renderRowAction.
void AgrovetStoreCatalogScreen::renderProducts()
{
    Kit::clearLayoutItems(m_productColumn);
    m_rowActions.clear();
    m_rowControls.clear();
    const QList<AgrovetProduct> visible = m_cart.visibleProducts(m_activeCategory);
    // Counts the visible products, not the store's full range, and is written before the empty
    // case so that it reads "(0)" there.
    m_catalogTitle->setText(QStringLiteral("Available Input Catalog (%1)").arg(visible.size()));
    if (visible.isEmpty()) {
        QLabel *empty = Kit::text(QStringLiteral("No products currently listed at this Agrovet store."), {14, 500, kCatalogMuted},
                                  m_productColumn->parentWidget(), Kit::TextLook::measured);
        empty->setObjectName(QStringLiteral("catalogEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(120);
        m_productColumn->addWidget(empty);
        return;
    }
    for (const AgrovetProduct &product : visible)
        m_productColumn->addWidget(buildProductRow(product, m_productColumn->parentWidget()));
}

// Builds one product row. On cooperative terms it shows the credit price from the cart, otherwise
// the cash price; the action at the right end is left to renderRowAction, so that it can change
// without rebuilding the row.
QWidget *AgrovetStoreCatalogScreen::buildProductRow(const AgrovetProduct &product, QWidget *parent)
{
    auto *row = new QFrame(parent);
    row->setObjectName(QStringLiteral("catalogProductRow"));
    row->setProperty("productId", product.productId.value());
    row->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#catalogProductRow { background: white; border: 1px solid %slate100; border-radius: 16px; }")));
    auto *line = Kit::row(row, {12, 12, 12, 12}, 12);
    line->addWidget(catalogThumbnail(product, row), 0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 2);
    QLabel *name = Kit::text(product.name.value(), {15, 700, kCatalogInk}, row, Kit::TextLook::measured);
    name->setObjectName(QStringLiteral("productName"));
    texts->addWidget(name);
    texts->addWidget(Kit::text(product.vendor.value(), {12, 500, kCatalogMuted}, row, Kit::TextLook::measured));
    const Money cash = AgrovetCatalogCart::cashPrice(product);
    if (isPolicyCheckout()) {
        const Money unit = m_cart.unitPrice(product);
        QLabel *credit = Kit::text(QStringLiteral("Credit ") + L10n::formatOperatingMoney(m_state, unit, 2), {14, 800, kCatalogGreen}, row,
                                   Kit::TextLook::measured);
        credit->setObjectName(QStringLiteral("productCreditPrice"));
        texts->addWidget(credit);
        // The cash price is added only if it differs: credit 1250 and cash 1200 give two lines,
        // while equal prices give the credit line alone.
        if (unit != cash) {
            QLabel *cashLine = Kit::text(QStringLiteral("Cash ") + L10n::formatOperatingMoney(m_state, cash, 2), {12, 500, kCatalogMuted},
                                         row, Kit::TextLook::measured);
            cashLine->setObjectName(QStringLiteral("productCashPrice"));
            texts->addWidget(cashLine);
        }
    } else {
        QLabel *price = Kit::text(L10n::formatOperatingMoney(m_state, cash, 2), {14, 800, kCatalogGreen}, row, Kit::TextLook::measured);
        price->setObjectName(QStringLiteral("productPrice"));
        texts->addWidget(price);
    }
    line->addLayout(texts, 1);
    auto *action = new QWidget(row);
    action->setObjectName(QStringLiteral("productAction"));
    // Constructing the layout with the widget installs it there, so action->layout() returns it
    // from here on.
    new QHBoxLayout(action);
    action->layout()->setContentsMargins(0, 0, 0, 0);
    line->addWidget(action, 0, Qt::AlignVCenter);
    // Must be entered before the next call, because renderRowAction finds the widget through this
    // map and returns without drawing if it is absent.
    m_rowActions.insert(product.productId.value(), action);
    renderRowAction(product.productId.value());
    return row;
}

// Shows "Add to Cart" at a quantity of zero and the quantity control above it.
void AgrovetStoreCatalogScreen::renderRowAction(const QString &productId)
{
    QWidget *action = m_rowActions.value(productId);
    // A product hidden by the category filter has no row but may still be in the cart, so a change
    // to it has nothing to redraw here.
    if (!action)
        return;
    Kit::clearLayoutItems(action->layout());
    // The old control was just cleared from the layout; its entry goes too, so setCartQuantity
    // cannot reach it.
    m_rowControls.remove(productId);
    const qint64 quantity = m_cart.quantityOf(productId);
    if (quantity <= 0) {
        QPushButton *add = Kit::solidButton(QStringLiteral("Add to Cart"), action);
        add->setObjectName(QStringLiteral("productAddToCart"));
        add->setFixedHeight(40);
        connect(add, &QPushButton::clicked, this, [this, productId] { updateCart(productId); });
        action->layout()->addWidget(add);
        return;
    }
    // The lower bound of 0 lets the control take the product out of the cart; setCartQuantity then
    // puts the button back.
    auto *control = new CartQuantityControl(quantity, 0, AgrovetCatalogCart::kMaxQuantity, action);
    connect(control, &CartQuantityControl::quantityChanged, this,
            [this, productId](qint64 value) { setCartQuantity(productId, value); });
    action->layout()->addWidget(control);
    m_rowControls.insert(productId, control);
}

// Keeps the bar hidden while loading and with an empty cart. The texts are written either way, so
// they are already right when it appears.
void AgrovetStoreCatalogScreen::renderCartBar()
{
    m_cartBar->setVisible(!m_isLoading && !m_cart.isEmpty());
    const qint64 count = m_cart.cartTotalItemCount();
    m_cartTotal->setText(QStringLiteral("Total: ") + L10n::formatOperatingMoney(m_state, m_cart.cartTotalCost(), 0));
    // One piece reads "1 Item"; other counts, zero included, read "Items".
    m_cartCount->setText(QString::number(count) + (count == 1 ? QStringLiteral(" Item") : QStringLiteral(" Items")));
}

AgrovetCheckoutSheet *AgrovetStoreCatalogScreen::checkoutSheet() const
{
    return m_sheet;
}

void AgrovetStoreCatalogScreen::showCartCheckoutModal()
{
    // A second click while a sheet is open must not open another one, and an empty cart has
    // nothing to check out.
    if (m_sheet || m_cart.isEmpty())
        return;
    // The reference is created on opening, so each sheet that opens asks for a new one tied to
    // this store.
    m_sheet = AgrovetCheckoutSheet::open(*this, AppStateAgrovet::newCheckoutReference(m_arguments.store.storeId.value()));
}

// Wraps up a completed purchase: the cart is emptied and the screen redrawn before it moves to the
// credit view.
void AgrovetStoreCatalogScreen::finishCheckout()
{
    m_cart.clear();
    render();
    // Shown on the window, since this screen may be replaced a moment later and would take the
    // message with it.
    AppSnackBar::showToned(window(), QStringLiteral("Credit purchase successful! Checked out items."),
                           AppSnackBar::Tone::success, std::chrono::milliseconds(4000));
    // Inside the desktop shell there is no route of its own to replace, so the shell's view is
    // switched and the routing below is skipped.
    if (m_arguments.embedded) {
        m_state.setFarmerDesktopView(FarmerDesktopView::creditLedger);
        return;
    }
    // Replaces the catalogue's route, so going back from the financing page does not return to the
    // finished checkout. Without a navigator the screen stays, with its cart empty.
    if (Navigator *navigator = SafeNavigation::navigatorOf(this))
        navigator->pushReplacementNamed(QStringLiteral("/agrovet_financing"));
}
