/*
 * Shows the processing notifications as a list of clickable entries and opens the one clicked.
 * Rows come from m_load through the page stack, which calls showLoaded to build a fresh list from
 * them. A click runs open, which marks the notification as read, goes to its route if it has one
 * and then reloads. The read state on screen therefore comes from the loaded rows and is not
 * altered in place.
 */
#include "screens/processing/processor_notifications_screen.h"

#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/route_table.h"
#include "navigation/safe_navigation.h"
#include "screens/processing/processor_desk_widgets.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/processing/processing_figures.h"
#include "services/processing/processor_desk_rules.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit.h"
#include "widgets/page_state_stack.h"
#include "widgets/processing/processing_list_states.h"
#include "widgets/processing/processing_screen_loads.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace {

namespace Rules = ProcessorDeskRules;
using ProcessorDesk::label;

// One entry of the list, a flat button over the bell, the title and the body.
QPushButton *notificationsEntry(const QVariantMap &row, QWidget *parent)
{
    // Whether read_at is present decides the bell, the title's weight and the unread property.
    const bool unread = !ProcessingFigures::present(row, QStringLiteral("read_at"));
    auto *entry = new QPushButton(parent);
    entry->setObjectName(QStringLiteral("notificationEntry"));
    entry->setProperty("notificationId", ProcessingFigures::text(row.value(QStringLiteral("notification_id"))));
    entry->setProperty("unread", unread);
    entry->setCursor(Qt::PointingHandCursor);
    entry->setFlat(true);
    entry->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton#notificationEntry { background: white; border: none;"
                                        " border-bottom: 1px solid %slate200; text-align: left; }"
                                        " QPushButton#notificationEntry:hover { background: %slate50; }")));
    auto *row_ = new QHBoxLayout(entry);
    // A button does not size itself by its layout: the layout sets its least size.
    row_->setSizeConstraint(QLayout::SetMinimumSize);
    row_->setContentsMargins(16, 12, 16, 12);
    row_->setSpacing(14);
    // Unread: the ringing bell; read: the plain outlined one.
    QLabel *bell = AppIcon::label(unread ? QStringLiteral("bell_active") : QStringLiteral("bell"),
                                  24, unread ? QColor(AppTheme::Palette::teal700) : QColor(AppTheme::Palette::slate400), entry);
    bell->setObjectName(unread ? QStringLiteral("notificationBellActive") : QStringLiteral("notificationBell"));
    row_->addWidget(bell, 0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 2);
    const QString title = ProcessingFigures::text(row.value(QStringLiteral("title")));
    QLabel *titleLabel = label(title.isEmpty() ? QStringLiteral("Notification") : title, "notificationTitle", 14,
                               unread ? 700 : 400, AppTheme::Css::slate900, entry);
    titleLabel->setWordWrap(true);
    // The labels lie over the button, so they let the mouse through; hover and clicks then land on
    // the entry itself.
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    // The height limit below cuts the text off without an ellipsis: at a line spacing of 16 px it
    // is 2 * 16 + 2 = 34 px, so a third line is hidden.
    QLabel *body = label(ProcessingFigures::text(row.value(QStringLiteral("body"))), "notificationBody", 13, 400,
                         AppTheme::Css::slate600, entry);
    body->setWordWrap(true);
    body->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Three lines: the title and at most two of the body.
    body->setMaximumHeight(2 * body->fontMetrics().lineSpacing() + 2);
    texts->addWidget(body);
    row_->addLayout(texts, 1);
    bell->setAttribute(Qt::WA_TransparentForMouseEvents);
    return entry;
}

} // namespace

