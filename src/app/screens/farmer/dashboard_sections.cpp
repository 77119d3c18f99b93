// The farmer dashboard's quick actions, compliance posture, sync health, input financing
// and recent activities.
#include "screens/farmer/dashboard_summary_screen.h"

#include "l10n/counted_nouns.h"
#include "screens/farmer/farmer_agrovet_navigation.h"
#include "screens/farmer/farmer_quick_actions.h"
#include "services/app_state.h"
#include "services/farmer/farmer_home_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/quick_actions.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// A section's title and subtitle added to its `column`, with a link at the top right
// (`linkText`, named `linkName`), which is returned.
QPushButton *addDashboardSectionTitle(QVBoxLayout *column, const QString &title, const QString &subtitle, const QString &linkText,
                                      const QString &linkName, QWidget *parent)
{
    // The link is made before its row exists, so it starts without a parent and is handed to the
    // row's widget below, which then owns it. It is returned unconnected: each caller decides what
    // a click does.
    QPushButton *link = Kit::link(linkText, AppTheme::color(AppTheme::Color::primary), nullptr);
    link->setObjectName(linkName);
    auto *w = new QWidget(parent);
    auto *row = Kit::row(w, {0, 0, 0, 0});
    auto *texts = Kit::column(nullptr, 2);
    texts->addWidget(Kit::text(title, {16, 800, QColor(AppTheme::Palette::slate900)}, w, Kit::TextLook::bodyRich));
    QLabel *sub = Kit::text(subtitle, {12, 400, QColor(AppTheme::Palette::slate500)}, w, Kit::TextLook::bodyRich);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    // The texts take all spare width, which pushes the link to the right edge, and its top
    // alignment keeps it level with the title when the subtitle wraps.
    row->addLayout(texts, 1);
    link->setParent(w);
    row->addWidget(link, 0, Qt::AlignTop);
    column->addWidget(w);
    return link;
}

} // namespace

QWidget *DashboardSummaryScreen::buildFarmerQuickActions(QWidget *parent)
{
    using V = FarmerDesktopView;
    // The titles and subtitles of both groups repeat those in
    // CategoryHubScreen::buildFarmerCategorizedQuickActions(), so a change of wording has to be
    // made in both places. The tiles differ: this list has Verify Batch where the hub has
    // Analytics.
    QuickActionGroup first{QStringLiteral("Farm Operations & Traceability"),
                           QStringLiteral("Field logging, plot boundaries, and crop verification"),
                           {}};
    // These handlers go through navigateTo() with a FarmerDesktopView, while the hub pushes
    // registered pages or opens routes. The extra number given for mapping (2) and for the sync
    // center (3) is the one the hub passes to setTabIndex() for the same two subjects.
    first.items
        << FarmerQuickActions::item(QStringLiteral("Log Activity"), QStringLiteral("Pruning, spraying, soil care"),
                                    QStringLiteral("eco"), AppTheme::Palette::green700, AppTheme::Palette::green100, [this] { navigateTo(V::farmActivitiesGrid); })
        << FarmerQuickActions::item(QStringLiteral("Map Plot"), QStringLiteral("GPS plot polygon mapping"),
                                    QStringLiteral("satellite"), AppTheme::Palette::blue600, AppTheme::Palette::blue100, [this] { navigateTo(V::gisMapping, 2); })
        << FarmerQuickActions::item(QStringLiteral("Log Harvest"), QStringLiteral("Cherry weight and batch entry"),
                                    QStringLiteral("scale"), AppTheme::Palette::coffee400, AppTheme::Palette::peach100, [this] { navigateTo(V::harvestLedger); })
        << FarmerQuickActions::item(QStringLiteral("Verify Batch"), QStringLiteral("Scan QR tag or receipt"),
                                    QStringLiteral("qr_scanner"), AppTheme::Palette::indigo700, AppTheme::Palette::indigo100, [this] { navigateTo(V::qrScanner); });
    // The badge on Cloud Sync shows the count as it was when this widget was built; a later change
    // needs the section to be built again.
    const int pending = m_state.totalUnsyncedCount();
    QuickActionGroup second{QStringLiteral("Trade, Financing & Sync"),
                            QStringLiteral("Produce aggregation, cooperative credit, and cloud backups"),
                            {}};
    second.items << FarmerQuickActions::item(QStringLiteral("Lots Trade"), QStringLiteral("Consolidate batches for co-op"),
                                             QStringLiteral("layers"), AppTheme::Palette::amber600, AppTheme::Palette::amber100,
                                             [this] { navigateTo(V::coopDispatch); })
                 << FarmerQuickActions::item(QStringLiteral("Input Credit"), QStringLiteral("Pre-approved agrovet store credit"),
                                             QStringLiteral("wallet"), AppTheme::Palette::teal600, AppTheme::Palette::teal100,
                                             [this] { navigateTo(V::inputFinancing); })
                 << FarmerQuickActions::item(
                        QStringLiteral("Cloud Sync"), QStringLiteral("Synchronize offline records"), QStringLiteral("cloud_sync"),
                        AppTheme::Palette::sky600, AppTheme::Palette::sky100, [this] { navigateTo(V::syncCenter, 3); }, pending)
                 << FarmerQuickActions::item(QStringLiteral("EUDR / KYC"), QStringLiteral("Traceability status & documents"),
                                             QStringLiteral("verified_shield"), AppTheme::Palette::green700, AppTheme::Palette::green100,
                                             [this] { navigateTo(V::compliance); });
    auto *actions = new ResponsiveRoleQuickActions(first, second, parent);
    actions->setObjectName(QStringLiteral("dashboardQuickActions"));
    return actions;
}

