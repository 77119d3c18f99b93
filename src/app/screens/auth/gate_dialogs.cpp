/*
 * Shows modal cards over a window and hands the user's answer back to the awaiting coroutine.
 * GateModal::ask builds a modal around a card made by a callback and waits for its finished
 * signal, which the card's buttons or a click outside the card bring about. The answer has three
 * outcomes: true for the main action, false for declining, and no value when the modal was
 * dismissed. The show functions at the end choose the card, wait, and open a route only on true,
 * after checking that the calling widget still exists.
 */
#include "screens/auth/gate_dialogs.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/kit/kit_layout.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <qcoro/qcorosignal.h>

// The builder is given the modal so that its buttons can be connected to closeWith. It runs before
// m_card is set, so it must not cause a relayout.
GateModal::GateModal(QWidget *window, const CardBuilder &card, GateModalOptions options)
    : QWidget(window)
    , m_options(options)
{
    setObjectName(QStringLiteral("gateModal"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_card = card(this);
    m_card->setParent(this);
    // A child widget does not follow its parent's size by itself, so the modal watches the window
    // for resizes. The filter goes in after the card exists, since relayout uses m_card.
    if (window)
        window->installEventFilter(this);
    relayout();
    // A child added to a window that is already visible stays hidden until shown, and raise puts
    // it above its siblings.
    show();
    raise();
}

bool GateModal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    // The resize is only observed; passing it on lets the window handle it as usual.
    return QWidget::eventFilter(watched, event);
}

// Covers the whole window, then sizes and centres the card. It runs once on opening and again
// after each resize of the window.
void GateModal::relayout()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    // Leaves 16 px on each side, within limits. With a maximum of 400, a window 1000 wide gives
    // 400, one 360 wide gives 328, and one 220 wide gives 200 instead of 188.
    const int width = std::min(m_options.maxCardWidth, std::max(200, this->width() - 32));
    // The width is fixed first because the height of wrapping labels depends on it; adjustSize
    // then finds the matching height.
    m_card->setFixedWidth(width);
    m_card->adjustSize();
    // A fraction of zero or less means no limit. With 0.5 in a window 700 high, a card of 500 is
    // cut down to 350.
    if (m_options.maxHeightFraction > 0)
        m_card->resize(width, std::min(m_card->height(), int(height() * m_options.maxHeightFraction)));
    // A card taller than the window is pinned to the top: 900 in 700 would give -100, which
    // becomes 0, so the title stays visible.
    m_card->move((this->width() - width) / 2, std::max(0, (height() - m_card->height()) / 2));
}

// m_done is shared with dismiss, so finished is emitted once however many clicks arrive. Deletion
// is deferred because this usually runs inside the click of a button that belongs to the modal,
// and deleting at once would destroy that button during its own signal.
void GateModal::closeWith(const QVariant &value)
{
    if (m_done)
        return;
    m_done = true;
    hide();
    Q_EMIT finished(value);
    deleteLater();
}

void GateModal::dismiss()
{
    if (m_done)
        return;
    m_done = true;
    hide();
    // No value, as opposed to false, tells the caller that the question was left unanswered.
    Q_EMIT finished(std::nullopt);
    deleteLater();
}

// The one place that ties the button order to the answers: the first button gives false, the
// second true. Swapping the arguments would make the declining button open the route.
void GateModal::addAnswerButtons(QHBoxLayout *row, QPushButton *no, QPushButton *yes)
{
    connect(no, &QPushButton::clicked, this, [this] { closeWith(false); });
    connect(yes, &QPushButton::clicked, this, [this] { closeWith(true); });
    row->addWidget(no);
    row->addWidget(yes);
}

void GateModal::addAnswerRow(QVBoxLayout *column, QPushButton *no, QPushButton *yes)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    addAnswerButtons(row, no, yes);
    column->addLayout(row);
}

void GateModal::mousePressEvent(QMouseEvent *event)
{
    // A press that the card's children do not handle travels up to the modal, so the card's area
    // has to be excluded here. The event stays accepted, which keeps clicks from reaching the
    // window underneath.
    if (m_options.barrierDismissible && !m_card->geometry().contains(event->position().toPoint()))
        dismiss();
}

void GateModal::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 110));
}

// The card builder and options are taken by value, because the coroutine goes on after the
// caller's temporaries are gone. Without a context there is no window to cover, and the result is
// the same as for a dismissal.
QCoro::Task<std::optional<QVariant>> GateModal::ask(QWidget *context, CardBuilder card, GateModalOptions options)
{
    if (!context)
        co_return std::nullopt;
    auto *modal = new GateModal(context->window(), card, options);
    // The wait begins after the constructor has returned, so a builder must not close the modal
    // itself: the signal would be emitted before anyone listens. The modal deletes itself after
    // emitting, so it is not used beyond this line.
    const std::optional<QVariant> value = co_await qCoro(modal, &GateModal::finished);
    co_return value;
}

