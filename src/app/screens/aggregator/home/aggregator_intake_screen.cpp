#include "screens/aggregator/home/aggregator_intake_screen.h"
#include "services/auth/lock_texts.h"

#include "screens/farmer/farmer_ui.h"

#include "l10n/counted_nouns.h"
#include "l10n/english_date_time.h"
#include "l10n/l10n.h"
#include "l10n/shown_dates.h"
#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/home/home_ui.h"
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

namespace {

using namespace std::chrono_literals;
constexpr auto kHomeDashboardInterval = 60s;
constexpr auto kHomeStatusInterval = 180s;

// What the overview says of the facility it stands at when its live record is missing. A
// collection hub reads its own words; a wet or dry mill is named as what it is.
struct HomeFacilityWords {
    QString unavailable;
    QString offlineError;
    QString offlineLine;
};

HomeFacilityWords homeFacilityWords(const QString &facilityType)
{
    const QString mill = facilityType == QLatin1String("wet_mill")   ? QStringLiteral("wet mill")
                         : facilityType == QLatin1String("dry_mill") ? QStringLiteral("dry mill")
                                                                     : QString();
    if (mill.isEmpty())
        return {QStringLiteral("Live collection-hub details are unavailable. "),
                QStringLiteral("Offline. Connect to the internet to load collection-hub data."),
                QStringLiteral("Offline — showing the last synced collection-hub data.")};
    return {QStringLiteral("Live ") + mill + QStringLiteral(" facility details are unavailable. "),
            QStringLiteral("You are offline. Connect to the internet to load ") + mill + QStringLiteral(" data."),
            QStringLiteral("Offline — showing the last synced ") + mill + QStringLiteral(" data.")};
}

QString homeJson(const QVariantMap &map)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact));
}

QList<BatchItem> homeBatchesAtFacility(const AppState &state)
{
    QList<BatchItem> out;
    for (const BatchItem &b : state.batches())
        if (BatchViews::isAtFacility(b))
            out.append(b);
    std::stable_sort(out.begin(), out.end(), [](const BatchItem &a, const BatchItem &b) { return a.timestamp > b.timestamp; });
    return out;
}

QPushButton *homeButton(const QString &text, bool filled, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    // Its own padding over the 40 px least height, not the theme's taller button height.
    button->setStyleSheet(filled ? QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                                  " padding: 8px 16px; min-height: 0; font-weight: 600; }"
                                                  " QPushButton:disabled { background: #94A3B8; }")
                                       .arg(AppTheme::cssColor(AppTheme::Color::filledButton))
                                 : QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1;"
                                                  " border-radius: 8px; padding: 8px 16px; min-height: 0; font-weight: 600; }"
                                                  " QPushButton:disabled { color: #94A3B8; border-color: #CBD5E1; }")
                                       .arg(AppTheme::cssColor(AppTheme::Color::primary)));
    return button;
}

// The 46 px round avatar of the phone header: the initials and, at its lower right, the
// connection dot (green online, red offline). A click opens the lock dialog.
class HomeAvatarButton : public QAbstractButton
{
public:
    HomeAvatarButton(const QString &initials, bool online, QWidget *parent)
        : QAbstractButton(parent)
        , m_online(online)
    {
        setObjectName(QStringLiteral("homeAvatar"));
        setText(initials);
        setFixedSize(46, 46);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Lock App"));
    }
    bool online() const { return m_online; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xDC, 0xFC, 0xE7));
        painter.drawEllipse(QRectF(1, 1, 44, 44));
        QFont font = painter.font();
        font.setPixelSize(15);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(0x14, 0x53, 0x2D));
        painter.drawText(QRectF(0, 0, 46, 46), Qt::AlignCenter, text());
        painter.setPen(QPen(QColor(0x14, 0x53, 0x2D), 2));
        painter.setBrush(QColor::fromRgba(m_online ? AppTheme::Color::online : AppTheme::Color::error));
        painter.drawEllipse(QRectF(33, 33, 11, 11));
    }

private:
    bool m_online;
};

// The header's connectivity pill: a dot and "Online" or "Offline".
QFrame *homeConnectivityPill(bool online, QWidget *parent)
{
    auto *pill = new QFrame(parent);
    pill->setObjectName(QStringLiteral("homeConnectivity"));
    const QColor fill = online ? QColor(0x15, 0x80, 0x3D) : QColor(0xB9, 0x1C, 0x1C);
    pill->setStyleSheet(QStringLiteral("QFrame#homeConnectivity { background: %1; border-radius: 12px; }").arg(fill.name()));
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(6);
    row->addWidget(AppIcon::label(QStringLiteral("dot"), 8, Qt::white, pill), 0, Qt::AlignVCenter);
    QLabel *text = HomeUi::text(L10n::tr(online ? QStringLiteral("Online") : QStringLiteral("Offline")), 12, Qt::white, true, pill);
    text->setObjectName(QStringLiteral("homeConnectivityText"));
    text->setWordWrap(false);
    row->addWidget(text);
    return pill;
}

// The outermost navigator around `context` (the one whose start route is "/").
Navigator *homeRootNavigator(QWidget *context)
{
    Navigator *outermost = nullptr;
    for (QWidget *w = context; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<Navigator *>(w))
            outermost = navigator;
    return outermost ? outermost : SafeNavigation::navigatorOf(context);
}

} // namespace

