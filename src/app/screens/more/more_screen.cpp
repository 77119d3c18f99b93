/*
 * Builds the More page of the signed-in role as a title bar above one scrolled column of cards,
 * and carries out what the rows ask for. Nothing on the page is updated in place: a state change,
 * an update notice, a finished profile load or the Show/Hide button leads to a rebuild, which
 * builds the whole page again from AppState and swaps it into the scroll area. Row taps go through
 * one dispatcher that opens a sheet, starts a coroutine or navigates. The coroutines share
 * AppState with the page and may finish after the screen is gone, so they take what they need
 * before the first co_await and check the screen again afterwards.
 */
#include "screens/more/more_screen.h"
#include "theme/palette.h"

#include <QtGui/QShowEvent>

#include "l10n/l10n.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/auth/gate_dialogs.h"
#include "screens/more/app_update_dialog.h"
#include "screens/more/more_components.h"
#include "screens/more/more_sheets.h"
#include "services/app_state.h"
#include "services/more/exporter_more_profile.h"
#include "services/more/more_legal_texts.h"
#include "services/more/more_profile_details.h"
#include "services/more/more_profile_providers.h"
#include "services/update/app_update_notifier.h"
#include "services/update/app_update_service.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/auth/change_pin_sheet.h"
#include "widgets/auth/update_phone_sheet.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit_layout.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

QString trKey(const char *key)
{
    return L10n::tr(QString::fromLatin1(key));
}

// English role names that stand in for a missing profile name. They bypass the translations,
// unlike roleLabel, which feeds the switch-role chip. The empty return after the switch covers a
// value outside the four roles.
QString roleTitle(UserRole role)
{
    switch (role) {
    case UserRole::farmer: return QStringLiteral("Farmer");
    case UserRole::aggregator: return QStringLiteral("Aggregator");
    case UserRole::agrovet: return QStringLiteral("Agrovet Operator");
    case UserRole::exporter: return QStringLiteral("Exporter");
    }
    return {};
}

QString roleLabel(UserRole role)
{
    switch (role) {
    case UserRole::farmer: return trKey("role_farmer");
    case UserRole::aggregator: return trKey("role_aggregator");
    case UserRole::agrovet: return trKey("role_agrovet");
    case UserRole::exporter: return trKey("Exporter");
    }
    return {};
}

// The role's mark before its label on the switch-role chip.
QString roleMark(UserRole role)
{
    switch (role) {
    case UserRole::farmer: return QStringLiteral("\U0001F331");     // seedling
    case UserRole::aggregator: return QStringLiteral("\U0001F4E6"); // package
    case UserRole::agrovet: return QStringLiteral("\U0001F3EA");    // store
    case UserRole::exporter: return QStringLiteral("\U0001F6A2");   // ship
    }
    return {};
}

// Adds up the counts of the separate approval queues, so queues of 2, 0 and 3 give 5. No queues
// give 0, which leaves the admin row without its chip.
int pendingAdminApprovals(const AppState &state)
{
    int total = 0;
    for (int count : state.adminQueueCounts)
        total += count;
    return total;
}

