/*
 * Runs the approvals workspace as a loop of load, store and redraw. The first show starts a
 * permission refresh, which decides the mode, and then a reload that fetches counts and rows,
 * keeps both in members and turns each row into a card for that queue's model. render() redraws
 * from these members and from AppState, so handlers change state first and draw afterwards.
 * Reviews are built from a copied row and report back a flag; true leads to another reload. The
 * asynchronous methods suspend, so each checks that the screen still exists before touching
 * members again.
 */
#include "screens/admin/admin_portal_screen.h"

#include "screens/admin/admin_portal_blocks.h"
#include "theme/palette.h"

#include "navigation/navigator.h"
#include "navigation/navigator_results.h"
#include "navigation/safe_navigation.h"
#include "screens/admin/admin_review_components.h"
#include "screens/admin/aggregator_review_screen.h"
#include "screens/admin/agrovet_review_screen.h"
#include "screens/admin/exporter_review_screen.h"
#include "screens/admin/farmer_kyc_review_screen.h"
#include "screens/admin/processor_review_screen.h"
#include "screens/admin/review_card_delegate.h"
#include "screens/admin/review_card_model.h"
#include "services/admin/review_rules.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit_first_load.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/measured_label.h"
#include "widgets/scroll_slack.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

using namespace AdminPortalBlocks;

AdminPortalScreen::AdminPortalScreen(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("adminPortalScreen"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the slate50 rule for the screen would have no effect.
    setAttribute(Qt::WA_StyledBackground, true);
    // The portal's one sheet: its parts are styled by name (and by their "selected" state).
    setStyleSheet(AppTheme::sheet(QStringLiteral(
        "#adminPortalScreen { background: %slate50; }"
        " QLabel#portalCountPill { background: %amber200; color: %amber800; border-radius: 9px; padding: 1px 7px;"
        " font-size: 11px; font-weight: 700; }"
        " QPushButton#portalBackToApp, QPushButton#portalSignOut { color: %slate200; background: transparent; border: none;"
        " text-align: left; padding: 8px 10px; min-height: 0; font-size: 13px; font-weight: 600; border-radius: 8px; }"
        " QPushButton#portalSignOut { color: %red400; }"
        " QPushButton#portalBackToApp:hover, QPushButton#portalSignOut:hover { background: rgba(255,255,255,0.06); }"
        " #portalDeniedBar { background: %white; border-bottom: 1px solid %slate200; }"
        " #portalTopBar { background: %slate900; }"
        " #portalSidebar { background: %slate900; }"
        " #portalIdentity { background: %slate800; border-radius: 10px; }"
        " #portalAvatar { background: %slate700; border-radius: 17px; }"
        " #portalScopeNote { background: %slate800; border: 1px solid %slate700; border-radius: 10px; }"
        " #portalDesktopHeader { background: %white; border-bottom: 1px solid %slate200; }"
        " QLineEdit#portalSearch { background: %slate100; border: 1px solid %slate200; border-radius: 10px;"
        " padding: 0 8px; font-size: 13px; color: %slate900; }"
        // The filter reads in the search field's type, so it takes no more of the bar than its
        // longest choice needs and the search hint stands whole beside it.
        " QComboBox#portalStatusFilter { font-size: 13px; }"
        " QTabBar#portalTabBar::tab { padding: 8px 14px; color: %slate600; font-size: 13px; font-weight: 600;"
        " border: none; border-bottom: 2px solid transparent; }"
        " QTabBar#portalTabBar::tab:selected { color: %green700; border-bottom: 2px solid %green700; }"
        " QListView#portalList { background: %slate50; border: none; }"
        " #portalMetricCard[selected=\"true\"] { background: %1; border: 1.5px solid %2; border-radius: 12px; }"
        " #portalMetricCard[selected=\"false\"] { background: %white; border: 1px solid %slate200; border-radius: 12px; }"
        " #portalSidebarItem[selected=\"true\"] { background: rgba(34,197,94,0.16); border: 1px solid %green500;"
        " border-radius: 8px; }"
        " #portalSidebarItem[selected=\"false\"] { background: transparent; border: 1px solid transparent;"
        " border-radius: 8px; }"
        " #portalScopeCard { background: %white; border: 1px solid %slate200; border-radius: 12px; }"))
                      .arg(AppTheme::cssColor(AppTheme::Color::selectedFill), AppTheme::cssColor(AppTheme::Color::accent)));
    // The screen must be able to hold focus itself: closeReviewPane() hands focus back to it, and
    // keyPressEvent() receives keys only through the focus chain.
    setFocusPolicy(Qt::StrongFocus);
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    // The denial page is built the first time it is the page to show: a reviewer never
    // pays for it.
    m_modes = new QStackedWidget(this);

    auto *workspace = new QWidget(m_modes);
    m_workspace = workspace;
    workspace->setObjectName(QStringLiteral("portalWorkspace"));
    auto *w = Kit::column(workspace, {0, 0, 0, 0}, 0);
    w->addWidget(buildTopBar());
    auto *row = new QHBoxLayout;
    m_workspaceRow = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar());
    m_content = new QStackedWidget(workspace);
    // The queue content goes in before the pane host because a QStackedWidget shows the first page
    // it is given, so the workspace opens on the lists.
    m_content->addWidget(buildQueueContent());
    m_paneHost = new QWidget(m_content);
    m_paneHost->setObjectName(QStringLiteral("portalReviewPane"));
    Kit::column(m_paneHost, {0, 0, 0, 0});
    m_content->addWidget(m_paneHost);
    // Stretch 1 gives the content all the width the sidebar leaves over.
    row->addWidget(m_content, 1);
    w->addLayout(row, 1);
    m_modes->addWidget(workspace);
    column->addWidget(m_modes);

    // Connected only after the widgets are built, since render() works on them. From here on each
    // AppState change redraws the screen, including a change of role.
    connect(&m_state, &AppState::changed, this, &AdminPortalScreen::render);
    render();
}

