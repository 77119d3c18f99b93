/*
 * Shows the farmer's available credit, a row of category chips, the partner stores of a
 * cooperative and the nearby stores, and leads from a store to its catalogue or its phone card. A
 * category choice runs loadStoresForCategory, which shows the spinner, gathers stores and
 * partners, writes them to the members and calls render. render then rebuilds the page from those
 * members, so they must be set before it runs. State changes between loads refresh the credit
 * figure alone. Button handlers hold their own copy of the store, because the lists behind the
 * cards are replaced by a later load.
 */
#include "screens/agrovet/agrovet_selection_screen.h"

#include "domain/agrovet_category_utils.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/auth/gate_dialogs.h"
#include "screens/farmer/farmer_agrovet_navigation.h"
#include "services/agrovet/agrovet_selection_rules.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "services/operating_currency.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

namespace SR = AgrovetSelectionRules;

const QColor kSelectInk(AppTheme::Palette::slate900);
const QColor kSelectMuted(AppTheme::Palette::slate500);
const QColor kSelectGreen(AppTheme::Palette::green700);

// The sheet call resolves named colours such as %slate200 first and leaves %1 and %2 for arg. The
// background is put in after that step, so it must already be a real colour: pass "white" or
// AppTheme::sheet("%green50"), not the bare "%green50".
QFrame *selectionCard(const QString &name, const QString &background, QWidget *parent)
{
    auto *card = Kit::styledFrame(parent, name, AppTheme::sheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %slate200; border-radius: 18px; }"))
                            .arg(name, background));
    return card;
}

// The background serves twice, as style sheet text and as a QColor from which readableOn picks the
// text colour, so it has to be a form both understand, such as a colour name or a hex value.
QLabel *selectionBadge(const QString &text, const QString &background, const QColor &color, QWidget *parent)
{
    QLabel *badge = Kit::text(text, {11, 800, AppTheme::readableOn(color, QColor(background))}, parent, Kit::TextLook::measured);
    badge->setWordWrap(false);
    // Adds to the style that Kit::text already set; assigning a fresh sheet here would drop the
    // font and colour rules.
    badge->setStyleSheet(badge->styleSheet() + QStringLiteral(" QLabel { background: %1; border-radius: 9px; padding: 3px 9px; }").arg(background));
    return badge;
}

// The explicit zero min-height and vertical padding keep style rules inherited from elsewhere from
// working against the fixed height of 38.
QPushButton *selectionOutlined(const QString &label, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(38);
    button->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: white; color: %green700; border: 1.5px solid %green700; border-radius: 12px;"
                                         " padding: 0px 14px; min-height: 0px; font-size: 14px; font-weight: 700; }")));
    return button;
}

QString selectionName(const AgrovetStore &store)
{
    return store.name.value();
}

// The store's name, with the verified mark beside it when the store is verified.
QHBoxLayout *selectionNameRow(const AgrovetStore &store, int px, QWidget *parent, const QString &objectName = {})
{
    // The row has no widget of its own, so the labels are given their parent directly and the
    // caller adds the layout to its card.
    auto *row = Kit::row(nullptr, 6);
    QLabel *name = Kit::text(store.name.value(), {px, 800, kSelectInk}, parent, Kit::TextLook::measured);
    name->setWordWrap(false);
    if (!objectName.isEmpty())
        name->setObjectName(objectName);
    row->addWidget(name);
    // The mark takes the same pixel size as the name, so it scales with the text: 18 on the large
    // card, 15 on the smaller ones.
    if (store.isVerified) {
        auto *mark = new QLabel(parent);
        mark->setObjectName(QStringLiteral("verifiedMark"));
        mark->setPixmap(ShellIcon::pixmap(QStringLiteral("check_circle"), px, kSelectGreen));
        row->addWidget(mark);
    }
    row->addStretch(1);
    return row;
}

} // namespace

