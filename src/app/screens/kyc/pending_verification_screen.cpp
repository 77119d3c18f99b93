/*
 * Shows how the application for the current role stands and lets the user ask for a fresh answer
 * or switch role. AppState holds the enrollment rows; look() reduces the current role's row to one
 * of three looks, and render() rebuilds the body from it. A listener on AppState runs render()
 * again whenever it is notified. checkVerificationStatus() reloads the rows and either moves on to
 * the dashboard or shows a notice.
 */
#include "screens/kyc/pending_verification_screen.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

// Builds the parts that stay, the top bar and the scroll area, and leaves m_body to render().
// m_title and m_body must exist before the listener is added, since render() uses both.
PendingVerificationScreen::PendingVerificationScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("PendingVerificationScreen"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    const Kit::TopBar top =
        Kit::topBar(QString(), this, {.objectName = QStringLiteral("kycTopBar"), .back = Kit::BackButton::none});
    QFrame *bar = top.bar;
    m_title = top.title;
    QPushButton *swap = Kit::iconButton(QStringLiteral("swap"), QColor::fromRgba(AppTheme::Palette::green700),
                                        QStringLiteral("Switch Role"), bar);
    swap->setObjectName(QStringLiteral("pendingSwitchRoleAction"));
    connect(swap, &QPushButton::clicked, this, [this] { switchRole(); });
    bar->layout()->addWidget(swap);
    column->addWidget(bar);

    auto *scroll = Kit::scrollArea(this);
    auto *content = new QWidget(scroll);
    auto *centre = new QHBoxLayout(content);
    auto *inner = new QWidget(content);
    inner->setMaximumWidth(640);
    m_body = Kit::column(inner, {16, 24, 16, 24}, 14);
    centre->addStretch(1);
    // The weights 1 : 100 : 1 give the content nearly the whole width until its cap of 640 px,
    // after which the side stretches share the rest. Margins aside, in a row of 1020 px the
    // content stops at 640 and 190 px remain on each side.
    centre->addWidget(inner, 100);
    centre->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // The callback captures `this`, so it must be removed before the screen is gone; the
    // destructor does that with the handle kept here.
    m_listener = state.addListener([this] { render(); });
    // The first drawing is done by hand, so that the page has content without waiting for a change
    // of state.
    render();
}

// The state is held by reference and used here, so it has to outlive the screen.
PendingVerificationScreen::~PendingVerificationScreen()
{
    m_state.removeListener(m_listener);
}

// Gives the name used in the title and the explanation. Roles other than agrovet and aggregator
// share the general wording.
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

// Picks the look from the status of the current role's enrollment row. A status in neither list,
// an empty one included, counts as under review; approval is not decided here but in
// checkVerificationStatus.
PendingVerificationScreen::Look PendingVerificationScreen::look(const AppState &state)
{
    // Without a row the application counts as under review.
    const std::optional<QVariantMap> row = state.enrollmentFor(state.currentRole);
    if (!row)
        return Look::underReview;
    // Spaces and letter case are evened out before the comparison, so " Rejected " matches
    // "rejected". Entries added to the lists below must be in lower case.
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

// Builds one step of the checklist: a marker with a connecting line on the left, title and
// description on the right. The stage and its state are also set as properties on the widget.
QWidget *PendingVerificationScreen::buildTimelineItem(const QString &title, const QString &description, bool completed,
                                                      bool isCurrent, bool isLast, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("pendingTimelineItem"));
    w->setProperty("stage", title);
    w->setProperty("completed", completed);
    // Completed wins over current: a step passed with both flags set is drawn with the tick and
    // reports "current" as false.
    w->setProperty("current", !completed && isCurrent);
    auto *row = Kit::row(w, {0, 0, 0, 0});
    // Made without a parent widget, because the row adopts it through addLayout below; the marker
    // and the line therefore get `w` as their parent directly.
    auto *markerColumn = Kit::column(nullptr, 0);
    QLabel *marker =
        completed   ? Kit::iconBadge(QStringLiteral("check"), Qt::white, QColor::fromRgba(AppTheme::Palette::green700), 26, w)
        : isCurrent ? Kit::iconBadge(QStringLiteral("sync"), QColor::fromRgba(AppTheme::Palette::amber700),
                                     QColor::fromRgba(AppTheme::Palette::amber100), 26, w)
                    : Kit::iconBadge(QStringLiteral("radio_unchecked"), QColor::fromRgba(AppTheme::Palette::slate500),
                                     QColor::fromRgba(AppTheme::Palette::slate100), 26, w);
    markerColumn->addWidget(marker, 0, Qt::AlignHCenter);
    // The line leads to the next step, so the last one has none. Its stretch of 1 lets it grow
    // with the height of the texts, with 22 px as the minimum, and it takes the colour of the step
    // it starts from.
    if (!isLast) {
        auto *line = new QFrame(w);
        line->setFixedWidth(2);
        line->setMinimumHeight(22);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(completed ? AppTheme::sheet(QStringLiteral("%green700")) : AppTheme::sheet(QStringLiteral("%slate200"))));
        markerColumn->addWidget(line, 1, Qt::AlignHCenter);
    }
    row->addLayout(markerColumn);
    auto *texts = new QVBoxLayout;
    texts->addWidget(Kit::text(
        title, {14, 700, QColor::fromRgba(completed || isCurrent ? AppTheme::Palette::slate900 : AppTheme::Palette::slate500)},
        w));
    texts->addWidget(Kit::text(description, {12, 400, AppTheme::Palette::slate500}, w));
    texts->addStretch(1);
    row->addLayout(texts, 1);
    return w;
}

