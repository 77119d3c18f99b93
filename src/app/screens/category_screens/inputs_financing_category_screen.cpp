/*
 * Builds the screen where a farmer sees a credit summary, up to two stores by distance and a grid
 * of product categories that lead into store browsing. The constructor lays out the fixed widgets
 * once; afterwards three separate paths update them. AppState notifications rewrite the credit
 * labels, the finished store fetch fills the store row, and a width change of the grid host
 * re-places the category cards. Work that runs later, such as the fetch, the queued calls and the
 * dialog's answer, holds a QPointer and checks it before touching the screen.
 */
#include "screens/category_screens/inputs_financing_category_screen.h"

#include "domain/agrovet_category_utils.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/pressable_frame.h"
#include "screens/auth/gate_dialogs.h"
#include "screens/farmer/farmer_agrovet_navigation.h"
#include "services/app_state.h"
#include "services/operating_currency.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/scroll_slack.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Tints for text and icons set in code; the style sheets below name palette colours through %
// tokens instead.
const QColor kHubInk(AppTheme::Palette::slate900);
const QColor kHubMuted(AppTheme::Palette::slate500);
const QColor kHubGreen(AppTheme::Palette::green700);

// Gives a null pixmap for an empty path, a path starting with "http", a missing file or a failed
// load. The category card tests for null and then draws its fallback icon.
QPixmap hubPicture(const QString &path)
{
    QPixmap picture;
    // Relative asset paths are read from the Qt resources: "assets/images/icons/pruning_icon.png"
    // loads from ":/assets/images/icons/pruning_icon.png". Other paths are looked up on disk.
    if (path.startsWith(QLatin1String("assets/")))
        picture.load(QStringLiteral(":/") + path);
    else if (!path.isEmpty() && !path.startsWith(QLatin1String("http")) && QFileInfo::exists(path))
        picture.load(path);
    return picture;
}

// Has two ways to reach the ledger. The app bar button passes true and lets a desktop layout
// switch its view through AppState; the credit dialog passes false and goes straight to the named
// route.
void hubOpenLedger(QWidget *context, AppState &state, bool byWidthOnly)
{
    if (byWidthOnly && DesktopModalHelper::isDesktop(context)) {
        state.setFarmerDesktopView(FarmerDesktopView::creditLedger);
        return;
    }
    // Without a navigator around the context widget the request is dropped quietly.
    if (Navigator *navigator = SafeNavigation::navigatorOf(context))
        navigator->pushNamed(QStringLiteral("/agrovet_financing"));
}

} // namespace

// Built on the first call and then shared, so callers may keep references to its entries. List
// order is card order in the grid. The first and last strings of each entry are equal, but one is
// shown as the title and the other is handed to the store browser as the filter, so rewording a
// title must not change the filter.
const QList<InputsFinancingCategoryScreen::Category> &InputsFinancingCategoryScreen::categories()
{
    static const QList<Category> all{
        {QStringLiteral("Fertilizers"), QStringLiteral("Coffee-Specific NPK"), QStringLiteral("Top Brands, Credit Eligible"),
         QStringLiteral("assets/images/icons/fertilizer_icon.png"), QStringLiteral("compost"), QStringLiteral("Fertilizers")},
        {QStringLiteral("Crop Protection"), QStringLiteral("Pest & Disease Control"), QStringLiteral("Insecticides, Fungicides"),
         QStringLiteral("assets/images/icons/pest_control_icon.png"), QStringLiteral("sanitizer"), QStringLiteral("Crop Protection")},
        {QStringLiteral("Seeds & Hybrids"), QStringLiteral("Improved Coffee Varieties"), QStringLiteral("High-Yielding, Certified"),
         QStringLiteral("assets/images/icons/soil_prep_icon.png"), QStringLiteral("grass"), QStringLiteral("Seeds & Hybrids")},
        {QStringLiteral("Tools & Equipment"), QStringLiteral("Farm Tools & Equipment"), QStringLiteral("High-Quality, Durable"),
         QStringLiteral("assets/images/icons/pruning_icon.png"), QStringLiteral("handyman"), QStringLiteral("Tools & Equipment")},
        {QStringLiteral("Foliar & Boosters"), QStringLiteral("Foliar Feeds & Boosters"), QStringLiteral("Leaf Nutrition, Credit Eligible"),
         QStringLiteral("assets/images/icons/fertilizer_icon.png"), QStringLiteral("local_florist"), QStringLiteral("Foliar & Boosters")},
        {QStringLiteral("Protective Wear"), QStringLiteral("Spray Suits & Safety Gear"), QStringLiteral("PPE for Crop Protection"),
         QStringLiteral("assets/images/icons/pest_control_icon.png"), QStringLiteral("safety_divider"), QStringLiteral("Protective Wear")},
    };
    return all;
}