AdminPortalScreen::~AdminPortalScreen() = default;

// The mode is worked out from AppState at each call and never stored, so it cannot lag behind a
// permission refresh. The officer flag is tested first: a platform administrator without it is
// still denied.
AdminPortalScreen::Mode AdminPortalScreen::mode() const
{
    if (!m_state.isComplianceOfficer)
        return Mode::denied;
    return m_state.isPlatformAdmin ? Mode::national : Mode::facility;
}

// Measures the top-level window rather than this widget, so the wide or narrow choice does not
// depend on how much room a surrounding layout gives the screen.
int AdminPortalScreen::windowWidth() const
{
    return window() ? window()->width() : width();
}

bool AdminPortalScreen::isWide() const
{
    // The limit itself counts as wide: 900 opens the pane, 899 does not.
    return windowWidth() >= kPaneWidth;
}

QString AdminPortalScreen::facilityLabel() const
{
    return m_state.complianceFacilityNamesLabel();
}

// Tab numbers are Queue values, so the same number indexes rows, models and filters. Choosing the
// current tab again returns before render().
void AdminPortalScreen::setTab(int tab)
{
    if (mode() == Mode::facility)
        tab = duvevor;
    // Keeps the index inside the arrays, which hold queueCount = 5 entries: 7 becomes 4 and -1
    // becomes 0.
    tab = qBound(0, tab, int(queueCount) - 1);
    if (tab == m_tab)
        return;
    m_tab = tab;
    render();
}

// Stores the value, brings the combo box in line and reloads, even when the value is the one
// already set. A value that is not among the choices leaves the combo box as it was but is still
// sent with the reload.
void AdminPortalScreen::setStatusFilter(const QString &value)
{
    m_statusFilter = value;
    for (int i = 0; i < portalStatusChoices().size(); ++i) {
        if (portalStatusChoices().at(i).first == value && m_filter->currentIndex() != i) {
            // Moving the index in code would emit the combo box's change signals as a user's
            // choice does; blocking them keeps this call to the single reload below.
            const QSignalBlocker block(m_filter);
            m_filter->setCurrentIndex(i);
        }
    }
    reloadAllQueues();
}

// A listed size exists only after a reload under the "pending" filter in which that queue
// answered. Each successful reload replaces all these entries, so a switch to another filter
// brings the backend's count back. With a backend count of 7 and a pending list of 5 rows, the
// result is 5.
int AdminPortalScreen::pendingCount(Queue queue) const
{
    // The count and the list are two answers of the backend: where they disagree, the card
    // above the pending list says what the list under it holds.
    if (const std::optional<int> listed = m_listedPending[queue])
        return *listed;
    return m_state.adminQueueCounts.value(QString::fromLatin1(portalQueue(queue).countKey));
}

// Counts the rows of the search filter, not of m_rows, so the number shrinks as the search text
// narrows the list.
int AdminPortalScreen::visibleRows(Queue queue) const
{
    return filter(queue)->rowCount();
}

