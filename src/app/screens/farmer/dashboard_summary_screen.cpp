// The farmer dashboard's frame, navigation rule, header, notification and key figures.
#include "screens/farmer/dashboard_summary_screen.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "l10n/shown_dates.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "navigation/screen_navigation.h"
#include "platform/clock.h"
#include "services/app_state.h"
#include "services/farmer/farmer_home_rules.h"
#include "services/operating_currency.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/responsive_content_wrapper.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Makes one of the app bar's flat icon buttons. The caller connects clicked and adds the button to
// a layout; the parent owns it. The name goes through QLatin1String, so it must stay a plain
// Latin-1 literal.
QToolButton *dashboardBarButton(const QString &icon, const QString &tip, const char *name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setFixedSize(40, 40);
    b->setIcon(AppIcon::icon(icon, 22, QColor(AppTheme::Palette::slate800)));
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// Builds only the lasting frame: the app bar, the scroll area and the empty column m_column.
// Everything inside that column comes from render(), which can run many times, so a widget that
// must outlive a rebuild belongs here and one that depends on state belongs in a build method.
DashboardSummaryScreen::DashboardSummaryScreen(AppState &state, bool embedded, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
{
    setObjectName(QStringLiteral("DashboardSummaryScreen"));
    AppIcon::ensureResources();
    auto *outer = Kit::column(this, {0, 0, 0, 0}, 0);

    QPushButton *back = nullptr;
    QLabel *title = nullptr;
    // An embedded dashboard gets another title and no back button, so top.back may be null and is
    // tested before use below.
    const Kit::TopBar top = Kit::topBar(
        embedded ? QStringLiteral("Farmer Overview") : QStringLiteral("Analytics & Overview"), this,
        {.objectName = QStringLiteral("kycTopBar"), .back = !embedded ? Kit::BackButton::icon : Kit::BackButton::none});
    QFrame *bar = top.bar;
    title = top.title;
    back = top.back;
    // Replaces the name given to Kit::topBar just above, so a lookup by object name has to use
    // dashboardAppBar.
    bar->setObjectName(QStringLiteral("dashboardAppBar"));
    m_appBar = bar;
    m_appBarTitle = title;
    if (back) {
        back->setObjectName(QStringLiteral("dashboardBackButton"));
        connect(back, &QPushButton::clicked, this, [this] { ScreenNavigation::popIfPossible(this); });
        // m_back is filled in only when the button exists; resizeEvent() tests it before deciding
        // whether the button shows.
        m_back = back;
    }
    QToolButton *bell = dashboardBarButton(QStringLiteral("bell"), QStringLiteral("Alerts"), "headerAlertButton", bar);
    connect(bell, &QToolButton::clicked, this, [this] { ScreenNavigation::openRoute(this, QStringLiteral("/alerts")); });
    bar->layout()->addWidget(bell);
    QToolButton *sync = dashboardBarButton(QStringLiteral("sync"), QStringLiteral("Sync Data"), "dashboardSyncIcon", bar);
    connect(sync, &QToolButton::clicked, this, [this] { handleSync(); });
    bar->layout()->addWidget(sync);
    outer->addWidget(bar);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("dashboardPage"));
    auto *pageColumn = Kit::column(page, {0, 0, 0, 0});
    // m_content is the parent that render() hands to every section, and m_column is the layout it
    // empties and refills. Neither is replaced during the screen's life.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("dashboardContent"));
    m_column = Kit::column(m_content, {0, 0, 0, 0}, 18);
    // The side margins of 22 and the limit of 1200 are repeated in contentWidth() and in the
    // twoCards test of resizeEvent(). Change them together, or the column choice will be made for
    // a width the cards do not have.
    pageColumn->addWidget(new ResponsiveContentWrapper(m_content, 1200, QMargins(22, 20, 22, 20), page));
    // Takes up the spare height of the page, so a short dashboard stays at the top and its cards
    // are not stretched.
    pageColumn->addStretch(1);
    QScrollArea *scroll = Kit::scroll(page, this);
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    outer->addWidget(scroll, 1);

    // The callback holds a bare this, so the returned handle is kept for the destructor to
    // unregister it. A state change therefore rebuilds the whole column, not just the figure that
    // changed.
    m_listener = state.addListener([this] { render(); });
    // The first build waits for the page's width (its first resize, sent before it is first
    // shown): built here, at a new widget's width, it would be built again for the real one.
}

// Unregisters the callback before the members go, since a later state change would otherwise call
// render() on a destroyed screen. m_state is a reference, so the AppState has to outlive this
// screen.
DashboardSummaryScreen::~DashboardSummaryScreen()
{
    m_state.removeListener(m_listener);
}

// Gives the width left for the cards: the screen's width, capped at 1200, less the two side
// margins of 22. A screen 800 wide gives 756; screens 1200 and 1500 wide both give 1156. Both card
// breakpoints are compared with this value, not with the width of the window.
int DashboardSummaryScreen::contentWidth() const
{
    return qMin(width(), 1200) - 44;
}

// Makes the first build and later rebuilds only when the width crosses a breakpoint. In between,
// the existing layouts stretch or shrink by themselves, which spares a full rebuild for every step
// of a window drag.
void DashboardSummaryScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The app bar with its back, bell and sync buttons is for windows that do not count as
    // desktop. The test is repeated on each resize because a window can be dragged from one kind
    // to the other.
    const bool narrowWindow = !DesktopModalHelper::isDesktop(this);
    m_appBar->setVisible(narrowWindow);
    if (m_back) {
        Navigator *nav = SafeNavigation::navigatorOf(this);
        // With no navigator, or nothing beneath this page to go back to, the button is hidden.
        // This is worked out on a resize, so a change in the page stack alone does not update it.
        m_back->setVisible(nav && nav->canPop());
    }
    const bool wide = contentWidth() >= kWideContent;
    // The same sum as contentWidth(), but for a width passed in, so that the width of the last
    // build can be compared with the present one.
    const auto twoCards = [](int width) { return qMin(width, 1200) - 44 >= kTwoCardContent; };
    // Rebuilds when the wide layout, the two-card layout or the 800 mark changes sides, or when
    // m_renderedWidth is still negative because nothing was built yet. After a build at 1300, a
    // resize to 1500 changes none of these and keeps the widgets. A new breakpoint used by a build
    // method needs its own test here, or the old layout will stay on screen.
    if (wide != m_wide || m_renderedWidth < 0 || (width() >= 800) != (m_renderedWidth >= 800)
        || twoCards(width()) != twoCards(m_renderedWidth))
        render();
}