// Turns the width available to the grid into columns, card width-to-height ratio and gap. The
// widest case is tested first, so 900 gives three columns with a gap of 14, 600 three with a gap
// of 12, and 400 two.
InputsFinancingCategoryScreen::GridShape InputsFinancingCategoryScreen::gridShape(int width)
{
    if (width >= 850)
        return {3, 1.75, 14};
    if (width >= 580)
        return {3, 1.35, 12};
    return {2, 0.98, 12};
}

QString InputsFinancingCategoryScreen::storeCategoriesLine(const AgrovetStore &store)
{
    // A store that lists no categories still gets a line, so its card keeps the same rows as the
    // others.
    if (store.categoriesSupported.isEmpty())
        return QStringLiteral("Certified Inputs");
    const QStringList canonical = AgrovetCategoryUtils::canonicalizeSelection(std::optional<QStringList>(store.categoriesSupported));
    // mid() takes what is there, so a single category is shown without a comma.
    return canonical.mid(0, 2).join(QStringLiteral(", "));
}

// Builds the dialog's text from AppState alone, without touching widgets. Three lines are always
// present; the ceiling and exception lines depend on the farmer's credit state.
QStringList InputsFinancingCategoryScreen::creditInfoLines(const AppState &state)
{
    const Money available = state.availableCreditLimit();
    const Money limit = state.calculatedCreditLimit();
    // Outside policy mode the outstanding amount is a plain double, and the conversion can yield
    // nothing; a default Money then stands in for it.
    const Money used = state.policyCreditMode ? state.cooperativePolicyCreditUtilized()
                                              : Money::fromDouble(state.outstandingInputCredit).value_or(Money());
    const Money ceiling = state.cooperativePolicyCreditCeiling();
    const Money assigned = state.cooperativeAssignedCreditLimit();
    QStringList lines;
    lines << QStringLiteral("Available to spend: ") + L10n::formatOperatingMoney(state, available, 2);
    lines << QStringLiteral("Your assigned limit: ") + L10n::formatOperatingMoney(state, limit, 0);
    // The ceiling is worth a line when it is positive and differs from the assigned limit by more
    // than one whole unit. With 500 assigned, a ceiling of 501 is left out and one of 502 is
    // shown.
    if (state.policyCreditMode && ceiling.isPositive() && (ceiling - assigned).abs() > Money::fromWhole(1))
        lines << QStringLiteral("Cooperative season ceiling: ") + L10n::formatOperatingMoney(state, ceiling, 0);
    lines << QStringLiteral("Outstanding / pending credit: ") + L10n::formatOperatingMoney(state, used, 2);
    if (state.hasActiveCooperativeCreditException())
        lines << QStringLiteral("Your cooperative approved an exception credit ceiling for this season.");
    return lines;
}

