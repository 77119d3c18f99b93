/*
 * Shows the operator's products as a wrapping grid of painted cards, with search, filter chips,
 * sorting and three actions on each card. State notices and filter changes meet in refresh(),
 * which computes the visible products from AppState and m_filter, resets the model and fits the
 * cards to the view again. The delegate paints a card from the product map behind its row and
 * reports a pressed action by row number, which onAction turns into a dialog or sheet. Restocking
 * and deleting are coroutines that may resume after the screen or dialog is gone, so they hold
 * guarded pointers and check them after each wait.
 */
#include "screens/agrovet/catalog_management_screen.h"

#include "domain/agrovet_category_utils.h"
#include "l10n/l10n.h"
#include "l10n/money_format.h"
#include "platform/images/remote_image_loader.h"
#include "screens/agrovet/add_product_sheet.h"
#include "screens/agrovet/widgets/pin_confirmation_dialog.h"
#include "services/agrovet/add_product_form.h"
#include "services/app_state.h"
#include "services/finance/finance_errors.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit.h"
#include "widgets/picture_square.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QScopedValueRollback>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

namespace CMR = CatalogManagementRules;

const QColor kManageInk(AppTheme::Palette::slate900);
const QColor kManageMuted(AppTheme::Palette::slate500);
const QColor kManageGreen(AppTheme::Palette::green700);
const QColor kManageRed(AppTheme::Palette::red600);
// Used twice: the view takes half of it as its item spacing, and fitCardsToView() subtracts the
// whole of it from each column's share of the width.
constexpr int kManageSpacing = 14;

QString manageWholeText(double value)
{
    // Halves round away from zero, so a margin of 12.5 reads 13 and one of 12.4 reads 12.
    return QString::number(std::llround(value));
}

} // namespace

// ---- Model ----

CatalogProductModel::CatalogProductModel(QObject *parent) : RowListModel(parent)
{
    // The loader is shared and reports any address, so each row showing that address is repainted;
    // several products may use the same picture. The success flag is ignored, which means a failed
    // load repaints too. Stored paths are trimmed before the comparison, since surrounding blanks
    // would otherwise hide a match.
    connect(&RemoteImageLoader::shared(), &RemoteImageLoader::finished, this, [this](const QString &address, bool) {
        for (int row = 0; row < m_rows.size(); ++row)
            if (CMR::viewOf(m_rows.at(row)).picture.trimmed() == address)
                Q_EMIT dataChanged(index(row), index(row));
    });
}

QVariant CatalogProductModel::rowData(const QVariantMap &product, int role) const
{
    // The delegate paints from the whole map and cardRect() on the screen finds a row by its id,
    // so both roles have to stay in step with what CMR::viewOf reads.
    switch (role) {
    case Qt::DisplayRole:
        return CMR::viewOf(product).name;
    case ProductMapRole:
        return product;
    case ProductIdRole:
        return CMR::viewOf(product).productId;
    default:
        return {};
    }
}

void CatalogProductModel::setProducts(QList<QVariantMap> products)
{
    // The list is replaced as a whole, not compared row by row, so indexes and row numbers taken
    // before this call no longer name the same products. The assignment has to stay between the
    // two reset calls, or views would read rows that do not match what they were told.
    beginResetModel();
    m_rows = std::move(products);
    endResetModel();
}

QImage CatalogProductModel::pictureFor(const QString &path) const
{
    // The picture is looked up at each paint and not kept in the row, which is why a plain
    // dataChanged from the constructor's connection is enough to make a newly loaded picture
    // appear.
    return PictureSources::resolve({path}).image;
}

// ---- Delegate ----

CatalogProductDelegate::CatalogProductDelegate(CatalogProductModel *model, QObject *parent)
    : ActionCardDelegate(parent)
    , m_model(model)
{
}

QSize CatalogProductDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The same size for each index: the screen sets the card width, and the view's uniform item
    // sizes setting relies on no card differing.
    return QSize(m_cardWidth, kCardHeight);
}

QRect CatalogProductDelegate::actionRect(const QRect &card, Action action)
{
    // Slots count from the right edge: delete is 0, edit 1 and restock 2, each 32 pixels plus a
    // gap of 4. QRect::right() is the last pixel inside, hence the + 1. For a card from 0 to 299,
    // delete covers 256 to 287 and restock, 72 pixels further left, covers 184 to 215. Painting
    // and hotspots both call this, so a button drawn and a button pressed are the same square.
    constexpr int size = 32;
    const int slot = action == Action::restock ? 2 : action == Action::edit ? 1 : 0;
    const int right = card.right() - 12 - slot * (size + 4);
    return QRect(right - size + 1, card.bottom() - 12 - size + 1, size, size);
}

void CatalogProductDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const CMR::ProductView product = CMR::viewOf(index.data(CatalogProductModel::ProductMapRole).toMap());
    const QRect card = cardRect(option);
    // Pen, brush, font and render hints all change below; the matching restore() at the end keeps
    // them from leaking into the next item drawn with the same painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(AppTheme::Palette::slate200), 1));
    painter->setBrush(Qt::white);
    // The half pixel inset puts the centre of the one pixel pen on a pixel, so the border is not
    // smeared over two.
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);

    // Picture or category icon.
    const QRect picture(card.left() + 12, card.top() + 12, 72, 72);
    PictureSources::paintSquare(*painter, QRectF(picture), 12, m_model->pictureFor(product.picture),
                                {AgrovetCategoryUtils::iconFor(product.category), 34, kManageGreen, QColor(AppTheme::Palette::green50)});

    // The text column lies between the picture and the right padding. Each rectangle in it is
    // placed from the bottom of the one before, so a change in one font's height moves all that
    // follows.
    const int textLeft = picture.right() + 12;
    const int textRight = card.right() - 12;
    QFont font = option.font;

    // Name and brand label.
    font.setPixelSize(15);
    font.setWeight(QFont::Bold);
    painter->setFont(font);
    QFontMetrics nameMetrics(font);
    QFont small = option.font;
    small.setPixelSize(11);
    small.setWeight(QFont::DemiBold);
    QFontMetrics smallMetrics(small);
    // The label takes its text plus 7 pixels of padding on each side, but no more than half of the
    // column, so a long brand cannot push the name out. With a column of 200 and a brand text of
    // 60, the label is 74 wide and the name gets 200 - 74 - 6 = 120.
    const int brandWidth = product.brand.isEmpty() ? 0 : std::min(smallMetrics.horizontalAdvance(product.brand) + 14, (textRight - textLeft) / 2);
    const int nameWidth = textRight - textLeft - (brandWidth > 0 ? brandWidth + 6 : 0);
    const QString name = product.name.isEmpty() ? QStringLiteral("Product") : product.name;
    const QString shownName = nameMetrics.elidedText(name, Qt::ElideRight, nameWidth);
    painter->setPen(kManageInk);
    const QRect nameRect(textLeft, card.top() + 12, nameWidth, nameMetrics.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, shownName);
    if (brandWidth > 0) {
        // Placed after the name as it was actually cut, so the label sits right beside a short
        // name. As the shown name is no wider than nameWidth, the label still ends within the
        // column.
        const QRect brandRect(textLeft + nameMetrics.horizontalAdvance(shownName) + 6, nameRect.top() + 1, brandWidth,
                              nameRect.height() - 2);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(AppTheme::Palette::green100));
        painter->drawRoundedRect(brandRect, 8, 8);
        painter->setFont(small);
        painter->setPen(kManageGreen);
        painter->drawText(brandRect.adjusted(7, 0, -7, 0), Qt::AlignCenter,
                          smallMetrics.elidedText(product.brand, Qt::ElideRight, brandRect.width() - 14));
    }

    // Price and margin.
    font.setPixelSize(14);
    font.setWeight(QFont::ExtraBold);
    painter->setFont(font);
    QFontMetrics priceMetrics(font);
    // The unit is part of the same text and is cut together with the price when the column is too
    // narrow.
    const QString price = formatKes(product.sellingPrice, 0) + QStringLiteral(" / ") + product.unit;
    const QRect priceRect(textLeft, nameRect.bottom() + 6, textRight - textLeft, priceMetrics.height());
    painter->setPen(kManageGreen);
    const QString shownPrice = priceMetrics.elidedText(price, Qt::ElideRight, priceRect.width());
    painter->drawText(priceRect, Qt::AlignLeft | Qt::AlignVCenter, shownPrice);
    const double margin = CMR::cardMarginPercent(product);
    // A margin of zero or below shows no badge at all.
    if (margin > 0) {
        const QString badge = QStringLiteral("+") + manageWholeText(margin) + QStringLiteral("% margin");
        const int badgeWidth = smallMetrics.horizontalAdvance(badge) + 14;
        const int badgeLeft = textLeft + priceMetrics.horizontalAdvance(shownPrice) + 8;
        // The badge is left out whole when it does not fit; it is not shortened, since a cut
        // percentage could be misread. With the column from 96 to 288 and a price 90 wide, the
        // badge starts at 194 and may be up to 94 wide.
        if (badgeLeft + badgeWidth <= textRight) {
            const QRect badgeRect(badgeLeft, priceRect.top() + 1, badgeWidth, priceRect.height() - 2);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(AppTheme::Palette::blue50));
            painter->drawRoundedRect(badgeRect, 8, 8);
            painter->setFont(small);
            painter->setPen(QColor(AppTheme::Palette::blue700));
            painter->drawText(badgeRect, Qt::AlignCenter, badge);
        }
    }

    // Stock chip.
    const QString status = CMR::stockStatus(product.stock, product.reorderLevel);
    const QColor statusColour = CatalogManagementScreen::statusColor(status);
    const QString chip = status + QStringLiteral(" (") + QString::number(product.stock) + QLatin1Char(')');
    // The 28 extra pixels hold the 20 in front of the text, where the dot goes, the 6 behind it
    // and 2 to spare.
    const QRect chipRect(textLeft, priceRect.bottom() + 6, smallMetrics.horizontalAdvance(chip) + 28, smallMetrics.height() + 8);
    // The fill is the status colour at 12 percent opacity; the dot uses it in full and the text a
    // darker shade, so one colour drives the whole chip.
    QColor tint = statusColour;
    tint.setAlphaF(0.12);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawRoundedRect(chipRect, 10, 10);
    painter->setBrush(statusColour);
    painter->drawEllipse(QPointF(chipRect.left() + 11, chipRect.center().y() + 0.5), 3.5, 3.5);
    painter->setFont(small);
    painter->setPen(statusColour.darker(115));
    painter->drawText(chipRect.adjusted(20, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, chip);

    // SKU and expiry, beside the actions.
    QStringList facts;
    if (!product.sku.isEmpty())
        facts << QStringLiteral("SKU: ") + product.sku;
    // An expiry date may be absent or present but empty; both leave the entry out.
    if (product.expiryDate && !product.expiryDate->isEmpty())
        facts << QStringLiteral("Exp: ") + *product.expiryDate;
    // Restock is the leftmost of the three buttons, so its left edge is where the room for the
    // facts ends.
    const QRect actionsLeft = actionRect(card, Action::restock);
    QFont factFont = option.font;
    factFont.setPixelSize(11);
    painter->setFont(factFont);
    painter->setPen(kManageMuted);
    QFontMetrics factMetrics(factFont);
    // Subtracting 20 takes off the 12 pixels of left padding and leaves 8 free before the restock
    // button.
    const QRect factRect(card.left() + 12, actionsLeft.top(), actionsLeft.left() - card.left() - 20, actionsLeft.height());
    painter->drawText(factRect, Qt::AlignLeft | Qt::AlignVCenter,
                      factMetrics.elidedText(facts.join(QStringLiteral("  •  ")), Qt::ElideRight, factRect.width()));

    // Actions.
    const struct {
        Action action;
        const char *icon;
        QColor colour;
        QColor background;
    } actions[] = {
        {Action::restock, "add_circle", kManageGreen, QColor(AppTheme::Palette::green50)},
        {Action::edit, "edit", QColor(AppTheme::Palette::slate700), QColor(AppTheme::Palette::slate100)},
        {Action::remove, "delete", kManageRed, QColor(AppTheme::Palette::red50)},
    };
    for (const auto &a : actions) {
        // The order of the table does not matter for the position, which actionRect() derives from
        // the action alone.
        const QRect r = actionRect(card, a.action);
        painter->setPen(Qt::NoPen);
        painter->setBrush(a.background);
        painter->drawRoundedRect(r, 10, 10);
        ShellIcon::paint(*painter, QRectF(r.center().x() - 8.5, r.center().y() - 8.5, 18, 18), QString::fromLatin1(a.icon), a.colour);
    }
    painter->restore();
}