// Rebuilds the column because the amount, the eye icon and its tooltip are all chosen from
// m_masked while the income card is being built. The flag lives in the screen, not in the card, so
// it survives rebuilds caused by other changes.
void DashboardSummaryScreen::setIncomeMasked(bool masked)
{
    m_masked = masked;
    render();
}

// Takes the hour, 0 to 23, from Clock::current(), the same source the header uses. The header
// itself calls FarmerHome::dashboardGreeting, which also takes the session name, so a change here
// does not alter the greeting shown on this page.
QString DashboardSummaryScreen::getFarmerTimeBasedGreeting()
{
    return FarmerHome::greeting(Clock::current().now().time().hour());
}

QString DashboardSummaryScreen::money(double amount) const
{
    return L10n::formatCurrency(L10n::current(), &m_state, amount, 0);
}

// Opens a section in one of three ways. A desktop window switches the view held in AppState and
// ignores mobileTabIndex. A narrower window with a tab index goes to that tab, and one without
// pushes a page chosen by the switch below. The window is judged at the time of the click, so the
// same link can act differently after a resize.
void DashboardSummaryScreen::navigateTo(FarmerDesktopView view, std::optional<int> mobileTabIndex)
{
    if (DesktopModalHelper::isDesktop(this)) {
        m_state.setFarmerDesktopView(view);
        return;
    }
    if (mobileTabIndex) {
        // The tab shell shows the tab once every page above the first is popped.
        Navigator *nav = SafeNavigation::navigatorOf(this);
        // With no navigator only the tab index changes. The pops can remove the page this screen
        // sits on, so nothing after the loop may touch its members.
        m_state.setTabIndex(*mobileTabIndex);
        while (nav && nav->canPop())
            nav->pop();
        return;
    }
    using V = FarmerDesktopView;
    // Views without a case fall through to setFarmerDesktopView, which opens no page in a narrow
    // window. gisMapping is one of them, so its callers in this code pass tab 2 and never get this
    // far. The screen names are looked up as strings, so a misspelt one is not caught when
    // compiling.
    switch (view) {
    case V::farmActivitiesGrid: ScreenNavigation::pushRegistered(this, QStringLiteral("FarmActivitiesCategoryScreen"), {{QStringLiteral("embedded"), false}}); break;
    case V::harvestLedger: ScreenNavigation::pushRegistered(this, QStringLiteral("HarvestLedgerScreen"), {{QStringLiteral("embedded"), true}}); break;
    case V::qrScanner:
        ScreenNavigation::pushRegistered(this, QStringLiteral("QrScannerScreen"), {{QStringLiteral("embedded"), true}, {QStringLiteral("active"), true}});
        break;
    case V::coopDispatch: ScreenNavigation::pushRegistered(this, QStringLiteral("HarvestTradeCategoryScreen")); break;
    case V::inputFinancing:
        ScreenNavigation::pushRegistered(this, QStringLiteral("InputsFinancingCategoryScreen"), {{QStringLiteral("embedded"), false}});
        break;
    case V::duvevoRettlements: ScreenNavigation::pushRegistered(this, QStringLiteral("DuvevoRettlementsScreen"), {{QStringLiteral("embedded"), true}}); break;
    case V::kycProfile: ScreenNavigation::pushRegistered(this, QStringLiteral("KycOnboardingScreen")); break;
    case V::compliance: ScreenNavigation::pushRegistered(this, QStringLiteral("ComplianceCategoryScreen"), {{QStringLiteral("embedded"), false}}); break;
    default: m_state.setFarmerDesktopView(view); break;
    }
}