AggregatorIntakeScreen::AggregatorIntakeScreen(AppState &state, bool inWorkstation, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_inWorkstation(inWorkstation)
{
    setObjectName(QStringLiteral("aggregatorIntakeScreen"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #F8FAFC; }"));
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("homeContentHolder"));
    m_holder = new QVBoxLayout(holder);
    m_holder->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidget(holder);
    root->addWidget(m_scroll);

    QPointer<AggregatorIntakeScreen> self(this);
    m_listener = m_state.addListener([self] {
        if (self)
            self->rebuild();
    });
    // First enabling without a rebuild of its own, then the timers and the first check.
    setDashboardEnabled(!m_state.isAggregatorActivityRestricted(), false);
    configureApplicationStatusRefresh();
    if (!m_state.hasRecentFacilityWorkspaceAccessCheck())
        refreshApplicationStatus(true, false);
    // What the first check and the listeners asked for while the page was being made is
    // built once, from the state as it now stands.
    m_constructing = false;
    rebuild();
}

AggregatorIntakeScreen::~AggregatorIntakeScreen()
{
    dispose();
    m_state.removeListener(m_listener);
}

void AggregatorIntakeScreen::dispose()
{
    m_dashboardTimer.reset();
    m_statusTimer.reset();
}

QString AggregatorIntakeScreen::dashboardErrorText() const
{
    return m_error ? UserErrorText::loadMessage(m_error, QStringLiteral("Collection-hub dashboard")) : QString();
}

bool AggregatorIntakeScreen::isDesktopLayout() const
{
    return m_inWorkstation || DesktopModalHelper::isDesktop(this);
}

void AggregatorIntakeScreen::setDashboardEnabled(bool enabled, bool notify)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_dashboardTimer.reset();
    if (enabled) {
        m_loading = true;
        if (notify)
            rebuild();
        refreshDashboard(true);
        m_dashboardTimer = TimerFactory::current().createTimer();
        connect(m_dashboardTimer.get(), &Timer::timeout, this, [this] { refreshDashboard(false); });
        m_dashboardTimer->start(kHomeDashboardInterval);
    } else {
        m_dashboard.reset();
        m_error = nullptr;
        m_loading = false;
        if (notify)
            rebuild();
    }
}

QCoro::Task<> AggregatorIntakeScreen::refreshDashboard(bool initial)
{
    if (!m_enabled)
        co_return;
    if (!m_state.isOnline) {
        if (initial) {
            m_loading = false;
            m_error = std::make_exception_ptr(StateError(homeFacilityWords(m_state.activePrimaryFacilityType).offlineError));
            rebuild();
        }
        co_return;
    }
    QPointer<AggregatorIntakeScreen> self(this);
    AppState *state = &m_state;
    std::exception_ptr failure;
    QVariantMap loaded;
    try {
        loaded = co_await state->loadCollectionHubDashboard();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->m_enabled)
        co_return;
    if (failure) {
        // Only a first load with nothing on screen shows its failure; later ones keep the data.
        if (initial && !self->m_dashboard) {
            self->m_error = failure;
            self->m_loading = false;
            self->rebuild();
        }
        co_return;
    }
    if (self->m_dashboard && homeJson(*self->m_dashboard) == homeJson(loaded) && !self->m_loading && !self->m_error)
        co_return;
    self->m_dashboard = loaded;
    self->m_error = nullptr;
    self->m_loading = false;
    self->rebuild();
}

QCoro::Task<> AggregatorIntakeScreen::refreshApplicationStatus(bool refreshFacilityWorkspaceAccess, bool showFeedback)
{
    if (!m_state.isOnline) {
        if (showFeedback)
            AppSnackBar::showMessage(this, QStringLiteral("Connect to the internet to check your application status."));
        co_return;
    }
    QPointer<AggregatorIntakeScreen> self(this);
    AppState *state = &m_state;
    m_statusRefreshing = true;
    rebuild();
    try {
        co_await state->loadUserEnrollments(refreshFacilityWorkspaceAccess, refreshFacilityWorkspaceAccess);
    } catch (...) {
        // The enrolment loader logs and absorbs its own failures; the check still ends.
    }
    if (!self)
        co_return;
    self->m_statusRefreshing = false;
    self->m_lastStatusCheck = Clock::current().now();
    self->rebuild();
    if (showFeedback)
        AppSnackBar::showMessage(self, QStringLiteral("Application status is up to date."));
}

void AggregatorIntakeScreen::configureApplicationStatusRefresh()
{
    if (m_state.aggregatorAccessState() == AggregatorAccessState::underReview) {
        if (m_statusTimer)
            return;
        m_statusTimer = TimerFactory::current().createTimer();
        connect(m_statusTimer.get(), &Timer::timeout, this, [this] { refreshApplicationStatus(false, false); });
        m_statusTimer->start(kHomeStatusInterval);
        return;
    }
    m_statusTimer.reset();
}

void AggregatorIntakeScreen::scheduleAfterFrame()
{
    if (m_afterFramePending)
        return;
    m_afterFramePending = true;
    QPointer<AggregatorIntakeScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->afterFrame();
    });
}

void AggregatorIntakeScreen::afterFrame()
{
    m_afterFramePending = false;
    if (m_state.facilityWorkspaceLoadingCount() == 0)
        setDashboardEnabled(!m_state.isAggregatorActivityRestricted());
    configureApplicationStatusRefresh();
}

void AggregatorIntakeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isDesktopLayout() != m_lastDesktop)
        rebuild();
}

void AggregatorIntakeScreen::rebuild()
{
    if (m_constructing)
        return;
    ++m_buildCount;
    m_lastDesktop = isDesktopLayout();
    applyPullToRefresh();
    QWidget *content = m_lastDesktop ? buildDesktop() : buildPhone();
    const int scrollY = m_scroll->verticalScrollBar()->value();
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    m_holder->addWidget(content);
    m_scroll->verticalScrollBar()->setValue(scrollY);
    scheduleAfterFrame();
}

void AggregatorIntakeScreen::applyPullToRefresh()
{
    PullToRefresh *pull = PullToRefresh::of(m_scroll);
    if (m_lastDesktop && !pull) {
        PullToRefresh::attach(m_scroll, [this] { return pullToRefresh(); });
    } else if (!m_lastDesktop && pull) {
        delete pull->indicator();
        delete pull;
    }
}

QCoro::Task<> AggregatorIntakeScreen::pullToRefresh()
{
    QPointer<AggregatorIntakeScreen> self(this);
    co_await refreshDashboard(false);
    if (!self)
        co_return;
    co_await self->refreshApplicationStatus(false, false);
}

// ---- Layouts ----