// Creates the widgets first, then registers the listener and starts the loads, because
// renderCredit, layoutGrid and renderStores use the member widgets without null checks. AppState
// is held by reference and must outlive the screen, whose destructor still calls it.
InputsFinancingCategoryScreen::InputsFinancingCategoryScreen(AppState &state, bool embedded, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
{
    auto *root = Kit::screenColumn(this, QStringLiteral("inputsFinancingScreen"), "slate50");
    // An embedded screen has no back or ledger button of its own; the ledger then stays reachable
    // through the credit card's details dialog.
    if (!m_embedded) {
        auto *bar = Kit::styledFrame(this, QStringLiteral("hubAppBar"), AppTheme::sheet(QStringLiteral("QFrame#hubAppBar { background: white; border-bottom: 1px solid %slate100; }")));
        auto *row = Kit::row(bar, {8, 10, 12, 10});
        auto *back = new QToolButton(bar);
        back->setIcon(ShellIcon::icon(QStringLiteral("arrow_back"), 22, kHubInk));
        back->setAutoRaise(true);
        connect(back, &QToolButton::clicked, this, [this] { SafeNavigation::popOrReplace(this); });
        row->addWidget(back);
        row->addWidget(Kit::text(QStringLiteral("Inputs & Financing"), {17, 800, kHubInk}, bar, Kit::TextLook::measured), 1);
        auto *ledger = new QToolButton(bar);
        ledger->setObjectName(QStringLiteral("hubLedgerButton"));
        ledger->setToolTip(QStringLiteral("Credit Ledger"));
        ledger->setIcon(ShellIcon::icon(QStringLiteral("history"), 22, kHubInk));
        ledger->setAutoRaise(true);
        connect(ledger, &QToolButton::clicked, this, [this] { hubOpenLedger(this, m_state, true); });
        row->addWidget(ledger);
        root->addWidget(bar);
    }
    auto *scroll = Kit::scrollArea(this);
    auto *host = new QWidget(scroll);
    host->setObjectName(QStringLiteral("hubContent"));
    host->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#hubContent { background: %slate50; }")));
    auto *outer = Kit::row(host, {16, 16, 16, 24});
    auto *content = new QWidget(host);
    // The content stops growing at 1040 pixels; layoutGrid repeats this number in its estimate, so
    // change both together.
    content->setMaximumWidth(1040);
    outer->addWidget(content, 1);
    auto *column = Kit::column(content, {0, 0, 0, 0}, 14);

    auto *summary = Kit::styledFrame(content, QStringLiteral("hubCreditCard"), AppTheme::sheet(QStringLiteral("QFrame#hubCreditCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %green800,"
                                          " stop:1 %green700); border-radius: 20px; }")));
    auto *summaryColumn = Kit::column(summary, {20, 18, 20, 16});
    // The three credit labels start empty; renderCredit fills them before the constructor ends.
    m_creditLabel = Kit::text(QString(), {12, 800, QColor(AppTheme::Palette::green100)}, summary, Kit::TextLook::measured);
    m_creditLabel->setObjectName(QStringLiteral("hubCreditLabel"));
    m_creditAmount = Kit::text(QString(), {30, 800, Qt::white}, summary, Kit::TextLook::measured);
    m_creditAmount->setObjectName(QStringLiteral("hubCreditAmount"));
    m_creditAssigned = Kit::text(QString(), {13, 500, QColor(AppTheme::Palette::green200)}, summary, Kit::TextLook::measured);
    m_creditAssigned->setObjectName(QStringLiteral("hubCreditAssigned"));
    summaryColumn->addWidget(m_creditLabel);
    summaryColumn->addWidget(m_creditAmount);
    summaryColumn->addWidget(m_creditAssigned);
    auto *divider = new QFrame(summary);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 0.25);"));
    summaryColumn->addWidget(divider);
    auto *ready = new QHBoxLayout;
    auto *dot = new QLabel(summary);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %green400; border-radius: 4px;")));
    ready->addWidget(dot);
    ready->addWidget(Kit::text(QStringLiteral("Ready to spend"), {13, 600, QColor(AppTheme::Palette::green200)}, summary, Kit::TextLook::measured),
                     1);
    // A single ampersand in a Qt button text marks a shortcut key, so it is doubled to appear as
    // one.
    auto *details = new QPushButton(QStringLiteral("Details && Ledger"), summary);
    details->setObjectName(QStringLiteral("hubCreditDetails"));
    details->setCursor(Qt::PointingHandCursor);
    details->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: white; border: none; font-weight: 700;"
                                          " text-decoration: underline; min-height: 0px; padding: 4px; }"));
    connect(details, &QPushButton::clicked, this, &InputsFinancingCategoryScreen::showCreditInfoModal);
    ready->addWidget(details);
    summaryColumn->addLayout(ready);
    column->addWidget(summary);

    column->addWidget(
        Kit::text(QStringLiteral("Prefer shopping at a specific store?"), {16, 800, kHubInk}, content, Kit::TextLook::measured));
    auto *finder = Kit::styledFrame(content, QStringLiteral("hubStoreFinder"), AppTheme::sheet(QStringLiteral("QFrame#hubStoreFinder { background: white; border: 1px solid %slate200; border-radius: 16px; }")));
    auto *finderRow = Kit::row(finder, {16, 12, 12, 12});
    // The count is the directory's, once it is read; until then the line names none.
    QLabel *finderText =
        Kit::text(QStringLiteral("View All Nearby Agrovets"), {14, 700, kHubInk}, finder, Kit::TextLook::measured);
    // renderStores finds this label again by its object name. If the two names differ, the store
    // count is silently never shown.
    finderText->setObjectName(QStringLiteral("hubStoreFinderText"));
    finderRow->addWidget(finderText, 1);
    QPushButton *find = Kit::solidButton(QStringLiteral("FIND NEARBY AGROVETS"), finder);
    find->setObjectName(QStringLiteral("hubFindStores"));
    find->setFixedHeight(40);
    // Opens the browser with the "all" filter, where the category cards pass their own category.
    connect(find, &QPushButton::clicked, this,
            [this] { FarmerAgrovetNavigation::openStoreBrowse(this, m_state, AgrovetCategoryUtils::allFilter()); });
    finderRow->addWidget(find);
    column->addWidget(finder);

    // Stays empty until loadStores finishes, while the rest of the screen is already usable.
    m_storeRow = Kit::row(nullptr, 12);
    column->addLayout(m_storeRow);

    column->addWidget(Kit::text(QStringLiteral("What do you need today?"), {16, 800, kHubInk}, content, Kit::TextLook::measured));
    m_gridHost = new QWidget(content);
    // Resize events of the host go to the host and not to this screen, so a filter is needed to
    // learn its width.
    m_gridHost->installEventFilter(this);
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    // The cards are created once; later layouts move and resize these same widgets.
    for (const Category &category : categories())
        m_categoryCards.append(buildImageMockupCategoryCard(category, m_gridHost));
    column->addWidget(m_gridHost);
    column->addStretch(1);
    scroll->setWidget(host);
    ScrollSlack::absorb(scroll, outer);
    root->addWidget(scroll, 1);

    // The callback holds a bare pointer to this screen, so the returned id is kept for the
    // destructor to remove it. The direct call that follows shows the current figures without
    // waiting for a first notification.
    m_listener = m_state.addListener([this] { renderCredit(); });
    renderCredit();
    // Places the cards with the width known now; the resize filter corrects this once the host
    // gets its real width.
    layoutGrid();
    loadStores();
    QPointer<InputsFinancingCategoryScreen> self(this);
    // Queued so that the refresh starts from the event loop, after construction is complete. New
    // figures reach the labels through the listener.
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->m_state.refreshFarmerPolicyCredit(true);
    }, Qt::QueuedConnection);
}