// Serves both sync buttons, the one in the app bar and the one in the wide header. The sync is
// started but not awaited, so the notice tells only that it has begun, not how it ended. Offline
// nothing is started, and the warning stays for 4 seconds instead of 2.
void DashboardSummaryScreen::handleSync()
{
    if (m_state.isOnline) {
        m_state.syncPendingActivities();
        Kit::notice(this, QStringLiteral("Synchronizing farm records..."), AppSnackBar::Tone::neutral,
                    QStringLiteral("farmerSnackBar"), std::chrono::milliseconds(2000));
    } else {
        Kit::notice(this, QStringLiteral("Cannot sync while offline."), AppSnackBar::Tone::warning,
                    QStringLiteral("farmerSnackBar"), std::chrono::milliseconds(4000));
    }
}

// The awaitable form of a sync: the task ends when syncPendingActivities() ends, so a caller can
// wait for it. Unlike handleSync() it shows no notice, and offline it finishes at once without an
// error. No member is read after the wait.
QCoro::Task<> DashboardSummaryScreen::refresh()
{
    if (!m_state.isOnline)
        co_return;
    co_await m_state.syncPendingActivities();
}

// Empties the column and builds every section again from the present state. It runs after a state
// change, a crossed breakpoint or a change of the income mask. Do not keep pointers to the widgets
// made here, nor store anything in them that must last; that belongs in AppState or in a member of
// the screen.
void DashboardSummaryScreen::render()
{
    // Both values are set before any section is built: the header and the key figures read m_wide,
    // and resizeEvent() compares the next width with m_renderedWidth.
    m_renderedWidth = width();
    m_wide = contentWidth() >= kWideContent;
    Kit::clearLayout(m_column);
    m_column->addWidget(buildTopHeader(m_content));
    // buildFriendlyNotification() works out the notice again from the same two inputs. Keep the
    // calls alike: it has no look of its own for none and would paint the blue map strip.
    const FarmerHome::Notice notice = FarmerHome::notice(m_state.needsKycRegulatoryNotice(), !m_state.plotList.isEmpty());
    if (notice != FarmerHome::Notice::none)
        m_column->addWidget(buildFriendlyNotification(m_content));
    m_column->addWidget(buildExecutiveKpiGrid(m_content));
    m_column->addWidget(buildFarmerQuickActions(m_content));
    // The two cards share the width equally side by side in the wide layout, and otherwise stand
    // one above the other.
    auto *pair = new QBoxLayout(m_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    pair->setSpacing(18);
    pair->addWidget(buildCompliancePostureCard(m_content), 1);
    pair->addWidget(buildOperationsSyncCard(m_content), 1);
    m_column->addLayout(pair);
    m_column->addWidget(buildLowerOperationalSplit(m_content));
    // Shown at once: on arrival and after every change the page never paints empty.
    Kit::showRebuiltLayout(m_column);
}

// ---- Header --------------------------------------------------------------------------------------

QWidget *DashboardSummaryScreen::buildTopHeader(QWidget *parent)
{
    // Lays out the greeting and season line on the left and, in the wide layout only, the
    // connection chip and a sync button on the right. As the header is part of render(), the
    // greeting's hour is read again at each rebuild and not by a timer.
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("dashboardHeader"));
    auto *row = Kit::row(header, {0, 0, 0, 0});
    auto *texts = new QVBoxLayout;
    auto *first = new QHBoxLayout;
    auto *greeting = new QLabel(header);
    greeting->setObjectName(QStringLiteral("dashboardGreeting"));
    QFont f = AppTheme::font(AppTheme::headlineMedium());
    f.setPixelSize(22);
    f.setWeight(QFont::ExtraBold);
    greeting->setFont(f);
    greeting->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { color: %slate900; }")));
    Kit::setWavingText(greeting, FarmerHome::dashboardGreeting(Clock::current().now().time().hour(), m_state.sessionName), 22);
    first->addWidget(greeting);
    // The same test, with the same arguments, picks "EUDR Ready" on the plots card, so the chip
    // and that card cannot contradict each other within one build.
    if (FarmerHome::eudrClaimHolds(m_state.isFarmerKycVerified(), m_state.plotList)) {
        QLabel *chip =
            Kit::chip(QStringLiteral("EUDR Verified"), QColor(AppTheme::Palette::green700), QColor(AppTheme::Palette::green100), header, Kit::ChipLook::softTag);
        chip->setObjectName(QStringLiteral("dashboardVerifiedChip"));
        first->addWidget(chip);
    }
    first->addStretch(1);
    texts->addLayout(first);
    QLabel *line = Kit::text(QStringLiteral("Key Performance Indicators & Operational Health • Season 2026/2027"),
                             {13, 500, QColor(AppTheme::Palette::slate500)}, header, Kit::TextLook::bodyRich);
    line->setObjectName(QStringLiteral("dashboardSeasonLine"));
    line->setWordWrap(true);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    if (m_wide) {
        // "Synced" only when nothing waits to be sent: with records pending the chip says no
        // more than that the device is online, and the sync card gives the count.
        const bool online = m_state.isBackendOnline();
        // Offline is tested first, so a device with nothing pending still reads "Offline" when the
        // backend is out of reach. Online with 3 records waiting reads "Online", and with 0 it
        // reads "Synced".
        const QString state = !online ? QStringLiteral("Offline")
                            : m_state.totalUnsyncedCount() == 0 ? QStringLiteral("Synced")
                                                                : QStringLiteral("Online");
        // The colour follows the connection alone: "Synced" and "Online" are both green, and only
        // "Offline" is amber.
        QWidget *chip = Kit::dotPill(state, online ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::amber700),
                                     online ? QColor(AppTheme::Palette::green100) : QColor(AppTheme::Palette::amber100), header);
        chip->setObjectName(QStringLiteral("dashboardConnectivityChip"));
        row->addWidget(chip);
        QPushButton *sync = Kit::iconCaptionButton(QStringLiteral("Sync"), AppTheme::Role::secondaryButton, QStringLiteral("sync"), header);
        sync->setObjectName(QStringLiteral("dashboardHeaderSync"));
        connect(sync, &QPushButton::clicked, this, [this] { handleSync(); });
        row->addWidget(sync);
    }
    return header;
}