// Builds the parts that last as long as the screen, then starts the first load. The starting
// category comes from the route argument through startingCategory. An embedded screen gets no app
// bar and so no back button of its own.
AgrovetSelectionScreen::AgrovetSelectionScreen(AppState &state, const QVariant &routeArgument, bool embedded, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
    , m_selectedCategory(SR::startingCategory(routeArgument))
{
    auto *root = Kit::screenColumn(this, QStringLiteral("agrovetSelectionScreen"), "slate50");
    if (!m_embedded) {
        auto *bar = Kit::styledFrame(this, QStringLiteral("selectionAppBar"), AppTheme::sheet(QStringLiteral("QFrame#selectionAppBar { background: white; border-bottom: 1px solid %slate100; }")));
        auto *row = Kit::row(bar, {8, 10, 16, 10});
        auto *back = new QToolButton(bar);
        back->setIcon(ShellIcon::icon(QStringLiteral("arrow_back"), 22, kSelectInk));
        back->setAutoRaise(true);
        connect(back, &QToolButton::clicked, this, [this] { SafeNavigation::popOrReplace(this); });
        row->addWidget(back);
        row->addWidget(
            Kit::text(QStringLiteral("Select Registered Agrovet"), {17, 800, kSelectInk}, bar, Kit::TextLook::measured), 1);
        root->addWidget(bar);
    }
    // The order of the two pages matters: render selects index 0 for the spinner and index 1 for
    // the content, so the loading page has to be added first.
    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages, 1);
    auto *loading = new QWidget(m_pages);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(new BusySpinner(36, QColor(AppTheme::Color::primary), loading), 0, Qt::AlignCenter);
    m_pages->addWidget(loading);
    auto *scroll = Kit::scrollArea(m_pages);
    auto *host = new QWidget(scroll);
    host->setObjectName(QStringLiteral("selectionContent"));
    host->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#selectionContent { background: %slate50; }")));
    // render clears and refills this column on each pass, while the host and scroll area around it
    // stay.
    m_body = Kit::centredColumn(host, 1040, {16, 16, 16, 24}, 14);
    scroll->setWidget(host);
    m_pages->addWidget(scroll);

    // Listens for state changes to refresh the credit text without rebuilding the page, which
    // leaves the chips, cards and scroll position alone.
    m_listener = m_state.addListener([this] { renderCredit(); });
    render();
    // The returned task is not awaited. The coroutine runs at once up to its first suspension and
    // finishes later from the event loop, after the constructor has returned.
    loadStoresForCategory(m_selectedCategory);
}

AgrovetSelectionScreen::~AgrovetSelectionScreen()
{
    // The listener captures this, so it must be gone before the members are destroyed; a later
    // notification would otherwise call into a dead screen.
    m_state.removeListener(m_listener);
}

// Loads the stores and partners of a category and redraws. The category is taken by value because
// a coroutine keeps its own copy of such a parameter across suspensions, while a reference could
// outlive the caller's string.
QCoro::Task<> AgrovetSelectionScreen::loadStoresForCategory(QString category)
{
    // The screen can be closed while a lookup is waiting. From the first co_await until self is
    // checked, the code uses locals and the state reference and touches no member.
    QPointer<AgrovetSelectionScreen> self(this);
    AppState &state = m_state;
    // Set before render so that the spinner page shows during the wait and the old cards are
    // cleared.
    m_loading = true;
    render();
    state.fetchAllAgrovetStores(); // installs the category rules of the local lookup
    QList<AgrovetStore> stores = co_await state.isar().getAgrovetStoresForCategory(category);
    // Nearest first, as render takes the first entry for the large card. The stable sort keeps the
    // lookup's order for equal distances: 3.2, 1.5, 3.2 becomes 1.5 followed by the two 3.2 stores
    // in their former order.
    std::stable_sort(stores.begin(), stores.end(),
                     [](const AgrovetStore &a, const AgrovetStore &b) { return a.distanceKm < b.distanceKm; });
    QList<QVariantMap> partners;
    // Partner stores are asked for only with an active backend and a connection. Otherwise the
    // list stays empty and the page shows the local stores alone.
    if (state.isSupabaseActive() && state.isOnline) {
        try {
            partners = co_await state.listFarmerPartnerAgrovets();
        } catch (...) {
            // A failed partner request must not cost the farmer the stores already found, so it is
            // treated as having no partners.
            partners.clear();
        }
    }
    if (!self)
        co_return;
    // The category changes together with its lists, so the chip that is highlighted and the
    // category handed to a catalogue belong to the stores on show. Until this point
    // selectedCategory() still returns the former one.
    m_selectedCategory = category;
    m_stores = stores;
    m_partners = SR::filterPartnersForCategory(partners, category);
    // Built from the full partner list, not from the one filtered by category, so the credit badge
    // and the partnership lookup do not depend on a store passing that filter.
    m_partnerships = SR::partnershipTable(partners);
    // Has to be cleared before render, which returns early while loading is set.
    m_loading = false;
    render();
}