QWidget *AggregatorIntakeScreen::buildPhone()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("homePhone"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 16);
    col->setSpacing(14);
    col->addWidget(buildPhoneHeader());
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(14);
    col->addLayout(body);
    if (m_state.facilityWorkspaceLoadingCount() > 0) {
        body->addWidget(new BusySpinner(28, HomeUi::kGreen, page), 0, Qt::AlignHCenter);
        body->addWidget(HomeUi::text(QStringLiteral("Loading facility workspace…"), 14, HomeUi::kMuted, false, page), 0, Qt::AlignHCenter);
    } else if (!m_state.isAggregatorActivityRestricted()) {
        if (m_loading && !m_dashboard)
            body->addWidget(new BusySpinner(28, HomeUi::kGreen, page), 0, Qt::AlignHCenter);
        else if (!m_dashboard)
            body->addWidget(buildOverviewError());
        else
            body->addWidget(buildOverviewCard());
        // The line speaks of shown data: it follows a held record only.
        if (!m_state.isOnline && m_dashboard) {
            QLabel *offline = HomeUi::text(homeFacilityWords(m_state.activePrimaryFacilityType).offlineLine, 12, HomeUi::kMuted,
                                           false, page);
            offline->setObjectName(QStringLiteral("homeOfflineLine"));
            body->addWidget(offline);
        }
        body->addWidget(HomeUi::text(L10n::tr(QStringLiteral("Quick Actions")), 17, HomeUi::kInk, true, page));
        body->addWidget(buildQuickActions(false));
        body->addWidget(HomeUi::text(L10n::tr(QStringLiteral("Recent Intake")), 17, HomeUi::kInk, true, page));
        body->addWidget(buildRecentIntakeList());
    } else {
        body->addWidget(buildApplicationWorkspace(false));
    }
    col->addStretch(1);
    return page;
}

QWidget *AggregatorIntakeScreen::buildDesktop()
{
    auto *outer = new QWidget;
    outer->setObjectName(QStringLiteral("homeDesktop"));
    auto *h = new QHBoxLayout(outer);
    h->setContentsMargins(24, 20, 24, 24);
    auto *column = new QWidget(outer);
    column->setMaximumWidth(1280);
    h->addWidget(column);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(18);
    if (m_state.facilityWorkspaceLoadingCount() > 0) {
        col->addWidget(new BusySpinner(28, HomeUi::kGreen, column), 0, Qt::AlignHCenter);
        col->addWidget(HomeUi::text(QStringLiteral("Loading facility workspace…"), 14, HomeUi::kMuted, false, column), 0, Qt::AlignHCenter);
    } else if (m_state.isAggregatorActivityRestricted()) {
        col->addWidget(buildApplicationWorkspace(true));
    } else {
        col->addWidget(buildDesktopHeader());
        if (m_loading && !m_dashboard) {
            col->addWidget(new BusySpinner(28, HomeUi::kGreen, column), 0, Qt::AlignHCenter);
        } else if (!m_dashboard) {
            // Without the live record the actions and the recent intake, which are read on
            // this device, are still offered.
            col->addWidget(buildOverviewError());
            col->addWidget(buildQuickActions(true));
            col->addWidget(buildRecentIntakeTable());
        } else {
            col->addWidget(buildKpiRow());
            col->addWidget(buildQuickActions(true));
            auto *row = new QHBoxLayout;
            row->setSpacing(18);
            row->addWidget(buildRecentIntakeTable(), 13);
            row->addWidget(buildStoragePanel(), 7, Qt::AlignTop);
            col->addLayout(row);
        }
    }
    col->addStretch(1);
    return outer;
}

// ---- Pieces ----

QWidget *AggregatorIntakeScreen::buildPhoneHeader()
{
    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("homePhoneHeader"));
    header->setFixedHeight(90);
    header->setStyleSheet(QStringLiteral("QFrame#homePhoneHeader { background: #14532D; }"));
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(16, 12, 16, 12);
    h->setSpacing(12);
    const QString first = m_state.sessionName.trimmed().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    const QString name = first.isEmpty() ? L10n::tr(QStringLiteral("Operator")) : first;

    auto *avatar = new HomeAvatarButton(HomeRules::initials(name), m_state.isBackendOnline(), header);
    QPointer<AggregatorIntakeScreen> self(this);
    connect(avatar, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->showLogoutDialog();
    });
    h->addWidget(avatar);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(HomeUi::text(L10n::tr(HomeRules::greeting(Clock::current().now().time().hour())), 12, QColor(0xD1, 0xFA, 0xE5), false, header));
    const QString nameLine = name + QStringLiteral(" \U0001F44B");
    auto *nameLabel = new QLabel(header);
    nameLabel->setObjectName(QStringLiteral("homeGreetingName"));
    QFont f = nameLabel->font();
    f.setPointSizeF(HomeRules::headerFontSize(nameLine));
    f.setBold(true);
    nameLabel->setFont(f);
    // The bundled fonts have no waving hand: it is drawn as the app's own picture.
    FarmerUi::setWavingText(nameLabel, nameLine, QFontMetrics(f).height());
    nameLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addWidget(nameLabel, 0);
    if (!m_state.isAggregatorActivityRestricted()) {
        QLabel *badge = AppIcon::label(QStringLiteral("verified_user"), 16, QColor(0xF5, 0xB3, 0x01), header);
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

QWidget *AggregatorIntakeScreen::buildOverviewCard()
{
    QBoxLayout *box = nullptr;
    QFrame *card = HomeUi::card(nullptr, &box, QColor(0x14, 0x53, 0x2D), QColor(0x14, 0x53, 0x2D));
    card->setObjectName(QStringLiteral("homeOverview"));
    card->setStyleSheet(QStringLiteral("QFrame#homeOverview { background: #14532D; border-radius: 14px; }"));
    const QVariantMap &d = *m_dashboard;
    box->addWidget(HomeUi::text(HomeRules::overviewTitle(d), 18, Qt::white, true, card));
    QLabel *subtitle = HomeUi::text(HomeRules::overviewSubtitle(d), 13, QColor(0xD1, 0xFA, 0xE5), false, card);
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
        QLabel *value = HomeUi::text(s.value, 18, Qt::white, true, card);
        value->setObjectName(QStringLiteral("homeOverviewFigure"));
        value->setProperty("figure", QString::fromLatin1(s.label));
        col->addWidget(value);
        col->addWidget(HomeUi::text(L10n::tr(QLatin1String(s.label)), 11, QColor(0xBB, 0xF7, 0xD0), false, card));
        figures->addLayout(col, 1);
    }
    box->addLayout(figures);
    return card;
}

