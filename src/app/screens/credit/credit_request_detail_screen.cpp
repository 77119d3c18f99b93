/*
 * Builds the review page of one credit request and keeps it in step with what its coroutines
 * fetch. The constructor lays out the bar and an empty scroll area once; after that, rebuild()
 * makes the page afresh from m_request and m_scope. loadScope() settles who may decide, then runs
 * loadPolicyContext() and refreshFarmerReviewMetrics(), which store their answers in the members
 * and rebuild. The screen can be closed while a fetch is pending, so the loaders hold a QPointer
 * to it and test it after waiting.
 */
#include "screens/credit/credit_request_detail_screen.h"

#include "screens/credit/credit_request_detail_blocks.h"
#include "theme/palette.h"

#include "screens/aggregator/finance/finance_page_links.h"
#include "screens/aggregator/policy/cooperative_policy_detail_screen.h"
#include "screens/credit/credit_decision_dialogs.h"
#include "screens/credit/credit_requests_screen.h"
#include "screens/credit/credit_review_dialogs.h"
#include "services/app_state.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_values.h"
#include "theme/app_theme.h"
#include "utils/awaited.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/pill_label.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace CreditDetailBlocks;

// The scroll area has to exist before rebuild(), which reads its scroll bar at once. loadScope()
// is started without being awaited: the first page is drawn from the request alone and is rebuilt
// when the scope arrives.
CreditRequestDetailScreen::CreditRequestDetailScreen(AppState &state, QVariantMap request, bool openApprovalOnLoad,
                                                     CreditRequestReviewAudience audience, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_request(std::move(request))
    , m_openApprovalOnLoad(openApprovalOnLoad)
    , m_audience(audience)
{
    auto *root = Kit::screenColumn(this, QStringLiteral("creditRequestDetailScreen"), "slate50");

    auto *bar = Kit::styledFrame(this, QStringLiteral("creditDetailAppBar"), AppTheme::sheet(QStringLiteral("QFrame#creditDetailAppBar { background: %green700; }")));
    auto *barRow = Kit::row(bar, {8, 8, 16, 8});
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("creditDetailBack"));
    back->setToolTip(QStringLiteral("Back"));
    back->setIcon(ShellIcon::icon(QStringLiteral("arrow_back"), 22, Qt::white));
    back->setIconSize(QSize(22, 22));
    back->setAutoRaise(true);
    back->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 4px; }"));
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QToolButton::clicked, this, [this] { SafeNavigation::popOrReplace(this); });
    barRow->addWidget(back);
    QLabel *title = Kit::text(CR::pageTitle(m_audience), {19, 800, Qt::white}, bar, Kit::TextLook::measured);
    title->setObjectName(QStringLiteral("creditDetailTitle"));
    barRow->addWidget(title, 1);
    root->addWidget(bar);

    m_scroll = Kit::scrollArea(this, QStringLiteral("creditDetailScroll"), Kit::Scrolling::vertical);
    root->addWidget(m_scroll, 1);

    rebuild();
    loadScope();
    if (m_openApprovalOnLoad) {
        // After the first frame, once the scope is settled again.
        QPointer<CreditRequestDetailScreen> self(this);
        // Passing this as the context drops the timer if the screen is destroyed first. The zero
        // delay lets the constructor return, so the approval dialog has a finished screen to open
        // over.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->approveOnLoad();
        });
    }
}

CreditRequestDetailScreen::~CreditRequestDetailScreen() = default;

QVariantMap CreditRequestDetailScreen::pageValues(const QVariantMap &request, bool openApprovalOnLoad,
                                                  CreditRequestReviewAudience audience)
{
    return {{QStringLiteral("request"), request},
            {QStringLiteral("openApprovalOnLoad"), openApprovalOnLoad},
            {QStringLiteral("audience"), audience == CreditRequestReviewAudience::cooperativeFinance
                                             ? QStringLiteral("cooperativeFinance")
                                             : QStringLiteral("agrovetOperator")}};
}

void CreditRequestDetailScreen::openForOperator(QWidget *opener, const QVariantMap &request, bool openApprovalOnLoad)
{
    const QString page = QStringLiteral("CreditRequestDetailScreen");
    FinancePageLinks::pushRegistered(opener, page, page,
                                     pageValues(request, openApprovalOnLoad, CreditRequestReviewAudience::agrovetOperator));
}

void CreditRequestDetailScreen::followQueueReviews(CreditRequestsScreen *queue)
{
    // The queue is both sender and context, so the connection lasts as long as the queue and needs
    // no detail screen to exist. openApproval is passed through unchanged and decides whether the
    // new page runs approveOnLoad().
    QObject::connect(queue, &CreditRequestsScreen::reviewRequested, queue, [queue](const QVariantMap &request, bool openApproval) {
        openForOperator(queue, request, openApproval);
    });
}