// Without this, the next notification would call renderCredit on a destroyed screen.
InputsFinancingCategoryScreen::~InputsFinancingCategoryScreen()
{
    m_state.removeListener(m_listener);
}

// Runs up to the co_await inside the constructor and resumes when the stores arrive, then sorts
// them and hands them to renderStores.
QCoro::Task<> InputsFinancingCategoryScreen::loadStores()
{
    // Once per opening: the figures refresh on every notification, the store row does not.
    QPointer<InputsFinancingCategoryScreen> self(this);
    // Counted before the wait, so it tells how many fetches were started, not how many finished.
    ++m_storeFetches;
    QList<AgrovetStore> stores = co_await m_state.fetchAllAgrovetStores();
    // The screen may have been closed during the wait. No member may be used after the co_await
    // until this check has passed.
    if (!self)
        co_return;
    // Nearest first, which renderStores relies on when it highlights the first card. Stores at
    // equal distance keep their fetched order: 2.4 (A), 1.1 (B), 2.4 (C) becomes B, A, C.
    std::stable_sort(stores.begin(), stores.end(),
                     [](const AgrovetStore &a, const AgrovetStore &b) { return a.distanceKm < b.distanceKm; });
    m_stores = stores;
    renderStores();
}

// Rewrites the three credit labels from the current state and creates nothing, so it can run at
// any notification.
void InputsFinancingCategoryScreen::renderCredit()
{
    const bool policy = m_state.policyCreditMode;
    m_creditLabel->setText(policy ? QStringLiteral("AVAILABLE CREDIT") : QStringLiteral("CREDIT LIMIT"));
    m_creditAmount->setText(L10n::formatOperatingMoney(m_state, m_state.availableCreditLimit(), 0));
    const Money limit = m_state.calculatedCreditLimit();
    // The "of … assigned" line belongs to policy mode and needs a positive limit. Its text is set
    // either way, but hidden it takes no room in the card.
    m_creditAssigned->setVisible(policy && limit.isPositive());
    m_creditAssigned->setText(QStringLiteral("of ") + L10n::formatOperatingMoney(m_state, limit, 0) + QStringLiteral(" assigned"));
}