QWidget *DashboardSummaryScreen::buildFriendlyNotification(QWidget *parent)
{
    // Builds the strip as one large button with its icon and text laid inside it, so a click on
    // the sentence opens the place where the matter is settled. render() calls this only when
    // there is a notice.
    const FarmerHome::Notice notice = FarmerHome::notice(m_state.needsKycRegulatoryNotice(), !m_state.plotList.isEmpty());
    QColor tone;
    QString icon;
    switch (notice) {
    case FarmerHome::Notice::onboardingIncomplete: tone = QColor(AppTheme::Palette::red600); icon = QStringLiteral("info"); break;
    case FarmerHome::Notice::regulatoryNotice: tone = QColor(AppTheme::Palette::amber600); icon = QStringLiteral("description"); break;
    // Covers mappingRequired, the one notice that leads to the map. A new kind of notice would
    // also land here and look like it until it gets its own case.
    default: tone = QColor(AppTheme::Palette::blue600); icon = QStringLiteral("map"); break;
    }
    auto *strip = new QPushButton(parent);
    strip->setObjectName(QStringLiteral("dashboardNotification"));
    // The sentence is drawn by a child label, so the button's own text() is empty; this property
    // makes the words readable from the button itself.
    strip->setProperty("plainText", FarmerHome::dashboardNoticeText(notice));
    strip->setCursor(Qt::PointingHandCursor);
    strip->setStyleSheet(
        QStringLiteral("QPushButton#dashboardNotification { background: %1; border: 1px solid %2; border-radius: 14px; "
                       "text-align: left; padding: 0; }")
            .arg(Kit::tint(tone, 0.08).name(QColor::HexArgb), Kit::tint(tone, 0.3).name(QColor::HexArgb)));
    auto *row = Kit::row(strip, {14, 12, 14, 12});
    row->addWidget(Kit::iconTile(icon, 28, tone, Qt::transparent, strip));
    QLabel *text =
        Kit::text(FarmerHome::dashboardNoticeText(notice), {13, 600, tone.darker(130)}, strip, Kit::TextLook::bodyRich);
    text->setWordWrap(true);
    // Without this the label could take the mouse events that fall on it, and a click on the words
    // might not reach the button.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text, 1);
    row->addWidget(Kit::iconTile(QStringLiteral("chevron_right"), 20, tone, Qt::transparent, strip));
    // A push button sizes itself from its own text and icon, which are empty here, and not from a
    // layout placed inside it. The height is therefore set from the label: its hint, 24 for the
    // upper and lower margins, and 2 more, as much as the border takes. A label 34 high gives a
    // strip of 60.
    strip->setMinimumHeight(text->sizeHint().height() + 26);
    // Only the kind of target is captured, by value, since the local notice is gone by the time of
    // a click. Mapping passes tab 2 for narrow windows; both other notices open the KYC profile.
    const bool mapping = notice == FarmerHome::Notice::mappingRequired;
    connect(strip, &QPushButton::clicked, this, [this, mapping] {
        if (mapping)
            navigateTo(FarmerDesktopView::gisMapping, 2);
        else
            navigateTo(FarmerDesktopView::kycProfile);
    });
    return strip;
}