bool CreditRequestDetailScreen::isWide() const
{
    // The usable width is the screen width, capped at kDetailMaxWidth, less 64 px for two insets
    // of 16 px on both sides. A 900 px screen under that cap leaves 836 px to compare with
    // kDetailWideCard.
    return qMin(width(), kDetailMaxWidth) - 2 * 16 - 2 * 16 >= kDetailWideCard;
}

void CreditRequestDetailScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilding replaces the whole page, so it is done when the width crosses the threshold and
    // not on each resize step. rebuild() stores the new m_builtWide, which stops the next event
    // from repeating it.
    if (isWide() != m_builtWide)
        rebuild();
}

// ---- Loaders ----

QString CreditRequestDetailScreen::financingRefForReview() const
{
    if (const std::optional<QString> id = CooperativePolicyService::financingIdFromOperatorCreditRequest(m_request))
        return *id;
    return CR::requestId(m_request);
}

QString CreditRequestDetailScreen::financingIdForActions(const QString &requestId) const
{
    return CooperativePolicyService::financingIdFromOperatorCreditRequest(m_request).value_or(requestId);
}

// Settles m_scope from two sources, the request itself and the fetched flags, then loads what
// depends on it. approveOnLoad() awaits it, so it goes on after the policy context and the metrics
// have been handled, not just after the flags.
QCoro::Task<> CreditRequestDetailScreen::loadScope()
{
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    const QString reference = CR::requestId(m_request);
    const bool policyByRequest = AppState::isPolicyScopedCreditRequest(m_request);
    const QString authorityByRequest = FV::trimmedOrEmpty(m_request.value(QStringLiteral("approval_authority")));
    // The screen may be deleted during this wait. The QPointer lives in the coroutine frame and
    // turns null then, so m_scope and the other members must not be touched before the check
    // below.
    const std::optional<QVariantMap> flags = co_await state.fetchFinancingScopeFlags(reference);
    if (!self)
        co_return;
    // The flags count as policy-scoped when they carry a non-blank organization_id. Missing flags
    // give false, and the request's own verdict then stands.
    const bool flagsPolicy = flags && FV::present(flags->value(QStringLiteral("organization_id")))
                             && !FV::trimmedOrEmpty(flags->value(QStringLiteral("organization_id"))).isEmpty();
    m_scope.isPolicyScoped = policyByRequest || flagsPolicy;
    // The fetched authority wins, then the one in the request, and with neither the scope falls to
    // cooperative_finance. For example, blank flags with a request naming agrovet_operator give
    // agrovet_operator.
    QString authority = flags ? FV::trimmedOrEmpty(flags->value(QStringLiteral("approval_authority"))) : QString();
    if (authority.isEmpty())
        authority = authorityByRequest;
    m_scope.approvalAuthority = authority.isEmpty() ? QStringLiteral("cooperative_finance") : authority;
    m_scope.loadingScope = false;
    rebuild();
    if (m_scope.isPolicyScoped)
        co_await loadPolicyContext(reference);
    // The screen can also go away during the wait inside loadPolicyContext(), whose own check does
    // not cover this coroutine.
    if (!self)
        co_return;
    co_await refreshFarmerReviewMetrics();
}

// The argument is taken by value, since a reference parameter could dangle once the coroutine
// suspends. A financing id found in the request is preferred over it.
QCoro::Task<> CreditRequestDetailScreen::loadPolicyContext(QString fallbackReference)
{
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    const QString reference =
        CooperativePolicyService::financingIdFromOperatorCreditRequest(m_request).value_or(fallbackReference);
    m_loadingPolicyContext = true;
    m_policyContextError.reset();
    rebuild();
    std::optional<QVariantMap> context;
    // failureOf() hands back the exception instead of letting it leave the coroutine, so the
    // loading flag below is cleared on success and on failure.
    const std::exception_ptr failure = co_await Awaited::failureOf(state.fetchAgrovetCreditRequestPolicyContext(reference), context);
    if (!self)
        co_return;
    m_loadingPolicyContext = false;
    if (failure) {
        m_policyContextError = detailWithoutException(FinanceErrors::errorText(failure));
    } else {
        m_policyContext = context;
        const QString authority = context ? FV::trimmedOrEmpty(context->value(QStringLiteral("approval_authority"))) : QString();
        if (!authority.isEmpty())
            m_scope.approvalAuthority = authority;
    }
    rebuild();
}