// Makes one tile of the posture card. `ticked` decides both the icon and the colour of the value,
// so the caller must pass a value text that agrees with it, such as "Verified" with true and
// "Pending" with false.
QWidget *DashboardSummaryScreen::buildChecklistBadge(bool ticked, const QString &label, const QString &value, QWidget *parent)
{
    auto *badge = new QFrame(parent);
    // The tiles of the card share this object name, which the style rule below selects by; the
    // label property is what tells one tile from another.
    badge->setObjectName(QStringLiteral("postureChecklistBadge"));
    badge->setProperty("ticked", ticked);
    badge->setProperty("label", label);
    badge->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#postureChecklistBadge { background: %slate50; border: 1px solid %slate200; border-radius: 12px; }")));
    auto *column = Kit::column(badge, {10, 8, 10, 8}, 4);
    column->addWidget(ticked ? Kit::iconTile(QStringLiteral("check"), 22, Qt::white, QColor(AppTheme::Palette::green600), badge, true)
                             : Kit::iconTile(QStringLiteral("radio_unchecked"), 22, QColor(AppTheme::Palette::slate400), Qt::transparent, badge, true));
    QLabel *l = Kit::text(label, {12, 600, QColor(AppTheme::Palette::slate600)}, badge, Kit::TextLook::bodyRich);
    l->setWordWrap(true);
    column->addWidget(l);
    QLabel *v = Kit::text(value, {13, 800, ticked ? QColor(AppTheme::Palette::slate900) : QColor(AppTheme::Palette::amber700)}, badge, Kit::TextLook::bodyRich);
    v->setObjectName(QStringLiteral("postureChecklistValue"));
    v->setWordWrap(true);
    column->addWidget(v);
    return badge;
}