// ---- Key figures ---------------------------------------------------------------------------------

QWidget *DashboardSummaryScreen::buildIncomeCard(QWidget *parent)
{
    // This card is built apart from buildMetricCard() because it has its own gradient and the eye
    // button instead of a status chip. The style rule names the card's object name, so renaming
    // one without the other loses the background.
    auto *card = Kit::styledFrame(parent, QStringLiteral("dashboardIncomeCard"), AppTheme::sheet(QStringLiteral("QFrame#dashboardIncomeCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %green900, "
                                       "stop:1 %green800); border-radius: 20px; }")));
    auto *column = Kit::column(card, {18, 16, 18, 16}, 8);
    auto *top = new QHBoxLayout;
    top->addWidget(Kit::iconTile(QStringLiteral("payments"), 32, Qt::white, QColor(255, 255, 255, 40), card));
    top->addWidget(Kit::text(QStringLiteral("Paid Farmer Income"), {13, 700, QColor(AppTheme::Palette::green100)}, card, Kit::TextLook::bodyRich),
                   1);
    auto *eye = new QToolButton(card);
    eye->setObjectName(QStringLiteral("dashboardIncomeMask"));
    eye->setAutoRaise(true);
    // The icon shows the present state while the tooltip names what a click will do: a hidden
    // amount has the crossed-out eye and says "Show amount".
    eye->setIcon(AppIcon::icon(m_masked ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), 20, Qt::white));
    eye->setToolTip(m_masked ? QStringLiteral("Show amount") : QStringLiteral("Hide amount"));
    connect(eye, &QToolButton::clicked, this, [this] { setIncomeMasked(!m_masked); });
    top->addWidget(eye);
    column->addLayout(top);
    // The mask is the same whatever the operating currency.
    // An income that was not read (no summary row, offline, a failed read) is not shown as 0.
    const std::optional<double> paid = m_state.financialSummary.paidIncome;
    // The mask is tested first, so while masked the card does not reveal even that the income is
    // missing. Unmasked, a paid income of 0 is shown as an amount, because the test asks whether
    // the optional holds a value, not whether that value is zero.
    const QString value = m_masked ? QStringLiteral("KES ••••••") : paid ? money(*paid) : L10n::missingValue();
    QLabel *amount = Kit::text(value, {26, 800, Qt::white}, card, Kit::TextLook::bodyRich);
    amount->setObjectName(QStringLiteral("dashboardIncomeValue"));
    column->addWidget(amount);
    column->addWidget(
        Kit::text(QStringLiteral("Cumulative harvest payouts"), {12, 500, QColor(AppTheme::Palette::green200)}, card, Kit::TextLook::bodyRich));
    QPushButton *link = Kit::link(QStringLiteral("View Settlements"), Qt::white, card);
    link->setObjectName(QStringLiteral("dashboardViewSettlements"));
    connect(link, &QPushButton::clicked, this, [this] { navigateTo(FarmerDesktopView::duvevoRettlements); });
    column->addWidget(link, 0, Qt::AlignLeft);
    return card;
}

