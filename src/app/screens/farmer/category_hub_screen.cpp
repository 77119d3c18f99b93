/*
 * Builds the farmer's hub page and swaps it for the dashboard summary when the window counts as
 * desktop-wide. What is shown comes from AppState: render() listens to it and rebuilds the whole
 * hub column on each notification, so widgets in that column must not hold state of their own.
 * Width is handled apart from state by applyWidth(), which only picks a page of the stack. The
 * banner and the avatar open dialogs outside that column, and the lock dialog ends in a coroutine
 * that may outlast the screen. Listeners are removed in the destructors, so the AppState must
 * outlive these widgets.
 */
#include "screens/farmer/category_hub_screen.h"
#include "services/auth/lock_texts.h"
#include "theme/palette.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "navigation/screen_navigation.h"
#include "platform/clock.h"
#include "screens/auth/gate_dialogs.h"
#include "screens/farmer/dashboard_summary_screen.h"
#include "screens/farmer/farmer_quick_actions.h"
#include "services/app_state.h"
#include "services/farmer/farmer_home_rules.h"
#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/quick_actions.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

// The avatar: initials in a circle with the connectivity dot; a press opens the lock dialog.
class HubAvatar : public QWidget
{
public:
    // The initials and the online flag are copied here and never updated, so a change of state
    // reaches the avatar only through a new one, which buildHeader() makes on each render().
    HubAvatar(const QString &initials, bool online, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_initials(initials)
        , m_online(online)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("hubAvatar"));
        setProperty("initials", initials);
        // paintEvent() draws at fixed coordinates that fit this size, so the two have to change
        // together. The circle spans 2 to 48 and half of its 2 px pen adds 1 px outside; the dot
        // ends at 49, or 50 with its pen, still within 52.
        setFixedSize(52, 52);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 180), 2));
        p.setBrush(QColor(AppTheme::Palette::green800));
        p.drawEllipse(QRectF(2, 2, 46, 46));
        QFont f = AppTheme::font(AppTheme::bodyMedium());
        f.setPixelSize(17);
        f.setWeight(QFont::ExtraBold);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(2, 2, 46, 46), Qt::AlignCenter, m_initials);
        // The dot is painted last so that it lies over the circle's lower right edge, and the
        // white pen sets it off from the green behind it.
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(m_online ? QColor(AppTheme::Palette::green500) : QColor(AppTheme::Palette::red500));
        p.drawEllipse(QRectF(36, 36, 13, 13));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that took the press even when the pointer has left
        // it, so the rectangle test lets the user back out by sliding off the avatar. The second
        // test is there because calling an empty std::function throws.
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    QString m_initials;
    bool m_online;
    std::function<void()> m_onTap;
};

