/*
 * Builds the visible parts of the intake home, for phone and desktop, as fresh widget trees from
 * the app state and the dashboard record in `m_dashboard`. Each builder takes a snapshot and
 * returns a root without a parent, which the caller has to place; a change shows when the part is
 * built again. The overview card, KPI row and storage panel dereference `m_dashboard` and may be
 * built only while it holds a value; the desktop header copes without one, and the error card does
 * not read it. Clicks go back through the screen, either to its dialog and refresh methods or to
 * the desktop view kept in the state.
 */
#include "screens/aggregator/home/aggregator_intake_screen.h"

#include "screens/aggregator/home/aggregator_intake_blocks.h"
#include "theme/palette.h"

#include "services/auth/lock_texts.h"

#include "l10n/counted_nouns.h"
#include "l10n/english_date_time.h"
#include "l10n/l10n.h"
#include "l10n/shown_dates.h"
#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/home/home_card.h"
#include "screens/alerts/header_alert_button.h"
#include "screens/auth/gate_dialogs.h"
#include "services/app_state.h"
#include "services/custody/batch_views.h"
#include "services/custody/home_rules.h"
#include "services/exporter/exporter_errors.h"
#include "theme/app_theme.h"
#include "utils/state_error.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/pill_label.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/quick_actions.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

using namespace IntakeHomeBlocks;

// ---- Header, overview, lists and storage ----

QWidget *AggregatorIntakeScreen::buildPhoneHeader()
{
    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("homePhoneHeader"));
    // The 12 px margins above and below leave 66 px for the content, enough for the 46 px avatar
    // and for the greeting over the name.
    header->setFixedHeight(90);
    header->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#homePhoneHeader { background: %green900; }")));
    auto *h = Kit::row(header, {16, 12, 16, 12}, 12);
    // Takes the first word only, and skips empty pieces so that doubled spaces do no harm: "
    // First   Last " gives "First". A blank session name falls back to the translated "Operator",
    // which then supplies the avatar's initials too.
    const QString first = m_state.sessionName.trimmed().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    const QString name = first.isEmpty() ? L10n::tr(QStringLiteral("Operator")) : first;

    auto *avatar = new HomeAvatarButton(HomeRules::initials(name), m_state.isBackendOnline(), header);
    // The handler holds a QPointer, which turns null when the screen is destroyed, and tests it
    // before use. The other click handlers here that reach the screen follow the same pattern.
    QPointer<AggregatorIntakeScreen> self(this);
    connect(avatar, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->showLogoutDialog();
    });
    h->addWidget(avatar);

    auto *texts = Kit::column(nullptr, 2);
    // The greeting follows the hour at which the header is built, read through Clock and not
    // straight from the system, so a replaced clock governs it as well.
    texts->addWidget(Kit::text(L10n::tr(HomeRules::greeting(Clock::current().now().time().hour())),
                               {12, 400, QColor(AppTheme::Palette::emerald100)}, header, Kit::TextLook::bare));
    const QString nameLine = name + QStringLiteral(" \U0001F44B");
    auto *nameLabel = new QLabel(header);
    nameLabel->setObjectName(QStringLiteral("homeGreetingName"));
    QFont f = nameLabel->font();
    // The size is worked out from the whole line, waving hand included. It has to be settled
    // before the text is set, since the hand's picture is given the height of this very font.
    f.setPointSizeF(HomeRules::headerFontSize(nameLine));
    f.setBold(true);
    nameLabel->setFont(f);
    // The bundled fonts have no waving hand: it is drawn as the app's own picture.
    Kit::setWavingText(nameLabel, nameLine, QFontMetrics(f).height());
    nameLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    auto *nameRow = Kit::row(nullptr, 6);
    nameRow->addWidget(nameLabel, 0);
    // The badge is left out while the aggregator's activity is restricted. The name takes no
    // stretch and the row ends in one, so the badge stays right beside the name and is not pushed
    // to the far edge.
    if (!m_state.isAggregatorActivityRestricted()) {
        QLabel *badge = AppIcon::label(QStringLiteral("verified_user"), 16, QColor(AppTheme::Palette::saffron500), header);
        badge->setObjectName(QStringLiteral("homeVerifiedBadge"));
        badge->setToolTip(QStringLiteral("Verified"));
        nameRow->addWidget(badge, 0, Qt::AlignVCenter);
    }
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    h->addLayout(texts, 1);
    h->addWidget(HeaderAlertButton::forWorkstationHeader(m_state, {}, header));
    h->addWidget(homeConnectivityPill(m_state.isBackendOnline(), header), 0, Qt::AlignVCenter);
    return header;
}