namespace {

// A centred, wrapping line of a gate card, named `objectName`, in the style `sheet`.
QLabel *gateLine(const QString &text, const QString &objectName, const QString &sheet, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(AppTheme::sheet(sheet));
    return label;
}

QLabel *gateTitle(const QString &text, QWidget *parent)
{
    return gateLine(text, QStringLiteral("gateTitle"),
                    QStringLiteral("font-size: 19px; font-weight: 800; color: %slate900;"), parent);
}

QLabel *gateText(const QString &text, QWidget *parent)
{
    return gateLine(text, QStringLiteral("gateText"), QStringLiteral("font-size: 14px; color: %slate600;"), parent);
}

QPushButton *gateButton(const QString &text, const QString &objectName, bool filled, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setMinimumHeight(46);
    if (!filled)
        button->setProperty("kvRole", "secondary");
    return button;
}

QVBoxLayout *cardLayout(QFrame *card)
{
    // The rule is tied to the card's object name, so it does not spill onto the labels and buttons
    // inside. Callers must set the name before calling this.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 24px; }").arg(card->objectName()));
    auto *column = Kit::column(card, {24, 24, 24, 20}, 12);
    return column;
}

// Takes a QPointer since the caller's widget may have been destroyed while the dialog was open; in
// that case, or when no navigator is found, nothing is opened.
void openRoute(QPointer<QWidget> context, const QString &route)
{
    if (!context)
        return;
    if (Navigator *navigator = SafeNavigation::navigatorOf(context))
        navigator->pushNamed(route);
}

} // namespace

QString KycGateDialog::bodyText(const QString &featureName)
{
    return QStringLiteral("To access premium features like ") + featureName
           + QStringLiteral(", you need to submit your KYC onboarding profile first.");
}

KycGateDialog::KycGateDialog(const QString &featureName, GateModal *modal)
    : QFrame(modal)
    , m_feature(featureName)
{
    setObjectName(QStringLiteral("kycGateDialog"));
    auto *column = cardLayout(this);
    column->addWidget(new AuthGlyphIcon(AuthGlyph::lock, QColor(AppTheme::Palette::green700), 40, this), 0, Qt::AlignHCenter);
    column->addWidget(gateTitle(QStringLiteral("KYC Verification Required"), this));
    column->addWidget(gateText(bodyText(featureName), this));
    auto *row = new QHBoxLayout;
    auto *later = gateButton(QStringLiteral("Maybe Later"), QStringLiteral("gateLaterButton"), false, this);
    auto *verify = gateButton(QStringLiteral("Verify KYC"), QStringLiteral("gateVerifyKycButton"), true, this);
    // Later answers false and verify answers true, which showKycGateDialog relies on.
    modal->addAnswerButtons(row, later, verify);
    column->addLayout(row);
}

AggregatorRegistrationGateDialog::Content AggregatorRegistrationGateDialog::contentFor(AggregatorAccessState state)
{
    using S = AggregatorAccessState;
    // The states in which the user can still act on the application; they alone get the register
    // button.
    const bool offers = state == S::notStarted || state == S::draft || state == S::changesRequested || state == S::rejected;
    if (state == S::underReview)
        return {QStringLiteral("Account Under Review"),
                QStringLiteral("Your aggregator facility registration has been submitted and is currently undergoing audit and "
                               "permit verification by county agricultural officials. Activities will unlock automatically "
                               "upon approval."),
                true, false};
    if (state == S::changesRequested || state == S::rejected)
        return {QStringLiteral("Application Needs Attention"),
                QStringLiteral("Review and update the facility application before resubmitting it for approval."), false, offers};
    // Covers notStarted, draft and whatever state was not handled above. The text is the same for
    // all of them, but only the first two offer registration; the rest get the single "Understood"
    // button.
    return {QStringLiteral("Facility Registration Required"),
            QStringLiteral("To access aggregator operations, you need to complete your facility registration first. This helps "
                           "verify your collection hub details and compliance."),
            false, offers};
}

AggregatorRegistrationGateDialog::AggregatorRegistrationGateDialog(AggregatorAccessState accessState, GateModal *modal)
    : QFrame(modal)
    , m_state(accessState)
{
    setObjectName(QStringLiteral("aggregatorGateDialog"));
    const Content content = contentFor(accessState);
    auto *column = cardLayout(this);
    column->addWidget(new AuthGlyphIcon(content.underReviewIcon ? AuthGlyph::hourglass : AuthGlyph::lock,
                                        content.underReviewIcon ? QColor(AppTheme::Palette::amber500) : QColor(AppTheme::Palette::green700), 40, this),
                      0, Qt::AlignHCenter);
    column->addWidget(gateTitle(content.title, this));
    column->addWidget(gateText(content.text, this));
    if (content.offersRegistration) {
        auto *row = new QHBoxLayout;
        auto *later = gateButton(QStringLiteral("Maybe Later"), QStringLiteral("gateLaterButton"), false, this);
        auto *reg = gateButton(QStringLiteral("Register Now"), QStringLiteral("gateRegisterButton"), true, this);
        modal->addAnswerButtons(row, later, reg);
        column->addLayout(row);
    } else {
        auto *understood = gateButton(QStringLiteral("Understood"), QStringLiteral("gateUnderstoodButton"), true, this);
        column->addWidget(understood);
        // Answers false, so acknowledging the message does not open the registration route.
        connect(understood, &QPushButton::clicked, modal, [modal] { modal->closeWith(false); });
    }
}