// The sync sheet's content; it follows every notification of AppState.
class HubSyncSheet : public QWidget
{
public:
    HubSyncSheet(AppState &state, QWidget *parent)
        : QWidget(parent)
        , m_state(state)
    {
        setObjectName(QStringLiteral("hubSyncSheet"));
        m_column = Kit::column(this, {4, 0, 4, 8}, 12);
        // The callback captures this sheet, which is why its id is kept for the destructor. The
        // first render() is called by hand, so the sheet has content before any notification
        // comes.
        m_listener = state.addListener([this] { render(); });
        render();
    }
    // AppState would otherwise keep the callback after the sheet has closed, and the next
    // notification would call render() on a destroyed widget.
    ~HubSyncSheet() override { m_state.removeListener(m_listener); }

private:
    void render()
    {
        // The content is rebuilt from nothing on each pass, so a pointer to a child such as the
        // count label or the button must not be kept across a notification.
        Kit::clearLayout(m_column);
        // The count and the online flag are read once, so the sentence, the icon and the button of
        // one pass agree with each other.
        const int n = m_state.totalUnsyncedCount();
        // This is the isOnline flag, while the hub's avatar and pill read isBackendOnline(); the
        // two are separate readings of the state.
        const bool online = m_state.isOnline;
        QLabel *line = Kit::text(QStringLiteral("Manage items cached locally on your device while offline."),
                                 {13, 400, QColor(AppTheme::Palette::slate500)}, this, Kit::TextLook::bodyRich);
        line->setWordWrap(true);
        m_column->addWidget(line);
        // The selector names the box because a bare QFrame rule would also match the labels inside
        // it: QLabel derives from QFrame.
        auto *box = Kit::styledFrame(this, QStringLiteral("hubSyncStatusBox"), AppTheme::sheet(QStringLiteral("QFrame#hubSyncStatusBox { background: %slate50; border: 1px solid %slate200; border-radius: 14px; }")));
        auto *row = Kit::row(box, {14, 12, 14, 12});
        auto *texts = new QVBoxLayout;
        texts->addWidget(
            Kit::text(L10n::tr(QStringLiteral("pending_sync")), {14, 800, QColor(AppTheme::Palette::slate900)}, box, Kit::TextLook::bodyRich));
        QLabel *count = Kit::text(L10n::countOf(nullptr, n, L10n::Noun::item) + QStringLiteral(" waiting to upload"),
                                  {13, 500, QColor(AppTheme::Palette::slate600)}, box, Kit::TextLook::bodyRich);
        count->setObjectName(QStringLiteral("hubSyncCount"));
        texts->addWidget(count);
        row->addLayout(texts, 1);
        row->addWidget(n == 0 ? Kit::iconTile(QStringLiteral("check_circle"), 30, QColor(AppTheme::Palette::green600), Qt::transparent, box)
                              : Kit::iconTile(QStringLiteral("sync_problem"), 30, QColor(AppTheme::Palette::amber600), Qt::transparent, box));
        m_column->addWidget(box);
        // While a sync runs, the busy line takes the button's place and the early return leaves
        // the button out, so this sheet offers no way to start a second one. The button comes back
        // with the first render() that finds isSyncing false.
        if (m_state.isSyncing) {
            auto *busy = new QHBoxLayout;
            auto *spinner = new QProgressBar(this);
            // An empty range of 0 to 0 puts QProgressBar into its busy look, which needs no known
            // percentage.
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(60, 6);
            busy->addWidget(spinner);
            QLabel *text = Kit::text(QStringLiteral("Syncing data with server..."), {13, 600, QColor(AppTheme::Palette::sky600)}, this,
                                     Kit::TextLook::bodyRich);
            text->setObjectName(QStringLiteral("hubSyncBusy"));
            busy->addWidget(text, 1);
            m_column->addLayout(busy);
            return;
        }
        // The caption here and the enabled state below come from FarmerHome rules given the same
        // two inputs, so a change to when syncing is possible belongs in those rules and not in
        // this widget.
        QPushButton *button = Kit::iconCaptionButton(FarmerHome::syncButtonLabel(online, n), AppTheme::Role::primaryButton,
                                                     QStringLiteral("cloud_sync"), this);
        button->setObjectName(QStringLiteral("hubSyncNowButton"));
        button->setEnabled(FarmerHome::syncButtonEnabled(online, n));
        AppState *state = &m_state;
        // The handler needs the state and nothing of the sheet; `this` serves only as the context
        // object, which ends the connection when the sheet is destroyed.
        connect(button, &QPushButton::clicked, this, [state] { state->syncPendingActivities(); });
        m_column->addWidget(button);
    }

    AppState &m_state;
    quint64 m_listener = 0;
    QVBoxLayout *m_column = nullptr;
};

} // namespace

// The stack, the hub page and its column have to exist before render() fills the column and
// applyWidth() switches the stack, hence the order below. The dashboard page is not made here
// directly; applyWidth() adds it when the width calls for it.
CategoryHubScreen::CategoryHubScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("CategoryHubScreen"));
    AppIcon::ensureResources();
    auto *outer = Kit::column(this, {0, 0, 0, 0});
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);
    m_hub = new QWidget;
    m_hub->setObjectName(QStringLiteral("hubPage"));
    m_hubColumn = Kit::column(m_hub, {0, 0, 0, 0}, 0);
    m_pages->addWidget(m_hub);
    m_listener = state.addListener([this] { render(); });
    render();
    applyWidth();
}

CategoryHubScreen::~CategoryHubScreen()
{
    // The pages are children of this widget and are deleted with it, but the callback belongs to
    // AppState and would go on pointing at a destroyed screen.
    m_state.removeListener(m_listener);
}

QString CategoryHubScreen::getFarmerInitials(const QString &name)
{
    return FarmerHome::initials(name);
}

