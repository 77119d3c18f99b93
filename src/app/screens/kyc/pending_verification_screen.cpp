#include "screens/kyc/pending_verification_screen.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/kyc/kyc_ui.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "widgets/app_icon.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

PendingVerificationScreen::PendingVerificationScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("PendingVerificationScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QFrame *bar = KycUi::topBar(QString(), false, this, &m_title);
    QPushButton *swap = KycUi::iconButton(QStringLiteral("swap"), QColor::fromRgba(KycUi::green), QStringLiteral("Switch Role"), bar);
    swap->setObjectName(QStringLiteral("pendingSwitchRoleAction"));
    connect(swap, &QPushButton::clicked, this, [this] { switchRole(); });
    bar->layout()->addWidget(swap);
    column->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *centre = new QHBoxLayout(content);
    auto *inner = new QWidget(content);
    inner->setMaximumWidth(640);
    m_body = new QVBoxLayout(inner);
    m_body->setContentsMargins(16, 24, 16, 24);
    m_body->setSpacing(14);
    centre->addStretch(1);
    centre->addWidget(inner, 100);
    centre->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    m_listener = state.addListener([this] { render(); });
    render();
}

PendingVerificationScreen::~PendingVerificationScreen()
{
    m_state.removeListener(m_listener);
}

QString PendingVerificationScreen::roleLabel(const AppState &state)
{
    switch (state.currentRole) {
    case UserRole::agrovet:
        return QStringLiteral("Agrovet Store");
    case UserRole::aggregator:
        return QStringLiteral("Aggregator Facility");
    default:
        return QStringLiteral("Commercial Account");
    }
}

PendingVerificationScreen::Look PendingVerificationScreen::look(const AppState &state)
{
    // Without a row the application counts as under review.
    const std::optional<QVariantMap> row = state.enrollmentFor(state.currentRole);
    if (!row)
        return Look::underReview;
    const QString status = row->value(QStringLiteral("status")).toString().trimmed().toLower();
    static const QStringList revision{QStringLiteral("rejected"), QStringLiteral("declined"),
                                      QStringLiteral("changes_requested"), QStringLiteral("action_required")};
    static const QStringList unsent{QStringLiteral("draft"), QStringLiteral("in_progress")};
    if (revision.contains(status))
        return Look::needsRevision;
    if (unsent.contains(status))
        return Look::notSubmitted;
    return Look::underReview;
}

QWidget *PendingVerificationScreen::buildTimelineItem(const QString &title, const QString &description, bool completed,
                                                      bool isCurrent, bool isLast, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("pendingTimelineItem"));
    w->setProperty("stage", title);
    w->setProperty("completed", completed);
    w->setProperty("current", !completed && isCurrent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    auto *markerColumn = new QVBoxLayout;
    markerColumn->setSpacing(0);
    QLabel *marker = completed ? KycUi::iconBadge(QStringLiteral("check"), Qt::white, QColor::fromRgba(KycUi::green), 26, w)
                     : isCurrent ? KycUi::iconBadge(QStringLiteral("sync"), QColor::fromRgba(KycUi::amber), QColor::fromRgba(KycUi::lightAmber), 26, w)
                                 : KycUi::iconBadge(QStringLiteral("radio_unchecked"), QColor::fromRgba(KycUi::grey), QColor::fromRgba(KycUi::lightGrey), 26, w);
    markerColumn->addWidget(marker, 0, Qt::AlignHCenter);
    if (!isLast) {
        auto *line = new QFrame(w);
        line->setFixedWidth(2);
        line->setMinimumHeight(22);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(completed ? QStringLiteral("#15803D") : QStringLiteral("#E2E8F0")));
        markerColumn->addWidget(line, 1, Qt::AlignHCenter);
    }
    row->addLayout(markerColumn);
    auto *texts = new QVBoxLayout;
    texts->addWidget(KycUi::label(title, 14, 700, completed || isCurrent ? KycUi::dark : KycUi::grey, w));
    texts->addWidget(KycUi::label(description, 12, 400, KycUi::grey, w));
    texts->addStretch(1);
    row->addLayout(texts, 1);
    return w;
}