// Shared frame of the credit, harvest and plots cards: icon and status on top, then value,
// subtitle, an optional bottom widget and a link. target and tab go to navigateTo() when the link
// is clicked; without a tab a narrow window pushes a page. name becomes the card's object name,
// while the labels inside have the same names on every card, so look for them within one card.
QWidget *DashboardSummaryScreen::buildMetricCard(const QString &linkLabel, const QColor &statusColor, const QString &statusText,
                                                 const QString &icon, const QColor &iconBackground, const QColor &iconColor,
                                                 FarmerDesktopView target, std::optional<int> tab, const QString &subtitle,
                                                 const QString &value, QWidget *bottom, const char *name, QWidget *parent)
{
    QFrame *card = Kit::card(parent, QLatin1String(name), Kit::CardLooks::misty(), Kit::CardScope::objectName);
    auto *column = Kit::column(card, {18, 16, 18, 16}, 8);
    auto *top = new QHBoxLayout;
    top->addWidget(Kit::iconTile(icon, 36, iconColor, iconBackground, card));
    top->addStretch(1);
    QLabel *status = Kit::chip(statusText, statusColor, Kit::tint(statusColor, 0.12), card, Kit::ChipLook::softTag);
    status->setObjectName(QStringLiteral("metricStatus"));
    top->addWidget(status);
    column->addLayout(top);
    QLabel *v = Kit::text(value, {24, 800, QColor(AppTheme::Palette::slate900)}, card, Kit::TextLook::bodyRich);
    v->setObjectName(QStringLiteral("metricValue"));
    column->addWidget(v);
    QLabel *s = Kit::text(subtitle, {12, 500, QColor(AppTheme::Palette::slate500)}, card, Kit::TextLook::bodyRich);
    s->setObjectName(QStringLiteral("metricSubtitle"));
    s->setWordWrap(true);
    column->addWidget(s);
    if (bottom) {
        // The caller makes this widget without a parent; from here on the card owns it and deletes
        // it along with itself.
        bottom->setParent(card);
        column->addWidget(bottom);
    } else {
        // The same 6 pixels as the height of the credit bar, left free on cards that have no
        // bottom widget.
        column->addSpacing(6);
    }
    QPushButton *link = Kit::link(linkLabel, AppTheme::color(AppTheme::Color::primary), card);
    link->setObjectName(QStringLiteral("metricLink"));
    connect(link, &QPushButton::clicked, this, [this, target, tab] { navigateTo(target, tab); });
    column->addWidget(link, 0, Qt::AlignLeft);
    return card;
}