bool CategoryHubScreen::showsDashboard() const
{
    // The pointer stays set after the window has become narrow again, so it does not tell by
    // itself which page is in front; the stack has to be asked as well.
    return m_dashboard && m_pages->currentWidget() == m_dashboard;
}

void CategoryHubScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

void CategoryHubScreen::applyWidth()
{
    if (DesktopModalHelper::isDesktop(this)) {
        // The dashboard is made on the first wide layout and then kept. A window that stays narrow
        // never builds it, a long drag of the window edge builds it once, and going back and forth
        // across the limit shows the same instance. Its parent is the stack, which deletes it.
        if (!m_dashboard) {
            m_dashboard = new DashboardSummaryScreen(m_state, true, m_pages);
            m_pages->addWidget(m_dashboard);
        }
        m_pages->setCurrentWidget(m_dashboard);
    } else {
        m_pages->setCurrentWidget(m_hub);
    }
}

// Runs on each notification, also while the dashboard is in front, so the hub is already up to
// date when the window narrows.
void CategoryHubScreen::render()
{
    // Without this, each notification would add another header, banner and body below the old
    // ones.
    Kit::clearLayout(m_hubColumn);
    m_hubColumn->addWidget(buildHeader(m_hub));
    const int n = m_state.totalUnsyncedCount();
    // With nothing pending there is no banner at all and the body follows the header directly.
    if (n > 0) {
        auto *banner = new QPushButton(m_hub);
        banner->setObjectName(QStringLiteral("hubPendingBanner"));
        const QString text = L10n::countOf(nullptr, n, L10n::Noun::change) + QStringLiteral(" waiting to sync. Tap to synchronize.");
        // The button's own text stays empty because the words sit in a child label, so the
        // property carries them on the button itself.
        banner->setProperty("plainText", text);
        banner->setCursor(Qt::PointingHandCursor);
        banner->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton#hubPendingBanner { background: %amber100; border: none; border-bottom: 1px solid %amber200; "
                                             "text-align: left; }")));
        auto *row = Kit::row(banner, {16, 10, 16, 10});
        row->addWidget(Kit::iconTile(QStringLiteral("sync_problem"), 22, QColor(AppTheme::Palette::amber700), Qt::transparent, banner));
        QLabel *label = Kit::text(text, {13, 700, QColor(AppTheme::Palette::amber800)}, banner, Kit::TextLook::bodyRich);
        // The label covers most of the button, so it lets mouse events fall through to the button,
        // which alone has the click handler.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 1);
        row->addWidget(Kit::iconTile(QStringLiteral("chevron_right"), 18, QColor(AppTheme::Palette::amber700), Qt::transparent, banner));
        // A QPushButton takes its size hint from its own text and icon, both empty here, and not
        // from the layout inside it, so the height has to be set by hand.
        banner->setMinimumHeight(44);
        connect(banner, &QPushButton::clicked, this, [this] { showSyncCenterModal(); });
        m_hubColumn->addWidget(banner);
    }
    auto *body = new QWidget;
    auto *column = Kit::column(body, {16, 16, 16, 24}, 16);
    // The card is built only for a real notice. buildFriendlyNotification() works the notice out
    // again from the same two inputs, so a change to the inputs here has to be made there too.
    if (FarmerHome::notice(m_state.needsKycRegulatoryNotice(), !m_state.plotList.isEmpty()) != FarmerHome::Notice::none)
        column->addWidget(buildFriendlyNotification(body));
    column->addWidget(buildFarmerCategorizedQuickActions(body));
    // The stretch holds the content at the top when it is shorter than the view. The scroll area
    // below takes all spare height, so the header and the banner stay in place while the body
    // scrolls.
    column->addStretch(1);
    m_hubColumn->addWidget(Kit::scroll(body, m_hub), 1);
}