QWidget *DashboardSummaryScreen::buildCompliancePostureCard(QWidget *parent)
{
    // The posture claims compliance only on the facts that make it: a verified KYC and
    // every mapped plot verified deforestation-free.
    const bool compliant = FarmerHome::eudrClaimHolds(m_state.isFarmerKycVerified(), m_state.plotList);
    // KYC is kept apart from `compliant` because its tile reports that single fact: it can be
    // ticked while the card as a whole still asks for a review.
    const bool kyc = m_state.isFarmerKycVerified();
    QFrame *card = Kit::card(parent, QStringLiteral("dashboardPostureCard"), Kit::CardLooks::misty(), Kit::CardScope::objectName);
    auto *column = Kit::column(card, {18, 16, 18, 16}, 12);
    auto *title = new QHBoxLayout;
    const QColor tone = compliant ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::amber600);
    title->addWidget(Kit::iconTile(compliant ? QStringLiteral("verified_shield") : QStringLiteral("pending_actions"), 34,
                                   tone, Kit::tint(tone), card));
    QLabel *heading =
        Kit::text(QStringLiteral("EUDR & KYC Regulatory Posture"), {15, 800, QColor(AppTheme::Palette::slate900)}, card, Kit::TextLook::bodyRich);
    heading->setWordWrap(true);
    title->addWidget(heading, 1);
    QLabel *chip = Kit::chip(compliant ? QStringLiteral("Compliant") : QStringLiteral("Review Needed"), tone, Kit::tint(tone),
                             card, Kit::ChipLook::softTag);
    chip->setObjectName(QStringLiteral("postureStatusChip"));
    title->addWidget(chip);
    column->addLayout(title);
    // The text takes a darker shade of the tone, because it stands on a light tint of the same
    // colour: darker(140) divides the brightness by 1.4.
    QLabel *box =
        Kit::text(compliant ? QStringLiteral("Your identity documents and farm boundary coordinates comply with European "
                                             "Union Deforestation Regulation (EUDR) Article 9.")
                            : QStringLiteral("Action needed: Upload identity documents and verify your GPS plot boundaries "
                                             "to access cooperative credit and export dispatch."),
                  {13, 500, tone.darker(140)}, card, Kit::TextLook::bodyRich);
    box->setObjectName(QStringLiteral("postureExplanation"));
    box->setWordWrap(true);
    // setStyleSheet() replaces the whole sheet, so the new rule is appended to what the label
    // already has; setting it alone would lose the earlier styling.
    box->setStyleSheet(box->styleSheet()
                       + QStringLiteral(" QLabel { background: %1; border-radius: 10px; padding: 10px; }")
                             .arg(Kit::tint(tone, 0.08).name(QColor::HexArgb)));
    column->addWidget(box);
    auto *badges = Kit::row(nullptr, 8);
    const int plots = int(m_state.plotList.size());
    // Counts the sealed batches, each adding 1. Three batches of which two are sealed give "2
    // Sealed" and a tick; no batches, or none sealed, give "None" without one.
    int sealed = 0;
    for (const BatchItem &b : m_state.batchList)
        sealed += b.isSealed ? 1 : 0;
    badges->addWidget(buildChecklistBadge(kyc, QStringLiteral("Identity KYC"), kyc ? QStringLiteral("Verified") : QStringLiteral("Pending"), card), 1);
    // The tick here needs only one mapped plot, whatever its verification says. A farmer with
    // three plots can therefore see "3 Mapped" ticked under a "Review Needed" chip. With no plots
    // the tile reads "0 Mapped" and stays unticked.
    badges->addWidget(buildChecklistBadge(plots > 0, QStringLiteral("Plot Polygons"), QString::number(plots) + QStringLiteral(" Mapped"), card), 1);
    badges->addWidget(buildChecklistBadge(sealed > 0, QStringLiteral("QR Traceability"),
                                          sealed == 0 ? QStringLiteral("None") : QString::number(sealed) + QStringLiteral(" Sealed"), card),
                      1);
    column->addLayout(badges);
    // The caption and icon change with the posture but the target does not: both forms open the
    // KYC profile.
    QPushButton *profile = Kit::iconCaptionButton(compliant ? QStringLiteral("View Compliance Profile") : QStringLiteral("Complete Verification"),
                                                  AppTheme::Role::secondaryButton,
                                                  compliant ? QStringLiteral("check") : QStringLiteral("edit_document"), card);
    profile->setObjectName(QStringLiteral("postureProfileButton"));
    connect(profile, &QPushButton::clicked, this, [this] { navigateTo(FarmerDesktopView::kycProfile); });
    column->addWidget(profile);
    return card;
}