// Works out the four key figures and places their cards by width. Each figure is read from
// AppState during the build, so the cards show one moment's state and are replaced, not updated,
// when it changes.
QWidget *DashboardSummaryScreen::buildExecutiveKpiGrid(QWidget *parent)
{
    auto *grid = new QWidget(parent);
    grid->setObjectName(QStringLiteral("dashboardKpiGrid"));
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    const double available = m_state.availableCreditLimit().toDouble();
    const double limit = m_state.calculatedCreditLimit().toDouble();
    const double share = FarmerHome::usedShare(m_state.outstandingInputCredit, limit);
    // Made without a parent, because buildMetricCard() puts it under the credit card.
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("dashboardCreditBar"));
    // The bar counts in thousandths, so it moves in steps of a tenth of a percent: a share of
    // 0.4567 becomes 456, the rest being cut off. The share has to lie between 0 and 1, as
    // QProgressBar ignores a value outside its range.
    bar->setRange(0, 1000);
    bar->setValue(int(share * 1000));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    // Records the colour choice as a property next to the style that applies it. The limit is
    // strict: exactly 0.85 is still teal and 0.86 is amber. Both tests must use the same number.
    bar->setProperty("amber", share > 0.85);
    bar->setStyleSheet(AppTheme::sheet(QStringLiteral("QProgressBar { background: %slate200; border: none; border-radius: 3px; }"
                                      "QProgressBar::chunk { background: %1; border-radius: 3px; }"))
                           .arg(share > 0.85 ? AppTheme::sheet(QStringLiteral("%amber600")) : AppTheme::sheet(QStringLiteral("%teal600"))));
    // The status follows what is still available, while the used share follows the whole line. A
    // line of 50000 with nothing available reads "Credit Gate" and still shows its share; a line
    // of 0 shows the missing-value text in its place.
    QWidget *credit = buildMetricCard(QStringLiteral("Input Financing"), available > 0 ? QColor(AppTheme::Palette::teal600) : QColor(AppTheme::Palette::amber600),
                                      available > 0 ? QStringLiteral("Active Line") : QStringLiteral("Credit Gate"),
                                      QStringLiteral("wallet"), QColor(AppTheme::Palette::teal100), QColor(AppTheme::Palette::teal600), FarmerDesktopView::inputFinancing,
                                      std::nullopt,
                                      // The used share of no line at all is not 0 %: there is nothing to share.
                                      QStringLiteral("Line: ") + money(limit) + QStringLiteral(" • Used: ")
                                          + (limit > 0 ? FarmerHome::percentText(share) : L10n::missingValue()),
                                      money(available), bar, "dashboardCreditCard", grid);

    const int batches = int(m_state.batchList.size());
    int sealed = 0;
    for (const BatchItem &b : m_state.batchList)
        sealed += b.isSealed ? 1 : 0;
    // The status depends on whether any batch exists, not on how many are sealed: 3 batches with
    // none sealed read "Traceable" with "0 Sealed QR Batches".
    QWidget *harvest = buildMetricCard(QStringLiteral("Harvest Ledger"), batches == 0 ? QColor(AppTheme::Palette::slate500) : QColor(AppTheme::Palette::green700),
                                       batches == 0 ? QStringLiteral("No Yield Yet") : QStringLiteral("Traceable"), QStringLiteral("scale"),
                                       QColor(AppTheme::Palette::amber100), QColor(AppTheme::Palette::coffee400), FarmerDesktopView::harvestLedger, std::nullopt,
                                       L10n::titledCountOf(nullptr, batches, L10n::Noun::batch) + QStringLiteral(" • ") + QString::number(sealed)
                                           + QStringLiteral(" Sealed QR Batches"),
                                       FarmerHome::fixed(m_state.totalHarvestedKg(), 0) + QStringLiteral(" Kg"), nullptr,
                                       "dashboardHarvestCard", grid);

    const int plots = int(m_state.plotList.size());
    const double hectares = m_state.totalHectares();
    // Stands for a farmer with no plots. With at least one plot the card turns blue and reads
    // "EUDR Ready" if the claim holds, otherwise "GPS Active".
    QString plotStatus = QStringLiteral("Action Needed");
    QColor plotColor(AppTheme::Palette::amber600);
    if (plots > 0) {
        plotColor = QColor(AppTheme::Palette::blue600);
        plotStatus = FarmerHome::eudrClaimHolds(m_state.isFarmerKycVerified(), m_state.plotList) ? QStringLiteral("EUDR Ready")
                                                                                                 : QStringLiteral("GPS Active");
    }
    // Tab 2 is needed because navigateTo() has no page to push for gisMapping; the notification
    // strip passes the same number.
    QWidget *land = buildMetricCard(QStringLiteral("Plots & GIS Map"), plotColor, plotStatus, QStringLiteral("map"), QColor(AppTheme::Palette::blue100),
                                    QColor(AppTheme::Palette::blue600), FarmerDesktopView::gisMapping, 2, FarmerHome::plotsSubtitle(hectares, plots),
                                    FarmerHome::fixed(hectares, 1) + QStringLiteral(" Ha"), nullptr, "dashboardPlotsCard", grid);

    QWidget *income = buildIncomeCard(grid);
    // The cards are built once above and only their places differ, in the same order throughout.
    // Equal stretch keeps the columns alike whatever their text: a content width of 1156 less
    // three gaps of 16 leaves 277 for each of four cards.
    if (m_wide) {
        layout->addWidget(income, 0, 0);
        layout->addWidget(credit, 0, 1);
        layout->addWidget(harvest, 0, 2);
        layout->addWidget(land, 0, 3);
        for (int c = 0; c < 4; ++c)
            layout->setColumnStretch(c, 1);
    } else if (contentWidth() >= kTwoCardContent) {
        layout->addWidget(income, 0, 0);
        layout->addWidget(credit, 0, 1);
        layout->addWidget(harvest, 1, 0);
        layout->addWidget(land, 1, 1);
        // Both columns need a stretch, or the one with the longer text could grow wider. Each card
        // gets half of the content width after the gap of 16, so 700 gives 342.
        layout->setColumnStretch(0, 1);
        layout->setColumnStretch(1, 1);
    } else {
        // A phone-wide window: one card a row, in the same order, none wider than the page.
        layout->addWidget(income, 0, 0);
        layout->addWidget(credit, 1, 0);
        layout->addWidget(harvest, 2, 0);
        layout->addWidget(land, 3, 0);
    }
    return grid;
}