// Hands back the same pointer with its own type, so a widget can be created, named and passed on
// within one expression. The names matter beyond debugging: style sheet rules such as
// #moreTitleBar select widgets by them.
template <typename W>
W *named(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

// A null notifier means the application's shared one, and that is how the page registry creates
// this screen. Another notifier can be passed in its place.
MoreScreen::MoreScreen(AppState &state, AppUpdateNotifier *updates, QWidget *parent)
    : QWidget(parent), m_state(state), m_updates(updates ? updates : &appUpdateStateProvider())
{
    setObjectName(QStringLiteral("moreScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(AppTheme::Palette::slate100));
    setPalette(pal);

    // The title bar and the scroll area belong to the screen and are created once. Only the widget
    // inside the scroll area is replaced by a rebuild, so the refresh button needs connecting just
    // here.
    auto *outer = Kit::column(this, {0, 0, 0, 0}, 0);

    auto *bar = named(new QFrame(this), QStringLiteral("moreTitleBar"));
    bar->setStyleSheet(AppTheme::sheet(QStringLiteral("#moreTitleBar { background: white; border-bottom: 1px solid %slate100; }")));
    auto *barRow = Kit::row(bar, {20, 12, 12, 12});
    auto *title = named(new QLabel(trKey("nav_more"), bar), QStringLiteral("moreTitle"));
    title->setStyleSheet(AppTheme::sheet(QStringLiteral("font-size: 20px; font-weight: 800; color: %slate900;")));
    barRow->addWidget(title, 1);
    auto *refreshButton = named(new QToolButton(bar), QStringLiteral("moreRefreshButton"));
    refreshButton->setToolTip(QStringLiteral("Refresh"));
    refreshButton->setIcon(QIcon(MoreIcon::pixmap(QStringLiteral("refresh"), 22, MoreColors::text)));
    refreshButton->setIconSize(QSize(22, 22));
    refreshButton->setAutoRaise(true);
    connect(refreshButton, &QToolButton::clicked, this, &MoreScreen::refresh);
    barRow->addWidget(refreshButton);
    outer->addWidget(bar);

    m_scroll = named(new QScrollArea(this), QStringLiteral("moreScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded); // no bar with nothing to scroll
    m_scroll->setStyleSheet(AppTheme::sheet(QStringLiteral("QScrollArea { background: %slate100; } #morePageHost { background: %slate100; }")));
    outer->addWidget(m_scroll, 1);

    // Both sources lead to stateChanged and not straight to rebuild, so that a hidden screen can
    // put the work off.
    connect(&m_state, &AppState::changed, this, &MoreScreen::stateChanged);
    if (m_updates)
        connect(m_updates, &AppUpdateNotifier::stateChanged, this, &MoreScreen::stateChanged);
    // The first page is built here, before the screen is shown, so m_page is set by the time a
    // change can arrive. The probe started next has its result dropped: the page reads
    // isBiometricCheckAvailable from the state when it is next built.
    rebuild();
    // The fingerprint row is shown once the platform says a check can run.
    start([](AppState &state) -> QCoro::Task<> { co_await state.canAuthenticateWithBiometrics(); }(m_state));
}

MoreScreen::~MoreScreen()
{
    // From here on rebuild returns at once, so a late signal cannot make a new page inside a
    // screen that is being torn down.
    m_destroying = true;
    QObject::disconnect(m_loadConnection);
}

// The empty continuation is bound to this screen as its context. A coroutine body that touches the
// screen after a co_await still has to hold it in a QPointer and test it, as toggleBiometric and
// checkForUpdates do.
void MoreScreen::start(QCoro::Task<> task)
{
    // Actions outlive nothing: a screen that goes away drops what it started.
    QCoro::connect(std::move(task), this, [] {});
}

// Rebuilds even when the value is unchanged. Opening is what asks for the profile data; closing
// leaves a running load watched, so its end causes one more rebuild.
void MoreScreen::setDetailsExpanded(bool expanded)
{
    m_detailsExpanded = expanded;
    rebuild();
}

// Drops the cached loads of the current scope before rebuilding, because the other order would
// draw the old data again. With the details closed nothing is fetched yet; that waits until they
// are opened.
void MoreScreen::refresh()
{
    MoreProfileProviders::invalidateScope(MoreProfileProviders(m_state).scope());
    rebuild();
}

void MoreScreen::stateChanged()
{
    // A page nobody sees is not built for every change (a queue of thousands of events
    // notifies once per event); it is built once when it comes on screen.
    if (!isVisible() && m_page) {
        m_rebuildWhenShown = true;
        return;
    }
    rebuild();
}

// Catches up on changes that arrived while hidden. Any rebuild clears the mark, so a hidden screen
// that was rebuilt directly, for instance by a finished load, is not built a second time here.
void MoreScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_rebuildWhenShown)
        rebuild();
}

// Order matters: the cache marks are settled before buildPage, since the profile section reads
// through those caches, and the lock button gets its width last, since the build replaces it.
void MoreScreen::rebuild()
{
    m_rebuildWhenShown = false;
    if (m_destroying)
        return;
    // Cache marks: a new role clears every cached profile load, a new workspace revision
    // the current scope's.
    if (!m_lastRole || *m_lastRole != m_state.currentRole) {
        // Also runs on the first build, when m_lastRole is still empty, so a new screen does not
        // start from loads cached for an earlier one.
        MoreProfileProviders::invalidateAll();
        m_lastRole = m_state.currentRole;
    }
    // The revision is stored after the clearing, so one workspace change clears the scope once and
    // later rebuilds reuse the cached load. Without that, each rebuild would start the load again
    // and the details could stay on the spinner.
    if (m_state.workspaceRevision != m_lastWorkspaceRevision) {
        MoreProfileProviders::invalidateScope(MoreProfileProviders(m_state).scope());
        m_lastWorkspaceRevision = m_state.workspaceRevision;
    }
    // Read before the old page is taken out, because the scroll range goes with it. On the way
    // back setValue clamps to the new range, so a page that became shorter ends up at its bottom.
    const int scrollY = m_scroll->verticalScrollBar()->value();
    // takeWidget passes ownership to the caller, so the old page must be deleted here. It is
    // deleted later and not at once because a rebuild can run inside a click on one of its own
    // buttons, such as Show/Hide, and the sender must outlive its signal.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_page = buildPage();
    // The scroll area takes ownership of the new page.
    m_scroll->setWidget(m_page);
    m_scroll->verticalScrollBar()->setValue(scrollY);
    updateLockButtonWidth();
}

// One controller serves all sections of a build, so they agree on the role's menu. The admin card
// depends on the officer flag and not on the role, while the compliance card is the controller's
// decision.
QWidget *MoreScreen::buildPage()
{
    MoreMenuController controller(m_state);
    // The host is what the scroll area stretches; the page inside it carries the width limit. With
    // 1200 px of room, 1168 remain after the 16 px margins and the page stops at 1040; with 800 px
    // it takes all 768.
    auto *host = named(new QWidget(), QStringLiteral("morePageHost"));
    auto *hostRow = Kit::row(host, {16, 16, 16, 24});
    auto *page = named(new QWidget(host), QStringLiteral("morePage"));
    page->setMaximumWidth(1040);
    hostRow->addWidget(page);
    auto *column = Kit::column(page, {0, 0, 0, 0}, 14);

    column->addWidget(buildProfileHeader(page, controller));
    column->addWidget(buildProfileSection(page, controller));
    if (m_state.isComplianceOfficer)
        column->addWidget(buildAdminCard(page));
    column->addWidget(buildSettingsSection(page, controller));
    column->addWidget(buildSyncSection(page, controller));
    if (controller.showsComplianceSection())
        column->addWidget(buildComplianceSection(page, controller));
    column->addWidget(buildAboutSection(page, controller));
    column->addWidget(buildLockButton(page));
    // Takes up spare height on a tall window, so the cards keep their own heights and stay at the
    // top.
    column->addStretch(1);
    return host;
}

QWidget *MoreScreen::buildProfileHeader(QWidget *parent, const MoreMenuController &controller)
{
    const MoreProfileHeaderConfig header = controller.profileHeader();
    // The full name wins over the session name. When both are empty the name line shows the role
    // title, while initials is still given the empty name.
    const QString name = !m_state.fullName.isEmpty() ? m_state.fullName : m_state.sessionName;

    auto *card = named(new QFrame(parent), QStringLiteral("moreProfileHeader"));
    // The QLabel rule turns the labels inside the card white. Child labels with a sheet of their
    // own keep that colour unless they set another, as the cooperative line does.
    card->setStyleSheet(AppTheme::sheet(QStringLiteral("#moreProfileHeader { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                       "stop:0 %green700, stop:1 %green800); border-radius: 22px; } "
                                       "#moreProfileHeader QLabel { color: white; background: transparent; }")));
    auto *row = Kit::row(card, {20, 20, 16, 20}, 16);

    auto *avatar = named(new QLabel(initials(name), card), QStringLiteral("moreInitials"));
    // The fixed 64 px side and the 32 px radius belong together: half the side makes the badge a
    // circle.
    avatar->setFixedSize(64, 64);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("#moreInitials { background: rgba(255,255,255,0.22); border-radius: 32px; "
                                         "font-size: 22px; font-weight: 800; }"));
    row->addWidget(avatar, 0, Qt::AlignTop);

    // This layout starts without a parent and gets one when it is added to the row further down.
    auto *texts = Kit::column(nullptr, 4);
    auto *nameLabel = named(new QLabel(name.isEmpty() ? roleTitle(m_state.currentRole) : name, card),
                            QStringLiteral("moreProfileName"));
    nameLabel->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800;"));
    texts->addWidget(nameLabel);
    texts->addWidget(named(new QLabel(m_state.sessionPhone.isEmpty() ? QStringLiteral("No phone registered")
                                                                      : m_state.sessionPhone,
                                      card),
                           QStringLiteral("moreProfilePhone")));

    // Roles other than farmer keep this icon whatever their status. For a farmer the choice
    // compares the status label with fixed English words, so a translated or reworded label would
    // fall through to the edit_document icon.
    QString chipIcon = QStringLiteral("verified_user");
    if (m_state.currentRole == UserRole::farmer) {
        if (header.statusLabel == QLatin1String("Verified"))
            chipIcon = QStringLiteral("verified");
        else if (header.statusLabel == QLatin1String("Pending Audit"))
            chipIcon = QStringLiteral("hourglass");
        else
            chipIcon = QStringLiteral("edit_document");
    }
    auto *chip = named(new QFrame(card), QStringLiteral("moreStatusChip"));
    chip->setStyleSheet(QStringLiteral("#moreStatusChip { background: rgba(5,46,22,0.35); border-radius: 12px; }"));
    auto *chipRow = Kit::row(chip, {10, 4, 12, 4}, 6);
    chipRow->addWidget(MoreIcon::label(chipIcon, 14, Qt::white, chip));
    auto *chipText = named(new QLabel(header.statusLabel, chip), QStringLiteral("moreStatusLabel"));
    chipText->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700;"));
    chipRow->addWidget(chipText);
    // The stretch keeps the chip as wide as its content; placed straight into the column it would
    // span the full width.
    auto *chipLine = new QHBoxLayout();
    chipLine->addWidget(chip);
    chipLine->addStretch(1);
    texts->addLayout(chipLine);

    // Needs both the role's consent and a cooperative name. Name "Umoja" with member number 12
    // reads "Umoja · #12"; without a number it is the name alone, and a number without a name
    // shows nothing.
    if (header.showsCooperative && !m_state.coopName.isEmpty()) {
        QString coop = m_state.coopName;
        if (!m_state.coopMemberNo.isEmpty())
            coop += QStringLiteral(" · #") + m_state.coopMemberNo;
        auto *coopLine = named(new QLabel(coop, card), QStringLiteral("moreCoopLine"));
        coopLine->setStyleSheet(QStringLiteral("font-size: 13px; color: rgba(255,255,255,0.85);"));
        texts->addWidget(coopLine);
    }
    row->addLayout(texts, 1);

    auto *edit = named(new QToolButton(card), QStringLiteral("moreEditProfileButton"));
    edit->setIcon(QIcon(MoreIcon::pixmap(QStringLiteral("edit"), 20, Qt::white)));
    edit->setIconSize(QSize(20, 20));
    edit->setToolTip(QStringLiteral("Edit profile"));
    edit->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255,255,255,0.18); border-radius: 18px; "
                                       "min-width: 36px; min-height: 36px; border: none; }"));
    connect(edit, &QToolButton::clicked, this, &MoreScreen::handleProfileEdit);
    row->addWidget(edit, 0, Qt::AlignTop);
    return card;
}

