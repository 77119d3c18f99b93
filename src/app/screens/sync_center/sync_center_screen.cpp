/*
 * Shows what still waits to be uploaded and lets the user sync, settle a conflict or remove an
 * entry. The constructor builds the fixed widgets, then registers render() as a listener on the
 * shared AppState; from there data flows one way, from the state through render() into labels,
 * models and the conflict panel. User actions go the other way: clicks call the state's methods,
 * and the page is brought up to date by the next render(). Several render steps remember what they
 * last showed and skip work when it is unchanged. The state is held by reference and must outlive
 * the page.
 */
#include "screens/sync_center/sync_center_screen.h"

#include "models/sync_center/sync_queue_models.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/sync_center/sync_queue_delegate.h"
#include "screens/sync_center/sync_spinner.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit.h"
#include "widgets/sync_list_view.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

// "1 Unsynced Item", "2 Unsynced Items".
QString syncCountText(qsizetype n, const QString &one, const QString &many)
{
    // Only exactly 1 takes the singular, so an empty queue reads "0 Unsynced Items". The words may
    // carry punctuation: the history button passes "run)" and "runs)" to close its bracket.
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

// Turns the held conflict into one string, so that renderConflict() can tell by a plain comparison
// whether the panel is out of date. No conflict gives an empty key; a held one gives a key that
// starts with "conflict" and so is never empty, even when both copies are absent.
QString syncConflictKey(const AppState &s)
{
    if (!s.hasSyncConflict)
        return {};
    QString key = QStringLiteral("conflict");
    // Control characters separate the copies and their entries, so that "ab" with "c" and "a" with
    // "bc" give different keys. An absent copy adds "none", while a present but empty one adds
    // nothing after its separator, which keeps these two cases apart as well.
    for (const auto *data : {&s.conflictLocalData, &s.conflictCloudData}) {
        key += QLatin1Char('\x1f');
        if (*data) {
            for (auto it = (*data)->cbegin(); it != (*data)->cend(); ++it)
                key += it.key() + QLatin1Char('\x1e') + it.value() + QLatin1Char('\x1e');
        } else {
            key += QStringLiteral("none");
        }
    }
    return key;
}

} // namespace