QWidget *CategoryHubScreen::buildHeader(QWidget *parent)
{
    auto *header = new QFrame(parent);
    header->setObjectName(QStringLiteral("hubHeader"));
    header->setFixedHeight(90);
    header->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#hubHeader { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %green900, stop:1 %green700); }")));
    auto *row = Kit::row(header, {16, 10, 12, 10}, 12);
    const QString name = m_state.sessionName;
    row->addWidget(new HubAvatar(getFarmerInitials(name), m_state.isBackendOnline(), [this] { showLogoutDialog(); }, header));
    auto *texts = Kit::column(nullptr, 2);
    // The hour is read when the header is built, so the greeting moves on with the next render()
    // and not by a timer.
    QLabel *greeting = Kit::text(FarmerHome::greeting(Clock::current().now().time().hour()), {12, 600, QColor(AppTheme::Palette::green200)}, header,
                                 Kit::TextLook::bodyRich);
    greeting->setObjectName(QStringLiteral("hubGreeting"));
    texts->addWidget(greeting);
    auto *titleRow = Kit::row(nullptr, 6);
    const QString titleText = FarmerHome::hubTitle(name);
    // The point size is chosen from the full title, although the label shows only the first name
    // and the hand.
    const double points = FarmerHome::hubTitlePointSize(titleText);
    auto *title = new QLabel(header);
    title->setObjectName(QStringLiteral("hubTitle"));
    QFont f = AppTheme::font(AppTheme::bodyMedium());
    f.setPointSizeF(points);
    f.setWeight(QFont::ExtraBold);
    title->setFont(f);
    title->setProperty("pointSize", points);
    title->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
    title->setMinimumWidth(40);
    // With the width hint ignored, a long name cannot push the bell and the pill out of the
    // header; the label takes the room left over, down to its 40 px minimum.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // One line, cut with an ellipsis: the picture of the hand follows the cut name.
    const QFontMetrics fm(f);
    // The 250 px are set aside for the rest of the header row. A 360 px wide screen leaves 110 px
    // for the name; at 300 px the difference is 50, so the floor of 80 applies.
    const int room = qMax(80, width() - 250);
    QString shownName = FarmerHome::firstName(name);
    shownName = fm.elidedText(shownName, Qt::ElideRight, room);
    Kit::setWavingText(title, shownName + QStringLiteral(" \U0001F44B"), fm.height());
    // The visible name may be cut, so the property keeps the uncut title.
    title->setProperty("plainText", titleText);
    titleRow->addWidget(title, 1);
    if (m_state.isFarmerKycVerified()) {
        QLabel *seal = Kit::iconTile(QStringLiteral("verified"), 20, QColor(AppTheme::Palette::amber400), Qt::transparent, header);
        seal->setObjectName(QStringLiteral("hubVerifiedBadge"));
        titleRow->addWidget(seal);
    }
    texts->addLayout(titleRow);
    row->addLayout(texts, 1);
    auto *bell = new QToolButton(header);
    bell->setObjectName(QStringLiteral("headerAlertButton"));
    bell->setAutoRaise(true);
    bell->setIcon(AppIcon::icon(QStringLiteral("bell"), 22, Qt::white));
    bell->setToolTip(QStringLiteral("Alerts"));
    connect(bell, &QToolButton::clicked, this, [this] { ScreenNavigation::openRoute(this, QStringLiteral("/alerts")); });
    row->addWidget(bell);
    const bool online = m_state.isBackendOnline();
    QWidget *pill =
        Kit::dotPill(online ? QStringLiteral("Online") : QStringLiteral("Offline"), online ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::red700),
                     online ? QColor(AppTheme::Palette::green100) : QColor(AppTheme::Palette::red100), header);
    pill->setObjectName(QStringLiteral("hubConnectivityPill"));
    row->addWidget(pill);
    return header;
}