// Puts three views of the same data in one card: the pending count as a chip, the season's entries
// in a box, and a strip that says what happens to the pending items. The count is read once at the
// top so that the chip, the strip and the Sync button agree.
QWidget *DashboardSummaryScreen::buildOperationsSyncCard(QWidget *parent)
{
    const int n = m_state.totalUnsyncedCount();
    // The list is taken once, so the number of entries and the latest line describe the same list.
    const QList<ActivityEntry> activities = m_state.activities();
    QFrame *card = Kit::card(parent, QStringLiteral("dashboardSyncCard"), Kit::CardLooks::misty(), Kit::CardScope::objectName);
    auto *column = Kit::column(card, {18, 16, 18, 16}, 12);
    auto *title = new QHBoxLayout;
    title->addWidget(Kit::iconTile(QStringLiteral("device_hub"), 34, QColor(AppTheme::Palette::sky600), QColor(AppTheme::Palette::sky100), card));
    QLabel *heading =
        Kit::text(QStringLiteral("Field Operations & Sync Health"), {15, 800, QColor(AppTheme::Palette::slate900)}, card, Kit::TextLook::bodyRich);
    heading->setWordWrap(true);
    title->addWidget(heading, 1);
    // The same split at zero is used for the strip's text, icon and colours further down, so green
    // means nothing pending in both places and amber means something is.
    QLabel *chip = n == 0
                       ? Kit::chip(QStringLiteral("Up to Date"), QColor(AppTheme::Palette::green700), QColor(AppTheme::Palette::green100), card, Kit::ChipLook::softTag)
                       : Kit::chip(QString::number(n) + QStringLiteral(" Pending"), QColor(AppTheme::Palette::amber700), QColor(AppTheme::Palette::amber100), card,
                                   Kit::ChipLook::softTag);
    chip->setObjectName(QStringLiteral("syncHealthChip"));
    title->addWidget(chip);
    column->addLayout(title);

    auto *box = Kit::styledFrame(card, QStringLiteral("syncSeasonBox"), AppTheme::sheet(QStringLiteral("QFrame#syncSeasonBox { background: %slate50; border-radius: 12px; }")));
    auto *boxColumn = Kit::column(box, {12, 10, 12, 10});
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(
        Kit::text(QStringLiteral("Season Operations Logged"), {13, 600, QColor(AppTheme::Palette::slate700)}, box, Kit::TextLook::bodyRich), 1);
    QLabel *entries = Kit::text(L10n::countOf(nullptr, activities.size(), L10n::Noun::entry), {13, 800, QColor(AppTheme::Palette::slate900)}, box,
                                Kit::TextLook::bodyRich);
    entries->setObjectName(QStringLiteral("syncEntriesCount"));
    countRow->addWidget(entries);
    boxColumn->addLayout(countRow);
    auto *latestRow = new QHBoxLayout;
    latestRow->addWidget(Kit::iconTile(QStringLiteral("history"), 18, QColor(AppTheme::Palette::slate500), Qt::transparent, box));
    // The first entry is taken as the latest, so the line depends on activities() giving the
    // newest first. The empty case is decided before first() is reached, because first() must not
    // be called on an empty list.
    const QString latestText = activities.isEmpty() ? QStringLiteral("No farm activities recorded yet this season.")
                                                    : QStringLiteral("Latest: ") + activities.first().type + QStringLiteral(" - ")
                                                          + activities.first().title;
    QLabel *latest = Kit::text(latestText, {12, 500, QColor(AppTheme::Palette::slate600)}, box, Kit::TextLook::bodyRich);
    latest->setObjectName(QStringLiteral("syncLatestLine"));
    // The label may be too narrow for its text, so the whole line is also kept as a property.
    latest->setProperty("plainText", latestText);
    latest->setMinimumWidth(40);
    // An activity title can be of any length. Ignoring the width hint keeps it from widening the
    // card; the label gets the space that is left beside the icon, but no less than 40 px.
    latest->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    latestRow->addWidget(latest, 1);
    boxColumn->addLayout(latestRow);
    column->addWidget(box);

    auto *strip = new QHBoxLayout;
    QString stripText;
    // The pending count is tested before the connection, so a device with nothing to send reads as
    // synced even when offline. With three items waiting, the text speaks of items ready to sync
    // when online and of syncing once connected when offline.
    if (n == 0)
        stripText = QStringLiteral("Local offline cache fully synced with cloud.");
    else if (m_state.isOnline)
        stripText = L10n::countOf(nullptr, n, L10n::Noun::item) + QStringLiteral(" ready to sync to cloud.");
    else
        stripText = QStringLiteral("Offline. Will sync when connected.");
    strip->addWidget(Kit::iconTile(n == 0 ? QStringLiteral("cloud_done") : QStringLiteral("cloud_sync"), 22,
                                   n == 0 ? QColor(AppTheme::Palette::green600) : QColor(AppTheme::Palette::amber600), Qt::transparent, card));
    QLabel *stripLabel =
        Kit::text(stripText, {13, 600, n == 0 ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::amber700)}, card, Kit::TextLook::bodyRich);
    stripLabel->setObjectName(QStringLiteral("syncStripText"));
    stripLabel->setWordWrap(true);
    strip->addWidget(stripLabel, 1);
    // The button appears only in the one case where it can do something, the same case in which
    // the strip says the items are ready. The sync sheet of the hub differs: it keeps its button
    // and sets whether it is enabled.
    if (n > 0 && m_state.isOnline) {
        QPushButton *sync = Kit::iconCaptionButton(QStringLiteral("Sync"), AppTheme::Role::primaryButton, QStringLiteral("sync"), card);
        sync->setObjectName(QStringLiteral("syncCardSyncButton"));
        connect(sync, &QPushButton::clicked, this, [this] { handleSync(); });
        strip->addWidget(sync);
    }
    column->addLayout(strip);
    QPushButton *ledger = Kit::iconCaptionButton(QStringLiteral("Open Activity Ledger"), AppTheme::Role::secondaryButton, QStringLiteral("list"), card);
    ledger->setObjectName(QStringLiteral("syncOpenLedger"));
    // Uses the same view and number as the "View All" link of the recent activities, so both lead
    // to the same place.
    connect(ledger, &QPushButton::clicked, this, [this] { navigateTo(FarmerDesktopView::activityLedger, 1); });
    column->addWidget(ledger);
    return card;
}