// Builds the sections from top to bottom. Texts that depend on the state are left empty here and
// filled by the first render() at the end, so each widget that render() touches must exist by
// then.
SyncCenterScreen::SyncCenterScreen(AppState &state, bool embedded, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
{
    setObjectName(QStringLiteral("SyncCenterScreen"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    const Kit::TopBar top = Kit::topBar(
        QStringLiteral("Offline Sync Center"), this,
        {.objectName = QStringLiteral("kycTopBar"), .back = !embedded ? Kit::BackButton::icon : Kit::BackButton::none});
    QFrame *bar = top.bar;
    m_back = top.back;
    // An embedded page asks for no back button, so m_back is null there and each use of it has to
    // check first.
    if (m_back) {
        m_back->setObjectName(QStringLiteral("syncBackButton"));
        connect(m_back, &QPushButton::clicked, this, [this] { SafeNavigation::popOrReplace(this); });
    }
    // The connection: a Wi-Fi icon and "Online" in green, or the crossed-out icon and
    // "Offline" in red.
    m_connectionIcon = new QLabel(bar);
    m_connectionIcon->setObjectName(QStringLiteral("syncConnectionIcon"));
    bar->layout()->addWidget(m_connectionIcon);
    m_connection = new QLabel(bar);
    m_connection->setObjectName(QStringLiteral("syncConnectionIndicator"));
    bar->layout()->addWidget(m_connection);
    column->addWidget(bar);

    auto *scroll = Kit::scrollArea(this);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("syncCenterBody"));
    // The column grows with the queue; what it already shows is not painted again.
    content->setAttribute(Qt::WA_StaticContents);
    auto *body = Kit::column(content, {16, 16, 16, 16}, 12);

    // 1. Queue status.
    buildStatusCard(content);
    // buildStatusCard() returns nothing, so the card is reached as the parent of its count label.
    // The label must therefore stay a direct child of the card: inside a nested widget, only that
    // inner part would land in the column.
    body->addWidget(m_count->parentWidget());

    // 2. Conflict resolver (built while a conflict is held).
    m_conflictSlot = Kit::column(nullptr, {0, 0, 0, 0});
    // An empty layout holds the panel's place between the status card and the queue heading.
    // renderConflict() can then add and drop panels without working out a position in the column.
    body->addLayout(m_conflictSlot);

    // 3. Queue heading.
    auto *heading = new QHBoxLayout;
    heading->addWidget(Kit::text(QStringLiteral("Pending Upload Queue"), {16, 700, AppTheme::Palette::slate900}, content), 1);
    m_hint = Kit::text(QStringLiteral("Swipe or tap trash icon to remove"), {12, 400, AppTheme::Palette::slate500}, content);
    m_hint->setObjectName(QStringLiteral("syncSwipeHint"));
    heading->addWidget(m_hint);
    body->addLayout(heading);

    // 4. The queue: one list of the queued events, then the unsynced activities.
    m_allSynced = Kit::card(content, QStringLiteral("kycCard"));
    // This card and the queue list share one place on the page: render() shows the card when the
    // model has no rows and the list otherwise.
    m_allSynced->setObjectName(QStringLiteral("syncAllSyncedCard"));
    auto *doneRow = new QHBoxLayout(m_allSynced);
    doneRow->addWidget(
        Kit::iconBadge(QStringLiteral("check"), Qt::white, QColor::fromRgba(AppTheme::Palette::green700), 28, m_allSynced));
    doneRow->addWidget(
        Kit::text(QStringLiteral("All items are synced to cloud!"), {14, 600, AppTheme::Palette::slate900}, m_allSynced), 1);
    body->addWidget(m_allSynced);

    m_queue = new SyncQueueModel(this);
    m_queueDelegate = new SyncQueueDelegate(this);
    m_queueView = new SyncListView(SyncQueueDelegate::gap, content);
    m_queueView->setObjectName(QStringLiteral("syncQueueList"));
    // Lets the view take the height of one row for all rows. This holds only as long as
    // SyncQueueDelegate::sizeHint() gives the same height for each index.
    m_queueView->setUniformItemSizes(true);
    m_queueView->setItemDelegate(m_queueDelegate);
    m_queueView->setModel(m_queue);
    body->addWidget(m_queueView);
    // The list mixes two kinds of rows, and the kind decides which id is meaningful: a number for
    // an event, a string for an activity. The values are read out of the index before the call,
    // because a deletion can remove the row and leave the index stale.
    connect(m_queueDelegate, &SyncQueueDelegate::removeClicked, this, [this](const QModelIndex &index) {
        if (index.data(SyncQueueRoles::kind).toInt() == int(SyncQueueRoles::Kind::event))
            deleteEvent(index.data(SyncQueueRoles::eventId).toLongLong());
        else
            deleteActivity(index.data(SyncQueueRoles::activityId).toString(), index.data(SyncQueueRoles::title).toString());
    });

    // 5. History.
    body->addWidget(Kit::text(QStringLiteral("Sync History Logs"), {16, 700, AppTheme::Palette::slate900}, content));
    m_historyToggle = Kit::secondaryButton(QString(), content);
    m_historyToggle->setObjectName(QStringLiteral("syncHistoryToggle"));
    // The list is created further down, which is fine because the handler reads m_historyView at
    // the click and not at the connection.
    connect(m_historyToggle, &QPushButton::clicked, this, [this] {
        m_historyExpanded = !m_historyExpanded;
        m_historyView->setVisible(m_historyExpanded);
        renderHistoryToggle();
    });
    body->addWidget(m_historyToggle);
    m_history = new SyncHistoryModel(this);
    m_historyView = new SyncListView(SyncHistoryDelegate::gap, content);
    m_historyView->setObjectName(QStringLiteral("syncHistoryList"));
    // History lines wrap to differing heights, so this list, unlike the queue, is not told that
    // its rows are uniform.
    m_historyView->setItemDelegate(new SyncHistoryDelegate(m_historyView));
    m_historyView->setModel(m_history);
    // Matches the initial false of m_historyExpanded. The click handler flips the flag and applies
    // it, so a list that started visible would need two clicks to close.
    m_historyView->hide();
    body->addWidget(m_historyView);
    // Takes up the spare height when the content is shorter than the viewport, so the sections
    // stay together at the top.
    body->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // Registered after the last widget is built, since render() uses widgets of every section. The
    // explicit call that follows fills the page for its first showing without waiting for a change
    // of the state.
    m_listener = state.addListener([this] { render(); });
    render();
}

SyncCenterScreen::~SyncCenterScreen()
{
    // The listener captures this page, so it has to leave the state before the page is gone;
    // otherwise the next change would call render() on a destroyed object.
    m_state.removeListener(m_listener);
}

QString SyncCenterScreen::formatTime(const QDateTime &time)
{
    return syncCenterTime(time);
}

// Creates the card with empty labels and chips and stores them in members for render() to fill. It
// must run before the constructor reads m_count to find the card.
void SyncCenterScreen::buildStatusCard(QWidget *parent)
{
    QFrame *status = Kit::card(parent, QStringLiteral("kycCard"));
    status->setObjectName(QStringLiteral("syncStatusCard"));
    auto *statusColumn = Kit::column(status, {16, 14, 16, 14});
    auto *top = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    m_count = Kit::text(QString(), {20, 700, AppTheme::Palette::slate900}, status);
    m_count->setObjectName(QStringLiteral("syncUnsyncedCount"));
    texts->addWidget(m_count);
    m_statusLine = Kit::text(QString(), {13, 400, AppTheme::Palette::slate500}, status);
    // The line carries a coloured dot as an HTML span in front of the words, so the format is
    // fixed to rich text and not left to detection.
    m_statusLine->setTextFormat(Qt::RichText);
    m_statusLine->setObjectName(QStringLiteral("syncStatusLine"));
    texts->addWidget(m_statusLine);
    top->addLayout(texts, 1);
    // The spinner lives as long as the page, so a turning icon keeps turning.
    m_spinner = new SyncSpinner(status);
    // Queued, so the sync starts from the event loop after the spinner has finished handling its
    // click. The returned task is dropped on purpose: a QCoro task starts at the call and runs on
    // without its handle.
    connect(m_spinner, &SyncSpinner::clicked, this, [this] { triggerSync(); }, Qt::QueuedConnection);
    top->addWidget(m_spinner);
    statusColumn->addLayout(top);
    auto *divider = new QFrame(status);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate100;")));
    statusColumn->addWidget(divider);
    auto *chips = new QHBoxLayout;
    m_queueChip = Kit::chip(QString(), QColor::fromRgba(AppTheme::Palette::green700),
                            QColor::fromRgba(AppTheme::Palette::green100), status);
    m_queueChip->setObjectName(QStringLiteral("syncOutboxChip"));
    m_logsChip = Kit::chip(QString(), QColor::fromRgba(AppTheme::Palette::amber700),
                           QColor::fromRgba(AppTheme::Palette::amber100), status);
    m_logsChip->setObjectName(QStringLiteral("syncUnsyncedLogsChip"));
    chips->addWidget(m_queueChip);
    chips->addWidget(m_logsChip);
    chips->addStretch(1);
    statusColumn->addLayout(chips);
}

void SyncCenterScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    renderTopBar(); // whether the navigator can go back is known once the page is shown
}

// Runs on each render and again when the page is shown. The back button is handled first because
// the connection part below returns early when nothing has changed.
void SyncCenterScreen::renderTopBar()
{
    if (m_back) {
        Navigator *navigator = SafeNavigation::navigatorOf(this);
        m_back->setVisible(!m_embedded && navigator && navigator->canPop());
    }
    const bool online = m_state.isBackendOnline();
    // The label's "online" property remembers the value last shown. It is not set on the first
    // call, so isValid() makes that call go through even when the backend is offline; later calls
    // redo the icon, text and style sheet only when the value flips.
    if (m_connection->property("online").isValid() && m_connection->property("online").toBool() == online)
        return;
    const QColor colour = online ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::red600);
    const QString icon = online ? QStringLiteral("wifi") : QStringLiteral("wifi_off");
    m_connectionIcon->setPixmap(AppIcon::pixmap(icon, 18, colour));
    m_connectionIcon->setProperty("kvIcon", icon);
    m_connection->setText(online ? QStringLiteral("Online") : QStringLiteral("Offline"));
    m_connection->setProperty("online", online);
    m_connection->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(colour.name()));
}