// Precondition: `m_dashboard` holds a value. It is dereferenced without a test, so the caller must
// choose buildOverviewError() or nothing when there is no record.
QWidget *AggregatorIntakeScreen::buildOverviewCard()
{
    QBoxLayout *box = nullptr;
    QFrame *card = homeCard(nullptr, &box, QColor(AppTheme::Palette::green900), QColor(AppTheme::Palette::green900));
    card->setObjectName(QStringLiteral("homeOverview"));
    card->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#homeOverview { background: %green900; border-radius: 14px; }")));
    const QVariantMap &d = *m_dashboard;
    box->addWidget(Kit::text(HomeRules::overviewTitle(d), {18, 700, Qt::white}, card, Kit::TextLook::bare));
    QLabel *subtitle = Kit::text(HomeRules::overviewSubtitle(d), {13, 400, QColor(AppTheme::Palette::emerald100)}, card, Kit::TextLook::bare);
    // Caps the subtitle at two lines plus 4 px of slack; at a line spacing of 17 px that is 38 px.
    // Longer text is cut off, so the card's height does not grow with it.
    subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 4);
    box->addWidget(subtitle);
    auto *figures = new QHBoxLayout;
    // The facility's inventory summary as recorded; a missing figure reads 0.
    const struct {
        const char *label;
        QString value;
    } stats[] = {
        {"Received Batches", QString::number(d.value(QStringLiteral("received_batch_count")).toInt())},
        {"Received Weight", QString::number(d.value(QStringLiteral("received_weight_kg")).toDouble(), 'f', 0) + QStringLiteral(" KG")},
        {"Open Lots", QString::number(d.value(QStringLiteral("open_lot_count")).toInt())},
    };
    for (const auto &s : stats) {
        auto *col = new QVBoxLayout;
        QLabel *value = Kit::text(s.value, {18, 700, Qt::white}, card, Kit::TextLook::bare);
        value->setObjectName(QStringLiteral("homeOverviewFigure"));
        value->setProperty("figure", QString::fromLatin1(s.label));
        col->addWidget(value);
        col->addWidget(Kit::text(L10n::tr(QLatin1String(s.label)), {11, 400, QColor(AppTheme::Palette::green200)}, card, Kit::TextLook::bare));
        // Equal stretch gives the three figures the same width however long their numbers are.
        figures->addLayout(col, 1);
    }
    box->addLayout(figures);
    return card;
}

// Needs no dashboard record, so it can stand where the overview card cannot be built. The text is
// the facility's own sentence followed by the current dashboard error, both read once as the card
// is made.
QWidget *AggregatorIntakeScreen::buildOverviewError()
{
    QBoxLayout *box = nullptr;
    QFrame *card = homeCard(nullptr, &box, QColor(AppTheme::Palette::red50), QColor(AppTheme::Palette::red200));
    card->setObjectName(QStringLiteral("homeOverviewError"));
    QLabel *label = Kit::text(homeFacilityWords(m_state.activePrimaryFacilityType).unavailable + dashboardErrorText(),
                              {13, 400, QColor(AppTheme::Palette::red800)}, card, Kit::TextLook::bare);
    label->setObjectName(QStringLiteral("homeOverviewErrorText"));
    box->addWidget(label);
    return card;
}