QRect CatalogProductDelegate::cardRect(const QStyleOptionViewItem &option) const
{
    return option.rect.adjusted(0, 0, -1, -1);
}

QList<ActionCardDelegate::Hotspot> CatalogProductDelegate::hotspots(const QRect &card, const QModelIndex &) const
{
    // The action travels as a plain int through the base class and is turned back into an Action
    // in triggerAction(). An action added to the enum needs an entry here as well as in the table
    // that paint() draws from.
    return {{int(Action::restock), actionRect(card, Action::restock), QStringLiteral("Quick Restock")},
            {int(Action::edit), actionRect(card, Action::edit), QStringLiteral("Edit Product")},
            {int(Action::remove), actionRect(card, Action::remove), QStringLiteral("Delete Product")}};
}

void CatalogProductDelegate::triggerAction(int row, int action)
{
    // The cast holds only for the ids that hotspots() handed out.
    Q_EMIT actionTriggered(row, Action(action));
}

// ---- Screen ----

CatalogManagementScreen::CatalogManagementScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    // The name has to match the selector in the style sheet below.
    setObjectName(QStringLiteral("catalogManagementScreen"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#catalogManagementScreen { background: %slate50; }")));
    // Has to come before the listener and the first refresh(), which use the model, the page stack
    // and the sort button without checking them.
    buildChrome();
    m_listener = m_state.addListener([this] { refresh(); });
    auto *shortcut = new QShortcut(QKeySequence::Refresh, this);
    // The task is dropped: the read runs on by itself, and the list follows through the state
    // listener.
    connect(shortcut, &QShortcut::activated, this, [this] { reload(); });
    // Shows the products the state already holds, so the screen need not stay blank until the read
    // below is done.
    refresh();
    // After the first frame: the catalogue is read again without waiting for it.
    QPointer<CatalogManagementScreen> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->m_state.fetchOperatorCatalog();
    }, Qt::QueuedConnection);
}

CatalogManagementScreen::~CatalogManagementScreen()
{
    // The listener captured this object; left registered, the state would call into a destroyed
    // screen.
    m_state.removeListener(m_listener);
}

// Maps a status to its colour for the cards and for the stock chips alike. The texts are compared
// exactly, so a status renamed in the rules without a change here turns grey without any error, as
// does a filter label that is not a status.
QColor CatalogManagementScreen::statusColor(const QString &status)
{
    if (status == QLatin1String("In Stock"))
        return QColor(AppTheme::Palette::green600);
    if (status == QLatin1String("Low Stock"))
        return QColor(AppTheme::Palette::amber600);
    if (status == QLatin1String("Out of Stock"))
        return QColor(AppTheme::Palette::red600);
    if (status == QLatin1String("Expiring Soon"))
        return QColor(AppTheme::Palette::orange600);
    return QColor(AppTheme::Palette::slate500);
}