QWidget *CategoryHubScreen::buildFriendlyNotification(QWidget *parent)
{
    const FarmerHome::Notice notice = FarmerHome::notice(m_state.needsKycRegulatoryNotice(), !m_state.plotList.isEmpty());
    // Blue and the map are the look of the mapping notice, which has no branch of its own below.
    // Notice::none would get them too, but render() does not call this method for it.
    QColor tone(AppTheme::Palette::blue600);
    QString icon = QStringLiteral("map");
    if (notice == FarmerHome::Notice::onboardingIncomplete) {
        tone = QColor(AppTheme::Palette::red600);
        icon = QStringLiteral("info");
    } else if (notice == FarmerHome::Notice::regulatoryNotice) {
        tone = QColor(AppTheme::Palette::amber600);
        icon = QStringLiteral("description");
    }
    auto *card = new QPushButton(parent);
    card->setObjectName(QStringLiteral("hubNotification"));
    const QString text = FarmerHome::hubNoticeText(notice);
    card->setProperty("plainText", text);
    card->setCursor(Qt::PointingHandCursor);
    // The HexArgb form writes the alpha into the colour name as #AARRGGBB; the plain form would
    // drop it and paint the tint opaque.
    card->setStyleSheet(
        QStringLiteral(
            "QPushButton#hubNotification { background: %1; border: 1px solid %2; border-radius: 14px; text-align: left; }")
            .arg(Kit::tint(tone, 0.08).name(QColor::HexArgb), Kit::tint(tone, 0.3).name(QColor::HexArgb)));
    auto *row = Kit::row(card, {14, 12, 14, 12});
    row->addWidget(Kit::iconTile(icon, 26, tone, Qt::transparent, card));
    QLabel *label = Kit::text(text, {13, 600, tone.darker(130)}, card, Kit::TextLook::bodyRich);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label, 1);
    // The button does not measure the wrapped label inside it, so the height is worked out here
    // from the text at an estimated width. On a 360 px screen the label is measured at 240 px; if
    // it needs 36 px there, the card becomes at least 62 px high. The 26 px include the row's 12
    // px margins above and below.
    card->setMinimumHeight(label->heightForWidth(qMax(200, width() - 120)) + 26);
    // Only the answer is captured, by value, so the click does what the card said when it was
    // built: mapping switches to a tab of the shell, the other notices open the KYC route.
    const bool mapping = notice == FarmerHome::Notice::mappingRequired;
    connect(card, &QPushButton::clicked, this, [this, mapping] {
        if (mapping)
            m_state.setTabIndex(2);
        else
            ScreenNavigation::openRoute(this, QStringLiteral("/kyc_onboarding"));
    });
    return card;
}

QWidget *CategoryHubScreen::buildFarmerCategorizedQuickActions(QWidget *parent)
{
    QWidget *self = this;
    AppState *state = &m_state;
    // Makes the tap handler for a page registered by name. The returned closure holds its own
    // copies of the name and the values, so it stays valid after this helper and the locals of the
    // method are gone.
    auto push = [self](const char *page, QVariantMap values = {}) {
        const QString name = QString::fromLatin1(page);
        return [self, name, values] { ScreenNavigation::pushRegistered(self, name, values); };
    };
    const QVariantMap notEmbedded{{QStringLiteral("embedded"), false}};
    QuickActionGroup first{QStringLiteral("Farm Operations & Traceability"),
                           QStringLiteral("Field logging, plot boundaries, and crop verification"),
                           {}};
    first.items << FarmerQuickActions::item(QStringLiteral("Log Activity"), QStringLiteral("Pruning, spraying, soil care"),
                                            QStringLiteral("eco"), AppTheme::Palette::green700, AppTheme::Palette::green100,
                                            push("FarmActivitiesCategoryScreen", notEmbedded))
                << FarmerQuickActions::item(QStringLiteral("Log Harvest"), QStringLiteral("Cherry weight & batches"),
                                            QStringLiteral("scale"), AppTheme::Palette::coffee400, AppTheme::Palette::peach100,
                                            [self] { ScreenNavigation::openRoute(self, QStringLiteral("/harvest_ledger")); })
                << FarmerQuickActions::item(QStringLiteral("Map Plot"), QStringLiteral("GIS plot polygon mapping"),
                                            QStringLiteral("map"), AppTheme::Palette::blue600, AppTheme::Palette::blue100, push("LandMappingCategoryScreen"))
                << FarmerQuickActions::item(QStringLiteral("Analytics"), QStringLiteral("Farm overview & charts"),
                                            QStringLiteral("dashboard"), AppTheme::Palette::violet600, AppTheme::Palette::violet100,
                                            push("DashboardSummaryScreen", notEmbedded));
    const int n = m_state.totalUnsyncedCount();
    QuickActionGroup second{QStringLiteral("Trade, Financing & Sync"),
                            QStringLiteral("Produce aggregation, cooperative credit, and cloud backups"),
                            {}};
    // The pending count is passed to the Cloud Sync tile alone, and that tile switches the tab,
    // whereas the banner opens the sync sheet over the hub.
    second.items << FarmerQuickActions::item(QStringLiteral("Produce Trade"), QStringLiteral("Consolidate & dispatch lots"),
                                             QStringLiteral("local_shipping"), AppTheme::Palette::amber600, AppTheme::Palette::amber100,
                                             push("HarvestTradeCategoryScreen"))
                 << FarmerQuickActions::item(QStringLiteral("Input Credit"), QStringLiteral("Pre-approved agrovet store credit"),
                                             QStringLiteral("wallet"), AppTheme::Palette::teal600, AppTheme::Palette::teal100,
                                             push("InputsFinancingCategoryScreen", notEmbedded))
                 << FarmerQuickActions::item(
                        QStringLiteral("Cloud Sync"), QStringLiteral("Synchronize offline records"), QStringLiteral("cloud_sync"),
                        AppTheme::Palette::sky600, AppTheme::Palette::sky100, [state] { state->setTabIndex(3); }, n)
                 << FarmerQuickActions::item(QStringLiteral("EUDR / KYC"), QStringLiteral("Traceability status & documents"),
                                             QStringLiteral("verified_shield"), AppTheme::Palette::green700, AppTheme::Palette::green100,
                                             push("ComplianceCategoryScreen", notEmbedded));
    auto *actions = new ResponsiveRoleQuickActions(first, second, parent);
    actions->setObjectName(QStringLiteral("hubQuickActions"));
    return actions;
}