QWidget *AggregatorIntakeScreen::buildDesktopHeader()
{
    auto *header = new QWidget;
    auto *h = Kit::row(header, {0, 0, 0, 0});
    auto *texts = new QVBoxLayout;
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(Kit::text(L10n::tr(QStringLiteral("Intake Overview")), {24, 700, AppTheme::Palette::slate900}, header, Kit::TextLook::bare));
    const QString type = m_state.activePrimaryFacilityType;
    // Same choice as homeFacilityWords(): the two mill types are matched exactly and whatever else
    // comes, an empty type included, is called a collection hub. A new facility type has to be
    // added in both places.
    const QString badge = type == QLatin1String("wet_mill")   ? QStringLiteral("Wet mill")
                          : type == QLatin1String("dry_mill") ? QStringLiteral("Dry mill")
                                                              : QStringLiteral("Collection hub");
    auto *badgePill = new PillLabel(badge, QColor(AppTheme::Palette::green700), QColor(AppTheme::Palette::green100), 12, header);
    badgePill->setObjectName(QStringLiteral("homeFacilityTypeBadge"));
    titleRow->addWidget(badgePill);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    QStringList facts;
    // Without a dashboard an empty map stands in, so the lookups below find nothing and the header
    // can still be shown before the first record has loaded or after a failed load.
    const QVariantMap d = m_dashboard.value_or(QVariantMap());
    const QString county = d.value(QStringLiteral("county")).toString().trimmed();
    if (!county.isEmpty())
        facts.append(county);
    if (d.contains(QStringLiteral("storage_capacity_mt")) && !d.value(QStringLiteral("storage_capacity_mt")).isNull())
        facts.append(QString::number(d.value(QStringLiteral("storage_capacity_mt")).toDouble(), 'f', 0) + QStringLiteral(" MT declared capacity"));
    // Added without a condition, so the line is never empty. With a capacity of 500 and no county
    // it reads "500 MT declared capacity • Facility intake, grading & custody aggregation".
    facts.append(QStringLiteral("Facility intake, grading & custody aggregation"));
    texts->addWidget(Kit::text(facts.join(QStringLiteral(" • ")), {13, 400, AppTheme::Palette::slate500}, header, Kit::TextLook::bare));
    h->addLayout(texts, 1);
    h->addWidget(new PillLabel(m_state.isBackendOnline() ? QStringLiteral("Online Synced") : QStringLiteral("Offline Mode"),
                               m_state.isBackendOnline() ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::red600),
                               m_state.isBackendOnline() ? QColor(AppTheme::Palette::green100) : QColor(AppTheme::Palette::red100), 12, header));
    auto *refresh = new QToolButton(header);
    refresh->setObjectName(QStringLiteral("homeRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh Hub Data"));
    refresh->setIcon(AppIcon::icon(QStringLiteral("refresh"), 20, QColor(AppTheme::Palette::slate600)));
    refresh->setFixedSize(36, 36);
    // The theme's rounded icon button, not the stock square frame.
    refresh->setCursor(Qt::PointingHandCursor);
    refresh->setStyleSheet(AppTheme::sheet(QStringLiteral("QToolButton { background: white; border: 1px solid %slate200; border-radius: 10px; }"
                                          "QToolButton:hover { background: %slate100; }")));
    QPointer<AggregatorIntakeScreen> self(this);
    // One click asks for both the dashboard and the application status, which the screen refreshes
    // by separate methods. Dropping either call would leave its part of the page waiting for
    // another trigger.
    connect(refresh, &QToolButton::clicked, this, [self] {
        if (!self)
            return;
        self->refreshDashboard(false);
        self->refreshApplicationStatus(false, true);
    });
    h->addWidget(refresh);
    return header;
}