// Builds one row of chips that scrolls sideways and appends them to the given list, which
// renderChips() later walks to restyle them. All chips of a row share one object name, so code
// tells them apart by their "label" property.
QWidget *CatalogManagementScreen::buildChipRow(const QStringList &labels, const QString &objectName, QList<QPushButton *> &chips)
{
    auto *scroll = Kit::scrollArea(this, objectName + QStringLiteral("Row"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row's margins take 2 pixels above and 14 below, which leaves 36 of the 52 for the chips.
    scroll->setFixedHeight(52);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *host = new QWidget(scroll);
    host->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *row = Kit::row(host, {16, 2, 16, 14}, 8);
    for (const QString &label : labels) {
        QPushButton *chip = Kit::choiceChip(label, host);
        chip->setObjectName(objectName);
        row->addWidget(chip);
        chips.append(chip);
    }
    // Takes up the spare width, so a few chips stay together at the left of a wide window and do
    // not spread out.
    row->addStretch(1);
    scroll->setWidget(host);
    return scroll;
}

// Creates both the wide and the narrow bar once; applyLayoutMode() then only switches which one is
// visible. Anything the user can set in a bar therefore has to be kept alike in both.
void CatalogManagementScreen::buildChrome()
{
    auto *root = Kit::column(this, {0, 0, 0, 0}, 0);

    // Wide: search, sort and add on one row.
    m_wideBar = new QWidget(this);
    m_wideBar->setObjectName(QStringLiteral("catalogWideBar"));
    auto *wideRow = Kit::row(m_wideBar, {16, 16, 16, 10}, 10);
    m_wideSearch = Kit::lineField(QStringLiteral("Search products by name, SKU, brand, or vendor..."),
                                  QStringLiteral("catalogSearch"), m_wideBar);
    m_wideSearch->addAction(ShellIcon::icon(QStringLiteral("search"), 18, kManageMuted), QLineEdit::LeadingPosition);
    wideRow->addWidget(m_wideSearch, 1);
    // Made without a label because refresh() writes the current sort key into it.
    m_sortButton = Kit::outlineButton(QString(), QColor(AppTheme::Palette::slate700), m_wideBar);
    m_sortButton->setObjectName(QStringLiteral("catalogSortButton"));
    m_sortButton->setIcon(ShellIcon::icon(QStringLiteral("tune"), 16, QColor(AppTheme::Palette::slate700)));
    connect(m_sortButton, &QPushButton::clicked, this, &CatalogManagementScreen::showSortOptionsBottomSheet);
    wideRow->addWidget(m_sortButton);
    QPushButton *add = Kit::solidButton(QStringLiteral("Add Product"), m_wideBar);
    add->setObjectName(QStringLiteral("catalogAddProduct"));
    add->setIcon(ShellIcon::icon(QStringLiteral("add"), 16, Qt::white));
    // Opened without a product, unlike the card's edit action, which hands one over.
    connect(add, &QPushButton::clicked, this, [this] { openAddProductSheet(); });
    wideRow->addWidget(add);
    root->addWidget(m_wideBar);

    // Narrow: an app bar with the two actions, the search on a green band.
    m_narrowBar = Kit::styledFrame(this, QStringLiteral("catalogNarrowBar"), AppTheme::sheet(QStringLiteral("QFrame#catalogNarrowBar { background: %green700; }")));
    auto *narrowColumn = Kit::column(m_narrowBar, {16, 10, 8, 14}, 10);
    // Created without a parent; the column takes it over in addLayout() below.
    auto *appBar = new QHBoxLayout;
    QLabel *title =
        Kit::text(L10n::tr(QStringLiteral("product_catalog")), {19, 800, Qt::white}, m_narrowBar, Kit::TextLook::measured);
    title->setObjectName(QStringLiteral("catalogTitle"));
    appBar->addWidget(title, 1);
    // Makes one white icon button for the green band. It parents the button to m_narrowBar, so the
    // bar has to exist before the first call.
    const auto barAction = [this](const char *icon, const char *tip, const char *name) {
        auto *button = new QToolButton(m_narrowBar);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(ShellIcon::icon(QString::fromLatin1(icon), 22, Qt::white));
        button->setToolTip(QString::fromLatin1(tip));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    QToolButton *sortIcon = barAction("tune", "Sort Products", "catalogSortIcon");
    connect(sortIcon, &QToolButton::clicked, this, &CatalogManagementScreen::showSortOptionsBottomSheet);
    QToolButton *addIcon = barAction("add", "Add Product", "catalogAddIcon");
    connect(addIcon, &QToolButton::clicked, this, [this] { openAddProductSheet(); });
    appBar->addWidget(sortIcon);
    appBar->addWidget(addIcon);
    narrowColumn->addLayout(appBar);
    m_narrowSearch = Kit::lineField(QStringLiteral("Search product, SKU, brand..."), QStringLiteral("catalogSearch"), m_narrowBar);
    m_narrowSearch->setStyleSheet(QStringLiteral("QLineEdit { background: white; border-radius: 12px; }"));
    m_narrowSearch->addAction(ShellIcon::icon(QStringLiteral("search"), 18, kManageMuted), QLineEdit::LeadingPosition);
    narrowColumn->addWidget(m_narrowSearch);
    root->addWidget(m_narrowBar);

    // Either field may be the one typed into; setSearchText() copies the text to the other.
    for (QLineEdit *search : {m_wideSearch, m_narrowSearch})
        connect(search, &QLineEdit::textChanged, this, &CatalogManagementScreen::setSearchText);

    auto *chipsSpacer = new QWidget(this);
    chipsSpacer->setFixedHeight(10);
    root->addWidget(chipsSpacer);
    root->addWidget(buildChipRow(CMR::categoryChips(), QStringLiteral("catalogCategoryChip"), m_categoryChips));
    for (QPushButton *chip : std::as_const(m_categoryChips)) {
        // The label itself is what the filter stores, and renderChips() compares the same property
        // to find the selected chip. It is captured by value, since the loop variable is gone when
        // the click comes.
        const QString label = chip->property("label").toString();
        connect(chip, &QPushButton::clicked, this, [this, label] { setCategory(label); });
    }
    root->addWidget(buildChipRow(CMR::stockFilters(), QStringLiteral("catalogStockChip"), m_stockChips));
    for (QPushButton *chip : std::as_const(m_stockChips)) {
        const QString label = chip->property("label").toString();
        connect(chip, &QPushButton::clicked, this, [this, label] { setStockFilter(label); });
    }

    // Page 0 is the list and page 1 the empty notice. refresh() picks them by number, so the order
    // of the two addWidget calls matters.
    m_area = new QStackedWidget(this);
    m_model = new CatalogProductModel(this);
    m_delegate = new CatalogProductDelegate(m_model, this);
    m_view = new QListView(m_area);
    m_view->setObjectName(QStringLiteral("catalogProducts"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    // Flow and wrapping together make a grid that fills row by row. The view does not choose the
    // number of columns: it follows from the card width that fitCardsToView() sets.
    m_view->setFlow(QListView::LeftToRight);
    m_view->setWrapping(true);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setUniformItemSizes(true);
    m_view->setSpacing(kManageSpacing / 2);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setMouseTracking(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the starting state. fitCardsToView() switches this policy between always on and always
    // off, and reads it back to learn whether the bar is there.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; padding: 0px 9px; }"));
    // Resizes of the viewport do not reach the screen's own resizeEvent(), so they are watched
    // here. The filter compares against m_view, which is set by now.
    m_view->viewport()->installEventFilter(this);
    // Pulling the list down reads the catalogue again; the indicator spins until it is read.
    PullToRefresh::attach(m_view, [this] { return reload(); });
    connect(m_delegate, &CatalogProductDelegate::actionTriggered, this, &CatalogManagementScreen::onAction);
    m_area->addWidget(m_view);

    auto *empty = new QWidget(m_area);
    empty->setObjectName(QStringLiteral("catalogEmpty"));
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto *icon = new QLabel(empty);
    icon->setPixmap(ShellIcon::pixmap(QStringLiteral("inventory"), 56, QColor(AppTheme::Palette::slate300)));
    icon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(icon);
    // Filled by refresh(), because the wording depends on the search text.
    m_emptyText = Kit::text(QString(), {15, 600, kManageMuted}, empty, Kit::TextLook::measured);
    m_emptyText->setObjectName(QStringLiteral("catalogEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyText);
    QPushButton *emptyAdd = Kit::solidButton(QStringLiteral("Add Product"), empty);
    emptyAdd->setObjectName(QStringLiteral("catalogEmptyAdd"));
    connect(emptyAdd, &QPushButton::clicked, this, [this] { openAddProductSheet(); });
    emptyColumn->addWidget(emptyAdd, 0, Qt::AlignCenter);
    // One part of the free height above and two below put the notice a third of the way down, not
    // in the middle.
    emptyColumn->addStretch(2);
    m_area->addWidget(empty);
    root->addWidget(m_area, 1);
    // Comes last because it needs both bars, the view and the delegate.
    applyLayoutMode();
}

void CatalogManagementScreen::setSearchText(const QString &text)
{
    // Ends the call when nothing changed, so an unchanged text does not rebuild the list.
    if (m_filter.search == text)
        return;
    m_filter.search = text;
    for (QLineEdit *search : {m_wideSearch, m_narrowSearch}) {
        // The field being typed into already holds the text and is skipped; setting it again would
        // move its cursor to the end. The other one is updated with its signals blocked, so it
        // does not report the copy as new input.
        if (search->text() != text) {
            const QSignalBlocker blocker(search);
            search->setText(text);
        }
    }
    refresh();
}

void CatalogManagementScreen::setCategory(const QString &category)
{
    // Category, stock filter, search and sort key live in one filter. Each setter changes its own
    // part and leaves the rest, and refresh() applies them together, so choosing a category keeps
    // the typed search.
    m_filter.category = category;
    refresh();
}

void CatalogManagementScreen::setStockFilter(const QString &filter)
{
    m_filter.stock = filter;
    refresh();
}

void CatalogManagementScreen::setSortKey(const QString &key)
{
    // The key is also shown as it is on the sort button, so it doubles as visible text.
    m_filter.sortKey = key;
    refresh();
}

// Brings the whole screen in line with the state and the filter. It is run by the state listener,
// the filter setters and the constructor, and it keeps no result of its own, so calling it more
// often than needed costs time but changes nothing.
void CatalogManagementScreen::refresh()
{
    // Has to come first: the page choice below and the card fitting at the end both depend on the
    // new number of rows.
    m_model->setProducts(CMR::visibleProducts(m_state.operatorProducts(), m_filter));
    m_emptyText->setText(CMR::emptyText(m_filter.search));
    // An empty result shows the notice, whether there are no products at all or the filter matches
    // none of them.
    m_area->setCurrentIndex(m_model->rowCount() > 0 ? 0 : 1);
    m_sortButton->setText(QStringLiteral("Sort: ") + m_filter.sortKey);
    renderChips();
    // More or fewer cards may need the scroll bar, or no longer need it.
    applyLayoutMode();
}

QCoro::Task<> CatalogManagementScreen::reload()
{
    // Lets the pull indicator wait for the end of the read. Nothing is drawn from here: the list
    // changes when the state calls the listener, which runs refresh().
    co_await m_state.fetchOperatorCatalog();
}

void CatalogManagementScreen::renderChips()
{
    // Category chips share one green, while each stock chip below takes the colour of the status
    // it filters by, the same as on the cards.
    for (QPushButton *chip : std::as_const(m_categoryChips))
        Kit::styleChoiceChip(chip, chip->property("label").toString() == m_filter.category, kManageGreen);
    for (QPushButton *chip : std::as_const(m_stockChips)) {
        const QString label = chip->property("label").toString();
        Kit::styleChoiceChip(chip, label == m_filter.stock, statusColor(label));
    }
}

void CatalogManagementScreen::applyLayoutMode()
{
    // The mode and the visible bar are updated before the check for a running fit, so even a
    // nested call leaves them right and only the fitting is put off.
    m_wide = DesktopModalHelper::isDesktop(this);
    m_wideBar->setVisible(m_wide);
    m_narrowBar->setVisible(!m_wide);
    // A wrapping list whose bar may show lays its rows out a bar's width short even while no
    // bar shows, which leaves an empty strip at the right. The bar is therefore on or off
    // outright: off while every card fits the view, on once they do not. Turning it on or off
    // resizes the view, and the view's own layout may resize it meanwhile: a resize that
    // comes while the cards are being fitted has them fitted once more to the final width.
    if (m_fitting) {
        // The running loop sees this flag and fits again; fitting from inside the fit would change
        // the cards and the bar under the outer call.
        m_refit = true;
        return;
    }
    // Puts the flag back to false on each way out; left set, later resizes would only be noted and
    // the cards would stop following the window.
    const QScopedValueRollback<bool> fitting(m_fitting, true);
    // A pass during which no resize came ends the loop. The limit of three keeps a bar and a
    // layout that keep resizing each other from looping forever.
    for (int pass = 0; pass < 3; ++pass) {
        m_refit = false;
        fitCardsToView();
        if (!m_refit)
            break;
    }
}

void CatalogManagementScreen::fitCardsToView()
{
    // The columns follow the whole width, so the cards' rows (and the height they need)
    // are the same with the bar and without it.
    QScrollBar *bar = m_view->verticalScrollBar();
    // Taken from the size hint, because the width is also needed while the bar is hidden.
    const int barWidth = bar->sizeHint().width();
    const bool barOn = m_view->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    // The width the view would have without a bar. A viewport of 985 beside a bar of 15 gives
    // 1000, the same as a viewport of 1000 with the bar off.
    const int whole = m_view->viewport()->width() + (barOn ? barWidth : 0);
    // One column in narrow mode; in wide mode three from 1100 pixels and two below that.
    const int columns = !m_wide ? 1 : (whole >= 1100 ? 3 : 2);
    const auto fitCards = [this, columns](int width) {
        // Each column's share less the spacing, with 2 pixels held back from the total. For 1100
        // pixels and three columns that is 1098 / 3 - 14 = 352, and with a bar of 15 taking its
        // room 1083 / 3 - 14 = 347. Below 240 a card does not shrink further, however little room
        // there is.
        const int cardWidth = std::max(240, (width - 2) / columns - kManageSpacing);
        if (cardWidth != m_delegate->cardWidth())
            m_delegate->setCardWidth(cardWidth);
        // Lays the items out at once and not on a later event, so the bar's maximum read below
        // belongs to the new card width.
        m_view->doItemsLayout();
    };
    fitCards(barOn ? whole - barWidth : whole);
    // A maximum above zero means the cards are taller than the view, and it is kept up to date
    // even while the bar is hidden. The bar is switched only when its state disagrees with that,
    // and the cards are then fitted to the width that results.
    if (!barOn && bar->maximum() > 0) {
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        fitCards(whole - barWidth);
    } else if (barOn && bar->maximum() == 0) {
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        fitCards(whole);
    }
}

void CatalogManagementScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayoutMode();
}

bool CatalogManagementScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport narrows when the scroll bar appears: the cards follow.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        applyLayoutMode();
    // The event is only observed; the viewport still gets it and handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void CatalogManagementScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // While the screen was being built the layouts had not given it its real size, so the mode and
    // card width chosen then are settled again here.
    applyLayoutMode();
}

QRect CatalogManagementScreen::cardRect(const QString &productId) const
{
    // Searches only the rows now visible through the filter, so a product that is filtered out
    // gives an empty rectangle, just as an unknown id does. The result is in the viewport's
    // coordinates and may lie outside it when the card is scrolled away.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        if (index.data(CatalogProductModel::ProductIdRole).toString() == productId)
            return m_view->visualRect(index);
    }
    return {};
}

void CatalogManagementScreen::onAction(int row, CatalogProductDelegate::Action action)
{
    // A copy taken at once: the row number holds only until the next refresh() resets the model,
    // which may happen while a dialog is open. From here on the product is known by its id.
    const QVariantMap product = m_model->productAt(row);
    const CMR::ProductView view = CMR::viewOf(product);
    const QString name = view.name.isEmpty() ? QStringLiteral("Product") : view.name;
    switch (action) {
    case CatalogProductDelegate::Action::restock:
        showQuickRestockDialog(view.productId, name, view.stock);
        break;
    case CatalogProductDelegate::Action::edit:
        // Gets the whole map and not the reduced view, so the sheet has all of the product's
        // fields to start from.
        openAddProductSheet(product);
        break;
    case CatalogProductDelegate::Action::remove:
        confirmDeleteProduct(view.productId, name, view.category.isEmpty() ? QStringLiteral("General") : view.category, view.stock);
        break;
    }
}

// Opens the sort choices as a sheet in wide mode too. A press stores the key through setSortKey()
// and closes the sheet.
void CatalogManagementScreen::showSortOptionsBottomSheet()
{
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Sort Products By");
    options.titleIcon = QStringLiteral("tune");
    options.expandBody = false;
    options.alwaysSheet = true;
    // The sheet's callbacks can run after the screen is gone, so they reach it through this
    // pointer and check it before use.
    QPointer<CatalogManagementScreen> self(this);
    // The key at the time of opening marks the chosen row. It does not follow later changes, which
    // is enough because a choice closes the sheet.
    const QString current = m_filter.sortKey;
    DesktopModalHelper::open(this, [self, current](ResponsiveModal *modal) -> QWidget * {
        auto *body = new QWidget(modal);
        auto *column = Kit::column(body, {12, 4, 12, 16}, 2);
        const struct {
            const char *label;
            const char *key;
        } rows[] = {{"Name (A - Z)", "Name"},
                    {"Stock Level (Low to High)", "Stock"},
                    {"Profit Margin (High to Low)", "Margin"},
                    {"Expiry Date (Soonest First)", "Expiry"}};
        for (const auto &r : rows) {
            const QString key = QString::fromLatin1(r.key);
            auto *button = new QPushButton(QString::fromLatin1(r.label), body);
            button->setObjectName(QStringLiteral("sortOption") + key);
            button->setCursor(Qt::PointingHandCursor);
            // Puts the check icon behind the label instead of in front of it.
            button->setLayoutDirection(Qt::RightToLeft);
            if (key == current)
                button->setIcon(ShellIcon::icon(QStringLiteral("check"), 18, kManageGreen));
            // The named colours are filled in by AppTheme::sheet() first, and only then do the
            // arg() calls set the background and the weight. The background for the chosen row
            // therefore needs its own sheet() call to turn %green50 into a colour.
            button->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { text-align: left; background: %1; color: %slate900; border: none;"
                                                 " border-radius: 10px; padding: 12px 14px; font-size: 14px; font-weight: %2;"
                                                 " min-height: 0px; } QPushButton:hover { background: %slate100; }"))
                                      .arg(key == current ? AppTheme::sheet(QStringLiteral("%green50")) : QStringLiteral("white"))
                                      .arg(key == current ? 700 : 500));
            QObject::connect(button, &QPushButton::clicked, modal, [self, modal, key] {
                if (self)
                    self->setSortKey(key);
                // Closes the sheet even when the screen is gone and no key was stored.
                modal->closeWith(key);
            });
            column->addWidget(button);
        }
        return body;
    }, options);
}

// Asks for a quantity to add and hands it to restock(). The stock shown is the figure the card had
// when the dialog opened; it is only displayed and plays no part in what is saved.
void CatalogManagementScreen::showQuickRestockDialog(const QString &productId, const QString &name, qint64 currentStock)
{
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Quick Restock: ") + name,
                                                                       QStringLiteral("inventory"), 440);
    options.alwaysDialog = true;
    QPointer<CatalogManagementScreen> self(this);
    DesktopModalHelper::open(this, [self, productId, name, currentStock](ResponsiveModal *modal) -> QWidget * {
        auto *body = new QWidget(modal);
        body->setObjectName(QStringLiteral("quickRestockDialog"));
        auto *column = Kit::column(body, {20, 4, 20, 20}, 10);
        QLabel *current =
            Kit::text(QStringLiteral("Current Stock Qty: ") + QString::number(currentStock) + QStringLiteral(" units"),
                      {14, 600, kManageMuted}, body, Kit::TextLook::measured);
        current->setObjectName(QStringLiteral("restockCurrent"));
        column->addWidget(current);
        column->addWidget(
            Kit::text(QStringLiteral("Add Restock Quantity"), {13, 700, kManageInk}, body, Kit::TextLook::measured));
        QLineEdit *quantity = Kit::lineField(QString(), QStringLiteral("restockQuantity"), body);
        quantity->setText(QStringLiteral("20"));
        // Only a hint to on-screen keyboards. Other text can still be typed or pasted, so the
        // value is checked again when confirmed.
        quantity->setInputMethodHints(Qt::ImhDigitsOnly);
        column->addWidget(quantity);
        // Has no parent yet; the column takes it over in addLayout() below.
        auto *chips = Kit::row(nullptr, 8);
        for (const char *step : {"10", "25", "50"}) {
            QPushButton *chip = Kit::choiceChip(QStringLiteral("+") + QString::fromLatin1(step), body);
            chip->setObjectName(QStringLiteral("restockChip") + QString::fromLatin1(step));
            Kit::styleChoiceChip(chip, false, kManageGreen);
            const QString value = QString::fromLatin1(step);
            // A chip replaces the quantity and does not add to it: with the preset 20 in the
            // field, pressing +25 leaves 25, not 45.
            QObject::connect(chip, &QPushButton::clicked, quantity, [quantity, value] { quantity->setText(value); });
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        column->addLayout(chips);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        QPushButton *cancel = Kit::outlineButton(QStringLiteral("Cancel"), QColor(AppTheme::Palette::slate600), body);
        cancel->setObjectName(QStringLiteral("restockCancel"));
        // An empty result stands for cancelled, while a successful restock closes with the
        // quantity.
        QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->closeWith(QVariant()); });
        QPushButton *confirm = Kit::solidButton(QStringLiteral("Restock Stock"), body);
        confirm->setObjectName(QStringLiteral("restockConfirm"));
        // The dialog can be closed while the save is still running, so restock() gets guarded
        // pointers to it and to the button.
        QPointer<ResponsiveModal> guard(modal);
        QPointer<QPushButton> button(confirm);
        QObject::connect(confirm, &QPushButton::clicked, modal, [self, guard, button, quantity, productId, name] {
            // A quantity of zero or below ends the press here: nothing is saved and the dialog
            // stays open for another entry.
            const qint64 amount = AddProductForm::typedWhole(quantity->text(), 0);
            if (amount <= 0 || !self)
                return;
            // One restock at a time: a second press while the first is being saved would
            // add the quantity twice.
            button->setEnabled(false);
            self->restock(guard, button, productId, name, amount);
        });
        buttons->addWidget(cancel);
        buttons->addWidget(confirm);
        column->addLayout(buttons);
        return body;
    }, options);
}

// Saves the restock and reports the outcome. The arguments are taken by value because the
// coroutine goes on after its caller has returned, when references to the dialog's strings may no
// longer be valid.
QCoro::Task<> CatalogManagementScreen::restock(QPointer<ResponsiveModal> modal, QPointer<QPushButton> confirm, QString productId,
                                               QString name, qint64 quantity)
{
    // Made before the wait, while this object surely exists; afterwards it is the only way to tell
    // whether members and window() may still be used.
    QPointer<CatalogManagementScreen> self(this);
    AppState &state = m_state;
    // A failed save comes back as a value and not as an exception, so the button below is enabled
    // again in either case. A null pointer means success.
    const std::exception_ptr failure = co_await Awaited::failureOf(state.restockProductStock(productId, quantity));
    // Done before the check for the screen, because the button belongs to the dialog and has its
    // own guard.
    if (confirm)
        confirm->setEnabled(true);
    if (!self)
        co_return;
    if (failure) {
        // The dialog stays open with the typed quantity, so the operator can try again.
        AppSnackBar::showToned(window(), FinanceErrors::errorText(failure), AppSnackBar::Tone::error);
        co_return;
    }
    // It may have been closed during the save; the restock has happened all the same, so the
    // notice below is shown either way.
    if (modal)
        modal->closeWith(quantity);
    // Both values go in with one arg() call, so a product name that itself contains "%1" is shown
    // as it is and not filled in.
    AppSnackBar::showToned(window(),
                           QStringLiteral("Restocked %1 units for \"%2\"").arg(QString::number(quantity), name),
                           AppSnackBar::Tone::success);
}

// Opens the confirmation and deletes nothing itself; only its callback, which brings the reason,
// starts deleteConfirmed(). The id and name are copied into the callback because they are needed
// after this method has returned.
void CatalogManagementScreen::confirmDeleteProduct(const QString &productId, const QString &name, const QString &category,
                                                   qint64 currentStock)
{
    QPointer<CatalogManagementScreen> self(this);
    PinConfirmationDialog::open(this, m_state, name, category, currentStock, [self, productId, name](const QString &reason) {
        if (self)
            self->deleteConfirmed(productId, name, reason);
    });
}

// Deletes the product with the given reason and reports the outcome. As in restock(), the
// arguments are copies that last through the wait.
QCoro::Task<> CatalogManagementScreen::deleteConfirmed(QString productId, QString name, QString reason)
{
    QPointer<CatalogManagementScreen> self(this);
    AppState &state = m_state;
    const std::exception_ptr failure = co_await Awaited::failureOf(state.deleteProduct(productId, reason));
    // With the screen gone there is no window to show a notice in, so the outcome is dropped, a
    // failure included.
    if (!self)
        co_return;
    if (failure) {
        AppSnackBar::showToned(window(), FinanceErrors::errorText(failure), AppSnackBar::Tone::error);
        co_return;
    }
    // The reason is added only when there is one: "Dairy Meal" with the reason Expired reads
    // "Dairy Meal" deleted successfully (Expired), and without a reason the brackets are left out
    // too.
    QString text = QLatin1Char('"') + name + QStringLiteral("\" deleted successfully");
    if (!reason.isEmpty())
        text += QStringLiteral(" (") + reason + QLatin1Char(')');
    AppSnackBar::showToned(window(), text, AppSnackBar::Tone::error);
}

void CatalogManagementScreen::openAddProductSheet(const std::optional<QVariantMap> &product)
{
    // Without a product the sheet starts a new one; with one it starts from that product's values.
    // No result is taken here, so a change shows in the list once the state notifies the listener.
    AddProductSheet::open(this, m_state, product);
}