ProcessorNotificationsScreen::ProcessorNotificationsScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_load(new ProcessorNotificationsLoad(this))
{
    auto *column = Kit::screenColumn(this, QStringLiteral("ProcessorNotificationsScreen"), "slate50");
    column->addWidget(
        ProcessorDesk::backBar(this, QStringLiteral("Processing notifications"), QStringLiteral("notificationsBack")).bar);
    m_pages = ProcessorDesk::loadPages("notificationsPages", this);
    m_scroll = ProcessorDesk::scrollArea("notificationsList", m_pages);
    m_pages->setContent(m_scroll);
    column->addWidget(m_pages, 1);
    // Hooked up before the first reload, so the outcome of that load cannot be missed.
    m_pages->follow(m_load,
                    {QStringLiteral("Could not load the processing notifications."), QString(),
                     [this] { reload(); }, [this] { showLoaded(); }, [this] { Q_EMIT loadFinished(); }});
    reload();
}

ProcessorNotificationsScreen::~ProcessorNotificationsScreen() = default;

void ProcessorNotificationsScreen::reload()
{
    m_load->reload(m_state);
}

// A new host is built on each call, and setWidget deletes the previous one with its entries, so
// nothing may keep a pointer to an entry across a reload.
void ProcessorNotificationsScreen::showLoaded()
{
    auto *host = new QWidget(m_scroll);
    host->setObjectName(QStringLiteral("notificationsHost"));
    auto *column = Kit::column(host, {0, 0, 0, 0}, 0);
    const QList<QVariantMap> &rows = m_load->value();
    if (rows.isEmpty()) {
        // Equal stretches above and below centre the text vertically.
        column->addStretch(1);
        QLabel *empty = label(QStringLiteral("No processing notifications."), "notificationsEmpty", 14, 500, AppTheme::Css::slate500, host);
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty);
        column->addStretch(1);
    } else {
        for (const QVariantMap &row : rows) {
            QPushButton *entry = notificationsEntry(row, host);
            // The row is captured by value because the loaded list can be replaced while the entry
            // is still on screen. The returned task is not kept; the coroutine runs on by itself
            // and signals its end through openFinished.
            connect(entry, &QPushButton::clicked, this, [this, row] { open(row); });
            column->addWidget(entry);
        }
        column->addStretch(1);
    }
    m_scroll->setWidget(host);
}

QCoro::Task<> ProcessorNotificationsScreen::open(QVariantMap notification)
{
    // The screen can be closed while the request is pending. After the await, self tells whether
    // it still exists, and members are touched only past that check; a further co_await would need
    // its own.
    QPointer<ProcessorNotificationsScreen> self(this);
    AppState &state = m_state;
    const QString id = ProcessingFigures::text(notification.value(QStringLiteral("notification_id")));
    // Stays unset when the row has no event id, which keeps a missing id distinct from an empty
    // one.
    std::optional<QString> eventId;
    if (ProcessingFigures::present(notification, QStringLiteral("notification_event_id")))
        eventId = ProcessingFigures::text(notification.value(QStringLiteral("notification_event_id")));
    std::exception_ptr failure = co_await Awaited::failureOf(state.markProcessorNotificationRead(id, eventId));
    if (!self)
        co_return;
    // A failed mark ends here without navigation or reload, so the list stays as it was.
    if (failure) {
        AppSnackBar::showToned(this, UserErrorText::actionMessage(failure, QStringLiteral("Processing")),
                               AppSnackBar::Tone::error);
        Q_EMIT openFinished();
        co_return;
    }
    if (const std::optional<QString> route = Rules::notificationRoute(notification)) {
        // A route this build does not know opens nothing rather than an empty page.
        Navigator *navigator = SafeNavigation::navigatorOf(this);
        // The tests run left to right, so pushNamed is called only for a known route with a
        // navigator at hand. An unknown route, no navigator and a refused push end in the same
        // warning, with the notification already marked as read.
        const bool known = RouteTable::find(*route) != nullptr;
        if (!known || !navigator || !navigator->pushNamed(*route))
            AppSnackBar::showToned(this, Rules::unavailableScreenMessage(), AppSnackBar::Tone::warning);
    }
    // Also runs after a push or a warning, so the entry can show as read when the user comes back.
    // openFinished does not wait for this load's result.
    reload();
    Q_EMIT openFinished();
}