QWidget *MoreScreen::buildProfileSection(QWidget *parent, const MoreMenuController &controller)
{
    const MoreProfileSectionConfig section = controller.profileSection();
    // A translation equal to its key is taken as missing, and the section's own fallback title
    // replaces it so that no raw key reaches the screen.
    QString title = L10n::tr(section.titleKey);
    if (title == section.titleKey)
        title = section.fallbackTitle;
    auto *toggle = named(new QPushButton(m_detailsExpanded ? QStringLiteral("Hide") : QStringLiteral("Show")),
                         QStringLiteral("moreDetailsToggle"));
    toggle->setIcon(AppIcon::icon(m_detailsExpanded ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"), 16,
                                  MoreColors::green));
    toggle->setLayoutDirection(Qt::RightToLeft); // the chevron after the word
    toggle->setFlat(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { color: %green700; font-weight: 700; border: none; "
                                         "background: transparent; min-height: 0px; padding: 4px 8px; }")));
    // Flips the flag as it is at the time of the click. The rebuild that follows replaces this
    // very button, which is why its word and chevron are set only at creation.
    connect(toggle, &QPushButton::clicked, this, [this] { setDetailsExpanded(!m_detailsExpanded); });

    auto *card = named(new MoreSectionCard(parent), QStringLiteral("moreProfileSection"));
    card->addRow(new MoreSectionHeader(section.icon, title, toggle, card), false);
    // Closed details end here, before any provider is asked, so a page with hidden details costs
    // no profile load.
    if (!m_detailsExpanded)
        return card;

    MoreProfileProviders providers(m_state);
    const MoreProfileDetails details = MoreProfileDetailsBuilder::build(m_state, providers);
    auto *line = new QFrame(card);
    line->setFixedHeight(1);
    line->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate100;")));
    card->rows()->addWidget(line);
    auto *body = named(new QWidget(card), QStringLiteral("moreProfileDetails"));
    auto *rows = Kit::column(body, {0, 4, 0, 0}, 0);
    // The details come in one of three kinds. The loading kind is temporary and depends on
    // watchLoad below to bring the page back once the data is there; the other two are final for
    // this build.
    switch (details.kind) {
    case MoreProfileDetails::Kind::loading: {
        // A centred progress indicator in place of the rows.
        rows->addSpacing(18);
        rows->addWidget(named(new BusySpinner(28, MoreColors::green, body), QStringLiteral("moreDetailsLoading")), 0,
                        Qt::AlignHCenter);
        rows->addSpacing(18);
        break;
    }
    case MoreProfileDetails::Kind::unavailable: {
        auto *text = named(new QLabel(details.message, body), QStringLiteral("moreDetailsUnavailable"));
        text->setWordWrap(true);
        text->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500; padding: 14px 4px;")));
        rows->addWidget(text);
        break;
    }
    case MoreProfileDetails::Kind::rows:
        for (const MoreInfoRow &r : details.rows)
            rows->addWidget(new InfoTile(r.icon, r.label, r.value, std::nullopt, r.isLast, body));
        break;
    }
    card->rows()->addWidget(body);
    // Only these two roles have a load to wait for. The call comes after the details were built,
    // and it is what replaces the spinner with rows when the load ends.
    if (m_state.currentRole == UserRole::aggregator)
        watchLoad(providers.hubDashboardLoad());
    else if (m_state.currentRole == UserRole::exporter)
        watchLoad(providers.exporterProfileLoad());
    return card;
}