// Brings the page in line with the state and may run any number of times. The queue model is
// refreshed before anything else, because the chips and the visibility of the list further down
// read their counts from it.
void SyncCenterScreen::render()
{
    renderTopBar();
    AppState &s = m_state;
    const bool online = s.isOnline;
    m_queue->refresh(s);

    const int unsynced = s.totalUnsyncedCount();
    m_count->setText(syncCountText(unsynced, QStringLiteral("Unsynced Item"), QStringLiteral("Unsynced Items")));
    const QString plain = online ? QStringLiteral("Online (Ready to sync)") : QStringLiteral("Offline mode active");
    // Compared through a property holding the bare words, since text() would return the markup
    // with the dot. The label is set again only when the connection changes.
    if (m_statusLine->property("plainText").toString() != plain) {
        m_statusLine->setText(QStringLiteral("<span style='color:%1'>●</span> ").arg(online ? AppTheme::sheet(QStringLiteral("%green700")) : AppTheme::sheet(QStringLiteral("%red600")))
                              + plain);
        m_statusLine->setProperty("plainText", plain);
    }
    m_spinner->setOnline(online);
    m_spinner->setSpinning(s.isSyncing);
    m_queueChip->setText(QString::number(m_queue->eventCount()) + QStringLiteral(" Outbox Queue"));
    m_logsChip->setText(syncCountText(m_queue->unsyncedActivityCount(), QStringLiteral("Unsynced Log"), QStringLiteral("Unsynced Logs")));

    renderConflict();
    m_hint->setVisible(unsynced > 0);
    // Both conditions use the model's row count, so exactly one of the two is visible. The hint
    // above goes by the state's own total instead.
    m_allSynced->setVisible(m_queue->rowCount() == 0);
    m_queueView->setVisible(m_queue->rowCount() > 0);

    // The lines are handed over even while the list is collapsed, so expanding it only has to make
    // it visible.
    m_history->setLines(s.syncLogs);
    renderHistoryToggle();
}