QStringList AdminPortalScreen::searchFields(Queue queue)
{
    QStringList fields;
    for (const char *field : portalQueue(queue).fields)
        fields.append(QString::fromLatin1(field));
    return fields;
}

// Keeps the order of the input and leaves it unchanged; the matching rule itself lives in
// ReviewRules::rowMatchesSearch.
QList<QVariantMap> AdminPortalScreen::filterList(const QList<QVariantMap> &rows, const QStringList &fields,
                                                 const QString &needle)
{
    QList<QVariantMap> out;
    for (const QVariantMap &row : rows) {
        if (ReviewRules::rowMatchesSearch(row, fields, needle))
            out.append(row);
    }
    return out;
}

// Turns a backend row into display text without touching any widget, which is why it can be
// static. The whole row travels along in the card next to the texts made from it. Fields that may
// be absent get a fallback text, so a sparse row still yields a readable card.
ReviewCard AdminPortalScreen::cardOf(Queue queue, const QVariantMap &row)
{
    const PortalQueueInfo &info = portalQueue(queue);
    ReviewCard card;
    card.icon = QString::fromLatin1(info.icon);
    card.buttons = {portalText(info.rowButton)};
    card.row = row;
    // The search text is joined once, when the card is made, from the same field list that
    // searchFields() gives to other callers.
    card.searchText = ReviewCardModel::searchTextOf(row, searchFields(queue));
    const QString dot = QStringLiteral(" · ");
    switch (queue) {
    case aggregators:
        // The key falls back to the operator's phone for a row that has no facility id.
        card.key = portalValueOr(row, "facility_id", ReviewRules::text(row, QStringLiteral("operator_phone")));
        card.title = portalValueOr(row, "business_name", QStringLiteral("Unnamed Facility"));
        // The + operator binds tighter than <<, so each << appends one finished line: this
        // statement adds two lines, not one per piece.
        card.lines << QStringLiteral("Manager: ") + portalValue(row, "owner_name") + dot + portalValue(row, "operator_phone")
                   << QStringLiteral("County: ") + portalValue(row, "county") + QStringLiteral(" · Permit: ")
                + portalValueOr(row, "permit_number", QStringLiteral("N/A"));
        card.badge = portalStatus(row, "verification_status", "submitted");
        card.chips << QStringLiteral("Type: ") + ReviewRules::facilityTypeLabel(ReviewRules::text(row, QStringLiteral("primary_facility_type")))
                   << portalValueOr(row, "storage_capacity_mt", QStringLiteral("0")) + QStringLiteral(" MT Storage");
        break;
    case agrovets: {
        card.key = portalValueOr(row, "id", ReviewRules::text(row, QStringLiteral("applicant_phone")));
        card.title = portalValueOr(row, "store_name", QStringLiteral("Agrovet Store"));
        card.lines << QStringLiteral("Operator: ") + portalValue(row, "applicant_name") + dot + portalValue(row, "applicant_phone");
        QString location = QStringLiteral("Location: ") + portalValue(row, "town");
        // The landmark is optional; without it the line ends after the town instead of showing
        // empty brackets.
        if (portalHas(row, "landmark"))
            location += QStringLiteral(" (Near ") + portalValue(row, "landmark") + QLatin1Char(')');
        card.lines << location;
        card.badge = portalStatus(row, "status", "submitted");
        card.chips << QStringLiteral("Radius: ") + portalValueOr(row, "coverage_radius_km", QStringLiteral("15")) + QStringLiteral(" km");
        if (portalHas(row, "review_note"))
            card.chips << QStringLiteral("Note: ") + portalValue(row, "review_note");
        break;
    }
    case exporters:
        card.key = portalValueOr(row, "exporter_application_id", QString());
        card.title = portalValueOr(row, "legal_name", QStringLiteral("Exporter Entity"));
        card.lines << QStringLiteral("Jurisdiction: ") + portalValue(row, "country_code") + dot
                + portalValue(row, "regulatory_jurisdiction_code")
                   << QStringLiteral("Warehouse: ") + portalValue(row, "warehouse_name") + QStringLiteral(" (")
                + portalValue(row, "warehouse_code") + QLatin1Char(')');
        card.badge = portalStatus(row, "status", "submitted");
        card.chips << QStringLiteral("Capacity: ") + portalValueOr(row, "declared_storage_capacity_kg", QStringLiteral("0"))
                + QStringLiteral(" kg");
        if (portalHas(row, "approval_expires_at"))
            card.chips << QStringLiteral("Expires: ") + portalValue(row, "approval_expires_at");
        break;
    case processors:
        card.key = portalValueOr(row, "processor_application_id", QString());
        card.title = portalValueOr(row, "legal_name", QStringLiteral("Milling Processor"));
        card.lines << QStringLiteral("Jurisdiction: ") + portalValue(row, "country_code") + dot
                + portalValue(row, "regulatory_jurisdiction_code")
                   << QStringLiteral("Licence: ") + portalValueOr(row, "licence_number", QStringLiteral("Not provided"));
        card.badge = portalStatus(row, "status", "submitted");
        break;
    // queueCount is the size of the enum and not a queue. It shares this branch so that the switch
    // covers every enumerator.
    case duvevor:
    case queueCount:
        card.key = portalValueOr(row, "user_phone", QString());
        card.title = portalValueOr(row, "farmer_name", QStringLiteral("Farmer Profile"));
        card.lines << QStringLiteral("Phone: ") + portalValue(row, "user_phone") + QStringLiteral(" · ID: ")
                + portalValue(row, "national_id")
                   << QStringLiteral("County: ") + portalValue(row, "county") + QStringLiteral(" · Coop: ")
                + portalValueOr(row, "coop_name", QStringLiteral("None"));
        card.badge = portalStatus(row, "kyc_status", "Draft");
        // A missing value reads as false from an empty QVariant, so a farmer without this field is
        // shown as still needing the audit.
        card.chips << (row.value(QStringLiteral("is_deforestation_free")).toBool() ? QStringLiteral("EUDR Compliant")
                                                                                   : QStringLiteral("Deforestation Audit Req"));
        if (portalHas(row, "primary_commodity"))
            card.chips << portalValue(row, "primary_commodity");
        break;
    }
    return card;
}