QWidget *AggregatorIntakeScreen::buildOverviewError()
{
    QBoxLayout *box = nullptr;
    QFrame *card = HomeUi::card(nullptr, &box, QColor(0xFE, 0xF2, 0xF2), QColor(0xFE, 0xCA, 0xCA));
    card->setObjectName(QStringLiteral("homeOverviewError"));
    QLabel *label = HomeUi::text(homeFacilityWords(m_state.activePrimaryFacilityType).unavailable + dashboardErrorText(), 13,
                                 QColor(0x99, 0x1B, 0x1B), false, card);
    label->setObjectName(QStringLiteral("homeOverviewErrorText"));
    box->addWidget(label);
    return card;
}

QWidget *AggregatorIntakeScreen::buildDesktopHeader()
{
    auto *header = new QWidget;
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(HomeUi::text(L10n::tr(QStringLiteral("Intake Overview")), 24, HomeUi::kInk, true, header));
    const QString type = m_state.activePrimaryFacilityType;
    const QString badge = type == QLatin1String("wet_mill")   ? QStringLiteral("Wet mill")
                          : type == QLatin1String("dry_mill") ? QStringLiteral("Dry mill")
                                                              : QStringLiteral("Collection hub");
    auto *badgePill = new PillLabel(badge, HomeUi::kGreen, QColor(0xDC, 0xFC, 0xE7), 12, header);
    badgePill->setObjectName(QStringLiteral("homeFacilityTypeBadge"));
    titleRow->addWidget(badgePill);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    QStringList parts;
    const QVariantMap d = m_dashboard.value_or(QVariantMap());
    const QString county = d.value(QStringLiteral("county")).toString().trimmed();
    if (!county.isEmpty())
        parts.append(county);
    if (d.contains(QStringLiteral("storage_capacity_mt")) && !d.value(QStringLiteral("storage_capacity_mt")).isNull())
        parts.append(QString::number(d.value(QStringLiteral("storage_capacity_mt")).toDouble(), 'f', 0) + QStringLiteral(" MT declared capacity"));
    parts.append(QStringLiteral("Facility intake, grading & custody aggregation"));
    texts->addWidget(HomeUi::text(parts.join(QStringLiteral(" • ")), 13, HomeUi::kMuted, false, header));
    h->addLayout(texts, 1);
    h->addWidget(new PillLabel(m_state.isBackendOnline() ? QStringLiteral("Online Synced") : QStringLiteral("Offline Mode"),
                               m_state.isBackendOnline() ? HomeUi::kGreen : QColor(0xDC, 0x26, 0x26),
                               m_state.isBackendOnline() ? QColor(0xDC, 0xFC, 0xE7) : QColor(0xFE, 0xE2, 0xE2), 12, header));
    auto *refresh = new QToolButton(header);
    refresh->setObjectName(QStringLiteral("homeRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh Hub Data"));
    refresh->setIcon(AppIcon::icon(QStringLiteral("refresh"), 20, HomeUi::kSlate));
    refresh->setFixedSize(36, 36);
    // The theme's rounded icon button, not the stock square frame.
    refresh->setCursor(Qt::PointingHandCursor);
    refresh->setStyleSheet(QStringLiteral("QToolButton { background: white; border: 1px solid #E2E8F0; border-radius: 10px; }"
                                          "QToolButton:hover { background: #F1F5F9; }"));
    QPointer<AggregatorIntakeScreen> self(this);
    connect(refresh, &QToolButton::clicked, this, [self] {
        if (!self)
            return;
        self->refreshDashboard(false);
        self->refreshApplicationStatus(false, true);
    });
    h->addWidget(refresh);
    return header;
}

QWidget *AggregatorIntakeScreen::buildKpiRow()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("homeKpiRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(16);
    const QVariantMap &d = *m_dashboard;
    const QList<BatchItem> batches = m_state.batches();
    const double receivedKg = HomeRules::receivedWeightKg(d, batches);
    const double capacity = HomeRules::capacityMt(d);
    const double tonnes = receivedKg / 1000.0;
    struct Kpi {
        QString title, value, subtitle, icon;
        QColor accent, fill;
        std::optional<AggregatorDesktopView> view;
    };
    const Kpi kpis[] = {
        {QStringLiteral("Received Batches"), QString::number(HomeRules::receivedBatchCount(d, batches)),
         QStringLiteral("Farmer deliveries in inventory"), QStringLiteral("inventory_box"), QColor(0x25, 0x63, 0xEB),
         QColor(0xEF, 0xF6, 0xFF), AggregatorDesktopView::batches},
        {QStringLiteral("Total Received Weight"), HomeRules::weightFigure(receivedKg),
         QString::number(receivedKg, 'f', 1) + QStringLiteral(" kg net intake"), QStringLiteral("scale"), HomeUi::kGreen,
         QColor(0xF0, 0xFD, 0xF4), std::nullopt},
        {QStringLiteral("Open Aggregated Lots"), QString::number(d.value(QStringLiteral("open_lot_count")).toInt()),
         QStringLiteral("Active assembly & milling lots"), QStringLiteral("layers"), QColor(0x7C, 0x3A, 0xED),
         QColor(0xF5, 0xF3, 0xFF), AggregatorDesktopView::aggregateLots},
        {QStringLiteral("Storage Utilization"), QString::number(HomeRules::utilisationPercent(receivedKg, capacity), 'f', 1) + QLatin1Char('%'),
         QString::number(tonnes, 'f', 1) + QStringLiteral(" / ") + QString::number(capacity, 'f', 0) + QStringLiteral(" MT capacity"),
         QStringLiteral("warehouse"), QColor(0xD9, 0x77, 0x06), QColor(0xFF, 0xFB, 0xEB), std::nullopt},
    };
    QPointer<AggregatorIntakeScreen> self(this);
    for (const Kpi &k : kpis) {
        QBoxLayout *box = nullptr;
        QFrame *card = HomeUi::card(row, &box);
        card->setObjectName(QStringLiteral("homeKpiCard"));
        card->setProperty("kpiTitle", k.title);
        auto *top = new QHBoxLayout;
        top->addWidget(AppIcon::label(k.icon, 22, k.accent, card));
        if (k.view) {
            // A card that opens a view says so with an arrow beside its icon.
            QLabel *arrow = AppIcon::label(QStringLiteral("arrow_forward"), 16, k.accent, card);
            arrow->setObjectName(QStringLiteral("kpiOpen"));
            top->addWidget(arrow);
            const AggregatorDesktopView view = *k.view;
            HomeUi::makeTappable(card, [self, view] {
                if (self)
                    self->m_state.setAggregatorDesktopView(view);
            });
        }
        top->addStretch(1);
        box->addLayout(top);
        QLabel *value = HomeUi::text(k.value, 22, HomeUi::kInk, true, card);
        value->setObjectName(QStringLiteral("kpiValue"));
        box->addWidget(value);
        box->addWidget(HomeUi::text(k.title, 13, HomeUi::kSlate, true, card));
        box->addWidget(HomeUi::text(k.subtitle, 12, HomeUi::kMuted, false, card));
        h->addWidget(card, 1);
    }
    return row;
}