// Keeps at most one connection, to the load last asked for. Rebuilding while the same load runs
// returns at the first test; a new load, for instance after refresh, first cuts the old
// connection, so a superseded load no longer rebuilds the page. The shared pointer kept here also
// keeps the watched load alive.
void MoreScreen::watchLoad(const std::shared_ptr<MoreProfileLoad> &load)
{
    if (load == m_watchedLoad)
        return;
    QObject::disconnect(m_loadConnection);
    m_watchedLoad = load;
    // A load already done gets no connection, as its result is in the page being built. The queued
    // connection lets the load finish emitting before rebuild runs, so the page and the caches are
    // not changed underneath it.
    if (load && !load->isDone())
        m_loadConnection = connect(load.get(), &MoreProfileLoad::finished, this, &MoreScreen::rebuild, Qt::QueuedConnection);
}

QWidget *MoreScreen::buildAdminCard(QWidget *parent)
{
    auto *card = named(new MoreSectionCard(parent), QStringLiteral("moreAdminCard"));
    card->addRow(new MoreSectionHeader(QStringLiteral("shield"), QStringLiteral("Compliance & Administration"), nullptr, card),
                 false);
    // Stays null when nothing waits, and the row then shows just its chevron. With 3 approvals
    // waiting it reads "3 pending".
    QWidget *chip = nullptr;
    const int pending = pendingAdminApprovals(m_state);
    if (pending > 0)
        chip = named(moreChip(QString::number(pending) + QStringLiteral(" pending"), MoreColors::amber, MoreColors::paleAmber),
                     QStringLiteral("moreAdminPendingChip"));
    auto *tile = named(new SettingsTile(QStringLiteral("gavel"), QStringLiteral("Regulatory & Role Approvals"), chip, true,
                                        true, card),
                       QStringLiteral("moreTile_admin"));
    // pushRoute is a coroutine, so it has to go through start and cannot be connected as a plain
    // slot.
    connect(tile, &SettingsTile::tapped, this, [this] { start(pushRoute(QStringLiteral("/admin"))); });
    card->addRow(tile, false);
    return card;
}