// Empties the row before filling it, so a repeated call replaces the cards instead of adding to
// them.
void InputsFinancingCategoryScreen::renderStores()
{
    Kit::clearLayoutItems(m_storeRow);
    // The count covers the whole fetched list, not just the cards shown: one store reads "(1
    // Store)", none or five read "(0 Stores)" or "(5 Stores)".
    if (auto *finderText = findChild<QLabel *>(QStringLiteral("hubStoreFinderText")))
        finderText->setText(QStringLiteral("View All Nearby Agrovets (") + QString::number(m_stores.size())
                            + (m_stores.size() == 1 ? QStringLiteral(" Store)") : QStringLiteral(" Stores)")));
    // The grid host's parent is the content widget, so the store cards get the same parent as the
    // rest of the column.
    QWidget *parent = m_gridHost->parentWidget();
    // The list is sorted by now, so index 0 is the nearest store and takes the highlighted look. A
    // lone store fills the whole row, as the cards share its width by equal stretch.
    for (qsizetype i = 0; i < std::min<qsizetype>(2, m_stores.size()); ++i)
        m_storeRow->addWidget(buildStoreCard(m_stores.at(i), i == 0, parent), 1);
}

// Makes one card for the store row; the highlighted flag changes the object name and the matching
// style, while the contents stay the same.
QWidget *InputsFinancingCategoryScreen::buildStoreCard(const AgrovetStore &store, bool highlighted, QWidget *parent)
{
    // Captures the store by value, so the action does not depend on the list entry passed in. The
    // card and its Browse Store button share this action.
    auto open = [this, store] { FarmerAgrovetNavigation::openStoreCatalog(this, m_state, store); };
    auto *card = new PressableFrame(open, parent);
    card->setObjectName(highlighted ? QStringLiteral("hubNearestStore") : QStringLiteral("hubStoreCard"));
    card->setProperty("storeId", store.storeId.value());
    // The rule names the card's object name because QLabel is a QFrame too; a plain QFrame rule
    // would also draw the border around the labels inside.
    card->setStyleSheet(highlighted ? AppTheme::sheet(QStringLiteral("QFrame#hubNearestStore { background: %green50; border: 1.5px solid %green300; border-radius: 16px; }"))
                                    : AppTheme::sheet(QStringLiteral("QFrame#hubStoreCard { background: white; border: 1px solid %slate200; border-radius: 16px; }")));
    auto *column = Kit::column(card, {14, 12, 14, 12}, 4);
    auto *facts = Kit::row(nullptr, 4);
    QLabel *distance = Kit::text(QString::number(store.distanceKm, 'f', 1) + QStringLiteral(" km"), {12, 600, kHubMuted}, card,
                                 Kit::TextLook::measured);
    distance->setObjectName(QStringLiteral("hubStoreDistance"));
    // Keeps number and unit on one line; a distance of 3.46 is shown as "3.5 km".
    distance->setWordWrap(false);
    facts->addWidget(distance);
    facts->addSpacing(8);
    auto *star = new QLabel(card);
    star->setPixmap(ShellIcon::pixmap(QStringLiteral("star"), 14, QColor(AppTheme::Palette::amber500)));
    facts->addWidget(star);
    QLabel *rating = Kit::text(QString::number(store.rating, 'f', 1), {12, 600, kHubMuted}, card, Kit::TextLook::measured);
    rating->setObjectName(QStringLiteral("hubStoreRating"));
    rating->setWordWrap(false);
    facts->addWidget(rating);
    facts->addStretch(1);
    column->addLayout(facts);
    auto *nameRow = new QHBoxLayout;
    // The name takes the spare width and is elided when too long, which leaves room for the
    // verified mark.
    nameRow->addWidget(Kit::elidedText(store.name.value(), {15, 800, kHubInk}, card), 1);
    if (store.isVerified) {
        auto *mark = new QLabel(card);
        mark->setPixmap(ShellIcon::pixmap(QStringLiteral("check_circle"), 16, kHubGreen));
        nameRow->addWidget(mark);
    }
    column->addLayout(nameRow);
    QLabel *categoriesLine = Kit::elidedText(storeCategoriesLine(store), {12, 500, kHubMuted}, card);
    categoriesLine->setObjectName(QStringLiteral("hubStoreCategories"));
    column->addWidget(categoriesLine);
    QPushButton *browse = Kit::solidButton(QStringLiteral("Browse Store"), card);
    browse->setFixedHeight(36);
    connect(browse, &QPushButton::clicked, this, open);
    column->addWidget(browse);
    return card;
}