QWidget *AggregatorIntakeScreen::buildRecentIntakeList()
{
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("homeRecentIntake"));
    auto *col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    const QList<BatchItem> batches = homeBatchesAtFacility(m_state);
    if (batches.isEmpty()) {
        col->addWidget(HomeUi::text(L10n::tr(QStringLiteral("No received batches yet.")), 13, HomeUi::kMuted, false, list));
        return list;
    }
    const QDate today = Clock::current().now().date();
    const auto groups = BatchViews::grouped(batches, [today](const QDateTime &t) { return BatchViews::recentGroupHeader(t, today); });
    for (const auto &group : groups) {
        auto *titleRow = new QHBoxLayout;
        QLabel *title = HomeUi::text(L10n::tr(group.first), 12, HomeUi::kMuted, true, list);
        title->setObjectName(QStringLiteral("recentGroupTitle"));
        title->setWordWrap(false);
        titleRow->addWidget(title);
        auto *rule = new QFrame(list);
        rule->setFrameShape(QFrame::HLine);
        rule->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
        titleRow->addWidget(rule, 1);
        col->addLayout(titleRow);
        for (const BatchItem &b : group.second) {
            QBoxLayout *box = nullptr;
            QFrame *card = HomeUi::card(list, &box, Qt::white, QColor(0xE2, 0xE8, 0xF0), 12);
            card->setProperty("batchId", b.batchId);
            auto *h = new QHBoxLayout;
            box->addLayout(h);
            h->addWidget(AppIcon::label(QStringLiteral("coffee"), 26, HomeUi::kGreen, card));
            auto *mid = new QVBoxLayout;
            mid->addWidget(HomeUi::text(b.plotName, 14, HomeUi::kInk, true, card));
            mid->addWidget(HomeUi::text(L10n::tr(QStringLiteral("Coffee")) + QStringLiteral(" • ") + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), b.bags, L10n::Noun::bag)
                                            + QStringLiteral(" • ") + L10n::tr(b.grade),
                                        12, HomeUi::kMuted, false, card));
            h->addLayout(mid, 1);
            auto *right = new QVBoxLayout;
            if (b.effectiveStatus() == QLatin1String("allocated"))
                right->addWidget(HomeUi::text(L10n::tr(QStringLiteral("Allocated to a lot")), 11, HomeUi::kGreen, true, card), 0, Qt::AlignRight);
            right->addWidget(HomeUi::text(QString::number(b.weight, 'f', 1) + QStringLiteral(" KG"), 14, HomeUi::kInk, true, card), 0, Qt::AlignRight);
            QLabel *when = HomeUi::text(b.timestamp.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), 11,
                                        HomeUi::kMuted, false, card);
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
    QFrame *card = HomeUi::card(nullptr, &box);
    card->setObjectName(QStringLiteral("homeRecentTable"));
    const QList<BatchItem> batches = homeBatchesAtFacility(m_state);
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(HomeUi::text(QStringLiteral("Recent Produce Intake"), 16, HomeUi::kInk, true, card));
    const AppLocalizations *english = L10n::forLocale(QStringLiteral("en_KE"));
    titles->addWidget(HomeUi::text(L10n::countOf(english, batches.size(), L10n::Noun::delivery) + QStringLiteral(" currently received at facility"), 12,
                                   HomeUi::kMuted, false, card));
    head->addLayout(titles, 1);
    auto *all = new QPushButton(QStringLiteral("View all in Batches"), card);
    all->setFlat(true);
    all->setObjectName(QStringLiteral("homeViewAllBatches"));
    all->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #15803D; font-weight: 600; border: none; padding: 4px 8px; }"));
    QPointer<AggregatorIntakeScreen> self(this);
    auto openBatches = [self] {
        if (self)
            self->m_state.setAggregatorDesktopView(AggregatorDesktopView::batches);
    };
    connect(all, &QPushButton::clicked, this, openBatches);
    head->addWidget(all, 0, Qt::AlignTop);
    box->addLayout(head);
    if (batches.isEmpty()) {
        box->addWidget(HomeUi::text(QStringLiteral("No produce received yet today."), 14, HomeUi::kInk, true, card));
        box->addWidget(HomeUi::text(QStringLiteral("Use Receive Produce to scan or enter incoming farmer deliveries."), 12, HomeUi::kMuted, false, card));
        return card;
    }
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const char *columns[] = {"BATCH / ORIGIN", "COMMODITY", "WEIGHT / BAGS", "GRADE & MOISTURE", "STATUS"};
    for (int c = 0; c < 5; ++c)
        grid->addWidget(HomeUi::text(QLatin1String(columns[c]), 11, HomeUi::kMuted, true, card), 0, c);
    int r = 1;
    for (const BatchItem &b : batches.mid(0, 6)) {
        auto two = [card](const QString &a, const QString &b2, const QColor &second = HomeUi::kMuted) {
            auto *w = new QWidget(card);
            auto *v = new QVBoxLayout(w);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(1);
            v->addWidget(HomeUi::text(a, 13, HomeUi::kInk, true, w));
            v->addWidget(HomeUi::text(b2, 12, second, false, w));
            return w;
        };
        grid->addWidget(two(b.batchId, b.plotName.isEmpty() ? QStringLiteral("Primary Plot") : b.plotName), r, 0);
        grid->addWidget(HomeUi::text(b.commodity + QStringLiteral(" • ") + b.variety, 13, HomeUi::kInk, false, card), r, 1);
        grid->addWidget(two(QString::number(b.weight, 'f', 1) + QStringLiteral(" kg"), L10n::countOf(english, b.bags, L10n::Noun::bag)), r, 2);
        grid->addWidget(two(b.grade, QString::number(b.moisture, 'f', 1) + QLatin1Char('%'),
                            b.moisture > 12.5 ? QColor::fromRgba(AppTheme::Color::warningText) : HomeUi::kGreen),
                        r, 3);
        const bool allocated = BatchViews::countsAsAllocated(b);
        grid->addWidget(new PillLabel(allocated ? QStringLiteral("Allocated") : QStringLiteral("Received"),
                                      allocated ? HomeUi::kGreen : QColor(0x25, 0x63, 0xEB),
                                      allocated ? QColor(0xDC, 0xFC, 0xE7) : QColor(0xDB, 0xEA, 0xFE), 11, card),
                        r, 4, Qt::AlignLeft);
        // Every cell of the row opens the batches view.
        for (int c = 0; c < 5; ++c) {
            QWidget *cell = grid->itemAtPosition(r, c)->widget();
            cell->setProperty("recentBatchId", b.batchId);
            HomeUi::makeTappable(cell, openBatches);
        }
        ++r;
    }
    box->addLayout(grid);
    return card;
}