QWidget *MoreScreen::buildSettingsSection(QWidget *parent, const MoreMenuController &controller)
{
    auto *card = named(new MoreSectionCard(parent), QStringLiteral("moreSettingsCard"));
    card->addRow(new MoreSectionHeader(QStringLiteral("settings"), trKey("settings"), nullptr, card), false);
    // A copy, because the fingerprint item may be removed from it. The removal must come before
    // the loop, since the last-row flag is worked out from the final size.
    QList<MoreMenuItem> items = controller.settingsItems();
    // A fingerprint switch does nothing where no biometric check can run; one left on
    // from before stays so that it can be switched off.
    if (!m_state.isBiometricCheckAvailable() && !m_state.isBiometricEnabled)
        items.removeIf([](const MoreMenuItem &item) { return item.id == QLatin1String("settings.biometric"); });
    for (int i = 0; i < items.size(); ++i) {
        const MoreMenuItem &item = items.at(i);
        QWidget *trailing = nullptr;
        bool chevron = true;
        // Items are told apart by id. One with no branch here still gets a plain row with a
        // chevron, so a new menu item needs code here only for a special right-hand part.
        if (item.id == QLatin1String("settings.language")) {
            const MoreLanguageOption option = MoreLanguageOption::byName(m_state.language);
            trailing = named(morePictureValue(option.flag + QLatin1Char(' ') + m_state.language, MoreColors::grey),
                             QStringLiteral("moreLanguageValue"));
            chevron = false;
        } else if (item.id == QLatin1String("settings.biometric")) {
            // The switch takes its position from the state at build time. Its toggled signal does
            // not carry the new position; toggleBiometric works from the state's flag.
            auto *toggle = named(new MoreSwitch(m_state.isBiometricEnabled), QStringLiteral("moreBiometricSwitch"));
            connect(toggle, &MoreSwitch::toggled, this, [this] { start(toggleBiometric()); });
            trailing = toggle;
            chevron = false;
        } else if (item.id == QLatin1String("settings.switch_role")) {
            trailing = named(morePictureChip(roleMark(m_state.currentRole) + QLatin1Char(' ') + roleLabel(m_state.currentRole),
                                             MoreColors::green, MoreColors::paleGreen),
                             QStringLiteral("moreRoleChip"));
        }
        addItemTile(card, item, trailing, chevron, i == items.size() - 1);
    }
    return card;
}

// Shared by the settings, sync, compliance and about cards, so a tap on any of their menu items
// ends in runItem. The object name joins a fixed prefix and the id, for example
// "moreTile_settings.language".
void MoreScreen::addItemTile(MoreSectionCard *card, const MoreMenuItem &item, QWidget *trailing, bool chevron, bool last)
{
    auto *tile = named(new SettingsTile(item.icon, L10n::tr(item.labelKey), trailing, chevron, last, card),
                       QStringLiteral("moreTile_") + item.id);
    // The item is captured by value: the lists it comes from are local to the build functions and
    // are gone long before a tap.
    connect(tile, &SettingsTile::tapped, this, [this, item] { runItem(item); });
    card->addRow(tile);
}

// Tests run from the particular to the general. What is not handled by id or by the about section
// is left to the controller's navigation, so an item that merely opens a page needs no branch
// here.
void MoreScreen::runItem(const MoreMenuItem &item)
{
    if (item.id == QLatin1String("settings.language")) {
        showLanguagePicker();
    } else if (item.id == QLatin1String("settings.biometric")) {
        start(toggleBiometric());
    } else if (item.id == QLatin1String("settings.change_pin")) {
        ChangePinSheet::open(this, m_state);
    } else if (item.id == QLatin1String("settings.change_phone")) {
        UpdatePhoneSheet::open(this, m_state, MoreMenuController(m_state).usesFarmerKycPhoneUpdate());
    } else if (item.id == QLatin1String("about.privacy")) {
        // Has to be tested before the about section as a whole, or the privacy row would open the
        // terms of service, which is what the remaining about items do. Both texts depend on the
        // role at the time of the tap.
        showLegalModal(trKey("privacy_policy"), MoreLegalTexts::privacyPolicy(m_state.currentRole));
    } else if (item.section == MoreMenuSection::about) {
        showLegalModal(trKey("terms_of_service"), MoreLegalTexts::termsOfService(m_state.currentRole));
    } else {
        AppState *state = &m_state;
        // The lambda captures nothing and gets its values as parameters, because parameters are
        // copied into the coroutine's frame while captures would die with the temporary lambda.
        // The controller lives in that frame too, so it lasts until navigation is finished.
        start([](AppState *state, MoreScreen *screen, MoreMenuItem item) -> QCoro::Task<> {
            MoreMenuController controller(*state);
            QCoro::Task<> task = controller.navigateItem(*screen, item);
            co_await task;
        }(state, this, item));
    }
}

