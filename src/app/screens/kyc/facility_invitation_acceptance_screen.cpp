/*
 * Shows a list of facility invitations and sends the user's answer to each one. Construction
 * starts a listing, which draws a progress bar, waits for AppState and then redraws the same body
 * as either an empty state or one card per invitation. The buttons on a card lead to respond(),
 * which goes to the dashboard after an acceptance and starts a fresh listing after a refusal. Both
 * coroutines can outlast the widget, so they check a QPointer after each wait before touching
 * members. A run counter lets a newer listing overrule an older one that is still waiting.
 */
#include "screens/kyc/facility_invitation_acceptance_screen.h"

#include "services/facility_admin/facility_staff_errors.h"
#include "theme/app_theme.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/backend/backend_errors.h"
#include "services/app_state.h"
#include "utils/state_error.h"
#include "widgets/kit/kit.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

// This only declares the category; the program needs exactly one matching Q_LOGGING_CATEGORY
// definition, or linking fails.
Q_DECLARE_LOGGING_CATEGORY(lcKyc)

FacilityInvitationAcceptanceScreen::FacilityInvitationAcceptanceScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("FacilityInvitationAcceptanceScreen"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    column->addWidget(Kit::topBar(QStringLiteral("Facility invitation"), this,
                                  {.objectName = QStringLiteral("kycTopBar"), .back = Kit::BackButton::none})
                          .bar);
    auto *scroll = Kit::scrollArea(this);
    auto *content = new QWidget(scroll);
    m_body = Kit::column(content, {16, 16, 16, 16}, 12);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    // This must come last: the coroutine runs at once up to its first suspension, and its first
    // render() already needs m_body and the widget around it.
    startListing();
}

// Loads the invitations and redraws the body twice, once for the waiting state and once for the
// result. listingFinished is emitted after the second redraw, so a listener sees the new list and
// isListing() as false. A run that was overtaken emits nothing.
QCoro::Task<> FacilityInvitationAcceptanceScreen::startListing()
{
    QPointer<FacilityInvitationAcceptanceScreen> self(this);
    AppState *state = &m_state;
    // Each run remembers its own number. If run 1 is still waiting when a refusal starts run 2,
    // m_listingRun is 2, so run 1 drops its rows when it resumes and run 2 alone ends the waiting
    // state.
    const int run = ++m_listingRun;
    m_listing = true;
    render();
    QList<QVariantMap> rows;
    try {
        rows = co_await state->loadMyFacilityStaffInvitations();
    } catch (const std::exception &error) {
        // A failed listing shows the empty state; the user can still continue.
        qCWarning(lcKyc).noquote() << QStringLiteral("[FacilityInvitationAcceptanceScreen] Listing failed: ")
                + QString::fromUtf8(error.what());
        rows.clear();
    }
    // The test of self must stand first, because m_listingRun belongs to a widget that may have
    // been destroyed during the wait.
    if (!self || run != m_listingRun)
        co_return;
    m_invitations = rows;
    m_listing = false;
    render();
    Q_EMIT listingFinished();
}