QWidget *AggregatorIntakeScreen::buildStoragePanel()
{
    QBoxLayout *box = nullptr;
    QFrame *card = HomeUi::card(nullptr, &box);
    card->setObjectName(QStringLiteral("homeStoragePanel"));
    const QVariantMap &d = *m_dashboard;
    const double capacity = HomeRules::capacityMt(d);
    const double stored = HomeRules::storedKg(m_state.batches());
    box->addWidget(HomeUi::text(QStringLiteral("Facility Storage Capacity"), 16, HomeUi::kInk, true, card));
    box->addWidget(HomeUi::text(QString::number(stored / 1000.0, 'f', 1) + QStringLiteral(" MT stored  ·  ")
                                    + QString::number(capacity, 'f', 0) + QStringLiteral(" MT max"),
                                13, HomeUi::kSlate, false, card));
    const double fill = HomeRules::storageFill(stored, capacity);
    auto *bar = new QProgressBar(card);
    bar->setObjectName(QStringLiteral("homeStorageBar"));
    bar->setRange(0, 1000);
    bar->setValue(int(fill * 1000));
    bar->setTextVisible(false);
    bar->setFixedHeight(10);
    bar->setProperty("barColor", HomeRules::storageBarColor(fill).name());
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: #E2E8F0; border: none; border-radius: 5px; }"
                                      " QProgressBar::chunk { background: %1; border-radius: 5px; }")
                           .arg(HomeRules::storageBarColor(fill).name()));
    box->addWidget(bar);
    box->addWidget(HomeUi::detailRow(QStringLiteral("Operating Permit"), HomeRules::complianceValue(d, QStringLiteral("permit_number")), card));
    box->addWidget(HomeUi::detailRow(QStringLiteral("Tax ID / PIN"), HomeRules::complianceValue(d, QStringLiteral("kra_pin")), card));
    box->addWidget(HomeUi::detailRow(QStringLiteral("Registered Commodities"), HomeRules::complianceValue(d, QStringLiteral("commodities")), card));
    return card;
}

QCoro::Task<> AggregatorIntakeScreen::showLogoutDialog()
{
    QPointer<AggregatorIntakeScreen> self(this);
    AppState *state = &m_state;
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Lock App");
    options.titleIcon = QStringLiteral("lock");
    options.desktopMaxWidth = 420;
    options.expandBody = false;
    const QString lockText = LockTexts::lockAppReturn(m_state.isBiometricCheckAvailable());
    const ResponsiveModal::BodyBuilder body = [lockText](ResponsiveModal *modal) -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("homeLockDialog"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(20, 4, 20, 20);
        column->setSpacing(16);
        column->addWidget(HomeUi::text(lockText, 14, HomeUi::kSlate,
                                       false, content));
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        QPushButton *cancel = homeButton(QStringLiteral("Cancel"), false, content);
        cancel->setObjectName(QStringLiteral("homeLockCancel"));
        QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->closeWith(false); });
        QPushButton *lock = homeButton(QStringLiteral("Lock App"), true, content);
        lock->setObjectName(QStringLiteral("homeLockConfirm"));
        QObject::connect(lock, &QPushButton::clicked, modal, [modal] { modal->closeWith(true); });
        buttons->addWidget(cancel);
        buttons->addWidget(lock);
        column->addLayout(buttons);
        return content;
    };
    const std::optional<QVariant> choice = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    if (!self || !choice || !choice->toBool())
        co_return;
    QPointer<Navigator> root(homeRootNavigator(self));
    co_await state->lockApp();
    // A home that went away meanwhile does not navigate.
    if (!self || !root)
        co_return;
    root->resetTo(QStringLiteral("/"));
}

void AggregatorIntakeScreen::runGated(const std::function<void()> &action)
{
    if (m_state.isAggregatorActivityRestricted()) {
        showAggregatorGateDialog(this, m_state);
        return;
    }
    action();
}