// Throws away the content of m_body and builds it anew from the state. Widgets made here last
// until the next call, so nothing should keep a pointer to them; the title lies in the top bar and
// is just given new text.
void PendingVerificationScreen::render()
{
    const QString label = roleLabel(m_state);
    const Look shown = look(m_state);
    const bool rejected = shown == Look::needsRevision;
    // An application sent back still counts as submitted. That is why the choices below test
    // `rejected` first: needsRevision makes both flags true, underReview just `submitted`,
    // notSubmitted neither.
    const bool submitted = shown != Look::notSubmitted;
    m_title->setText(label + QStringLiteral(" Verification"));
    Kit::clearLayout(m_body);
    // The widget that carries the layout; the new widgets are created as its children.
    QWidget *parent = m_body->parentWidget();

    QLabel *badge = rejected    ? Kit::iconBadge(QStringLiteral("warning"), QColor::fromRgba(AppTheme::Palette::red600),
                                                 QColor::fromRgba(AppTheme::Palette::red100), 84, parent)
                    : submitted ? Kit::iconBadge(QStringLiteral("hourglass"), QColor::fromRgba(AppTheme::Palette::amber700),
                                                 QColor::fromRgba(AppTheme::Palette::amber100), 84, parent)
                                : Kit::iconBadge(QStringLiteral("info"), QColor::fromRgba(AppTheme::Palette::slate500),
                                                 QColor::fromRgba(AppTheme::Palette::slate100), 84, parent);
    badge->setObjectName(QStringLiteral("pendingStatusBadge"));
    badge->setProperty("rejected", rejected);
    m_body->addWidget(badge, 0, Qt::AlignHCenter);
    const QString headlineText = rejected    ? QStringLiteral("Application Needs Revision")
                                 : submitted ? QStringLiteral("Verification Under Review")
                                             : QStringLiteral("Application Not Submitted");
    QLabel *headline = Kit::text(headlineText, {22, 700, AppTheme::Palette::slate900}, parent);
    headline->setObjectName(QStringLiteral("pendingHeadline"));
    headline->setAlignment(Qt::AlignCenter);
    m_body->addWidget(headline);
    const QString explanationText = rejected
        ? QStringLiteral("Your ") + label + QStringLiteral(" registration requires updates before approval.")
        : submitted ? QStringLiteral("Your application for ") + label + QStringLiteral(" is currently being reviewed by compliance officers.")
                    : QStringLiteral("No ") + label + QStringLiteral(" application has been submitted from this account yet.");
    QLabel *explanation = Kit::text(explanationText, {14, 400, AppTheme::Palette::slate500}, parent);
    explanation->setObjectName(QStringLiteral("pendingExplanation"));
    explanation->setAlignment(Qt::AlignCenter);
    m_body->addWidget(explanation);

    if (rejected) {
        // The row can be read without a test here: look() returns needsRevision only when there is
        // one, and the same state was read at the start of this call.
        const QVariant note = m_state.enrollmentFor(m_state.currentRole)->value(QStringLiteral("rejection_reason"));
        // The box is left out when the reason is missing, null or just spaces, so no empty note
        // appears.
        if (note.isValid() && !note.isNull() && !note.toString().trimmed().isEmpty()) {
            auto *box = Kit::styledFrame(parent, QStringLiteral("pendingOfficerNote"), AppTheme::sheet(QStringLiteral("QFrame#pendingOfficerNote { background: %red50; border: 1px solid %red200; border-radius: 12px; }")));
            auto *boxColumn = new QVBoxLayout(box);
            auto *noteHead = Kit::row(nullptr, 6);
            noteHead->addWidget(AppIcon::label(QStringLiteral("info"), 16, QColor::fromRgba(AppTheme::Palette::red600), box));
            // The heading reads in the deeper red on the note's pale red.
            noteHead->addWidget(
                Kit::text(QStringLiteral("Compliance Officer Note:"), {13, 700, AppTheme::Color::dangerText}, box), 1);
            boxColumn->addLayout(noteHead);
            boxColumn->addWidget(Kit::text(note.toString(), {13, 400, AppTheme::Palette::slate900}, box));
            m_body->addWidget(box);
        }
    }

    // The checklist ticks only what has happened: nothing before a submission, the form
    // alone once sent back, the form and the review while it is under review.
    const bool underReview = shown == Look::underReview;
    QFrame *card = Kit::card(parent, QStringLiteral("kycCard"));
    auto *cardColumn = Kit::column(card, {16, 14, 16, 14});
    cardColumn->addWidget(Kit::text(QStringLiteral("Verification Checklist"), {16, 700, AppTheme::Palette::slate900}, card));
    // Before a submission this step is the current one; after it, the step is ticked and the flag
    // for current is false.
    cardColumn->addWidget(buildTimelineItem(QStringLiteral("Registration Form Submitted"),
                                            QStringLiteral("Business identity & owner details recorded"), submitted,
                                            !submitted, false, card));
    // Both flags are underReview, and completed takes precedence, so this step is ticked during
    // the review and plain grey in the other two looks.
    cardColumn->addWidget(buildTimelineItem(QStringLiteral("Business & Permit Review"),
                                            QStringLiteral("Verification of KRA PIN & business licenses"), underReview,
                                            underReview, false, card));
    // This step and the next are passed as neither completed nor current, so they look the same in
    // all three looks.
    cardColumn->addWidget(buildTimelineItem(QStringLiteral("Store Location & Operational Audit"),
                                            QStringLiteral("Physical GPS audit & phone confirmation"), false, false, false, card));
    cardColumn->addWidget(buildTimelineItem(QStringLiteral("Account Verification & Dashboard Activation"),
                                            QStringLiteral("Credit line & commercial features unlocked"), false, false, true, card));
    m_body->addWidget(card);

    QPushButton *check = Kit::primaryButton(QStringLiteral("Check Verification Status"), parent);
    Kit::setButtonIcon(check, QStringLiteral("refresh"), Qt::white);
    check->setObjectName(QStringLiteral("pendingCheckStatusButton"));
    // The button is new after each render, so its connection is made here each time and goes away
    // with the button.
    connect(check, &QPushButton::clicked, this, [this] { checkVerificationStatus(); });
    m_body->addWidget(check);
    QPushButton *swap = Kit::secondaryButton(QStringLiteral("Switch Role or Register Farmer"), parent);
    Kit::setButtonIcon(swap, QStringLiteral("swap"), QColor::fromRgba(AppTheme::Palette::green700));
    swap->setObjectName(QStringLiteral("pendingSwitchRoleButton"));
    connect(swap, &QPushButton::clicked, this, [this] { switchRole(); });
    m_body->addWidget(swap);
    m_body->addStretch(1);
    // Has to come last, when the layout holds all the new widgets, as it shows and lays out what
    // it finds there.
    Kit::showRebuiltLayout(m_body);
}