// Joins the count to the bracketed label, as in "View Sync History (1 run)" or "View Sync History
// (0 runs)". It is called by render() when the count may have changed and by the click handler
// when the arrow has.
void SyncCenterScreen::renderHistoryToggle()
{
    m_historyToggle->setText(QStringLiteral("View Sync History (")
                             + syncCountText(m_state.syncLogs.size(), QStringLiteral("run)"), QStringLiteral("runs)")));
    // Every change of the state renders the page: the button is given its icon again only
    // when it turns (a new icon lays the button out and repaints it).
    const QString chevron = m_historyExpanded ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down");
    if (m_historyToggle->property("chevron").toString() != chevron) {
        m_historyToggle->setIcon(AppIcon::icon(chevron, 16, QColor(AppTheme::Palette::slate600)));
        m_historyToggle->setProperty("chevron", chevron);
    }
    // A button draws its icon ahead of its text in layout direction, so right-to-left puts the
    // chevron after the label.
    m_historyToggle->setLayoutDirection(Qt::RightToLeft);
}

// Replaces the conflict panel only when the key of the conflict differs from the one last shown.
// An unrelated change of the state thus leaves the panel and its buttons alone, also in the middle
// of a click.
void SyncCenterScreen::renderConflict()
{
    AppState &s = m_state;
    const QString key = syncConflictKey(s);
    if (key != m_conflictShown) {
        m_conflictShown = key;
        // The old panel is hidden at once, so it is never seen beside its successor, but deleted
        // later: this code can be reached from a click on one of the panel's own buttons, and
        // deleting that button inside its signal would crash. The QPointer turns null by itself
        // once the deletion has happened.
        if (m_conflictPanel) {
            m_conflictPanel->hide();
            m_conflictPanel->deleteLater();
        }
        if (s.hasSyncConflict) {
            // The parent is the scrolled content widget, which is a local of the constructor and
            // so is found here through a card that lives in it.
            auto *panel = new QFrame(m_allSynced->parentWidget());
            m_conflictPanel = panel;
            panel->setObjectName(QStringLiteral("syncConflictPanel"));
            panel->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#syncConflictPanel { background: %amber50; border: 1px solid %amber300; border-radius: 14px; }")));
            auto *panelColumn = new QVBoxLayout(panel);
            // Both copies are dereferenced below, so both have to be present before the boxes and
            // buttons are made.
            if (s.conflictLocalData && s.conflictCloudData) {
                // Amber 700 on the pale panel reads at 4.9:1 (the lighter amber did not reach 4.5:1).
                auto *conflictHead = new QHBoxLayout;
                conflictHead->addWidget(AppIcon::label(QStringLiteral("warning"), 18, QColor(AppTheme::Palette::amber700), panel));
                QLabel *conflictTitle =
                    Kit::text(QStringLiteral("Data Sync Conflict Detected"), {16, 700, QColor::fromRgba(AppTheme::Palette::amber700)}, panel);
                conflictTitle->setObjectName(QStringLiteral("syncConflictTitle"));
                conflictHead->addWidget(conflictTitle, 1);
                panelColumn->addLayout(conflictHead);
                auto *boxes = new QHBoxLayout;
                // Shows the title and details of one copy; a missing entry comes out as an empty
                // text. The key covers all entries of the copy, so a change in one not shown here
                // also rebuilds the panel.
                auto box = [panel](const QString &heading, const QMap<QString, QString> &data, const char *name) {
                    QFrame *b = Kit::card(panel, QStringLiteral("kycCard"));
                    b->setObjectName(QLatin1String(name));
                    auto *c = new QVBoxLayout(b);
                    c->addWidget(Kit::text(heading, {12, 700, AppTheme::Palette::slate500}, b));
                    QLabel *title = Kit::text(data.value(QStringLiteral("title")), {14, 700, AppTheme::Palette::slate900}, b);
                    title->setObjectName(QStringLiteral("syncConflictTitle"));
                    c->addWidget(title);
                    c->addWidget(Kit::text(data.value(QStringLiteral("details")), {12, 400, AppTheme::Palette::slate500}, b));
                    return b;
                };
                boxes->addWidget(box(QStringLiteral("Phone Local Copy"), *s.conflictLocalData, "syncConflictLocal"));
                boxes->addWidget(box(QStringLiteral("Cloud Server Copy"), *s.conflictCloudData, "syncConflictCloud"));
                panelColumn->addLayout(boxes);
                auto *buttons = new QHBoxLayout;
                m_useServer = Kit::secondaryButton(QStringLiteral("Use Server Copy"), panel);
                m_useServer->setObjectName(QStringLiteral("syncUseServerButton"));
                m_keepPhone = Kit::primaryButton(QStringLiteral("Keep Phone Copy"), panel);
                m_keepPhone->setObjectName(QStringLiteral("syncKeepPhoneButton"));
                // The handlers capture the state alone and touch nothing of the page after the
                // call, since resolving can lead back into renderConflict() and retire this panel.
                // True keeps the phone's copy, false takes the server's.
                AppState *state = &m_state;
                connect(m_useServer, &QPushButton::clicked, this, [state] { state->resolveConflict(false); });
                connect(m_keepPhone, &QPushButton::clicked, this, [state] { state->resolveConflict(true); });
                buttons->addWidget(m_useServer);
                buttons->addWidget(m_keepPhone);
                panelColumn->addLayout(buttons);
            }
            m_conflictSlot->addWidget(panel);
        }
    }
}