QCoro::Task<> CreditRequestDetailScreen::refreshFarmerReviewMetrics()
{
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    const QString phone = FV::trimmedOrEmpty(m_request.value(QStringLiteral("farmer_phone")));
    if (phone.isEmpty())
        co_return;
    const QString reference = financingRefForReview();
    m_refreshingMetrics = true;
    const QVariantMap metrics = co_await state.fetchFarmerCreditMetrics(phone, reference);
    if (!self)
        co_return;
    m_refreshingMetrics = false;
    // insert() replaces a value under the same key, so fetched metrics win over those the request
    // came with, and keys absent from the answer stay.
    for (auto it = metrics.cbegin(); it != metrics.cend(); ++it)
        m_request.insert(it.key(), it.value());
    rebuild();
}

// There are three ways through: open details are closed, plot records already in the request are
// shown at once, and otherwise they are fetched first. An empty plot_records list counts as not
// loaded.
QCoro::Task<> CreditRequestDetailScreen::toggleFarmRecordDetails()
{
    if (m_showFarmRecordDetails) {
        m_showFarmRecordDetails = false;
        rebuild();
        co_return;
    }
    const std::optional<QVariantList> plots = FV::list(m_request.value(QStringLiteral("plot_records")));
    if (plots && !plots->isEmpty()) {
        m_showFarmRecordDetails = true;
        rebuild();
        co_return;
    }
    const QString reference = financingRefForReview();
    if (reference.isEmpty())
        co_return;
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    m_loadingFarmRecordDetails = true;
    rebuild();
    const std::optional<QVariantMap> details = co_await state.loadFarmerCreditReviewRecordDetails(reference);
    if (!self)
        co_return;
    // The details are merged into m_request, so the next opening finds plot_records there, if the
    // answer held some, and skips the fetch. Without an answer the section stays closed.
    if (details) {
        for (auto it = details->cbegin(); it != details->cend(); ++it)
            m_request.insert(it.key(), it.value());
    }
    m_loadingFarmRecordDetails = false;
    m_showFarmRecordDetails = details.has_value();
    rebuild();
}

// Opens the PIN dialog without a click where the operator may decide. It awaits its own
// loadScope() because the run started by the constructor may still be waiting, and m_scope would
// then not be settled.
QCoro::Task<> CreditRequestDetailScreen::approveOnLoad()
{
    QPointer<CreditRequestDetailScreen> self(this);
    co_await loadScope();
    if (!self)
        co_return;
    const QString status = FV::textOr(m_request.value(QStringLiteral("status")),
                                      FV::textOr(m_request.value(QStringLiteral("approval_status")), QString()))
                               .toLower();
    if (!CR::isPendingState(status))
        co_return;
    // A request outside a policy passes whatever its authority. A policy-scoped one with no
    // authority named has fallen to cooperative_finance in loadScope() and so stops here.
    if (m_scope.isPolicyScoped && m_scope.approvalAuthority != QStringLiteral("agrovet_operator"))
        co_return;
    showOperatorPinApprovalDialog(CR::requestId(m_request));
}

// ---- Page ----

void CreditRequestDetailScreen::rebuild()
{
    // Taken before the old page goes and put back after the new one is set, so a rebuild does not
    // throw the reader back to the top. The scroll bar clamps the value if the new page is
    // shorter.
    const int scrollValue = m_scroll->verticalScrollBar()->value();
    m_builtWide = isWide();
    QWidget *page = buildPage(m_scroll);
    m_scroll->setWidget(page); // deletes the previous page
    m_page = page;
    m_scroll->verticalScrollBar()->setValue(scrollValue);
    Q_EMIT rebuilt();
}