// Replaces this screen with the role switch. Without a navigator the click has no effect. Both the
// icon in the top bar and the button in the body lead here.
void PendingVerificationScreen::switchRole()
{
    if (Navigator *navigator = SafeNavigation::navigatorOf(this))
        navigator->pushReplacementNamed(QStringLiteral("/role_switch"));
}

// Reloads the enrollments, then decides from the current role's row. The screen may be destroyed
// during the wait, so the code after it must not touch `this` until `self` has been tested.
QCoro::Task<> PendingVerificationScreen::checkVerificationStatus()
{
    QPointer<PendingVerificationScreen> self(this);
    // Taken before the wait, so that the state can be read afterwards without going through the
    // members of a screen that may be gone.
    AppState *state = &m_state;
    try {
        co_await state->loadUserEnrollments();
    } catch (...) {
        // The reload reports its own failures; the rows already held answer.
    }
    // Uses the local pointer alone and so may stand before the test of `self`. Without a row the
    // status is empty and the dashboard is not opened.
    const std::optional<QVariantMap> row = state->enrollmentFor(state->currentRole);
    const QString status = row ? row->value(QStringLiteral("status")).toString() : QString();
    if (!self)
        co_return;
    // These two statuses open the dashboard. The coroutine ends after the replacement, so no
    // notice is shown on a screen that is being left.
    if (status == QLatin1String("verified") || status == QLatin1String("active")) {
        if (Navigator *navigator = SafeNavigation::navigatorOf(this))
            navigator->pushReplacementNamed(QStringLiteral("/dashboard"));
        co_return;
    }
    // The notice names the state the screen now shows.
    const Look now = look(*state);
    // Follows the same three looks as render(): a "draft" row gives the notice that nothing has
    // been submitted, while no row at all gives the one for an application under review.
    const QString notice = now == Look::needsRevision ? QStringLiteral("Status checked: Application still needs revision.")
                         : now == Look::notSubmitted  ? QStringLiteral("Status checked: No application has been submitted yet.")
                                                      : QStringLiteral("Status checked: Application is still under review.");
    Kit::notice(this, notice, Kit::Tone::neutral, QStringLiteral("kycNotice"), std::chrono::milliseconds(2000));
}