// Makes a category card whose surface and Browse button both open the store browser with the
// category's filter. Its height is left to layoutGrid.
QWidget *InputsFinancingCategoryScreen::buildImageMockupCategoryCard(const Category &category, QWidget *parent)
{
    // A local copy lets the action own the filter text rather than hold on to the category
    // reference.
    const QString opens = category.opens;
    auto browse = [this, opens] { FarmerAgrovetNavigation::openStoreBrowse(this, m_state, opens); };
    auto *card = new PressableFrame(browse, parent);
    card->setObjectName(QStringLiteral("hubCategoryCard"));
    card->setProperty("category", category.opens);
    card->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#hubCategoryCard { background: white; border: 1px solid %slate200; border-radius: 16px; }")));
    auto *column = Kit::column(card, {14, 12, 14, 12}, 4);
    auto *picture = new QLabel(card);
    const QPixmap image = hubPicture(category.picture);
    // Pictures are fitted into 72 by 72 without distortion, so one of 144 by 96 becomes 72 by 48.
    picture->setPixmap(image.isNull() ? ShellIcon::pixmap(category.fallbackIcon, 30, kHubGreen)
                                      : image.scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    column->addWidget(picture);
    // Takes up the spare height, so texts and button sit at the bottom of cards of equal height.
    column->addStretch(1);
    column->addWidget(Kit::text(category.title, {15, 800, kHubInk}, card, Kit::TextLook::measured));
    column->addWidget(Kit::text(category.firstLine, {12, 600, kHubInk}, card, Kit::TextLook::measured));
    column->addWidget(Kit::text(category.secondLine, {12, 500, kHubMuted}, card, Kit::TextLook::measured));
    auto *button = new QPushButton(QStringLiteral("Browse"), card);
    button->setObjectName(QStringLiteral("hubCategoryBrowse"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(32);
    button->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: %green50; color: %green700; border: none; border-radius: 10px;"
                                         " font-weight: 700; min-height: 0px; padding: 0px 12px; }")));
    connect(button, &QPushButton::clicked, this, browse);
    column->addWidget(button, 0, Qt::AlignLeft);
    return card;
}