// Called by render and by the state listener. The label does not exist while the page is loading,
// hence the check; the next full render fills in the current amount.
void AgrovetSelectionScreen::renderCredit()
{
    if (m_credit)
        m_credit->setText(L10n::formatOperatingMoney(m_state, m_state.availableCreditLimit(), 2));
}

// Rebuilds the content from the members each time, in the order credit, chips, partners, stores.
// While loading it stops after clearing the page.
void AgrovetSelectionScreen::render()
{
    m_pages->setCurrentIndex(m_loading ? 0 : 1);
    Kit::clearLayoutItems(m_body);
    // The label went with the cleared layout items. Resetting the pointer before the early return
    // keeps a state change during loading from writing to a removed label.
    m_credit = nullptr;
    if (m_loading)
        return;
    // New widgets are created under the widget that carries the column, so they belong to the
    // scrolled content from the start.
    QWidget *parent = m_body->parentWidget();

    QFrame *credit = selectionCard(QStringLiteral("selectionCreditCard"), AppTheme::sheet(QStringLiteral("%green50")), parent);
    auto *creditRow = Kit::row(credit, {16, 14, 16, 14});
    auto *wallet = new QLabel(credit);
    wallet->setPixmap(ShellIcon::pixmap(QStringLiteral("wallet"), 28, kSelectGreen));
    creditRow->addWidget(wallet);
    auto *creditTexts = new QVBoxLayout;
    creditTexts->addWidget(
        Kit::text(QStringLiteral("Available Credit Line"), {12, 600, kSelectMuted}, credit, Kit::TextLook::measured));
    // Created empty; renderCredit writes the amount below, so the formatting lives in one place.
    m_credit = Kit::text(QString(), {22, 800, kSelectInk}, credit, Kit::TextLook::measured);
    m_credit->setObjectName(QStringLiteral("selectionCredit"));
    creditTexts->addWidget(m_credit);
    creditRow->addLayout(creditTexts, 1);
    QPushButton *ledger = selectionOutlined(QStringLiteral("My Ledger"), credit);
    ledger->setObjectName(QStringLiteral("selectionLedger"));
    // On a desktop layout the ledger is a view of the farmer's shell and is switched through the
    // state. Otherwise a route is pushed, and if no navigator is found the click does nothing.
    connect(ledger, &QPushButton::clicked, this, [this] {
        if (DesktopModalHelper::isDesktop(this))
            m_state.setFarmerDesktopView(FarmerDesktopView::creditLedger);
        else if (Navigator *navigator = SafeNavigation::navigatorOf(this))
            navigator->pushNamed(QStringLiteral("/agrovet_financing"));
    });
    creditRow->addWidget(ledger);
    m_body->addWidget(credit);
    renderCredit();

    m_body->addWidget(
        Kit::text(QStringLiteral("Filter Nearby Agrovets by Category"), {15, 800, kSelectInk}, parent, Kit::TextLook::measured));
    auto *chipScroll = Kit::scrollArea(parent);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A chip of 34 with the margins of 2 and 14 takes 50 of these 58 pixels; change the heights
    // together or the chips get cut off.
    chipScroll->setFixedHeight(58);
    auto *chipHost = new QWidget(chipScroll);
    auto *chips = Kit::row(chipHost, {0, 2, 0, 14}, 8);
    for (const QString &label : SR::chipLabels()) {
        const bool selected = label == m_selectedCategory;
        // Qt reads a single ampersand in button text as a shortcut mark and hides it, so "Seeds &
        // Tools" is passed as "Seeds && Tools". The replacement works on a copy, because the plain
        // label is still needed for comparison and for loading.
        auto *chip = new QPushButton(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")), chipHost);
        chip->setObjectName(QStringLiteral("selectionChip"));
        // Holds the label without doubled ampersands, so a chip can be identified by its real
        // category.
        chip->setProperty("label", label);
        chip->setProperty("selected", selected);
        chip->setFixedHeight(34);
        chip->setIcon(ShellIcon::icon(AgrovetCategoryUtils::iconFor(label), 16, selected ? QColor(Qt::white) : kSelectGreen));
        chip->setStyleSheet(selected ? AppTheme::sheet(QStringLiteral("QPushButton { background: %green700; color: white; font-weight: 700; border: none;"
                                                      " border-radius: 16px; padding: 0px 14px; min-height: 0px; font-size: 13px; }"))
                                     : AppTheme::sheet(QStringLiteral("QPushButton { background: white; color: %slate700; border: 1px solid %slate200;"
                                                      " border-radius: 16px; padding: 0px 14px; min-height: 0px; font-size: 13px; }")));
        // A click on the chip already selected is ignored, which avoids a needless spinner and
        // reload.
        connect(chip, &QPushButton::clicked, this, [this, label] {
            if (label != m_selectedCategory)
                loadStoresForCategory(label);
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    chipScroll->setWidget(chipHost);
    m_body->addWidget(chipScroll);

    // With no partners for the category the whole section is left out, including its heading and
    // policy note.
    if (!m_partners.isEmpty()) {
        QFrame *section = selectionCard(QStringLiteral("selectionPartners"), QStringLiteral("white"), parent);
        auto *column = Kit::column(section, {16, 14, 16, 14});
        auto *head = new QHBoxLayout;
        auto *icon = new QLabel(section);
        icon->setPixmap(ShellIcon::pixmap(QStringLiteral("handshake"), 22, kSelectGreen));
        head->addWidget(icon);
        head->addWidget(
            Kit::text(QStringLiteral("Cooperative partner stores"), {15, 800, kSelectInk}, section, Kit::TextLook::measured), 1);
        column->addLayout(head);
        column->addWidget(Kit::text(QStringLiteral("Credit from these stores is scoped to your cooperative policy."),
                                    {12, 500, kSelectMuted}, section, Kit::TextLook::measured));
        for (const QVariantMap &row : std::as_const(m_partners))
            column->addWidget(buildPartnerRow(row, section));
        m_body->addWidget(section);
    }

    // Refers to the nearby stores alone: the partner section above can be filled while this
    // message shows.
    if (m_stores.isEmpty()) {
        QLabel *empty = Kit::text(QStringLiteral("No registered Agrovets found for this category nearby."),
                                  {14, 500, kSelectMuted}, parent, Kit::TextLook::measured);
        empty->setObjectName(QStringLiteral("selectionEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        m_body->addWidget(empty);
    } else {
        // The list is sorted by distance, so the first store is the closest one, as the badge on
        // this card claims.
        m_body->addWidget(buildHeroAgrovetCard(m_stores.first(), parent));
        if (m_stores.size() > 1) {
            // The first store already has the large card, so it is not counted here: four stores
            // give "(3)", and the loop below starts at index 1 for the same reason.
            QLabel *others = Kit::text(QStringLiteral("Other Nearby Registered Agrovets (%1)").arg(m_stores.size() - 1),
                                       {15, 800, kSelectInk}, parent, Kit::TextLook::measured);
            others->setObjectName(QStringLiteral("selectionOthersTitle"));
            m_body->addWidget(others);
            for (qsizetype i = 1; i < m_stores.size(); ++i)
                m_body->addWidget(buildStoreCard(m_stores.at(i), parent));
        }
    }
    // Takes up the spare height, so a short page keeps its cards together at the top.
    m_body->addStretch(1);
}

// Turns a partner record into a store with storeFromPartner, so that it opens through the same
// navigateToStoreCatalog as the other cards, but with the partnership id and eligible categories
// of its own record.
QWidget *AgrovetSelectionScreen::buildPartnerRow(const QVariantMap &row, QWidget *parent)
{
    const AgrovetStore store = SR::storeFromPartner(row);
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("selectionPartnerRow"));
    auto *layout = Kit::row(line, {0, 6, 0, 6});
    auto *icon = new QLabel(line);
    icon->setPixmap(ShellIcon::pixmap(QStringLiteral("verified_user"), 20, kSelectGreen));
    layout->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->addWidget(Kit::text(selectionName(store), {14, 700, kSelectInk}, line, Kit::TextLook::measured));
    // A missing or empty organisation name falls back to "Cooperative", so the line does not begin
    // with a bare bullet.
    const QString organisation = row.value(QStringLiteral("organization_name")).toString();
    texts->addWidget(Kit::text((organisation.isEmpty() ? QStringLiteral("Cooperative") : organisation) + QStringLiteral(" • ")
                                   + store.location.value(),
                               {12, 500, kSelectMuted}, line, Kit::TextLook::measured));
    layout->addLayout(texts, 1);
    QPushButton *shop = Kit::solidButton(QStringLiteral("Shop"), line);
    shop->setObjectName(QStringLiteral("selectionPartnerShop"));
    shop->setFixedHeight(38);
    const QVariant partnership = row.value(QStringLiteral("partnership_id"));
    // An absent or null id becomes nullopt, which lets navigateToStoreCatalog look the store up in
    // the partnership table. Other values are turned into text, so a numeric 42 becomes "42".
    const std::optional<QString> partnershipId =
        partnership.isNull() || !partnership.isValid() ? std::nullopt : std::optional<QString>(partnership.toString());
    const QStringList eligible = SR::eligibleCategoriesFromPartner(row);
    // The store, id and categories are captured by value, since these locals are gone by the time
    // of the click.
    connect(shop, &QPushButton::clicked, this,
            [this, store, partnershipId, eligible] { navigateToStoreCatalog(store, partnershipId, eligible); });
    layout->addWidget(shop);
    return line;
}

QWidget *AgrovetSelectionScreen::buildHeroAgrovetCard(const AgrovetStore &store, QWidget *parent)
{
    QFrame *card = selectionCard(QStringLiteral("selectionHero"), QStringLiteral("white"), parent);
    // Lets a card be matched to its store without reading the visible text.
    card->setProperty("storeId", store.storeId.value());
    auto *column = Kit::column(card, {18, 16, 18, 16}, 8);
    auto *badges = new QHBoxLayout;
    badges->addWidget(selectionBadge(QStringLiteral("CLOSEST TO YOU • ") + SR::plainReal(store.distanceKm) + QStringLiteral(" KM"),
                                     AppTheme::sheet(QStringLiteral("%green100")), kSelectGreen, card));
    // "Open Now" only when the store's own hours say so at this moment.
    if (SR::isOpenAt(store.operatingHours, Clock::current().now().time()).value_or(false)) {
        // isOpenAt can come back without an answer; value_or(false) treats that as not open, so
        // the badge is left out and not guessed.
        QLabel *open = selectionBadge(QStringLiteral("Open Now"), AppTheme::sheet(QStringLiteral("%sky100")), QColor(AppTheme::Palette::sky700), card);
        open->setObjectName(QStringLiteral("selectionHeroOpenNow"));
        badges->addWidget(open);
    }
    badges->addStretch(1);
    column->addLayout(badges);
    column->addLayout(selectionNameRow(store, 18, card, QStringLiteral("selectionHeroName")));
    column->addWidget(Kit::text(store.location.value() + QStringLiteral(" • Hours: ") + store.operatingHours,
                                {13, 500, kSelectMuted}, card, Kit::TextLook::measured));
    auto *rating = new QHBoxLayout;
    rating->addWidget(
        Kit::text(SR::plainReal(store.rating) + QStringLiteral(" Rating"), {13, 700, kSelectInk}, card, Kit::TextLook::measured));
    // Only a store the farmer's cooperative has a partnership with is a credit partner.
    if (m_partnerships.contains(store.storeId.value())) {
        QLabel *partner = selectionBadge(QStringLiteral("Co-op Credit Partner"), AppTheme::sheet(QStringLiteral("%amber100")), QColor(AppTheme::Palette::amber700), card);
        partner->setObjectName(QStringLiteral("selectionHeroPartner"));
        rating->addWidget(partner);
    }
    rating->addStretch(1);
    column->addLayout(rating);
    auto *buttons = new QHBoxLayout;
    QPushButton *call = selectionOutlined(QStringLiteral("Call Store"), card);
    call->setObjectName(QStringLiteral("selectionHeroCall"));
    // The parameter refers to an entry of m_stores, which the next load replaces, so the handler
    // keeps a copy.
    connect(call, &QPushButton::clicked, this, [this, store] { callAgrovetStore(store); });
    QPushButton *browse = Kit::solidButton(QStringLiteral("Browse Store"), card);
    browse->setObjectName(QStringLiteral("selectionHeroBrowse"));
    browse->setFixedHeight(38);
    // No partnership id is passed here; navigateToStoreCatalog finds it in the table if the store
    // is a partner.
    connect(browse, &QPushButton::clicked, this, [this, store] { navigateToStoreCatalog(store); });
    buttons->addWidget(call, 1);
    buttons->addWidget(browse, 1);
    column->addLayout(buttons);
    return card;
}

// The compact form for stores after the first. It offers the same two actions as the large card,
// through the same methods, but shows neither the open badge nor the credit partner badge.
QWidget *AgrovetSelectionScreen::buildStoreCard(const AgrovetStore &store, QWidget *parent)
{
    QFrame *card = selectionCard(QStringLiteral("selectionStoreCard"), QStringLiteral("white"), parent);
    card->setProperty("storeId", store.storeId.value());
    auto *row = Kit::row(card, {14, 12, 14, 12});
    auto *icon = new QLabel(card);
    icon->setPixmap(ShellIcon::pixmap(QStringLiteral("store"), 26, kSelectGreen));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addLayout(selectionNameRow(store, 15, card));
    texts->addWidget(Kit::text(store.location.value() + QStringLiteral(" • ") + store.operatingHours, {12, 500, kSelectMuted},
                               card, Kit::TextLook::measured));
    auto *chips = new QHBoxLayout;
    chips->addWidget(selectionBadge(SR::plainReal(store.distanceKm) + QStringLiteral(" km away"), AppTheme::sheet(QStringLiteral("%slate100")), kSelectInk, card));
    chips->addWidget(selectionBadge(SR::plainReal(store.rating), AppTheme::sheet(QStringLiteral("%amber100")), QColor(AppTheme::Palette::amber700), card));
    chips->addStretch(1);
    texts->addLayout(chips);
    row->addLayout(texts, 1);
    auto *call = new QToolButton(card);
    call->setObjectName(QStringLiteral("selectionStoreCall"));
    // The button shows just an icon, so the tooltip supplies its meaning in words.
    call->setToolTip(QStringLiteral("Call Store"));
    call->setIcon(ShellIcon::icon(QStringLiteral("phone"), 20, kSelectGreen));
    call->setAutoRaise(true);
    connect(call, &QToolButton::clicked, this, [this, store] { callAgrovetStore(store); });
    row->addWidget(call);
    QPushButton *browse = Kit::solidButton(QStringLiteral("Browse Store"), card);
    browse->setObjectName(QStringLiteral("selectionStoreBrowse"));
    browse->setFixedHeight(38);
    connect(browse, &QPushButton::clicked, this, [this, store] { navigateToStoreCatalog(store); });
    row->addWidget(browse);
    return card;
}

void AgrovetSelectionScreen::navigateToStoreCatalog(const AgrovetStore &store, std::optional<QString> partnershipId,
                                                    QStringList eligibleCategories)
{
    // An id given by the caller wins. For example, Browse on a store that the table maps to "p7"
    // opens with "p7", while a store absent from the table opens without a partnership.
    if (!partnershipId && m_partnerships.contains(store.storeId.value()))
        partnershipId = m_partnerships.value(store.storeId.value());
    FarmerAgrovetNavigation::openStoreCatalog(this, m_state, store, m_selectedCategory, eligibleCategories, partnershipId);
}

// Shows the store's contact card in a modal. The builder below is handed the modal and returns the
// frame to display, with the two buttons registered through addAnswerRow.
void AgrovetSelectionScreen::callAgrovetStore(const AgrovetStore &store)
{
    // Captures the store by value, so the builder does not depend on the caller's reference
    // staying valid.
    auto card = [store](GateModal *modal) -> QFrame * {
        auto *frame = Kit::styledFrame(modal, QStringLiteral("callStoreDialog"), QStringLiteral("QFrame#callStoreDialog { background: white; border-radius: 18px; }"));
        auto *column = Kit::column(frame, {22, 20, 22, 18}, 10);
        auto *head = new QHBoxLayout;
        auto *icon = new QLabel(frame);
        icon->setPixmap(ShellIcon::pixmap(QStringLiteral("phone"), 22, kSelectGreen));
        head->addWidget(icon);
        head->addWidget(Kit::text(store.name.value(), {17, 800, kSelectInk}, frame, Kit::TextLook::measured), 1);
        column->addLayout(head);
        column->addWidget(Kit::text(QStringLiteral("Location: ") + store.location.value(), {13, 500, kSelectMuted}, frame,
                                    Kit::TextLook::measured));
        column->addWidget(
            Kit::text(QStringLiteral("Hours: ") + store.operatingHours, {13, 500, kSelectMuted}, frame, Kit::TextLook::measured));
        QLabel *phone = Kit::text(store.phone, {18, 800, kSelectGreen}, frame, Kit::TextLook::measured);
        phone->setObjectName(QStringLiteral("callStorePhone"));
        phone->setAlignment(Qt::AlignCenter);
        phone->setStyleSheet(phone->styleSheet() + AppTheme::sheet(QStringLiteral(" QLabel { background: %green50; border-radius: 12px; padding: 10px; }")));
        column->addWidget(phone);
        QPushButton *close = selectionOutlined(QStringLiteral("Close"), frame);
        close->setObjectName(QStringLiteral("callStoreClose"));
        QPushButton *dial = Kit::solidButton(QStringLiteral("Call Now"), frame);
        dial->setObjectName(QStringLiteral("callStoreDial"));
        dial->setFixedHeight(38);
        modal->addAnswerRow(column, close, dial);
        return frame;
    };
    auto *modal = new GateModal(window(), card);
    // The message needs the window as its host, and the window may be gone when the modal ends, so
    // it is held by a guarded pointer and checked first.
    QPointer<QWidget> context(window());
    // The answer is optional: a modal that ends without one, or with a false one, shows no
    // message.
    connect(modal, &GateModal::finished, this, [context, store](const std::optional<QVariant> &value) {
        if (context && value && value->toBool())
            AppSnackBar::showToned(context, QStringLiteral("Dialing ") + store.phone + QStringLiteral(" for ") + store.name.value()
                                                + QStringLiteral("..."),
                                   AppSnackBar::Tone::success);
    });
}