QWidget *MoreScreen::buildSyncSection(QWidget *parent, const MoreMenuController &controller)
{
    auto *card = named(new MoreSectionCard(parent), QStringLiteral("moreSyncCard"));
    card->addRow(new MoreSectionHeader(QStringLiteral("cloud_sync"), trKey("data_and_sync"), nullptr, card), false);
    // With no backend nothing is connected or synced, whatever the internet does.
    const bool online = m_state.isBackendOnline();
    // Decides the shape of the card: without the sync link the connection row is marked as the
    // last one and the card ends there.
    const bool withSync = controller.showsSyncCenterLink();
    card->addRow(named(new InfoTile(online ? QStringLiteral("wifi") : QStringLiteral("wifi_off"), trKey("more_connection_status"),
                                    online ? QStringLiteral("Online") : QStringLiteral("Offline"),
                                    online ? MoreColors::green : MoreColors::grey, !withSync, card),
                       QStringLiteral("moreInfo_connection")));
    if (!withSync)
        return card;
    const int unsynced = m_state.totalUnsyncedCount();
    const bool backend = m_state.isSupabaseActive();
    // Waiting items come first, even without a backend: 1 gives "1 item" and 3 give "3 items".
    // With 0, a backend gives "All synced" and no backend gives the third text. The colour follows
    // the same order: amber, green, grey.
    const QString pending = unsynced > 0 ? QString::number(unsynced) + (unsynced == 1 ? QStringLiteral(" item") : QStringLiteral(" items"))
                            : backend    ? QStringLiteral("All synced")
                                         : QStringLiteral("No backend to sync with");
    card->addRow(named(new InfoTile(QStringLiteral("history"), trKey("pending_sync"), pending,
                                    unsynced > 0 ? MoreColors::amber : backend ? MoreColors::green : MoreColors::grey, false, card),
                       QStringLiteral("moreInfo_pending")));
    const QList<MoreMenuItem> items = controller.syncItems();
    for (const MoreMenuItem &item : items) {
        addItemTile(card, item, nullptr, true, true);
    }
    return card;
}

QWidget *MoreScreen::buildComplianceSection(QWidget *parent, const MoreMenuController &controller)
{
    // Both branches below call first(), so the controller must supply at least one item whenever
    // it shows this section; an empty list would break here.
    const QList<MoreMenuItem> items = controller.complianceItems();
    auto *card = named(new MoreSectionCard(parent), QStringLiteral("moreComplianceCard"));
    if (m_state.currentRole == UserRole::farmer) {
        // Starts from the first item so that the header has an icon and a label even when the list
        // has no "compliance.eudr" entry.
        MoreMenuItem eudr = items.first();
        for (const MoreMenuItem &item : items) {
            if (item.id == QLatin1String("compliance.eudr"))
                eudr = item;
        }
        card->addRow(new MoreSectionHeader(eudr.icon, L10n::tr(eudr.labelKey), nullptr, card), false);
        // A farmer gets two read-only answers in place of tappable items. Text and colour come
        // from the same flag, so they cannot disagree.
        auto declared = [](bool yes) { return yes ? QStringLiteral("Declared \u2713") : QStringLiteral("Not declared"); };
        card->addRow(named(new InfoTile(QStringLiteral("forest"), QStringLiteral("Deforestation-Free"),
                                        declared(m_state.isDeforestationFree),
                                        m_state.isDeforestationFree ? MoreColors::green : MoreColors::grey, false, card),
                           QStringLiteral("moreInfo_deforestation")));
        card->addRow(named(new InfoTile(QStringLiteral("gavel"), QStringLiteral("Legality Compliant"),
                                        declared(m_state.isLegalityCompliant),
                                        m_state.isLegalityCompliant ? MoreColors::green : MoreColors::grey, true, card),
                           QStringLiteral("moreInfo_legality")));
        return card;
    }
    card->addRow(new MoreSectionHeader(items.first().icon, trKey("more_eudr_compliance"), nullptr, card), false);
    for (int i = 0; i < items.size(); ++i) {
        const MoreMenuItem &item = items.at(i);
        addItemTile(card, item, nullptr, true, i == items.size() - 1);
    }
    return card;
}

