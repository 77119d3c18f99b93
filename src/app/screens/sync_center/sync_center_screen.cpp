#include "screens/sync_center/sync_center_screen.h"

#include "navigation/navigator.h"
#include "screens/kyc/kyc_ui.h"
#include "widgets/app_icon.h"
#include "screens/sync_center/sync_spinner.h"
#include "services/app_state.h"
#include "services/models/outbox_event.h"
#include "widgets/safe_navigation.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

QPushButton *trashButton(const char *name, QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("✕"), parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(QStringLiteral("Remove"));
    button->setFixedSize(36, 36);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #DC2626; background: #FEE2E2; border-radius: 18px; font-size: 16px; }"));
    return button;
}

struct EventLook {
    QString glyph;
    QRgb colour;
};

EventLook lookFor(const QString &tableName)
{
    if (tableName == QLatin1String("Plot"))
        return {QStringLiteral("▲"), KycUi::green};
    if (tableName == QLatin1String("HarvestBatch"))
        return {QStringLiteral("▣"), KycUi::amber};
    if (tableName == QLatin1String("FarmerProfile"))
        return {QStringLiteral("☺"), KycUi::blue};
    return {QStringLiteral("☁"), 0xFF166534};
}

} // namespace

SyncCenterScreen::SyncCenterScreen(AppState &state, bool embedded, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
{
    setObjectName(QStringLiteral("SyncCenterScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QFrame *bar = KycUi::topBar(QStringLiteral("Offline Sync Center"), !embedded, this, nullptr, &m_back);
    if (m_back) {
        m_back->setObjectName(QStringLiteral("syncBackButton"));
        connect(m_back, &QPushButton::clicked, this, [this] { SafeNavigation::popOrReplace(this); });
    }
    m_connection = new QLabel(bar);
    m_connection->setObjectName(QStringLiteral("syncConnectionIndicator"));
    bar->layout()->addWidget(m_connection);
    column->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("syncCenterBody"));
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(16, 16, 16, 16);

    // The status card keeps its spinner across rebuilds so a turning icon keeps turning.
    m_spinner = new SyncSpinner(content);
    connect(m_spinner, &SyncSpinner::clicked, this, [this] { triggerSync(); }, Qt::QueuedConnection);
    m_body = new QVBoxLayout;
    m_body->setSpacing(12);
    outer->addLayout(m_body);
    outer->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    m_listener = state.addListener([this] { render(); });
    render();
}

SyncCenterScreen::~SyncCenterScreen()
{
    m_state.removeListener(m_listener);
}

QString SyncCenterScreen::formatTime(const QDateTime &time)
{
    return QStringLiteral("%1/%2 %3:%4")
        .arg(time.date().day())
        .arg(time.date().month())
        .arg(time.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(time.time().minute(), 2, 10, QLatin1Char('0'));
}

void SyncCenterScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    renderTopBar(); // whether the navigator can go back is known once the page is shown
}

void SyncCenterScreen::renderTopBar()
{
    if (m_back) {
        Navigator *navigator = SafeNavigation::navigatorOf(this);
        m_back->setVisible(!m_embedded && navigator && navigator->canPop());
    }
    const bool online = m_state.isOnline;
    m_connection->setText(online ? QStringLiteral("● Online") : QStringLiteral("⊘ Offline"));
    m_connection->setProperty("online", online);
    m_connection->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(online ? QStringLiteral("#16A34A") : QStringLiteral("#DC2626")));
}

void SyncCenterScreen::render()
{
    renderTopBar();
    m_spinner->setParent(nullptr);
    KycUi::clearLayout(m_body);
    QWidget *parent = m_body->parentWidget();
    AppState &s = m_state;
    const bool online = s.isOnline;
    const int unsynced = s.totalUnsyncedCount();
    int unsyncedActivities = 0;
    for (const ActivityEntry &a : s.activityList)
        unsyncedActivities += a.isSynced ? 0 : 1;

    // 1. Queue status.
    QFrame *status = KycUi::card(parent);
    status->setObjectName(QStringLiteral("syncStatusCard"));
    auto *statusColumn = new QVBoxLayout(status);
    statusColumn->setContentsMargins(16, 14, 16, 14);
    auto *top = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    QLabel *count = KycUi::label(QString::number(unsynced) + QStringLiteral(" Unsynced Items"), 20, 700, KycUi::dark, status);
    count->setObjectName(QStringLiteral("syncUnsyncedCount"));
    texts->addWidget(count);
    QLabel *line = KycUi::label((online ? QStringLiteral("<span style='color:#16A34A'>●</span> Online (Ready to sync)")
                                        : QStringLiteral("<span style='color:#DC2626'>●</span> Offline mode active")),
                                13, 400, KycUi::grey, status);
    line->setTextFormat(Qt::RichText);
    line->setObjectName(QStringLiteral("syncStatusLine"));
    line->setProperty("plainText", online ? QStringLiteral("Online (Ready to sync)") : QStringLiteral("Offline mode active"));
    texts->addWidget(line);
    top->addLayout(texts, 1);
    m_spinner->setParent(status);
    m_spinner->setOnline(online);
    m_spinner->setSpinning(s.isSyncing);
    m_spinner->show();
    top->addWidget(m_spinner);
    statusColumn->addLayout(top);
    auto *divider = new QFrame(status);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #F1F5F9;"));
    statusColumn->addWidget(divider);
    auto *chips = new QHBoxLayout;
    QLabel *queueChip = KycUi::chip(QString::number(s.pendingOutboxEvents.size()) + QStringLiteral(" Outbox Queue"),
                                    QColor::fromRgba(KycUi::green), QColor::fromRgba(KycUi::lightGreen), status);
    queueChip->setObjectName(QStringLiteral("syncOutboxChip"));
    QLabel *logsChip = KycUi::chip(QString::number(unsyncedActivities) + QStringLiteral(" Unsynced Logs"),
                                   QColor::fromRgba(KycUi::amber), QColor::fromRgba(KycUi::lightAmber), status);
    logsChip->setObjectName(QStringLiteral("syncUnsyncedLogsChip"));
    chips->addWidget(queueChip);
    chips->addWidget(logsChip);
    chips->addStretch(1);
    statusColumn->addLayout(chips);
    m_body->addWidget(status);

    // 2. Conflict resolver.
    if (s.hasSyncConflict) {
        auto *panel = new QFrame(parent);
        panel->setObjectName(QStringLiteral("syncConflictPanel"));
        panel->setStyleSheet(QStringLiteral("QFrame#syncConflictPanel { background: #FFFBEB; border: 1px solid #FCD34D; border-radius: 14px; }"));
        auto *panelColumn = new QVBoxLayout(panel);
        if (s.conflictLocalData && s.conflictCloudData) {
            // Amber 700 on the pale panel reads at 4.9:1 (the lighter amber did not reach 4.5:1).
            auto *conflictHead = new QHBoxLayout;
            conflictHead->addWidget(AppIcon::label(QStringLiteral("warning"), 18, QColor(0xB4, 0x53, 0x09), panel));
            QLabel *conflictTitle = KycUi::label(QStringLiteral("Data Sync Conflict Detected"), 16, 700, 0xFFB45309, panel);
            conflictTitle->setObjectName(QStringLiteral("syncConflictTitle"));
            conflictHead->addWidget(conflictTitle, 1);
            panelColumn->addLayout(conflictHead);
            auto *boxes = new QHBoxLayout;
            auto box = [panel](const QString &heading, const QMap<QString, QString> &data, const char *name) {
                QFrame *b = KycUi::card(panel);
                b->setObjectName(QLatin1String(name));
                auto *c = new QVBoxLayout(b);
                c->addWidget(KycUi::label(heading, 12, 700, KycUi::grey, b));
                QLabel *title = KycUi::label(data.value(QStringLiteral("title")), 14, 700, KycUi::dark, b);
                title->setObjectName(QStringLiteral("syncConflictTitle"));
                c->addWidget(title);
                c->addWidget(KycUi::label(data.value(QStringLiteral("details")), 12, 400, KycUi::grey, b));
                return b;
            };
            boxes->addWidget(box(QStringLiteral("Phone Local Copy"), *s.conflictLocalData, "syncConflictLocal"));
            boxes->addWidget(box(QStringLiteral("Cloud Server Copy"), *s.conflictCloudData, "syncConflictCloud"));
            panelColumn->addLayout(boxes);
            auto *buttons = new QHBoxLayout;
            QPushButton *server = KycUi::secondaryButton(QStringLiteral("Use Server Copy"), panel);
            server->setObjectName(QStringLiteral("syncUseServerButton"));
            QPushButton *phone = KycUi::primaryButton(QStringLiteral("Keep Phone Copy"), panel);
            phone->setObjectName(QStringLiteral("syncKeepPhoneButton"));
            // One resolution per conflict: the buttons rest while one runs.
            const bool available = s.conflictEvent.has_value() && !s.isResolvingConflict;
            server->setEnabled(available);
            phone->setEnabled(available);
            AppState *state = &m_state;
            connect(server, &QPushButton::clicked, this, [state] { state->resolveConflict(false); });
            connect(phone, &QPushButton::clicked, this, [state] { state->resolveConflict(true); });
            buttons->addWidget(server);
            buttons->addWidget(phone);
            panelColumn->addLayout(buttons);
        }
        m_body->addWidget(panel);
    }

    // 3. Queue heading.
    auto *heading = new QHBoxLayout;
    heading->addWidget(KycUi::label(QStringLiteral("Pending Upload Queue"), 16, 700, KycUi::dark, parent), 1);
    if (unsynced > 0) {
        QLabel *hint = KycUi::label(QStringLiteral("Swipe or tap trash icon to remove"), 12, 400, KycUi::grey, parent);
        hint->setObjectName(QStringLiteral("syncSwipeHint"));
        heading->addWidget(hint);
    }
    m_body->addLayout(heading);

    // 4. The queue.
    QList<ActivityEntry> pendingActivities;
    for (const ActivityEntry &a : s.activityList) {
        if (!a.isSynced)
            pendingActivities.append(a);
    }
    if (s.pendingOutboxEvents.isEmpty() && pendingActivities.isEmpty()) {
        QFrame *done = KycUi::card(parent);
        done->setObjectName(QStringLiteral("syncAllSyncedCard"));
        auto *row = new QHBoxLayout(done);
        row->addWidget(KycUi::badge(QStringLiteral("✓"), Qt::white, QColor::fromRgba(KycUi::green), 28, done));
        row->addWidget(KycUi::label(QStringLiteral("All items are synced to cloud!"), 14, 600, KycUi::dark, done), 1);
        m_body->addWidget(done);
    }
    for (const OutboxEvent &event : s.pendingOutboxEvents) {
        QFrame *card = KycUi::card(parent);
        card->setObjectName(QStringLiteral("syncEventCard"));
        card->setProperty("eventId", event.id);
        auto *row = new QHBoxLayout(card);
        const EventLook look = lookFor(event.tableName);
        QColor tint = QColor::fromRgba(look.colour);
        tint.setAlpha(36);
        row->addWidget(KycUi::badge(look.glyph, QColor::fromRgba(look.colour), tint, 40, card));
        auto *texts = new QVBoxLayout;
        auto *titleRow = new QHBoxLayout;
        QLabel *title = KycUi::label(event.tableName.value() + QStringLiteral(" (") + event.action.value() + QLatin1Char(')'), 14, 700,
                                     KycUi::dark, card);
        title->setObjectName(QStringLiteral("syncEventTitle"));
        titleRow->addWidget(title);
        if (event.attempts > 0) {
            QLabel *badge = KycUi::chip(QStringLiteral("Attempt #") + QString::number(event.attempts),
                                        QColor::fromRgba(KycUi::red), QColor::fromRgba(KycUi::lightRed), card);
            badge->setObjectName(QStringLiteral("syncAttemptBadge"));
            titleRow->addWidget(badge);
        }
        titleRow->addStretch(1);
        texts->addLayout(titleRow);
        texts->addWidget(KycUi::label(QStringLiteral("Record ID: ") + event.recordId.value(), 12, 400, KycUi::grey, card));
        texts->addWidget(KycUi::label(QStringLiteral("Queued: ") + formatTime(event.timestamp.value()), 12, 400, KycUi::grey, card));
        row->addLayout(texts, 1);
        QPushButton *trash = trashButton("syncDeleteEventButton", card);
        const qint64 id = event.id;
        connect(trash, &QPushButton::clicked, this, [this, id] { deleteEvent(id); });
        row->addWidget(trash);
        m_body->addWidget(card);
    }
    for (const ActivityEntry &activity : pendingActivities) {
        const QString id = activity.id;
        const QString titleText = activity.title;
        QFrame *card = KycUi::card(parent);
        card->setObjectName(QStringLiteral("syncActivityCard"));
        card->setProperty("activityId", id);
        auto *row = new QHBoxLayout(card);
        row->addWidget(KycUi::badge(QStringLiteral("⋯"), QColor::fromRgba(KycUi::amber), QColor::fromRgba(KycUi::lightAmber), 40, card));
        auto *texts = new QVBoxLayout;
        texts->addWidget(KycUi::label(titleText, 14, 700, KycUi::dark, card));
        texts->addWidget(KycUi::label(activity.details, 12, 400, KycUi::grey, card));
        texts->addWidget(KycUi::label(QStringLiteral("Created: ") + formatTime(activity.timestamp),
                                      12, 400, KycUi::grey, card));
        row->addLayout(texts, 1);
        // An activity whose queued creation was removed can be queued again.
        if (s.isSupabaseActive() && !s.hasQueuedEventFor(QStringLiteral("ActivityItem"), id)) {
            QPushButton *again = KycUi::textButton(QStringLiteral("Queue again"), card);
            again->setObjectName(QStringLiteral("syncRequeueActivityButton"));
            AppState *state = &m_state;
            connect(again, &QPushButton::clicked, this, [state, id] { state->requeuePendingActivity(id); });
            row->addWidget(again);
        }
        QPushButton *trash = trashButton("syncDeleteActivityButton", card);
        connect(trash, &QPushButton::clicked, this, [this, id, titleText] { deleteActivity(id, titleText); });
        row->addWidget(trash);
        m_body->addWidget(card);
    }

    // 5. History.
    m_body->addWidget(KycUi::label(QStringLiteral("Sync History Logs"), 16, 700, KycUi::dark, parent));
    QPushButton *toggle = KycUi::secondaryButton(QStringLiteral("View Sync History (") + QString::number(s.syncLogs.size())
                                                     + QStringLiteral(" runs)") + (m_historyExpanded ? QStringLiteral("  ▲") : QStringLiteral("  ▼")),
                                                 parent);
    toggle->setObjectName(QStringLiteral("syncHistoryToggle"));
    connect(toggle, &QPushButton::clicked, this, [this] {
        m_historyExpanded = !m_historyExpanded;
        render();
    });
    m_body->addWidget(toggle);
    if (m_historyExpanded) {
        for (const QString &entry : s.syncLogs) {
            QLabel *logLine = KycUi::label(QStringLiteral("☁✓ ") + entry, 12, 400, KycUi::dark, parent);
            logLine->setObjectName(QStringLiteral("syncHistoryLine"));
            m_body->addWidget(logLine);
        }
    }
}

QCoro::Task<> SyncCenterScreen::triggerSync()
{
    if (m_state.isSyncing || !m_state.isOnline)
        co_return;
    QPointer<SyncCenterScreen> self(this);
    AppState *state = &m_state;
    m_spinner->setSpinning(true);
    co_await state->syncPendingActivities();
    if (self)
        m_spinner->setSpinning(state->isSyncing);
}

void SyncCenterScreen::deleteEvent(qint64 id)
{
    m_state.deleteOutboxEvent(id);
    KycUi::showNotice(this, QStringLiteral("Removed pending outbox event #") + QString::number(id), KycUi::Tone::success);
}

void SyncCenterScreen::deleteActivity(const QString &id, const QString &title)
{
    KycUi::showNotice(this, QStringLiteral("Removed pending upload for \"") + title + QLatin1Char('"'), KycUi::Tone::success);
    m_state.deletePendingActivity(id);
}