// Places the financing and the activities side by side on a wide layout and one below the other
// otherwise. m_wide is read only while building, so a change of layout takes a new build of this
// section.
QWidget *DashboardSummaryScreen::buildLowerOperationalSplit(QWidget *parent)
{
    auto *split = new QWidget(parent);
    split->setObjectName(QStringLiteral("dashboardLowerSplit"));
    auto *layout = new QBoxLayout(m_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, split);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    // The stretch factors share the width 7 to 5. With 1200 px, less the 20 px gap, the columns
    // come to about 688 and 492 px. In the stacked form the factors are 0, so the sections are not
    // stretched in height by that ratio. buildAgrovetFinancingSection() repeats the 7/12 in its
    // own estimate, so the two must change together.
    layout->addWidget(buildAgrovetFinancingSection(split), m_wide ? 7 : 0);
    layout->addWidget(buildRecentActivitiesSection(split), m_wide ? 5 : 0);
    return split;
}

// Five of the parameters are plain strings in a row, so the compiler will not notice two of them
// swapped: badge, subtitle, category, price, name. The category is not shown on the card; it is
// kept as a property and goes to the store when Order is pressed.
QWidget *DashboardSummaryScreen::buildProductCard(const QColor &accent, const QString &badge, const QString &subtitle,
                                                  const QString &category, const QString &price, const QString &name, QWidget *parent)
{
    QFrame *card = Kit::card(parent, QStringLiteral("dashboardProductCard"), Kit::CardLooks::misty(), Kit::CardScope::objectName);
    card->setProperty("category", category);
    auto *column = Kit::column(card, {14, 12, 14, 12}, 6);
    auto *top = new QHBoxLayout;
    auto *chip = new QFrame(card);
    // The tint's alpha has to survive the trip through text, hence the HexArgb name.
    chip->setStyleSheet(
        QStringLiteral("QFrame { background: %1; border-radius: 10px; }").arg(Kit::tint(accent).name(QColor::HexArgb)));
    auto *chipRow = Kit::row(chip, {8, 2, 10, 2}, 4);
    chipRow->addWidget(Kit::iconTile(QStringLiteral("shopping_bag"), 16, accent, Qt::transparent, chip));
    // The badge's words in its accent, deep enough to read on the accent's tint.
    chipRow->addWidget(
        Kit::text(badge, {11, 800, AppTheme::readableOn(accent, Kit::tint(accent))}, chip, Kit::TextLook::bodyRich));
    top->addWidget(chip);
    top->addStretch(1);
    column->addLayout(top);
    QLabel *n = Kit::text(name, {14, 800, QColor(AppTheme::Palette::slate900)}, card, Kit::TextLook::bodyRich);
    n->setMinimumWidth(40);
    // Names and subtitles give up their width hint so that three cards can share a row evenly;
    // otherwise the longest name would set the width of its card.
    n->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(n);
    QLabel *s = Kit::text(subtitle, {12, 500, QColor(AppTheme::Palette::slate500)}, card, Kit::TextLook::bodyRich);
    s->setMinimumWidth(40);
    s->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(s);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Kit::text(price, {14, 800, QColor(AppTheme::Palette::slate900)}, card, Kit::TextLook::bodyRich), 1);
    QPushButton *order = Kit::iconCaptionButton(QStringLiteral("Order"), AppTheme::Role::primaryButton, QString(), card);
    order->setObjectName(QStringLiteral("productOrderButton"));
    order->setProperty("category", category);
    // The category is captured by value because the parameter is a reference that may be gone long
    // before the button is pressed.
    connect(order, &QPushButton::clicked, this,
            [this, category] { FarmerAgrovetNavigation::openStoreBrowse(this, m_state, category); });
    bottom->addWidget(order);
    column->addLayout(bottom);
    return card;
}