QWidget *MoreScreen::buildAboutSection(QWidget *parent, const MoreMenuController &controller)
{
    auto *card = named(new MoreSectionCard(parent), QStringLiteral("moreAboutCard"));
    card->addRow(new MoreSectionHeader(QStringLiteral("info"), QStringLiteral("About"), nullptr, card), false);
    const std::optional<UpdateCheckResult> result = m_updates ? m_updates->result() : std::nullopt;
    // Version 1.4.0 with build number 27 shows as "1.4.0+27". Until a check has delivered a
    // result, the fixed text is shown.
    const QString version = result ? result->currentVersion + QLatin1Char('+') + QString::number(result->currentBuildNumber)
                                   : QStringLiteral("1.0.0");
    card->addRow(named(new InfoTile(QStringLiteral("info"), QStringLiteral("App Version"), version, std::nullopt, false, card),
                       QStringLiteral("moreInfo_version")));

    QWidget *trailing = nullptr;
    bool chevron = false;
    // A known update wins over a running check, so the chip stays while another check runs. The
    // branch reads result without testing it and so relies on hasKnownUpdate being true only when
    // a result exists. Release 1.5.0 gives "v1.5.0 available"; a result without a release uses
    // "New" for the number.
    if (m_updates && m_updates->hasKnownUpdate()) {
        const QString shown = result->release ? result->release->version : QStringLiteral("New");
        trailing = named(moreChip(QStringLiteral("v") + shown + QStringLiteral(" available"), Qt::white, MoreColors::green),
                         QStringLiteral("moreUpdateChip"));
    } else if (m_updates && m_updates->isLoading()) {
        trailing = named(new BusySpinner(18, MoreColors::green), QStringLiteral("moreUpdateSpinner"));
    } else {
        chevron = true;
    }
    auto *updateTile = named(new SettingsTile(QStringLiteral("system_update"), QStringLiteral("Check for Updates"), trailing,
                                              chevron, false, card),
                             QStringLiteral("moreTile_about.check_updates"));
    // The tap stays connected in all three cases; checkForUpdates decides for itself whether to
    // open the dialog or to run a check.
    connect(updateTile, &SettingsTile::tapped, this, [this] { start(checkForUpdates()); });
    card->addRow(updateTile);

    const QList<MoreMenuItem> items = controller.aboutItems();
    for (int i = 0; i < items.size(); ++i) {
        const MoreMenuItem &item = items.at(i);
        addItemTile(card, item, nullptr, true, i == items.size() - 1);
    }
    return card;
}

QWidget *MoreScreen::buildLockButton(QWidget *parent)
{
    // The holder gives the button a layout of its own, which updateLockButtonWidth reaches through
    // the button's parent. Adding the button straight to the page column would make that function
    // change the column.
    auto *holder = new QWidget(parent);
    auto *row = Kit::row(holder, {0, 6, 0, 0});
    // Each build points the member at the new button, since the previous one goes away with the
    // old page.
    m_lockButton = named(new QPushButton(QStringLiteral("Lock / Sign out"), holder), QStringLiteral("moreLockButton"));
    m_lockButton->setIcon(AppIcon::icon(QStringLiteral("logout"), 18, MoreColors::red));
    m_lockButton->setIconSize(QSize(18, 18));
    m_lockButton->setCursor(Qt::PointingHandCursor);
    m_lockButton->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { color: %red600; background: white; border: 1.5px solid %red300; "
                                               "border-radius: 16px; min-height: 50px; font-weight: 700; font-size: 15px; }")));
    connect(m_lockButton, &QPushButton::clicked, this, &MoreScreen::showLogoutDialog);
    row->addWidget(m_lockButton);
    return holder;
}

void MoreScreen::updateLockButtonWidth()
{
    // Called after each build and on each resize; the test covers a resize that comes when there
    // is no button.
    if (!m_lockButton)
        return;
    // From 600 px of room it stands centred, at most 380 px wide; below, it spans the width.
    const bool roomy = width() >= 600;
    m_lockButton->setMaximumWidth(roomy ? 380 : QWIDGETSIZE_MAX);
    if (QLayout *row = m_lockButton->parentWidget() ? m_lockButton->parentWidget()->layout() : nullptr) {
        row->setAlignment(m_lockButton, roomy ? Qt::AlignHCenter : Qt::Alignment());
        // With the minimum equal to the maximum the centred button is exactly 380 px, where an
        // aligned widget would otherwise shrink to its text. Below 600 px both limits are lifted
        // and the empty alignment lets it fill the row.
        m_lockButton->setMinimumWidth(roomy ? 380 : 0);
    }
}

void MoreScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateLockButtonWidth();
}

// Decides between editing and explaining why editing is locked. Without an edit route the notice
// appears for any role. With one, other roles go straight to it, a farmer only while the KYC
// status is "Draft"; a farmer with any other status gets the notice.
void MoreScreen::handleProfileEdit()
{
    // Worked out anew at the click, so the decision rests on the current state and not on the one
    // the page was drawn from.
    const MoreProfileHeaderConfig header = MoreMenuController(m_state).profileHeader();
    if (!header.editRoute) {
        showVerifiedKycNotice(header.statusLabel, header.lockNoticeKind);
        return;
    }
    if (m_state.currentRole != UserRole::farmer || m_state.kycStatus == QLatin1String("Draft")) {
        // From 800 px of window width a farmer's draft opens as a view of the desktop layout, with
        // no route pushed. The measure is the window's width, because this screen may fill only a
        // part of it.
        if (m_state.currentRole == UserRole::farmer && window()->width() >= 800
            && *header.editRoute == QLatin1String("/kyc_onboarding")) {
            m_state.setFarmerDesktopView(FarmerDesktopView::kycProfile);
            return;
        }
        start(pushRoute(*header.editRoute));
        return;
    }
    showVerifiedKycNotice(m_state.kycStatus, header.lockNoticeKind);
}