void CategoryHubScreen::showSyncCenterModal()
{
    AppState *state = &m_state;
    ResponsiveModalOptions options;
    options.title = L10n::tr(QStringLiteral("sync_center"));
    options.titleIcon = QStringLiteral("cloud_sync");
    // The factory captures the state and not the screen, because the sheet follows AppState
    // through its own listener and needs nothing from the hub.
    DesktopModalHelper::open(this, [state](ResponsiveModal *modal) -> QWidget * { return new HubSyncSheet(*state, modal); }, options);
}

void CategoryHubScreen::showLogoutDialog()
{
    // The dialog is attached to the window and the locking is asynchronous, so the hub may be gone
    // by the time it finishes. The QPointer turns null in that case, where a raw pointer would
    // dangle.
    QPointer<CategoryHubScreen> self(this);
    AppState *state = &m_state;
    auto card = [self, state](GateModal *modal) -> QFrame * {
        auto *frame = Kit::styledFrame(modal, QStringLiteral("hubLockDialog"), QStringLiteral("QFrame#hubLockDialog { background: white; border-radius: 18px; }"));
        auto *column = Kit::column(frame, {20, 18, 20, 16}, 10);
        column->addWidget(Kit::text(QStringLiteral("Lock App"), {18, 800, QColor(AppTheme::Palette::slate900)}, frame, Kit::TextLook::bodyRich));
        QLabel *text = Kit::text(LockTexts::lockAppReturn(state->isBiometricCheckAvailable()), {13, 400, QColor(AppTheme::Palette::slate600)}, frame,
                                 Kit::TextLook::bodyRich);
        text->setWordWrap(true);
        column->addWidget(text);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        QPushButton *cancel = Kit::iconCaptionButton(L10n::tr(QStringLiteral("cancel")), AppTheme::Role::secondaryButton, QString(), frame);
        cancel->setObjectName(QStringLiteral("hubLockCancel"));
        QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
        QPushButton *lock = Kit::iconCaptionButton(QStringLiteral("Lock App"), AppTheme::Role::primaryButton, QStringLiteral("lock"), frame);
        lock->setObjectName(QStringLiteral("hubLockConfirm"));
        QObject::connect(lock, &QPushButton::clicked, modal, [modal, self, state] {
            modal->dismiss();
            // The hub and the state are parameters and not captures because `run` is destroyed
            // when the click handler returns, while the coroutine may still be suspended.
            // Parameters are copied into the coroutine's frame; captures would be read from the
            // dead closure.
            auto run = [](QPointer<CategoryHubScreen> hub, AppState *s) -> QCoro::Task<> {
                co_await s->lockApp(false);
                // The check has to come after the await, since the screen can be destroyed while
                // the coroutine is suspended.
                if (!hub)
                    co_return;
                // The reset to the root route waits for lockApp() to finish, so the root is opened
                // on the state as it is after locking.
                if (Navigator *nav = SafeNavigation::navigatorOf(hub))
                    nav->resetTo(QStringLiteral("/"));
            };
            run(self, state);
        });
        buttons->addWidget(cancel);
        buttons->addWidget(lock);
        column->addLayout(buttons);
        return frame;
    };
    new GateModal(window(), card);
}