// Stacks a title with the store link, the credit banner and three product cards. The link opens
// the financing hub as a whole, while the Order button on a card opens the store at that card's
// category.
QWidget *DashboardSummaryScreen::buildAgrovetFinancingSection(QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("dashboardFinancingSection"));
    auto *column = Kit::column(section, {0, 0, 0, 0}, 12);
    QPushButton *browse = addDashboardSectionTitle(column, QStringLiteral("Agrovet Input Financing"),
                                                   QStringLiteral("Vetted fertilizers, crop protection & certified equipment"),
                                                   QStringLiteral("Browse Store"), QStringLiteral("dashboardBrowseStore"), section);
    connect(browse, &QPushButton::clicked, this, [this] { FarmerAgrovetNavigation::openInputFinancingHub(this, m_state); });
    auto *banner = Kit::styledFrame(section, QStringLiteral("dashboardCreditBanner"), AppTheme::sheet(QStringLiteral("QFrame#dashboardCreditBanner { background: %green900; border-radius: 16px; }")));
    auto *bannerRow = Kit::row(banner, {16, 12, 16, 12});
    bannerRow->addWidget(Kit::iconTile(QStringLiteral("wallet"), 34, Qt::white, QColor(255, 255, 255, 40), banner));
    auto *bannerText = new QVBoxLayout;
    // The title wraps on a phone-wide window rather than holding the page wider than it.
    QLabel *bannerTitle =
        Kit::text(QStringLiteral("Pre-Approved Credit Facility"), {14, 800, Qt::white}, banner, Kit::TextLook::bodyRich);
    bannerTitle->setWordWrap(true);
    bannerText->addWidget(bannerTitle);
    // The limit becomes a double only to be formatted for display; nothing is calculated from it
    // here.
    const double available = m_state.availableCreditLimit().toDouble();
    QLabel *availableLabel =
        Kit::text(QStringLiteral("Available: ") + money(available), {12, 600, QColor(AppTheme::Palette::green200)}, banner, Kit::TextLook::bodyRich);
    availableLabel->setObjectName(QStringLiteral("dashboardCreditAvailable"));
    availableLabel->setWordWrap(true);
    bannerText->addWidget(availableLabel);
    bannerRow->addLayout(bannerText, 1);
    bannerRow->addWidget(
        Kit::chip(QStringLiteral("0% Interest"), QColor(AppTheme::Palette::green900), QColor(AppTheme::Palette::green200), banner, Kit::ChipLook::softTag));
    column->addWidget(banner);

    // Estimates how wide this section will be, since the layout has not run yet and the widget's
    // own width cannot be used. On a wide layout it is 7/12 of the content, the share given in
    // buildLowerOperationalSplit(): 1200 px give 700 and 1000 px give 583, the fraction being cut
    // off. In the stacked form the section has the full width.
    const int inner = m_wide ? int(contentWidth() * 7 / 12.0) : contentWidth();
    // The direction is fixed here once, by comparing that estimate with kProductRow: a row from
    // that width on, a column below it. The layout has no parent yet and passes to the section
    // with addLayout() at the end.
    auto *products = new QBoxLayout(inner >= kProductRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    products->setSpacing(12);
    // Each of the three cards gets stretch 1, so in a row they are equally wide whatever their
    // texts are.
    products->addWidget(buildProductCard(QColor(AppTheme::Palette::green700), QStringLiteral("Top Pick"), QStringLiteral("Fertilizer • NPK 17-17-17"),
                                         QStringLiteral("Fertilizers"), QStringLiteral("KES 4,800"), QStringLiteral("Velmira Coffee (50kg)"),
                                         section),
                        1);
    products->addWidget(buildProductCard(QColor(AppTheme::Palette::blue600), QStringLiteral("EUDR Safe"), QStringLiteral("Crop Protection • Fungicide"),
                                         QStringLiteral("Fungicides"), QStringLiteral("KES 2,450"), QStringLiteral("Tessano Gold (1kg)"), section),
                        1);
    products->addWidget(buildProductCard(QColor(AppTheme::Palette::amber600), QStringLiteral("Pro Tool"), QStringLiteral("Field Equipment"),
                                         QStringLiteral("Tools"), QStringLiteral("KES 3,900"), QStringLiteral("Brannik Pruning Shears #2"),
                                         section),
                        1);
    column->addLayout(products);
    return section;
}