void MoreScreen::showVerifiedKycNotice(const QString &status, MoreLockNoticeKind kind)
{
    MoreSheets::showLockNotice(this, moreLockNoticeTitle(kind, status), moreLockNoticeBody(kind, status),
                               moreStatusIsApproved(status));
}

void MoreScreen::showLegalModal(const QString &title, const QString &text)
{
    MoreSheets::showLegal(this, title, text);
}

// The callback holds the state and not the screen, so a language picked after the screen has gone
// still takes effect.
void MoreScreen::showLanguagePicker()
{
    AppState *state = &m_state;
    MoreSheets::showLanguagePicker(this, m_state.language, [state](const QString &name) { state->setLanguage(name); });
}

// Flips the stored flag after asking the device. Unsupported but enabled switches it off;
// unsupported and disabled changes nothing and shows the message. The pointers are taken before
// the co_await because the screen may be deleted during it.
QCoro::Task<> MoreScreen::toggleBiometric()
{
    QPointer<MoreScreen> self(this);
    AppState *state = &m_state;
    QCoro::Task<bool> probe = state->canAuthenticateWithBiometrics();
    const bool supported = co_await probe;
    if (supported || state->isBiometricEnabled) {
        // Switching off always works; switching on needs device support.
        state->isBiometricEnabled = !state->isBiometricEnabled;
        // Called after the flip so that the new value is the one saved. This path does not touch
        // the screen and so needs no check that it still exists.
        state->saveKycStepData();
        co_return;
    }
    if (self && self->isMounted())
        AppSnackBar::showMessage(self, QStringLiteral("Biometric authentication is not available on this device."), 4000ms);
}

// The callback runs when the dialog is answered, by which time the screen may be gone, so it holds
// a QPointer to the screen and a plain pointer to the state. Cancel does nothing.
void MoreScreen::showLogoutDialog()
{
    QPointer<MoreScreen> self(this);
    AppState *state = &m_state;
    MoreSheets::showLogoutDialog(this, m_state.isBiometricCheckAvailable(), [self, state](MoreSheets::LogoutChoice choice) {
        if (choice == MoreSheets::LogoutChoice::cancel)
            return;
        // Without captures for the same reason as in runItem: the lambda is gone when the callback
        // returns, while its coroutine may still be waiting.
        auto run = [](QPointer<MoreScreen> self, AppState *state, bool signOut) -> QCoro::Task<> {
            if (signOut) {
                QCoro::Task<> task = state->signOutFromDevice();
                co_await task;
            } else {
                QCoro::Task<> task = state->lockApp(false);
                co_await task;
            }
            // Locking or signing out can itself take this screen away. The reset to the first
            // route is then skipped, since it needs a live screen to find the navigator.
            if (!self || !self->isMounted())
                co_return;
            if (Navigator *navigator = SafeNavigation::navigatorOf(self))
                navigator->resetTo(QStringLiteral("/"));
        };
        // Bound to the state and not to the screen, so leaving the page does not cut a sign-out
        // short.
        QCoro::connect(run(self, state, choice == MoreSheets::LogoutChoice::signOut), state, [] {});
    });
}

// An update already known opens the dialog at once without a new check. Otherwise a check runs,
// and its outcome is either the dialog or a short message.
QCoro::Task<> MoreScreen::checkForUpdates()
{
    QPointer<MoreScreen> self(this);
    QPointer<AppUpdateNotifier> updates = m_updates;
    if (!updates)
        co_return;
    if (updates->hasKnownUpdate()) {
        // Copied, because the notifier may replace its result while the dialog is open.
        const UpdateCheckResult known = *updates->result();
        QCoro::Task<> shown = AppUpdateDialog::show(this, known, updates->service());
        co_await shown;
        co_return;
    }
    AppSnackBar::showMessage(this, QStringLiteral("Checking for updates..."), 1000ms);
    QCoro::Task<> checking = updates->check();
    co_await checking;
    // Both the screen and the notifier may have been deleted during the check, so both are tested
    // before either is used again.
    if (!self || !self->isMounted() || !updates)
        co_return;
    if (!updates->hasKnownUpdate()) {
        AppSnackBar::showToned(self, QStringLiteral("Kavendu is up to date!"), AppSnackBar::Tone::success, 4000ms);
        co_return;
    }
    const UpdateCheckResult found = *updates->result();
    QCoro::Task<> shown = AppUpdateDialog::show(self, found, updates->service());
    co_await shown;
}

// The route is taken by value so that the coroutine's frame owns it. Nothing is awaited here; the
// coroutine form lets callers hand it to start like the other actions. Without a navigator above
// this screen the call does nothing.
QCoro::Task<> MoreScreen::pushRoute(QString route)
{
    if (Navigator *navigator = SafeNavigation::navigatorOf(this))
        navigator->pushNamed(route);
    co_return;
}

QCoro::Task<> MoreScreen::showAgrovetGateDialog()
{
    // The leading colons reach the free function of the same name. Without them the lookup would
    // stop at this member, which takes no arguments.
    QCoro::Task<> dialog = ::showAgrovetGateDialog(this, m_state);
    co_await dialog;
}

QCoro::Task<> MoreScreen::showAggregatorGateDialog()
{
    QCoro::Task<> dialog = ::showAggregatorGateDialog(this, m_state);
    co_await dialog;
}