// Rebuilds the whole body from m_listing and m_invitations, so both must be up to date before the
// call. Waiting takes precedence over the list: old rows stay hidden while a new listing runs.
void FacilityInvitationAcceptanceScreen::render()
{
    Kit::clearLayout(m_body);
    QWidget *parent = m_body->parentWidget();
    if (m_listing) {
        auto *progress = new QProgressBar(parent);
        progress->setObjectName(QStringLiteral("invitationProgress"));
        // A range from 0 to 0 makes Qt show a busy indicator, since the length of the wait is
        // unknown.
        progress->setRange(0, 0);
        progress->setMaximumWidth(220);
        progress->setTextVisible(false);
        m_body->addStretch(1);
        m_body->addWidget(progress, 0, Qt::AlignHCenter);
        m_body->addStretch(1);
        return;
    }
    if (m_invitations.isEmpty()) {
        m_body->addStretch(1);
        m_body->addWidget(Kit::iconBadge(QStringLiteral("mail"), QColor::fromRgba(AppTheme::Palette::green700),
                                         QColor::fromRgba(AppTheme::Palette::green100), 64, parent),
                          0, Qt::AlignHCenter);
        QLabel *text =
            Kit::text(QStringLiteral("No active facility invitations."), {15, 500, AppTheme::Palette::slate900}, parent);
        text->setObjectName(QStringLiteral("invitationEmptyText"));
        text->setAlignment(Qt::AlignCenter);
        m_body->addWidget(text);
        QPushButton *next = Kit::textButton(QStringLiteral("Continue"), parent);
        next->setObjectName(QStringLiteral("invitationContinueButton"));
        connect(next, &QPushButton::clicked, this, [this] { openDashboard(); });
        m_body->addWidget(next, 0, Qt::AlignHCenter);
        m_body->addStretch(1);
        return;
    }
    m_body->addWidget(Kit::text(QStringLiteral("You have been invited to join a facility. Accepting gives you access only to "
                                               "the facility and role shown below."),
                                {13, 400, AppTheme::Palette::slate500}, parent));
    for (const QVariantMap &invitation : m_invitations) {
        QFrame *card = Kit::card(parent, QStringLiteral("kycCard"));
        card->setObjectName(QStringLiteral("invitationCard"));
        card->setProperty("invitationId", invitation.value(QStringLiteral("invitation_id")).toString());
        auto *cardColumn = Kit::column(card, {16, 14, 16, 12});
        // A null or absent name falls back to "Facility"; an empty string that was really sent is
        // shown as it is.
        const QVariant facility = invitation.value(QStringLiteral("facility_name"));
        cardColumn->addWidget(
            Kit::text(facility.isNull() || !facility.isValid() ? QStringLiteral("Facility") : facility.toString(),
                      {18, 700, AppTheme::Palette::slate900}, card));
        // Underscores in the role become spaces for display, so "field_staff" would read "field
        // staff". The stored invitation keeps its spelling, because toString() returns a separate
        // string.
        QLabel *role = Kit::text(QStringLiteral("Proposed role: ")
                                     + invitation.value(QStringLiteral("proposed_facility_role"))
                                           .toString()
                                           .replace(QLatin1Char('_'), QLatin1Char(' ')),
                                 {13, 400, AppTheme::Palette::slate900}, card);
        role->setObjectName(QStringLiteral("invitationRole"));
        cardColumn->addWidget(role);
        // The expiry exactly as the backend sent it; nothing after the colon when it is missing.
        QLabel *expires = Kit::text(QStringLiteral("Expires: ") + invitation.value(QStringLiteral("expires_at")).toString(),
                                    {12, 400, AppTheme::Palette::slate500}, card);
        expires->setObjectName(QStringLiteral("invitationExpiry"));
        AppTheme::setVerbatim(expires);
        cardColumn->addWidget(expires);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        QPushButton *decline = Kit::textButton(QStringLiteral("Decline"), card);
        decline->setObjectName(QStringLiteral("invitationDeclineButton"));
        QPushButton *accept = Kit::primaryButton(QStringLiteral("Accept invitation"), card);
        accept->setObjectName(QStringLiteral("invitationAcceptButton"));
        // The handlers capture a copy of the invitation, so a later listing may replace
        // m_invitations without leaving them a dangling reference.
        connect(decline, &QPushButton::clicked, this, [this, invitation] { respond(invitation, false); });
        connect(accept, &QPushButton::clicked, this, [this, invitation] { respond(invitation, true); });
        buttons->addWidget(decline);
        buttons->addWidget(accept);
        cardColumn->addLayout(buttons);
        m_body->addWidget(card);
    }
    m_body->addStretch(1);
}

QString FacilityInvitationAcceptanceScreen::responseErrorText(const std::exception &error)
{
    return FacilityStaffErrors::responseErrorText(error);
}

// Sends the answer and then moves on. The invitation is taken by value because the coroutine's
// frame must own it across the wait. On failure the cards stay as they are, so the user can answer
// again.
QCoro::Task<> FacilityInvitationAcceptanceScreen::respond(QVariantMap invitation, bool accept)
{
    QPointer<FacilityInvitationAcceptanceScreen> self(this);
    AppState *state = &m_state;
    try {
        co_await state->acceptFacilityStaffInvitation(accept, invitation.value(QStringLiteral("invitation_id")).toString());
        if (!self)
            co_return;
        // A refusal asks the backend for the list again instead of removing the card locally, so
        // the screen shows what the backend now holds.
        if (accept)
            openDashboard();
        else
            startListing();
    } catch (const std::exception &error) {
        qCWarning(lcKyc).noquote() << QStringLiteral("❌ [FacilityInvitationAcceptanceScreen] Respond error: ")
                + QString::fromUtf8(error.what());
        // Backend errors carry a code, details and a hint besides what(), so these are logged as
        // well; other exceptions have just the line above.
        if (const auto *rest = dynamic_cast<const PostgrestException *>(&error)) {
            qCWarning(lcKyc).noquote() << QStringLiteral("   message: ") + rest->message();
            qCWarning(lcKyc).noquote() << QStringLiteral("   code: ") + rest->code;
            qCWarning(lcKyc).noquote() << QStringLiteral("   details: ") + rest->details;
            qCWarning(lcKyc).noquote() << QStringLiteral("   hint: ") + rest->hint;
        }
        // The log lines above need no widget, but the notice does. std::current_exception() has to
        // be called inside this handler, where the exception is still being handled.
        if (self)
            Kit::notice(this, FacilityStaffErrors::shownText(std::current_exception()), Kit::Tone::error,
                        QStringLiteral("kycNotice"), std::chrono::milliseconds(6000));
    }
}

void FacilityInvitationAcceptanceScreen::openDashboard()
{
    // Without a navigator around this widget, nothing happens and the screen stays.
    if (Navigator *navigator = SafeNavigation::navigatorOf(this))
        navigator->resetTo(QStringLiteral("/dashboard"));
}

void FacilityInvitationAcceptanceScreen::keyPressEvent(QKeyEvent *event)
{
    // The top bar has no back button, so these keys are handled here. Returning early keeps the
    // base class from passing the event on to the parent.
    if (event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape) {
        SafeNavigation::popOrReplace(this);
        return;
    }
    QWidget::keyPressEvent(event);
}