QWidget *CreditRequestDetailScreen::buildPage(QWidget *parent)
{
    // Derived values and permitted actions are worked out once per build from the same request,
    // scope and audience, so the sections below agree with one another.
    const CR::Derived derived = CR::derive(m_request, m_scope, m_audience);
    const CR::Actions actions = CR::actionsFor(m_request, m_scope, m_audience);

    auto *outer = new QWidget(parent);
    outer->setObjectName(QStringLiteral("creditDetailPage"));
    outer->setStyleSheet(QStringLiteral("QWidget#creditDetailPage { background: transparent; }"));
    auto *centre = Kit::row(outer, {16, 16, 16, 24});
    auto *content = new QWidget(outer);
    content->setObjectName(QStringLiteral("creditDetailContent"));
    content->setMaximumWidth(kDetailMaxWidth);
    auto *column = Kit::column(content, {0, 0, 0, 0}, 14);
    // The stretches of 1, 1000 and 1 give the content nearly the full width until its maximum is
    // reached; the space beyond that is shared by the two sides, which centres it.
    centre->addStretch(1);
    centre->addWidget(content, 1000);
    centre->addStretch(1);

    column->addWidget(buildBanner(content, derived));
    if (QWidget *notes = buildNotesCard(content))
        column->addWidget(notes);
    column->addWidget(detailHeading(QStringLiteral("Farmer Profile & Contact"), content));
    column->addWidget(buildFarmerCard(content));
    column->addWidget(buildCreditReviewCard(content));

    auto *itemsHeader = new QHBoxLayout;
    itemsHeader->addWidget(detailHeading(QStringLiteral("Requested Cart Items & Pricing"), content), 1);
    if (actions.counterOffer) {
        QPushButton *counter = detailLinkButton(QStringLiteral("Counter-Offer"), QStringLiteral("creditDetailCounterOffer"), content);
        counter->setEnabled(!m_decisionRunning);
        connect(counter, &QPushButton::clicked, this, [this] { runCounterOffer(); });
        itemsHeader->addWidget(counter);
    }
    column->addLayout(itemsHeader);
    column->addWidget(buildCartCard(content, derived));

    // At most one of the two cards appears, and pickup wins when both are allowed.
    if (actions.pickupCard)
        column->addWidget(buildPickupAndRepaymentCard(content));
    else if (actions.disbursedCard)
        column->addWidget(buildDisbursedSummaryCard(content));

    if (actions.policyReturn) {
        QPushButton *returnButton = Kit::outlineButton(QStringLiteral("Record policy-scoped return"),
                                                       detailTone(Tone::amber), content);
        returnButton->setObjectName(QStringLiteral("creditDetailPolicyReturn"));
        returnButton->setEnabled(!m_decisionRunning);
        // Copied for the click handler: derived belongs to this call and is gone by the time the
        // button is pressed.
        const QString id = CR::requestId(m_request);
        const Money remaining = derived.remaining;
        connect(returnButton, &QPushButton::clicked, this, [this, id, remaining] { showPolicyReturnDialog(id, remaining); });
        column->addWidget(returnButton);
    }
    if (QWidget *notice = buildNotice(content, actions.notice))
        column->addWidget(notice);
    if (QWidget *buttons = buildDecisionButtons(content, actions.decision))
        column->addWidget(buttons);
    column->addStretch(1);
    return outer;
}

QWidget *CreditRequestDetailScreen::buildBanner(QWidget *parent, const CR::Derived &derived)
{
    const CR::Banner banner = CR::statusBanner(derived);
    const QColor colour = detailTone(banner.tone);
    // HexArgb keeps the alpha channel of the tint, which the plain name() would drop.
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailBanner"), detailToneFill(banner.tone).name(QColor::HexArgb),
                              colour.name());
    QVBoxLayout *column = detailColumn(card, 14, 4);
    // The tone's accent is darkened on its tint until the sentence reads at 4.5:1 (the green
    // of an approved request on its pale green was about 1.9:1).
    QLabel *text = Kit::text(banner.text, {16, 800, AppTheme::readableOn(colour, detailToneFill(banner.tone))}, card, Kit::TextLook::measured);
    text->setObjectName(QStringLiteral("creditDetailBannerText"));
    column->addWidget(text);
    if (derived.pending) {
        if (const std::optional<QString> expires = CR::dateText(m_request.value(QStringLiteral("expires_at")),
                                                                QStringLiteral("dd MMM yyyy")))
            column->addWidget(Kit::text(QStringLiteral("Expires: ") + *expires, {13, 500, kDetailMuted}, card, Kit::TextLook::measured));
    }
    const QString reason = FV::trimmedOrEmpty(m_request.value(QStringLiteral("rejection_reason")));
    // A reason still held by a request that is now in another state is not shown.
    if (derived.state == QStringLiteral("rejected") && !reason.isEmpty())
        column->addWidget(Kit::text(QStringLiteral("Reason: ") + reason, {13, 600, detailTone(Tone::red)}, card, Kit::TextLook::measured));
    return card;
}

QWidget *CreditRequestDetailScreen::buildNotesCard(QWidget *parent)
{
    const QList<CR::NoteGroup> groups = CR::noteGroups(m_request);
    if (groups.isEmpty())
        return nullptr;
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailNotes"));
    QVBoxLayout *column = detailColumn(card, 14, 4);
    column->addWidget(detailHeading(QStringLiteral("Decision & Fulfilment Notes"), card));
    for (const CR::NoteGroup &group : groups) {
        column->addSpacing(4);
        column->addWidget(Kit::text(group.title, {13, 800, detailTone(group.tone)}, card, Kit::TextLook::measured));
        for (const QString &value : group.values)
            column->addWidget(Kit::text(QStringLiteral("• ") + value, {13, 500, kDetailInk}, card, Kit::TextLook::measured));
    }
    return card;
}