bool InputsFinancingCategoryScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The grid follows the width it is given (not the screen's), once that width is known.
    if (watched == m_gridHost && event->type() == QEvent::Resize && m_gridHost->width() != m_gridWidth) {
        QPointer<InputsFinancingCategoryScreen> self(this);
        // Defers the new layout until the current resize has been handled. If several are queued,
        // each reads the width valid when it runs.
        QMetaObject::invokeMethod(this, [self] {
            if (self)
                self->layoutGrid();
        }, Qt::QueuedConnection);
    }
    // The event is passed on in either case, so the host still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Fits all cards to the current width: picks the shape, re-places the cards and fixes the host's
// height to match.
void InputsFinancingCategoryScreen::layoutGrid()
{
    // While the host has no width, it is estimated from the screen's, less the two 16-pixel side
    // margins: a screen of 700 gives 668.
    const int available = m_gridHost->width() > 0 ? m_gridHost->width() : std::min(QWidget::width(), 1040) - 32;
    // Stores the host's real width and not the estimate, since eventFilter compares it with the
    // real one.
    m_gridWidth = m_gridHost->width();
    const GridShape shape = gridShape(available);
    m_grid->setHorizontalSpacing(shape.gap);
    m_grid->setVerticalSpacing(shape.gap);
    // Takes the cards out of their old cells without deleting them; they remain children of the
    // host.
    for (QWidget *card : std::as_const(m_categoryCards))
        m_grid->removeWidget(card);
    // The gaps between columns are taken off first. For a width of 1008 with three columns and a
    // gap of 14, this is (1008 - 28) / 3 = 326.
    const int cardWidth = (available - shape.gap * (shape.columns - 1)) / shape.columns;
    for (qsizetype i = 0; i < m_categoryCards.size(); ++i) {
        QWidget *card = m_categoryCards.at(i);
        // Height follows from the ratio but never drops below 170: 326 / 1.75 gives 186, while a
        // card 192 wide at ratio 1.35 would get 142 and is raised to 170.
        card->setFixedHeight(std::max(170, int(cardWidth / shape.ratio)));
        card->setMinimumWidth(0);
        // Fills row by row: the card at index 4 lands in row 1, column 1 with three columns, and
        // in row 2, column 0 with two.
        m_grid->addWidget(card, int(i / shape.columns), int(i % shape.columns));
    }
    m_gridColumns = shape.columns;
    // Rounds up so that a part-filled row counts: six cards need (6 + 2) / 3 = 2 rows in three
    // columns and (6 + 1) / 2 = 3 in two.
    const int rows = int((m_categoryCards.size() + shape.columns - 1) / shape.columns);
    // Must stay the same formula as in the loop above, or the host's fixed height would no longer
    // fit its cards.
    const int cardHeight = std::max(170, int(cardWidth / shape.ratio));
    // Two rows of 186 with one gap of 14 make 386.
    m_gridHost->setFixedHeight(rows * cardHeight + (rows - 1) * shape.gap);
}

// Shows the credit lines in a dialog over the window and goes on to the ledger if the farmer asks
// for it. The lines are read once at opening, so later notifications do not change an open dialog.
void InputsFinancingCategoryScreen::showCreditInfoModal()
{
    const QStringList lines = creditInfoLines(m_state);
    QPointer<InputsFinancingCategoryScreen> self(this);
    // Builds the dialog's frame for the modal; the lines are captured by value, so it needs
    // nothing from this screen.
    auto card = [lines](GateModal *modal) -> QFrame * {
        auto *frame = Kit::styledFrame(modal, QStringLiteral("creditInfoDialog"), QStringLiteral("QFrame#creditInfoDialog { background: white; border-radius: 18px; }"));
        auto *column = Kit::column(frame, {22, 20, 22, 18}, 10);
        column->addWidget(
            Kit::text(QStringLiteral("Farmer Credit Line & Ledger"), {18, 800, kHubInk}, frame, Kit::TextLook::measured));
        for (const QString &line : lines) {
            QLabel *label = Kit::text(line, {14, 600, QColor(AppTheme::Palette::slate700)}, frame, Kit::TextLook::measured);
            label->setObjectName(QStringLiteral("creditInfoLine"));
            column->addWidget(label);
        }
        QLabel *note = Kit::text(
            QStringLiteral("• 0% Interest for 30–90 day harvest term\n• Auto-deducted directly from coffee delivery payouts"),
            {13, 500, kHubGreen}, frame, Kit::TextLook::measured);
        // Appended to the existing sheet, because setting a new one alone would discard the look
        // Kit::text gave the label.
        note->setStyleSheet(note->styleSheet() + AppTheme::sheet(QStringLiteral(" QLabel { background: %green50; border-radius: 12px; padding: 10px; }")));
        column->addWidget(note);
        auto *close = new QPushButton(QStringLiteral("Close"), frame);
        close->setObjectName(QStringLiteral("creditInfoClose"));
        close->setFixedHeight(40);
        close->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: transparent; color: %slate700; border: 1px solid %slate200;"
                                            " border-radius: 12px; padding: 0px 16px; min-height: 0px; font-weight: 600; }")));
        QPushButton *ledger = Kit::solidButton(QStringLiteral("View Full Ledger"), frame);
        ledger->setObjectName(QStringLiteral("creditInfoLedger"));
        ledger->setFixedHeight(40);
        modal->addAnswerRow(column, close, ledger);
        return frame;
    };
    auto *modal = new GateModal(window(), card);
    // Only an answer that converts to true opens the ledger; closing without an answer or with
    // false does nothing further.
    connect(modal, &GateModal::finished, this, [self](const std::optional<QVariant> &value) {
        if (self && value && value->toBool())
            hubOpenLedger(self, self->m_state, false);
    });
}