// Lists up to four entries, or a single card inviting the farmer to log the first one. The title
// and its link are built before that choice, so "View All" is there in both cases.
QWidget *DashboardSummaryScreen::buildRecentActivitiesSection(QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("dashboardRecentActivities"));
    auto *column = Kit::column(section, {0, 0, 0, 0}, 10);
    QPushButton *all = addDashboardSectionTitle(column, QStringLiteral("Recent Farm Activities"),
                                                QStringLiteral("Traceable agronomic field ledger entries"), QStringLiteral("View All"),
                                                QStringLiteral("dashboardViewAllActivities"), section);
    connect(all, &QPushButton::clicked, this, [this] { navigateTo(FarmerDesktopView::activityLedger, 1); });
    const QList<ActivityEntry> activities = m_state.activities();
    // The early return keeps the empty state apart from the rows: a section holds either the
    // invitation or entries, never both.
    if (activities.isEmpty()) {
        QFrame *empty =
            Kit::card(section, QStringLiteral("dashboardNoActivities"), Kit::CardLooks::misty(), Kit::CardScope::objectName);
        auto *emptyColumn = Kit::column(empty, {16, 18, 16, 18});
        emptyColumn->addWidget(Kit::iconTile(QStringLiteral("inventory_box"), 40, QColor(AppTheme::Palette::slate400), QColor(AppTheme::Palette::slate100), empty, true), 0,
                               Qt::AlignHCenter);
        QLabel *text = Kit::text(QStringLiteral("No activities logged yet this season."), {13, 600, QColor(AppTheme::Palette::slate600)}, empty,
                                 Kit::TextLook::bodyRich);
        text->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(text);
        QPushButton *first = Kit::iconCaptionButton(QStringLiteral("Log First Activity"), AppTheme::Role::primaryButton, QStringLiteral("add"), empty);
        first->setObjectName(QStringLiteral("dashboardLogFirstActivity"));
        // Goes to the same grid of activities as the "Log Activity" quick action.
        connect(first, &QPushButton::clicked, this, [this] { navigateTo(FarmerDesktopView::farmActivitiesGrid); });
        emptyColumn->addWidget(first, 0, Qt::AlignHCenter);
        column->addWidget(empty);
        return section;
    }
    // Takes entries from the front of the list without sorting, so the order is that of
    // activities(). Nine entries give four rows, two give two. The reference `e` points into the
    // local copy of the list, so it must not be captured by a handler that runs later.
    for (int i = 0; i < activities.size() && i < 4; ++i) {
        const ActivityEntry &e = activities.at(i);
        QFrame *row =
            Kit::card(section, QStringLiteral("recentActivityRow"), Kit::CardLooks::misty(), Kit::CardScope::objectName);
        // The rows share one object name, so the id property is what ties a row to its entry.
        row->setProperty("activityId", e.id);
        auto *line = Kit::row(row, {12, 10, 12, 10});
        // The comparison is on the whole lower-cased text: "Harvest" and "HARVEST" both match,
        // while a longer text such as "harvest day" does not. The title below still shows the type
        // as it was entered.
        const QString type = e.type.toLower();
        // The leaf and the green are the fallback for types that no branch names, so a new type
        // gets a sensible look without a change here.
        QString icon = QStringLiteral("eco");
        QColor color(AppTheme::Palette::green700);
        if (type == QLatin1String("harvest")) {
            icon = QStringLiteral("scale");
            color = QColor(AppTheme::Palette::amber600);
        } else if (type == QLatin1String("fertilizer") || type == QLatin1String("soil care")) {
            icon = QStringLiteral("water");
            color = QColor(AppTheme::Palette::blue600);
        } else if (type == QLatin1String("pruning")) {
            // Pruning changes only the icon and keeps the default green.
            icon = QStringLiteral("scissors");
        }
        line->addWidget(Kit::iconTile(icon, 36, color, Kit::tint(color), row, true));
        auto *texts = Kit::column(nullptr, 2);
        QLabel *title =
            Kit::text(e.type + QStringLiteral(": ") + e.title, {13, 700, QColor(AppTheme::Palette::slate900)}, row, Kit::TextLook::bodyRich);
        title->setObjectName(QStringLiteral("recentActivityTitle"));
        // Holds the full title, since the label below gives up its width hint and may show only a
        // part of it.
        title->setProperty("plainText", e.type + QStringLiteral(": ") + e.title);
        title->setMinimumWidth(40);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(title);
        // The plot by its name where the farmer still has it (an id means nothing to a reader).
        QString plot = QStringLiteral("General Farm");
        // An entry without a plot, or with an empty plot id, belongs to the farm as a whole and
        // keeps "General Farm". The optional is tested first because reading an empty one is not
        // allowed.
        if (e.plotId && !e.plotId->isEmpty()) {
            const std::optional<PlotItem> known = m_state.plotById(*e.plotId);
            // Falls back to the id when the plot is no longer found or its name is blank. An entry
            // with plot id "P7" reads "Plot: P7" if that plot is named only with spaces, and shows
            // the plot's name otherwise. Trimming is used just for the test; the name is shown as
            // stored.
            plot = known && !known->name.trimmed().isEmpty() ? known->name : *e.plotId;
        }
        QLabel *plotLine = Kit::text(QStringLiteral("Plot: ") + plot, {12, 500, QColor(AppTheme::Palette::slate500)}, row, Kit::TextLook::bodyRich);
        plotLine->setObjectName(QStringLiteral("recentActivityPlot"));
        texts->addWidget(plotLine);
        line->addLayout(texts, 1);
        // The badge says what is true of the entry.
        QWidget *badge = e.isSynced ? Kit::dotPill(QStringLiteral("Synced"), QColor(AppTheme::Palette::green700), QColor(AppTheme::Palette::green100), row)
                                    : Kit::dotPill(QStringLiteral("Pending Sync"), QColor(AppTheme::Palette::amber700), QColor(AppTheme::Palette::amber100), row);
        badge->setObjectName(QStringLiteral("recentActivitySyncBadge"));
        line->addWidget(badge);
        column->addWidget(row);
    }
    return section;
}