// Precondition: `m_dashboard` holds a value. The cards are described in a table first and then
// built by one loop, so a new figure needs a new entry and no layout code; the order of entries is
// the order from left to right.
QWidget *AggregatorIntakeScreen::buildKpiRow()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("homeKpiRow"));
    auto *h = Kit::row(row, {0, 0, 0, 0}, 16);
    const QVariantMap &d = *m_dashboard;
    const QList<BatchItem> batches = m_state.batches();
    // Worked out once and used by both the weight card and the utilization card, so the two cannot
    // disagree. The batches are passed along with the record, and HomeRules settles the figure
    // from them.
    const double receivedKg = HomeRules::receivedWeightKg(d, batches);
    const double capacity = HomeRules::capacityMt(d);
    // The weight is in kilograms and the capacity in tonnes, so the subtitle needs this
    // conversion: 12500 kg against a capacity of 50 reads "12.5 / 50 MT capacity".
    // utilisationPercent() is given the kilograms, not this value.
    const double tonnes = receivedKg / 1000.0;
    struct Kpi {
        QString title, value, subtitle, icon;
        QColor accent, fill;
        // Decides whether the card can be clicked: with a view it gets the arrow and the tap
        // handler, with nullopt it only shows its figure.
        std::optional<AggregatorDesktopView> view;
    };
    const Kpi kpis[] = {
        {QStringLiteral("Received Batches"), QString::number(HomeRules::receivedBatchCount(d, batches)),
         QStringLiteral("Farmer deliveries in inventory"), QStringLiteral("inventory_box"), QColor(AppTheme::Palette::blue600),
         QColor(AppTheme::Palette::blue50), AggregatorDesktopView::batches},
        {QStringLiteral("Total Received Weight"), HomeRules::weightFigure(receivedKg),
         QString::number(receivedKg, 'f', 1) + QStringLiteral(" kg net intake"), QStringLiteral("scale"), QColor(AppTheme::Palette::green700),
         QColor(AppTheme::Palette::green50), std::nullopt},
        {QStringLiteral("Open Aggregated Lots"), QString::number(d.value(QStringLiteral("open_lot_count")).toInt()),
         QStringLiteral("Active assembly & milling lots"), QStringLiteral("layers"), QColor(AppTheme::Palette::violet600),
         QColor(AppTheme::Palette::violet50), AggregatorDesktopView::aggregateLots},
        {QStringLiteral("Storage Utilization"), QString::number(HomeRules::utilisationPercent(receivedKg, capacity), 'f', 1) + QLatin1Char('%'),
         QString::number(tonnes, 'f', 1) + QStringLiteral(" / ") + QString::number(capacity, 'f', 0) + QStringLiteral(" MT capacity"),
         QStringLiteral("warehouse"), QColor(AppTheme::Palette::amber600), QColor(AppTheme::Palette::amber50), std::nullopt},
    };
    QPointer<AggregatorIntakeScreen> self(this);
    for (const Kpi &k : kpis) {
        QBoxLayout *box = nullptr;
        QFrame *card = homeCard(row, &box);
        card->setObjectName(QStringLiteral("homeKpiCard"));
        card->setProperty("kpiTitle", k.title);
        auto *top = new QHBoxLayout;
        top->addWidget(AppIcon::label(k.icon, 22, k.accent, card));
        if (k.view) {
            // A card that opens a view says so with an arrow beside its icon.
            QLabel *arrow = AppIcon::label(QStringLiteral("arrow_forward"), 16, k.accent, card);
            arrow->setObjectName(QStringLiteral("kpiOpen"));
            top->addWidget(arrow);
            // Copied out of the table because the handler outlives it: `kpis` is gone when this
            // method returns, and a captured reference to `k` would dangle by the first click.
            const AggregatorDesktopView view = *k.view;
            Kit::makeTappable(card, [self, view] {
                if (self)
                    self->m_state.setAggregatorDesktopView(view);
            }, "homeTappable");
        }
        top->addStretch(1);
        box->addLayout(top);
        QLabel *value = Kit::text(k.value, {22, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::bare);
        value->setObjectName(QStringLiteral("kpiValue"));
        box->addWidget(value);
        box->addWidget(Kit::text(k.title, {13, 700, AppTheme::Palette::slate600}, card, Kit::TextLook::bare));
        box->addWidget(Kit::text(k.subtitle, {12, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::bare));
        h->addWidget(card, 1);
    }
    return row;
}

// The phone's form of the recent intake: cards under group titles, with no upper limit on their
// number, where the desktop table stops at six.
QWidget *AggregatorIntakeScreen::buildRecentIntakeList()
{
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("homeRecentIntake"));
    auto *col = Kit::column(list, {0, 0, 0, 0}, 8);
    const QList<BatchItem> batches = homeBatchesAtFacility(m_state);
    // The message takes the place of the whole list, so the grouping below can count on at least
    // one batch.
    if (batches.isEmpty()) {
        col->addWidget(Kit::text(L10n::tr(QStringLiteral("No received batches yet.")),
                                 {13, 400, AppTheme::Palette::slate500}, list, Kit::TextLook::bare));
        return list;
    }
    // Read once, before grouping, so that all the batches are measured against the same day even
    // if midnight passes while the list is built.
    const QDate today = Clock::current().now().date();
    // The header text worked out for a batch's timestamp is what sorts it into a group. It is used
    // as a translation key for the title further down, so it has to stay untranslated here.
    const auto groups = BatchViews::grouped(batches, [today](const QDateTime &t) { return BatchViews::recentGroupHeader(t, today); });
    for (const auto &group : groups) {
        auto *titleRow = new QHBoxLayout;
        QLabel *title = Kit::text(L10n::tr(group.first), {12, 700, AppTheme::Palette::slate500}, list, Kit::TextLook::bare);
        title->setObjectName(QStringLiteral("recentGroupTitle"));
        title->setWordWrap(false);
        titleRow->addWidget(title);
        auto *rule = new QFrame(list);
        rule->setFrameShape(QFrame::HLine);
        rule->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate200;")));
        // The line takes all the stretch and so fills the row from the end of the title to the
        // right edge; the title is kept from wrapping for the same reason.
        titleRow->addWidget(rule, 1);
        col->addLayout(titleRow);
        for (const BatchItem &b : group.second) {
            QBoxLayout *box = nullptr;
            QFrame *card = homeCard(list, &box, Qt::white, QColor(AppTheme::Palette::slate200), 12);
            // Ties the card to its batch, so that it can be found without reading its texts, none
            // of which shows the id.
            card->setProperty("batchId", b.batchId);
            auto *h = new QHBoxLayout;
            box->addLayout(h);
            h->addWidget(AppIcon::label(QStringLiteral("coffee"), 26, QColor(AppTheme::Palette::green700), card));
            auto *mid = new QVBoxLayout;
            mid->addWidget(Kit::text(b.plotName, {14, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::bare));
            // The count of bags is worded through the en_KE texts, so singular and plural come
            // from there, while the words on either side go through the general translation.
            mid->addWidget(Kit::text(L10n::tr(QStringLiteral("Coffee")) + QStringLiteral(" • ") + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), b.bags, L10n::Noun::bag)
                                         + QStringLiteral(" • ") + L10n::tr(b.grade),
                                     {12, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::bare));
            h->addLayout(mid, 1);
            auto *right = new QVBoxLayout;
            // Asks for the effective status, not a stored field. The note is added before the
            // weight and so stands above it; other statuses leave the line out and the weight
            // moves up.
            if (b.effectiveStatus() == QLatin1String("allocated"))
                right->addWidget(Kit::text(L10n::tr(QStringLiteral("Allocated to a lot")),
                                           {11, 700, AppTheme::Palette::green700}, card, Kit::TextLook::bare), 0, Qt::AlignRight);
            right->addWidget(Kit::text(QString::number(b.weight, 'f', 1) + QStringLiteral(" KG"),
                                       {14, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::bare), 0, Qt::AlignRight);
            // Converted to local time before formatting, so a batch stamped 22:30 UTC reads 01:30
            // of the next day in a zone three hours ahead. The pattern is numeric and does not
            // change with the language.
            QLabel *when = Kit::text(b.timestamp.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                     {11, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::bare);
            when->setObjectName(QStringLiteral("homeRecentIntakeTime"));
            right->addWidget(when,
                             0, Qt::AlignRight);
            h->addLayout(right);
            col->addWidget(card);
        }
    }
    return list;
}

QWidget *AggregatorIntakeScreen::buildRecentIntakeTable()
{
    QBoxLayout *box = nullptr;
    QFrame *card = homeCard(nullptr, &box);
    card->setObjectName(QStringLiteral("homeRecentTable"));
    const QList<BatchItem> batches = homeBatchesAtFacility(m_state);
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(Kit::text(QStringLiteral("Recent Produce Intake"), {16, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::bare));
    const AppLocalizations *english = L10n::forLocale(QStringLiteral("en_KE"));
    // Counts all batches at the facility, not just the rows below: with 20 of them the line says
    // 20 while the table shows 6.
    titles->addWidget(Kit::text(L10n::countOf(english, batches.size(), L10n::Noun::delivery) + QStringLiteral(" currently received at facility"),
                                {12, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::bare));
    head->addLayout(titles, 1);
    auto *all = new QPushButton(QStringLiteral("View all in Batches"), card);
    all->setFlat(true);
    all->setObjectName(QStringLiteral("homeViewAllBatches"));
    all->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: transparent; color: %green700; font-weight: 600; border: none; padding: 4px 8px; }")));
    QPointer<AggregatorIntakeScreen> self(this);
    // One handler serves the button and the table cells. Each connection keeps its own copy, with
    // the QPointer inside, so nothing refers to this local variable once the method has returned.
    auto openBatches = [self] {
        if (self)
            self->m_state.setAggregatorDesktopView(AggregatorDesktopView::batches);
    };
    connect(all, &QPushButton::clicked, this, openBatches);
    head->addWidget(all, 0, Qt::AlignTop);
    box->addLayout(head);
    // Checked after the heading is in place, so an empty card keeps its title, count and button
    // and merely gets two lines of text where the table would be.
    if (batches.isEmpty()) {
        box->addWidget(Kit::text(QStringLiteral("No produce received yet today."),
                                 {14, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::bare));
        box->addWidget(Kit::text(QStringLiteral("Use Receive Produce to scan or enter incoming farmer deliveries."),
                                 {12, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::bare));
        return card;
    }
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const char *columns[] = {"BATCH / ORIGIN", "COMMODITY", "WEIGHT / BAGS", "GRADE & MOISTURE", "STATUS"};
    for (int c = 0; c < 5; ++c)
        grid->addWidget(Kit::text(QLatin1String(columns[c]), {11, 700, AppTheme::Palette::slate500}, card, Kit::TextLook::bare), 0, c);
    int r = 1;
    // The list is already newest first, so this takes the six latest. With fewer, mid() returns
    // what there is. Row 0 holds the column titles, which is why `r` starts at 1.
    for (const BatchItem &b : batches.mid(0, 6)) {
        // Builds a two-line cell, bold over plain. The second line is grey unless a colour is
        // passed, as the moisture cell does.
        auto two = [card](const QString &a, const QString &b2, const QColor &second = QColor(AppTheme::Palette::slate500)) {
            auto *w = new QWidget(card);
            auto *v = Kit::column(w, {0, 0, 0, 0}, 1);
            v->addWidget(Kit::text(a, {13, 700, AppTheme::Palette::slate900}, w, Kit::TextLook::bare));
            v->addWidget(Kit::text(b2, {12, 400, second}, w, Kit::TextLook::bare));
            return w;
        };
        grid->addWidget(two(b.batchId, b.plotName.isEmpty() ? QStringLiteral("Primary Plot") : b.plotName), r, 0);
        grid->addWidget(Kit::text(b.commodity + QStringLiteral(" • ") + b.variety,
                                  {13, 400, AppTheme::Palette::slate900}, card, Kit::TextLook::bare), r, 1);
        grid->addWidget(two(QString::number(b.weight, 'f', 1) + QStringLiteral(" kg"), L10n::countOf(english, b.bags, L10n::Noun::bag)), r, 2);
        // Moisture up to and including 12.5 is green, above it the warning colour. The test uses
        // the full value and the text is rounded, so 12.54 reads "12.5%" and is still shown as a
        // warning.
        grid->addWidget(two(b.grade, QString::number(b.moisture, 'f', 1) + QLatin1Char('%'),
                            b.moisture > 12.5 ? QColor::fromRgba(AppTheme::Color::warningText) : QColor(AppTheme::Palette::green700)),
                        r, 3);
        // The word and both colours of the pill hang on this one answer, so they cannot contradict
        // each other. The rule comes from BatchViews and is not spelled out here.
        const bool allocated = BatchViews::countsAsAllocated(b);
        grid->addWidget(new PillLabel(allocated ? QStringLiteral("Allocated") : QStringLiteral("Received"),
                                      allocated ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::blue600),
                                      allocated ? QColor(AppTheme::Palette::green100) : QColor(AppTheme::Palette::blue100), 11, card),
                        r, 4, Qt::AlignLeft);
        // Every cell of the row opens the batches view.
        for (int c = 0; c < 5; ++c) {
            // The result is used without a null test, which holds because all five columns of this
            // row were filled just above; a column left empty would crash here. In the last column
            // the widget is the left-aligned pill itself, so only the pill reacts there and not
            // the space beside it.
            QWidget *cell = grid->itemAtPosition(r, c)->widget();
            cell->setProperty("recentBatchId", b.batchId);
            Kit::makeTappable(cell, openBatches, "homeTappable");
        }
        ++r;
    }
    box->addLayout(grid);
    return card;
}

// Precondition: `m_dashboard` holds a value. The capacity and permit details come from that
// record, but the stored weight is worked out from the batches in the state, so the two can be of
// different age.
QWidget *AggregatorIntakeScreen::buildStoragePanel()
{
    QBoxLayout *box = nullptr;
    QFrame *card = homeCard(nullptr, &box);
    card->setObjectName(QStringLiteral("homeStoragePanel"));
    const QVariantMap &d = *m_dashboard;
    const double capacity = HomeRules::capacityMt(d);
    const double stored = HomeRules::storedKg(m_state.batches());
    box->addWidget(Kit::text(QStringLiteral("Facility Storage Capacity"), {16, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::bare));
    // The stored weight is turned from kilograms into tonnes to match the capacity: 8400 kg and a
    // capacity of 20 read "8.4 MT stored  ·  20 MT max".
    box->addWidget(Kit::text(QString::number(stored / 1000.0, 'f', 1) + QStringLiteral(" MT stored  ·  ")
                                 + QString::number(capacity, 'f', 0) + QStringLiteral(" MT max"),
                             {13, 400, AppTheme::Palette::slate600}, card, Kit::TextLook::bare));
    const double fill = HomeRules::storageFill(stored, capacity);
    auto *bar = new QProgressBar(card);
    bar->setObjectName(QStringLiteral("homeStorageBar"));
    // A thousand steps let the bar move in tenths of a percent; a fill of 0.375 sets 375. The
    // range has to come before the value, since QProgressBar ignores a value outside its range and
    // the default ends at 100. For the same reason the fill must stay between 0 and 1.
    bar->setRange(0, 1000);
    bar->setValue(int(fill * 1000));
    bar->setTextVisible(false);
    bar->setFixedHeight(10);
    // Keeps the colour where it can be read without parsing the style sheet. The sheet below takes
    // its colour from the same call with the same fill, so the two agree.
    bar->setProperty("barColor", HomeRules::storageBarColor(fill).name());
    bar->setStyleSheet(AppTheme::sheet(QStringLiteral("QProgressBar { background: %slate200; border: none; border-radius: 5px; }"
                                      " QProgressBar::chunk { background: %1; border-radius: 5px; }"))
                           .arg(HomeRules::storageBarColor(fill).name()));
    box->addWidget(bar);
    // The three rows differ only in label and key. complianceValue() picks the text to show from
    // the record, so what stands there for a missing entry is decided in HomeRules and not in this
    // panel.
    box->addWidget(Kit::detailRow(QStringLiteral("Operating Permit"),
                                  HomeRules::complianceValue(d, QStringLiteral("permit_number")), card,
                                  AppTheme::Palette::slate900, Kit::DetailLook::halves));
    box->addWidget(Kit::detailRow(QStringLiteral("Tax ID / PIN"),
                                  HomeRules::complianceValue(d, QStringLiteral("kra_pin")), card,
                                  AppTheme::Palette::slate900, Kit::DetailLook::halves));
    box->addWidget(Kit::detailRow(QStringLiteral("Registered Commodities"),
                                  HomeRules::complianceValue(d, QStringLiteral("commodities")), card,
                                  AppTheme::Palette::slate900, Kit::DetailLook::halves));
    return card;
}