void PendingVerificationScreen::render()
{
    const QString label = roleLabel(m_state);
    const Look shown = look(m_state);
    const bool rejected = shown == Look::needsRevision;
    const bool submitted = shown != Look::notSubmitted;
    m_title->setText(label + QStringLiteral(" Verification"));
    KycUi::clearLayout(m_body);
    QWidget *parent = m_body->parentWidget();

    QLabel *badge = rejected ? KycUi::iconBadge(QStringLiteral("warning"), QColor::fromRgba(KycUi::red), QColor::fromRgba(KycUi::lightRed), 84, parent)
                  : submitted ? KycUi::iconBadge(QStringLiteral("hourglass"), QColor::fromRgba(KycUi::amber), QColor::fromRgba(KycUi::lightAmber), 84, parent)
                              : KycUi::iconBadge(QStringLiteral("info"), QColor::fromRgba(KycUi::grey), QColor::fromRgba(KycUi::lightGrey), 84, parent);
    badge->setObjectName(QStringLiteral("pendingStatusBadge"));
    badge->setProperty("rejected", rejected);
    m_body->addWidget(badge, 0, Qt::AlignHCenter);
    const QString headlineText = rejected    ? QStringLiteral("Application Needs Revision")
                                 : submitted ? QStringLiteral("Verification Under Review")
                                             : QStringLiteral("Application Not Submitted");
    QLabel *headline = KycUi::label(headlineText, 22, 700, KycUi::dark, parent);
    headline->setObjectName(QStringLiteral("pendingHeadline"));
    headline->setAlignment(Qt::AlignCenter);
    m_body->addWidget(headline);
    const QString explanationText = rejected
        ? QStringLiteral("Your ") + label + QStringLiteral(" registration requires updates before approval.")
        : submitted ? QStringLiteral("Your application for ") + label + QStringLiteral(" is currently being reviewed by compliance officers.")
                    : QStringLiteral("No ") + label + QStringLiteral(" application has been submitted from this account yet.");
    QLabel *explanation = KycUi::label(explanationText, 14, 400, KycUi::grey, parent);
    explanation->setObjectName(QStringLiteral("pendingExplanation"));
    explanation->setAlignment(Qt::AlignCenter);
    m_body->addWidget(explanation);

    if (rejected) {
        const QVariant note = m_state.enrollmentFor(m_state.currentRole)->value(QStringLiteral("rejection_reason"));
        if (note.isValid() && !note.isNull() && !note.toString().trimmed().isEmpty()) {
            auto *box = new QFrame(parent);
            box->setObjectName(QStringLiteral("pendingOfficerNote"));
            box->setStyleSheet(QStringLiteral("QFrame#pendingOfficerNote { background: #FEF2F2; border: 1px solid #FECACA; border-radius: 12px; }"));
            auto *boxColumn = new QVBoxLayout(box);
            auto *noteHead = new QHBoxLayout;
            noteHead->setSpacing(6);
            noteHead->addWidget(AppIcon::label(QStringLiteral("info"), 16, QColor::fromRgba(KycUi::red), box));
            // The heading reads in the deeper red on the note's pale red.
            noteHead->addWidget(KycUi::label(QStringLiteral("Compliance Officer Note:"), 13, 700, AppTheme::Color::dangerText, box), 1);
            boxColumn->addLayout(noteHead);
            boxColumn->addWidget(KycUi::label(note.toString(), 13, 400, KycUi::dark, box));
            m_body->addWidget(box);
        }
    }

    // The checklist ticks only what has happened: nothing before a submission, the form
    // alone once sent back, the form and the review while it is under review.
    const bool underReview = shown == Look::underReview;
    QFrame *card = KycUi::card(parent);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 14, 16, 14);
    cardColumn->addWidget(KycUi::label(QStringLiteral("Verification Checklist"), 16, 700, KycUi::dark, card));
    cardColumn->addWidget(buildTimelineItem(QStringLiteral("Registration Form Submitted"),
                                            QStringLiteral("Business identity & owner details recorded"), submitted,
                                            !submitted, false, card));
    cardColumn->addWidget(buildTimelineItem(QStringLiteral("Business & Permit Review"),
                                            QStringLiteral("Verification of KRA PIN & business licenses"), underReview,
                                            underReview, false, card));
    cardColumn->addWidget(buildTimelineItem(QStringLiteral("Store Location & Operational Audit"),
                                            QStringLiteral("Physical GPS audit & phone confirmation"), false, false, false, card));
    cardColumn->addWidget(buildTimelineItem(QStringLiteral("Account Verification & Dashboard Activation"),
                                            QStringLiteral("Credit line & commercial features unlocked"), false, false, true, card));
    m_body->addWidget(card);

    QPushButton *check = KycUi::primaryButton(QStringLiteral("Check Verification Status"), parent);
    KycUi::setButtonIcon(check, QStringLiteral("refresh"), Qt::white);
    check->setObjectName(QStringLiteral("pendingCheckStatusButton"));
    connect(check, &QPushButton::clicked, this, [this] { checkVerificationStatus(); });
    m_body->addWidget(check);
    QPushButton *swap = KycUi::secondaryButton(QStringLiteral("Switch Role or Register Farmer"), parent);
    KycUi::setButtonIcon(swap, QStringLiteral("swap"), QColor::fromRgba(KycUi::green));
    swap->setObjectName(QStringLiteral("pendingSwitchRoleButton"));
    connect(swap, &QPushButton::clicked, this, [this] { switchRole(); });
    m_body->addWidget(swap);
    m_body->addStretch(1);
    KycUi::showRebuiltLayout(m_body);
}

void PendingVerificationScreen::switchRole()
{
    if (Navigator *navigator = SafeNavigation::navigatorOf(this))
        navigator->pushReplacementNamed(QStringLiteral("/role_switch"));
}

QCoro::Task<> PendingVerificationScreen::checkVerificationStatus()
{
    QPointer<PendingVerificationScreen> self(this);
    AppState *state = &m_state;
    try {
        co_await state->loadUserEnrollments();
    } catch (...) {
        // The reload reports its own failures; the rows already held answer.
    }
    const std::optional<QVariantMap> row = state->enrollmentFor(state->currentRole);
    const QString status = row ? row->value(QStringLiteral("status")).toString() : QString();
    if (!self)
        co_return;
    if (status == QLatin1String("verified") || status == QLatin1String("active")) {
        if (Navigator *navigator = SafeNavigation::navigatorOf(this))
            navigator->pushReplacementNamed(QStringLiteral("/dashboard"));
        co_return;
    }
    // The notice names the state the screen now shows.
    const Look now = look(*state);
    const QString notice = now == Look::needsRevision ? QStringLiteral("Status checked: Application still needs revision.")
                         : now == Look::notSubmitted  ? QStringLiteral("Status checked: No application has been submitted yet.")
                                                      : QStringLiteral("Status checked: Application is still under review.");
    KycUi::showNotice(this, notice, KycUi::Tone::neutral, std::chrono::milliseconds(2000));
}