QWidget *AggregatorIntakeScreen::buildQuickActions(bool desktop)
{
    const bool dryMill = m_state.activePrimaryFacilityType == QLatin1String("dry_mill");
    QPointer<AggregatorIntakeScreen> self(this);
    // A tile goes to a view on the desktop, else to a route; `gated` false only for the sync centre.
    auto tile = [self, desktop](QString title, QString subtitle, QString icon, std::optional<AggregatorDesktopView> view, QString route,
                                QVariant argument = {}, bool gated = true) {
        RoleQuickActionItem item;
        item.title = title;
        item.subtitle = subtitle;
        item.icon = icon;
        item.accentColor = HomeUi::kGreen;
        item.backgroundColor = QColor(0xDC, 0xFC, 0xE7);
        item.onTap = [self, desktop, view, route, argument, gated] {
            if (!self)
                return;
            auto go = [self, desktop, view, route, argument] {
                if (desktop && view) {
                    self->m_state.setAggregatorDesktopView(*view);
                } else if (route == QLatin1String("#tab1")) {
                    self->m_state.setTabIndex(1);
                } else if (Navigator *nav = SafeNavigation::navigatorOf(self)) {
                    nav->pushNamed(route, argument);
                }
            };
            if (gated)
                self->runGated(go);
            else
                go();
        };
        return item;
    };
    using V = AggregatorDesktopView;
    QuickActionGroup first{L10n::tr(QStringLiteral("Intake & Floor Operations")),
                           dryMill ? QStringLiteral("Inter-facility parchment receipt, milling runs, and dispatch")
                                   : QStringLiteral("Weigh incoming coffee, inspect batches, manage lots & wet mill runs"),
                           {}};
    if (dryMill)
        first.items.append(tile(QStringLiteral("Receive Parchment"), QStringLiteral("Scan waybill QR"), QStringLiteral("move_to_inbox"),
                                V::receiveProduceScan, QStringLiteral("/aggregator/receive-produce"),
                                QVariantMap{{QStringLiteral("mode"), QStringLiteral("scan")}}));
    else
        first.items.append(tile(L10n::tr(QStringLiteral("receive_produce")), QStringLiteral("Weigh & inspect"), QStringLiteral("move_to_inbox"),
                                V::receiveProduceWalkin, QStringLiteral("/aggregator/receive-produce")));
    first.items.append(tile(L10n::tr(QStringLiteral("Lots")), QStringLiteral("Combine batches"), QStringLiteral("layers"), V::aggregateLots,
                            QStringLiteral("/aggregator/aggregate-lots")));
    if (dryMill)
        first.items.append(tile(QStringLiteral("Hulling Runs"), QStringLiteral("Milling floor"), QStringLiteral("factory"), V::processingRuns,
                                QStringLiteral("/aggregator/processing-runs")));
    if (!m_state.hasFacilityStaffWorkspaceAccess || m_state.canAccessProcessingHub())
        first.items.append(tile(L10n::tr(QStringLiteral("Processing Hub")), dryMill ? QStringLiteral("Hulling & QA") : QStringLiteral("Wet & dry mills"),
                                QStringLiteral("hub"), V::processingHub, QStringLiteral("/aggregator/processing-hub")));
    first.items.append(tile(L10n::tr(QStringLiteral("Dispatch")), dryMill ? QStringLiteral("Grade dispatch") : QStringLiteral("Transfer produce"),
                            QStringLiteral("local_shipping"), dryMill ? std::optional<V>(V::processingDispatch) : std::nullopt,
                            dryMill ? QStringLiteral("/aggregator/grade-dispatch") : QStringLiteral("/coop_dispatch")));
    QuickActionGroup second;
    if (dryMill) {
        second = {QStringLiteral("Milling Operations & Logistics"), QStringLiteral("Facility staff, compliance documents, dispatch records, and sync"), {}};
        second.items = {tile(L10n::tr(QStringLiteral("more_facility_staff")), QStringLiteral("Staff & duties"), QStringLiteral("people"), V::facilityStaff,
                             QStringLiteral("/aggregator/facility-staff")),
                        tile(QStringLiteral("Compliance Docs"), QStringLiteral("Miller credentials"), QStringLiteral("verified_user"),
                             V::processingCompliance, QStringLiteral("/aggregator/processing")),
                        tile(L10n::tr(QStringLiteral("more_dispatch_history")), QStringLiteral("Outward records"), QStringLiteral("history"),
                             V::dispatchHistory, QStringLiteral("/aggregator/dispatch-history")),
                        tile(QStringLiteral("Quality Releases"), QStringLiteral("Graded releases"), QStringLiteral("fact_check"),
                             V::processingQuality, QStringLiteral("/aggregator/quality-releases")),
                        tile(QStringLiteral("Sync Center"), QStringLiteral("Cloud transfers"), QStringLiteral("cloud_sync"), V::syncCenter,
                             QStringLiteral("/sync_center"), {}, false)};
    } else {
        second = {L10n::tr(QStringLiteral("Commercial & Hub Management")), QStringLiteral("Member advances, farmer roster import, directories and archive"), {}};
        second.items = {tile(L10n::tr(QStringLiteral("Finance Workspace")), QStringLiteral("Member advances"), QStringLiteral("wallet"),
                             V::financeWorkspace, QStringLiteral("/aggregator/finance")),
                        tile(L10n::tr(QStringLiteral("more_facility_duvevor")), QStringLiteral("Growers list"), QStringLiteral("people"),
                             std::nullopt, QStringLiteral("/aggregator/duvevor")),
                        tile(L10n::tr(QStringLiteral("Add Duvevor")), QStringLiteral("Import roster"), QStringLiteral("person_add"), std::nullopt,
                             QStringLiteral("/aggregator/farmer-roster-import")),
                        tile(L10n::tr(QStringLiteral("more_agrovet_partnerships")), QStringLiteral("Input partners"), QStringLiteral("handshake"),
                             std::nullopt, QStringLiteral("/aggregator/partnerships")),
                        tile(L10n::tr(QStringLiteral("View Batches")), QStringLiteral("Intake archive"), QStringLiteral("inventory_box"), V::batches,
                             QStringLiteral("#tab1"))};
    }
    auto *actions = new ResponsiveRoleQuickActions(first, second);
    actions->setObjectName(QStringLiteral("homeQuickActions"));
    return actions;
}