// Starts a run unless one is in progress or the state is offline. The page can be closed while the
// coroutine is suspended, so whatever is needed afterwards is copied into locals first.
QCoro::Task<> SyncCenterScreen::triggerSync()
{
    if (m_state.isSyncing || !m_state.isOnline)
        co_return;
    QPointer<SyncCenterScreen> self(this);
    AppState *state = &m_state;
    m_spinner->setSpinning(true);
    co_await state->syncPendingActivities();
    // The spinner is reached through this page, so it is touched only if the page still exists. It
    // takes the state's current flag, not a plain false, because another run may be under way by
    // now.
    if (self)
        m_spinner->setSpinning(state->isSyncing);
}

void SyncCenterScreen::deleteEvent(qint64 id)
{
    m_state.deleteOutboxEvent(id);
    Kit::notice(this, QStringLiteral("Removed pending outbox event #") + QString::number(id), Kit::Tone::success,
                QStringLiteral("kycNotice"));
}

// Both strings are references, so the notice is composed before the deletion: a title that refers
// into the state's own data is still valid at that point.
void SyncCenterScreen::deleteActivity(const QString &id, const QString &title)
{
    Kit::notice(this, QStringLiteral("Removed pending upload for \"") + title + QLatin1Char('"'), Kit::Tone::success,
                QStringLiteral("kycNotice"));
    m_state.deletePendingActivity(id);
}