// ---- Behaviour ----

void AdminPortalScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout depends on the window width, so crossing 900 px in either direction has to
    // redraw. A review that is already open stays where it was opened.
    render();
}

void AdminPortalScreen::showEvent(QShowEvent *event)
{
    // A widget can be shown many times in its life. The redraw happens at each show, while
    // m_started belongs to the screen and so carries over from one show to the next.
    QWidget::showEvent(event);
    render();
    Kit::startFirstLoad(this, m_started, [this] { start(); });
}

void AdminPortalScreen::keyPressEvent(QKeyEvent *event)
{
    // A back request while a review sits in the pane closes the pane, not the workspace.
    if (m_pane && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back)) {
        // Passing false means no decision was made, so the lists return without a reload.
        // Accepting the event stops it from travelling on to the parent, where it could count as a
        // second back request.
        closeReviewPane(false);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool AdminPortalScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The five lists of a platform administrator sit side by side in tab order: a sideways
    // drag over one moves to the list beside it. The release that ends a swipe is kept from
    // the list, so it never presses a row button it happens to end on.
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (type == QEvent::MouseButtonPress) {
                // Screen coordinates keep the measured distance independent of which watched
                // widget reports the press and which the release.
                m_swipeFrom = mouse->globalPosition().toPoint();
            } else if (m_swipeFrom) {
                const QPoint moved = mouse->globalPosition().toPoint() - *m_swipeFrom;
                // The start point is used up by the first release, so a later release without its
                // own press cannot count as a swipe.
                m_swipeFrom.reset();
                // The drag must be long enough and clearly sideways. A move of (-60, 20) passes,
                // as 60 >= 48 and 60 > 40; (-60, 35) fails because 60 is not above 70, and the
                // release goes on to the list as usual.
                if (mode() == Mode::national && qAbs(moved.x()) >= kSwipeDistance && qAbs(moved.x()) > 2 * qAbs(moved.y())) {
                    // Dragging left moves to the next queue, dragging right to the previous one.
                    // At either end the clamp gives the current tab again: nothing changes, yet
                    // the release is still swallowed.
                    const int next = qBound(0, m_tab + (moved.x() < 0 ? 1 : -1), queueCount - 1);
                    if (next != m_tab)
                        setTab(next);
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The order matters: the permission refresh settles the mode, the mode settles the tab, and only
// then are queues requested. m_tab starts at 0, a queue a facility officer does not work on, hence
// the move to the farmer tab.
QCoro::Task<> AdminPortalScreen::start()
{
    // The screen can be destroyed while the coroutine is suspended. The guarded pointer then turns
    // null, and the check after the wait ends the coroutine before it touches a member.
    QPointer<AdminPortalScreen> self(this);
    co_await m_state.refreshComplianceOfficerStatus();
    if (!self)
        co_return;
    if (mode() == Mode::facility)
        setTab(duvevor);
    co_await reloadAllQueues();
}

QCoro::Task<> AdminPortalScreen::reloadAllQueues()
{
    QPointer<AdminPortalScreen> self(this);
    // Only the latest reload stores its lists: an earlier one may have asked with another
    // filter, and its answer must not stand under the filter now shown.
    const int serial = ++m_reloadSerial;
    m_loading = true;
    renderLists();
    // A copy, because m_statusFilter can change during the waits below; all five requests and the
    // pending test must use one and the same value.
    const QString filter = m_statusFilter;
    std::exception_ptr failure;
    // Results collect in locals and reach the members only after the checks further down, so an
    // abandoned reload leaves no half-filled queues behind.
    std::array<QList<QVariantMap>, queueCount> rows;
    std::array<std::optional<int>, queueCount> listed;
    try {
        co_await m_state.refreshAdminQueueCounts();
        if (!self)
            co_return;
        const bool national = m_state.isPlatformAdmin;
        // The five loaders run together; each failure leaves only its own queue empty.
        QCoro::Task<std::optional<QList<QVariantMap>>> loads[] = {
            national ? portalQuietly(m_state.loadAggregatorFacilityReviewQueue(filter)) : portalNoRows(),
            national ? portalQuietly(m_state.loadAgrovetRegistrationQueue(filter)) : portalNoRows(),
            national ? portalQuietly(m_state.loadExporterApplicationReviewQueue(filter)) : portalNoRows(),
            national ? portalQuietly(m_state.loadProcessorReviewQueue(filter)) : portalNoRows(),
            portalQuietly(m_state.loadFarmerKycReviewQueue(filter)),
        };
        for (int q = 0; q < queueCount; ++q) {
            // Waiting in turn does not serialise the loaders: a QCoro task starts running when it
            // is created, so the later ones progress while the first is awaited.
            std::optional<QList<QVariantMap>> loaded = co_await std::move(loads[q]);
            // A list's size stands for the pending count only when the filter asked for pending
            // rows and the load succeeded. A failed load leaves the entry empty, and
            // pendingCount() then uses the backend's number.
            if (loaded && filter.trimmed().toLower() == QLatin1String("pending"))
                listed[q] = int(loaded->size());
            rows[q] = loaded.value_or(QList<QVariantMap>());
        }
    } catch (...) {
        // The error is carried out of the handler so that it passes the check below first; a
        // reload that has been overtaken then shows no message.
        failure = std::current_exception();
    }
    // The pointer is tested first because the serial is itself a member. An overtaken reload
    // leaves m_loading set on purpose: the newer one is still running and clears it.
    if (!self || serial != m_reloadSerial)
        co_return;
    m_loading = false;
    if (failure) {
        // Nothing was stored at this point, so the rows and cards of the last successful reload
        // remain in place under the message.
        ReviewUi::showSnack(this, QStringLiteral("Error loading queues: ") + UserErrorText::loadMessage(failure, QStringLiteral("Admin queues")), ReviewUi::kRed);
        renderLists();
        co_return;
    }
    m_listedPending = listed;
    for (int q = 0; q < queueCount; ++q) {
        m_rows[q] = rows[q];
        QList<ReviewCard> cards;
        for (const QVariantMap &row : std::as_const(m_rows[q]))
            cards.append(cardOf(Queue(q), row));
        m_models[q]->setCards(cards);
    }
    // A full render rather than renderLists(), since the new counts also appear in the sidebar and
    // on the metric cards.
    render();
}

// Takes a builder instead of a finished widget because the parent and the close callback depend on
// where the review opens. An empty builder does nothing.
QCoro::Task<> AdminPortalScreen::openReview(ReviewBuilder builder)
{
    if (!builder)
        co_return;
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    // Without a navigator there is nowhere to push a page, so the pane is used even in a narrow
    // window.
    if (isWide() || !navigator) {
        // A new review never takes over the one before it.
        if (m_pane)
            m_pane->deleteLater();
        QPointer<AdminPortalScreen> self(this);
        // The callback holds the guarded pointer, not this, so a call that arrives after the
        // screen is gone has no effect.
        m_pane = builder([self](bool changed) {
            if (self)
                self->closeReviewPane(changed);
        }, m_paneHost);
        m_paneHost->layout()->addWidget(m_pane);
        m_content->setCurrentWidget(m_paneHost);
        // With focus inside the pane, an Escape that the review does not handle itself travels up
        // to keyPressEvent() and closes the pane.
        m_pane->setFocus();
        co_return;
    }
    QPointer<AdminPortalScreen> self(this);
    const QString name = QStringLiteral("/admin/review");
    Navigator::PageBuilder page = [builder](QWidget *parent) -> QWidget * {
        // The page gets an empty callback because its outcome comes back as the navigator's result
        // instead.
        return builder(AdminReviewPage::CloseCallback(), parent);
    };
    // Suspends here until the pushed page delivers its result. A page left without one gives an
    // empty QVariant, which reads as false and causes no reload.
    const QVariant result = co_await NavigatorResults::pushForResult(navigator, name, std::move(page));
    if (self && result.toBool())
        self->reloadAllQueues();
}

void AdminPortalScreen::closeReviewPane(bool changed)
{
    if (m_pane) {
        m_pane->hide();
        // Deletion is deferred because this method is usually reached through the pane's own close
        // callback; deleting at once would destroy the object whose code is still running.
        m_pane->deleteLater();
        // The guarded pointer would clear itself only when the deferred deletion happens. Until
        // then reviewPane() and the key handling would still see a pane.
        m_pane = nullptr;
    }
    // Runs even when no pane is open, so the call always ends on the queue lists with focus on the
    // screen.
    m_content->setCurrentWidget(m_queueContent);
    setFocus();
    if (changed)
        reloadAllQueues();
}

void AdminPortalScreen::reviewRow(Queue queue, const QVariantMap &row)
{
    // Each builder captures the AppState pointer and its own copy of the row. It may run later,
    // after a reload has replaced m_rows, so a reference into the list could dangle.
    AppState *state = &m_state;
    ReviewBuilder builder;
    switch (queue) {
    case aggregators:
        builder = [state, row](AdminReviewPage::CloseCallback onClose, QWidget *parent) -> AdminReviewPage * {
            return new AggregatorReviewScreen(*state, row, std::move(onClose), parent);
        };
        break;
    case agrovets:
        builder = [state, row](AdminReviewPage::CloseCallback onClose, QWidget *parent) -> AdminReviewPage * {
            return new AgrovetReviewScreen(*state, row, std::move(onClose), parent);
        };
        break;
    case exporters:
        builder = [state, row](AdminReviewPage::CloseCallback onClose, QWidget *parent) -> AdminReviewPage * {
            return new ExporterReviewScreen(*state, row, std::move(onClose), parent);
        };
        break;
    case processors:
        builder = [state, row](AdminReviewPage::CloseCallback onClose, QWidget *parent) -> AdminReviewPage * {
            return new ProcessorReviewScreen(*state, row, std::move(onClose), parent);
        };
        break;
    case duvevor:
    case queueCount:
        builder = [state, row](AdminReviewPage::CloseCallback onClose, QWidget *parent) -> AdminReviewPage * {
            return new FarmerKycReviewScreen(*state, row, std::move(onClose), parent);
        };
        break;
    }
    // The returned task is dropped; a QCoro coroutine keeps running without it, so the wait for a
    // page's result goes on in the background.
    openReview(std::move(builder));
}

// Shows the loading state during the permission check as well, before the reload sets it again for
// its own work. The reload follows whatever the check found, since the new role decides which
// queues are requested.
QCoro::Task<> AdminPortalScreen::recheckPermissions()
{
    QPointer<AdminPortalScreen> self(this);
    m_loading = true;
    renderLists();
    co_await m_state.refreshComplianceOfficerStatus();
    if (!self)
        co_return;
    m_loading = false;
    renderLists();
    co_await reloadAllQueues();
}

QCoro::Task<> AdminPortalScreen::signOut()
{
    QPointer<AdminPortalScreen> self(this);
    co_await m_state.signOutFromDevice();
    // Signing out can change state and remove this screen while the call is suspended; the route
    // is changed only if the screen is still there.
    if (self)
        leaveTo(QStringLiteral("/"));
}

void AdminPortalScreen::leaveTo(const QString &route)
{
    // Replaces the current route instead of pushing onto it, so going back does not return to the
    // portal. Without a navigator the call does nothing.
    if (Navigator *navigator = SafeNavigation::navigatorOf(this))
        navigator->pushReplacementNamed(route);
}
