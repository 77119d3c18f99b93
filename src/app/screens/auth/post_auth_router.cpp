/*
 * Shows a spinner while the next route after sign-in is worked out, then replaces itself with that
 * route. The first showEvent queues evaluateAndRoute for a later turn of the event loop. That
 * coroutine hands AppState an invitation counter and a still-wanted check, and acts on the
 * returned route only if the page still exists.
 */
#include "screens/auth/post_auth_router.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "widgets/auth/auth_controls.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

Q_LOGGING_CATEGORY(lcPostAuthRouter, "kavendu.auth.router")

PostAuthRouter::PostAuthRouter(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("postAuthRouter"));
    // A QWidget subclass paints its style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#postAuthRouter { background: white; }"));
    auto *column = new QVBoxLayout(this);
    column->addStretch();
    column->addWidget(new AuthSpinner(QColor(AppTheme::Palette::green700), 40, this), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *text = new QLabel(QStringLiteral("Restoring Session & Role Enrollment..."), this);
    text->setObjectName(QStringLiteral("routerWaitingText"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(AppTheme::sheet(QStringLiteral("font-weight: 700; font-size: 15px; color: %slate900;")));
    column->addWidget(text);
    column->addStretch();
}

void PostAuthRouter::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page can be shown more than once; the flag keeps a second show from starting another
    // decision.
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(0, this, [this] { m_task.emplace(evaluateAndRoute()); });
}

QCoro::Task<> PostAuthRouter::evaluateAndRoute()
{
    QPointer<PostAuthRouter> self(this);
    AppState *state = &m_state;
    // A failed invitation listing counts as none, so the decision always goes on.
    // Named objects, not temporaries, go into the awaited call.
    const AppStateAuth::InvitationCounter countInvitations = [state]() -> QCoro::Task<int> {
        // The counter works through the AppState pointer, so it does not touch the page while it
        // waits.
        const QList<QVariantMap> invitations = co_await state->loadMyFacilityStaffInvitations();
        co_return int(invitations.size());
    };
    const std::function<bool()> stillWanted = [self] { return !self.isNull(); };
    QCoro::Task<QString> decision = m_state.evaluatePostAuthRoute(countInvitations, stillWanted);
    const QString route = co_await std::move(decision);
    if (!self || route.isEmpty())
        co_return;
    // Stored before the signal, so a slot on routed already reads it from chosenRoute().
    m_route = route;
    qCInfo(lcPostAuthRouter).noquote() << "[AuthRole] Post-sign-in route:" << route;
    Q_EMIT routed(route);
    if (Navigator *navigator = SafeNavigation::navigatorOf(this))
        navigator->pushReplacementNamed(route);
}