// Chooses the texts by state and leaves registerLabel empty for under review and suspended, where
// there is nothing to submit. notStarted and draft fall to the last branch and get "Register
// Agrovet".
AgrovetGateContent agrovetGateContentFor(AgrovetAccessState state)
{
    using S = AgrovetAccessState;
    const bool offers = state == S::notStarted || state == S::draft || state == S::changesRequested || state == S::rejected;
    const bool attention = state == S::changesRequested || state == S::rejected;
    AgrovetGateContent content;
    if (state == S::underReview) {
        content.title = QStringLiteral("Registration under review");
        content.text = QStringLiteral("Your registration is awaiting review by a cooperative administrator. Catalog, credit, "
                                      "inventory, and sync operations will unlock after approval.");
    } else if (attention) {
        content.title = QStringLiteral("Application needs attention");
        content.text = QStringLiteral("Review the cooperative administrator\u2019s feedback, update the registration, and "
                                      "submit it again.");
    } else if (state == S::suspended) {
        content.title = QStringLiteral("Agrovet access suspended");
        content.text = QStringLiteral("Your Agrovet registration is not active. Contact your cooperative administrator for "
                                      "assistance.");
    } else {
        content.title = QStringLiteral("Register your Agrovet");
        content.text = QStringLiteral("Register your Agrovet business first. A cooperative administrator must approve it "
                                      "before commercial operations are enabled.");
    }
    // An empty label is also the signal for showAgrovetGateDialog to leave out the register
    // button.
    if (offers)
        content.registerLabel = attention ? QStringLiteral("Update application") : QStringLiteral("Register Agrovet");
    return content;
}

// Unlike the other two gates, returns the answer: no value when dismissed, false for later, and
// true once the onboarding route has been requested.
QCoro::Task<std::optional<bool>> showKycGateDialog(QWidget *context, QString featureName)
{
    QPointer<QWidget> caller(context);
    const std::optional<QVariant> value = co_await GateModal::ask(
        context, [featureName](GateModal *modal) -> QFrame * { return new KycGateDialog(featureName, modal); });
    if (!value)
        co_return std::nullopt;
    const bool verify = value->toBool();
    if (verify)
        openRoute(caller, QStringLiteral("/kyc_onboarding"));
    co_return verify;
}

QCoro::Task<> showAggregatorGateDialog(QWidget *context, AppState &state)
{
    QPointer<QWidget> caller(context);
    // Read once before waiting, so the card keeps describing this state even if it changes while
    // open, and `state` is not used after the wait.
    const AggregatorAccessState access = state.aggregatorAccessState();
    const std::optional<QVariant> value = co_await GateModal::ask(
        context, [access](GateModal *modal) -> QFrame * { return new AggregatorRegistrationGateDialog(access, modal); });
    // Dismissing and declining end alike here; the value is tested first because a dismissal
    // carries none.
    if (value && value->toBool())
        openRoute(caller, QStringLiteral("/aggregator/register"));
}

QCoro::Task<> showAgrovetGateDialog(QWidget *context, AppState &state)
{
    QPointer<QWidget> caller(context);
    const AgrovetGateContent content = agrovetGateContentFor(state.agrovetAccessState());
    const std::optional<QVariant> value = co_await GateModal::ask(context, [content](GateModal *modal) -> QFrame * {
        auto *card = new QFrame(modal);
        card->setObjectName(QStringLiteral("agrovetGateDialog"));
        auto *column = cardLayout(card);
        column->addWidget(gateTitle(content.title, card));
        column->addWidget(gateText(content.text, card));
        auto *row = new QHBoxLayout;
        row->addStretch();
        // Close is drawn filled when it is the only button, and as secondary when the register
        // button stands beside it.
        auto *close = gateButton(QStringLiteral("Close"), QStringLiteral("gateCloseButton"), content.registerLabel.isEmpty(), card);
        row->addWidget(close);
        QObject::connect(close, &QPushButton::clicked, modal, [modal] { modal->closeWith(false); });
        if (!content.registerLabel.isEmpty()) {
            auto *reg = gateButton(content.registerLabel, QStringLiteral("gateRegisterButton"), true, card);
            row->addWidget(reg);
            QObject::connect(reg, &QPushButton::clicked, modal, [modal] { modal->closeWith(true); });
        }
        column->addLayout(row);
        return card;
    });
    if (value && value->toBool())
        openRoute(caller, QStringLiteral("/agrovet/register"));
}