QWidget *AggregatorIntakeScreen::buildApplicationWorkspace(bool wide)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("applicationWorkspace"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    const AggregatorAccessState access = m_state.aggregatorAccessState();
    const QVariantMap row = m_state.enrollmentForRole(UserRole::aggregator).value_or(QVariantMap());
    const std::optional<QString> role = HomeRules::facilityRoleLabel(row.value(QStringLiteral("primary_facility_type")).toString());
    const ApplicationStatusCard status = HomeRules::statusCard(access, role);

    QBoxLayout *box = nullptr;
    QFrame *statusCard = HomeUi::card(page, &box, status.color.lighter(190), status.color.lighter(150));
    statusCard->setObjectName(QStringLiteral("applicationStatusCard"));
    auto *statusRow = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    statusRow->addWidget(AppIcon::label(status.icon, 30, status.color, statusCard), 0, Qt::AlignTop);
    auto *statusTexts = new QVBoxLayout;
    QLabel *title = HomeUi::text(status.title, 17, HomeUi::kInk, true, statusCard);
    title->setObjectName(QStringLiteral("applicationStatusTitle"));
    statusTexts->addWidget(title);
    statusTexts->addWidget(HomeUi::text(status.message, 13, HomeUi::kSlate, false, statusCard));
    const QString submitted = row.value(QStringLiteral("submitted_at")).toString().trimmed();
    if (!submitted.isEmpty()) {
        QLabel *line = HomeUi::text(QStringLiteral("Submitted: ") + HomeRules::formatApplicationDate(submitted), 12, HomeUi::kSlate, false,
                                    statusCard);
        line->setObjectName(QStringLiteral("applicationSubmitted"));
        if (wide) {
            auto *submittedRow = new QHBoxLayout;
            submittedRow->setSpacing(6);
            QLabel *clock = AppIcon::label(QStringLiteral("schedule"), 14, HomeUi::kSlate, statusCard);
            clock->setObjectName(QStringLiteral("applicationSubmittedClock"));
            submittedRow->addWidget(clock, 0, Qt::AlignVCenter);
            submittedRow->addWidget(line, 1);
            statusTexts->addLayout(submittedRow);
        } else {
            statusTexts->addWidget(line);
        }
    }
    statusRow->addLayout(statusTexts, 1);
    box->addLayout(statusRow);
    col->addWidget(statusCard);

    auto *cards = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    cards->setSpacing(14);
    QBoxLayout *progressBox = nullptr;
    QFrame *progress = HomeUi::card(page, &progressBox);
    progressBox->addWidget(HomeUi::text(QStringLiteral("Approval progress"), 15, HomeUi::kInk, true, progress));
    for (const ApplicationProgressStep &step : HomeRules::progressSteps(access)) {
        auto *h = new QHBoxLayout;
        h->addWidget(AppIcon::label(step.done ? QStringLiteral("check_circle") : QStringLiteral("radio_unchecked"), 18,
                                    step.done ? HomeUi::kGreen : QColor(0x94, 0xA3, 0xB8), progress));
        h->addWidget(HomeUi::text(step.label, 13, HomeUi::kInk, step.done, progress), 1);
        if (!step.status.isEmpty())
            h->addWidget(HomeUi::text(step.status, 11, HomeUi::kMuted, false, progress));
        progressBox->addLayout(h);
    }
    cards->addWidget(progress, 3);
    const QString business = row.value(QStringLiteral("business_name")).toString().trimmed();
    const QString county = row.value(QStringLiteral("county")).toString().trimmed();
    const QVariant capacity = row.value(QStringLiteral("capacity_mt"));
    const bool hasCapacity = capacity.isValid() && !capacity.isNull() && !capacity.toString().isEmpty();
    if (!business.isEmpty() || !county.isEmpty() || hasCapacity || role) {
        QBoxLayout *detailsBox = nullptr;
        QFrame *details = HomeUi::card(page, &detailsBox);
        details->setObjectName(QStringLiteral("applicationDetails"));
        detailsBox->addWidget(HomeUi::text(QStringLiteral("Application details"), 15, HomeUi::kInk, true, details));
        if (!business.isEmpty())
            detailsBox->addWidget(HomeUi::detailRow(QStringLiteral("Facility"), business, details));
        if (!county.isEmpty())
            detailsBox->addWidget(HomeUi::detailRow(QStringLiteral("County"), county, details));
        if (hasCapacity)
            detailsBox->addWidget(HomeUi::detailRow(QStringLiteral("Declared capacity"), capacity.toString() + QStringLiteral(" MT"), details));
        if (role)
            detailsBox->addWidget(HomeUi::detailRow(QStringLiteral("Primary facility role"), *role, details));
        cards->addWidget(details, 2, Qt::AlignTop);
    }
    col->addLayout(cards);

    QPointer<AggregatorIntakeScreen> self(this);
    QPushButton *action = nullptr;
    if (HomeRules::isEditableApplication(access)) {
        action = homeButton(access == AggregatorAccessState::notStarted ? QStringLiteral("Start facility registration")
                                                                        : QStringLiteral("Continue registration"),
                            true, page);
        connect(action, &QPushButton::clicked, this, [self] {
            if (self)
                if (Navigator *nav = SafeNavigation::navigatorOf(self))
                    nav->pushNamed(QStringLiteral("/aggregator/register"));
        });
    } else {
        action = homeButton(m_statusRefreshing ? QStringLiteral("Checking status...") : QStringLiteral("Check application status"), false, page);
        action->setEnabled(!m_statusRefreshing);
        if (m_statusRefreshing) {
            // A small spinner at the button's start while the check runs.
            auto *inside = new QHBoxLayout(action);
            inside->setContentsMargins(14, 0, 14, 0);
            auto *spinner = new BusySpinner(14, HomeUi::kGreen, action);
            spinner->setObjectName(QStringLiteral("applicationActionSpinner"));
            inside->addWidget(spinner, 0, Qt::AlignVCenter);
            inside->addStretch(1);
        }
        connect(action, &QPushButton::clicked, this, [self] {
            if (self)
                self->refreshApplicationStatus(false, true);
        });
    }
    action->setObjectName(QStringLiteral("applicationAction"));
    if (wide) {
        action->setMinimumWidth(220);
        action->setMaximumWidth(320);
        col->addWidget(action, 0, Qt::AlignLeft);
    } else {
        col->addWidget(action);
    }
    if (m_lastStatusCheck)
        col->addWidget(HomeUi::text(QStringLiteral("Last checked: ")
                                        + formatEnglishDateTime(m_lastStatusCheck->toLocalTime(), QStringLiteral("d/M/yyyy HH:mm")),
                                    12,
                                    HomeUi::kMuted, false, page));
    if (!m_state.isOnline)
        col->addWidget(HomeUi::text(QStringLiteral("Offline — showing the last saved application status. Connect to check for approval."), 12,
                                    QColor(0xB4, 0x53, 0x09), false, page));
    QLabel *closing = HomeUi::text(QStringLiteral("Live collection-hub inventory, batch metrics, and operational actions will appear after "
                                                  "facility approval."),
                                   12, HomeUi::kMuted, false, page);
    closing->setObjectName(QStringLiteral("applicationClosingNote"));
    col->addWidget(closing);
    return page;
}
