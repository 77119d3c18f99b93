#include "screens/credit/credit_request_detail_screen.h"

#include "navigation/safe_navigation.h"
#include "screens/aggregator/finance/finance_page_links.h"
#include "screens/aggregator/policy/cooperative_policy_detail_screen.h"
#include "screens/aggregator/policy/policy_ui.h"
#include "screens/agrovet/agrovet_ui.h"
#include "screens/credit/credit_decision_dialogs.h"
#include "screens/credit/credit_requests_screen.h"
#include "screens/credit/credit_review_dialogs.h"
#include "services/app_state.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_values.h"
#include "theme/app_theme.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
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

Q_LOGGING_CATEGORY(lcCreditDetail, "kavendu.credit.detail")

namespace {

namespace CR = CreditRequestDetailRules;
namespace FV = FinanceValues;
using CR::Tone;

const QColor kDetailInk(0x0F172A);
const QColor kDetailMuted(0x64748B);
const QColor kDetailPositiveFill(0xDCFCE7);
const QColor kDetailWarningFill(0xFEF3C7);
constexpr int kDetailMaxWidth = 760;
constexpr int kDetailWideCard = 520;

QColor detailTone(Tone tone)
{
    return CR::toneColour(tone);
}

QColor detailToneFill(Tone tone)
{
    QColor fill = detailTone(tone);
    fill.setAlpha(36);
    return fill;
}

QFrame *detailCard(QWidget *parent, const QString &objectName, const QString &background = QStringLiteral("white"),
                   const QString &border = QStringLiteral("#E2E8F0"))
{
    auto *card = new QFrame(parent);
    card->setObjectName(objectName);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                            .arg(objectName, background, border));
    return card;
}

QVBoxLayout *detailColumn(QWidget *owner, int margin = 16, int spacing = 8)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    return column;
}

QLabel *detailHeading(const QString &text, QWidget *parent)
{
    return AgrovetUi::text(text, 16, 800, kDetailInk, parent);
}

PillLabel *detailBadge(const QString &text, Tone tone, QWidget *parent)
{
    auto *badge = new PillLabel(text, detailTone(tone), detailToneFill(tone), 11, parent);
    return badge;
}

// A label at the left and a bold value at the right, each on at most two lines; the value
// green for a success, amber for a warning, dark otherwise.
QWidget *detailSignalRow(const QString &label, const QString &value, std::optional<bool> isSuccess, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("creditDetailSignalRow"));
    row->setProperty("kvLabel", label);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    QLabel *left = AgrovetUi::text(label, 13, 500, kDetailMuted, row);
    const QColor valueColour = !isSuccess ? kDetailInk : detailTone(*isSuccess ? Tone::green : Tone::amber);
    QLabel *right = AgrovetUi::text(value, 13, 700, valueColour, row);
    right->setObjectName(QStringLiteral("creditDetailSignalValue"));
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    return row;
}

QWidget *detailMetricTile(const QString &caption, const QString &label, const QString &value, QWidget *parent)
{
    QFrame *tile = detailCard(parent, QStringLiteral("creditDetailTile"), QStringLiteral("#F8FAFC"));
    QVBoxLayout *column = detailColumn(tile, 12, 2);
    column->addWidget(AgrovetUi::text(label, 12, 600, kDetailMuted, tile));
    QLabel *number = AgrovetUi::elidedText(value, 18, 800, kDetailInk, tile);
    number->setObjectName(QStringLiteral("creditDetailTileValue"));
    column->addWidget(number);
    column->addWidget(AgrovetUi::text(caption, 11, 500, kDetailMuted, tile));
    return tile;
}

QWidget *detailStatusChip(const QString &label, bool positive, QWidget *parent)
{
    return new PillLabel(label, positive ? detailTone(Tone::darkGreen) : kDetailInk,
                         positive ? kDetailPositiveFill : kDetailWarningFill, 11, parent);
}

QWidget *detailRow(const QString &label, const QString &value, bool isBold, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(AgrovetUi::text(label, 13, isBold ? 800 : 500, isBold ? kDetailInk : kDetailMuted, row), 1);
    QLabel *right = AgrovetUi::text(value, 13, isBold ? 800 : 600, kDetailInk, row);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(right);
    return row;
}

// A text button in green on no ground (links of the page); "&" is shown as itself.
QPushButton *detailLinkButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #15803D; background: transparent; font-size: 13px; font-weight: 700;"
                                         " border: none; padding: 4px 0px; min-height: 0px; text-align: left; }"
                                         " QPushButton:disabled { color: #94A3B8; }"));
    QFont font = button->font();
    font.setPixelSize(13);
    font.setBold(true);
    button->setMinimumWidth(QFontMetrics(font).horizontalAdvance(text) + 12);
    return button;
}

QString detailWithoutException(QString text)
{
    const QString prefix = QStringLiteral("Exception: ");
    const qsizetype at = text.indexOf(prefix);
    if (at >= 0)
        text.remove(at, prefix.size());
    return text.trimmed();
}

} // namespace

CreditRequestDetailScreen::CreditRequestDetailScreen(AppState &state, QVariantMap request, bool openApprovalOnLoad,
                                                     CreditRequestReviewAudience audience, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_request(std::move(request))
    , m_openApprovalOnLoad(openApprovalOnLoad)
    , m_audience(audience)
{
    setObjectName(QStringLiteral("creditRequestDetailScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#creditRequestDetailScreen { background: #F8FAFC; }"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("creditDetailAppBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#creditDetailAppBar { background: #15803D; }"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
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
    QLabel *title = AgrovetUi::text(CR::pageTitle(m_audience), 19, 800, Qt::white, bar);
    title->setObjectName(QStringLiteral("creditDetailTitle"));
    barRow->addWidget(title, 1);
    root->addWidget(bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("creditDetailScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    root->addWidget(m_scroll, 1);

    rebuild();
    loadScope();
    if (m_openApprovalOnLoad) {
        // After the first frame, once the scope is settled again.
        QPointer<CreditRequestDetailScreen> self(this);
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
    QObject::connect(queue, &CreditRequestsScreen::reviewRequested, queue, [queue](const QVariantMap &request, bool openApproval) {
        openForOperator(queue, request, openApproval);
    });
}

bool CreditRequestDetailScreen::isWide() const
{
    return qMin(width(), kDetailMaxWidth) - 2 * 16 - 2 * 16 >= kDetailWideCard;
}

void CreditRequestDetailScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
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

QCoro::Task<> CreditRequestDetailScreen::loadScope()
{
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    const QString reference = CR::requestId(m_request);
    const bool policyByRequest = AppState::isPolicyScopedCreditRequest(m_request);
    const QString authorityByRequest = FV::trimmedOrEmpty(m_request.value(QStringLiteral("approval_authority")));
    const std::optional<QVariantMap> flags = co_await state.fetchFinancingScopeFlags(reference);
    if (!self)
        co_return;
    const bool flagsPolicy = flags && FV::present(flags->value(QStringLiteral("organization_id")))
                             && !FV::trimmedOrEmpty(flags->value(QStringLiteral("organization_id"))).isEmpty();
    m_scope.isPolicyScoped = policyByRequest || flagsPolicy;
    QString authority = flags ? FV::trimmedOrEmpty(flags->value(QStringLiteral("approval_authority"))) : QString();
    if (authority.isEmpty())
        authority = authorityByRequest;
    m_scope.approvalAuthority = authority.isEmpty() ? QStringLiteral("cooperative_finance") : authority;
    m_scope.loadingScope = false;
    rebuild();
    if (m_scope.isPolicyScoped)
        co_await loadPolicyContext(reference);
    if (!self)
        co_return;
    co_await refreshFarmerReviewMetrics();
}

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
    std::exception_ptr failure;
    try {
        context = co_await state.fetchAgrovetCreditRequestPolicyContext(reference);
    } catch (...) {
        failure = std::current_exception();
    }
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
    for (auto it = metrics.cbegin(); it != metrics.cend(); ++it)
        m_request.insert(it.key(), it.value());
    rebuild();
}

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
    if (details) {
        for (auto it = details->cbegin(); it != details->cend(); ++it)
            m_request.insert(it.key(), it.value());
    }
    m_loadingFarmRecordDetails = false;
    m_showFarmRecordDetails = details.has_value();
    rebuild();
}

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
    if (m_scope.isPolicyScoped && m_scope.approvalAuthority != QStringLiteral("agrovet_operator"))
        co_return;
    showOperatorPinApprovalDialog(CR::requestId(m_request));
}

// ---- Page ----

void CreditRequestDetailScreen::rebuild()
{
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
    const CR::Derived derived = CR::derive(m_request, m_scope, m_audience);
    const CR::Actions actions = CR::actionsFor(m_request, m_scope, m_audience);

    auto *outer = new QWidget(parent);
    outer->setObjectName(QStringLiteral("creditDetailPage"));
    outer->setStyleSheet(QStringLiteral("QWidget#creditDetailPage { background: transparent; }"));
    auto *centre = new QHBoxLayout(outer);
    centre->setContentsMargins(16, 16, 16, 24);
    auto *content = new QWidget(outer);
    content->setObjectName(QStringLiteral("creditDetailContent"));
    content->setMaximumWidth(kDetailMaxWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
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

    if (actions.pickupCard)
        column->addWidget(buildPickupAndRepaymentCard(content));
    else if (actions.disbursedCard)
        column->addWidget(buildDisbursedSummaryCard(content));

    if (actions.policyReturn) {
        QPushButton *returnButton = AgrovetUi::outlinedButton(QStringLiteral("Record policy-scoped return"),
                                                              detailTone(Tone::amber), content);
        returnButton->setObjectName(QStringLiteral("creditDetailPolicyReturn"));
        returnButton->setEnabled(!m_decisionRunning);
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
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailBanner"), detailToneFill(banner.tone).name(QColor::HexArgb),
                              colour.name());
    QVBoxLayout *column = detailColumn(card, 14, 4);
    // The tone's accent is darkened on its tint until the sentence reads at 4.5:1 (the green
    // of an approved request on its pale green was about 1.9:1).
    QLabel *text = AgrovetUi::text(banner.text, 16, 800, AppTheme::readableOn(colour, detailToneFill(banner.tone)), card);
    text->setObjectName(QStringLiteral("creditDetailBannerText"));
    column->addWidget(text);
    if (derived.pending) {
        if (const std::optional<QString> expires = CR::dateText(m_request.value(QStringLiteral("expires_at")),
                                                                QStringLiteral("dd MMM yyyy")))
            column->addWidget(AgrovetUi::text(QStringLiteral("Expires: ") + *expires, 13, 500, kDetailMuted, card));
    }
    const QString reason = FV::trimmedOrEmpty(m_request.value(QStringLiteral("rejection_reason")));
    if (derived.state == QStringLiteral("rejected") && !reason.isEmpty())
        column->addWidget(AgrovetUi::text(QStringLiteral("Reason: ") + reason, 13, 600, detailTone(Tone::red), card));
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
        column->addWidget(AgrovetUi::text(group.title, 13, 800, detailTone(group.tone), card));
        for (const QString &value : group.values)
            column->addWidget(AgrovetUi::text(QStringLiteral("• ") + value, 13, 500, kDetailInk, card));
    }
    return card;
}

QWidget *CreditRequestDetailScreen::buildFarmerCard(QWidget *parent)
{
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailFarmer"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    const QString name = [this] {
        const QString trimmed = FV::trimmedOrEmpty(m_request.value(QStringLiteral("farmer_name")));
        return trimmed.isEmpty() ? QStringLiteral("Farmer details unavailable") : trimmed;
    }();
    QLabel *avatar = AgrovetUi::text(name.left(1).toUpper(), 18, 800, detailTone(Tone::darkGreen), card);
    avatar->setObjectName(QStringLiteral("creditDetailAvatar"));
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; font-weight: 800; color: #15803D; background: #DCFCE7;"
                                         " border-radius: 22px; }"));
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *nameLabel = AgrovetUi::text(name, 15, 800, kDetailInk, card);
    nameLabel->setObjectName(QStringLiteral("creditDetailFarmerName"));
    texts->addWidget(nameLabel);
    texts->addWidget(AgrovetUi::text(FV::textOr(m_request.value(QStringLiteral("farmer_phone")), QString()), 13, 500,
                                     kDetailMuted, card));
    const QString kyc = CR::kycStatusOf(m_request);
    const bool verified = kyc.toLower() == QStringLiteral("verified");
    auto *kycRow = new QHBoxLayout;
    kycRow->setSpacing(6);
    const QColor kycColour = detailTone(verified ? Tone::green : Tone::amber);
    auto *mark = new QLabel(card);
    mark->setPixmap(ShellIcon::pixmap(verified ? QStringLiteral("verified_user") : QStringLiteral("info"), 14, kycColour));
    kycRow->addWidget(mark, 0, Qt::AlignTop);
    const QString kycText = verified ? QStringLiteral("KYC verified • ") + CR::cropOf(m_request)
                                     : QStringLiteral("KYC: ") + kyc + QStringLiteral(" • ") + CR::cropOf(m_request);
    QLabel *kycLabel = AgrovetUi::text(kycText, 12, 700, kycColour, card);
    kycLabel->setObjectName(QStringLiteral("creditDetailKyc"));
    kycRow->addWidget(kycLabel, 1);
    texts->addLayout(kycRow);
    row->addLayout(texts, 1);
    return card;
}

QWidget *CreditRequestDetailScreen::buildCreditReviewCard(QWidget *parent)
{
    if (m_scope.isPolicyScoped && m_loadingPolicyContext) {
        QFrame *card = detailCard(parent, QStringLiteral("creditDetailPolicyLoading"));
        QVBoxLayout *column = detailColumn(card);
        column->addWidget(new BusySpinner(28, QColor(0x15803D), card), 0, Qt::AlignCenter);
        return card;
    }
    if (m_scope.isPolicyScoped
        && (!m_policyContext || !CR::isTrue(m_policyContext->value(QStringLiteral("is_policy_scoped"))))) {
        QFrame *card = detailCard(parent, QStringLiteral("creditDetailPolicyError"), QStringLiteral("#FEF2F2"),
                                  QStringLiteral("#FECACA"));
        QVBoxLayout *column = detailColumn(card);
        QLabel *text = AgrovetUi::text(m_policyContextError.value_or(
                                           QStringLiteral("Cooperative policy credit details could not be loaded.")),
                                       13, 600, QColor(0xB91C1C), card);
        text->setObjectName(QStringLiteral("creditDetailPolicyErrorText"));
        column->addWidget(text);
        QPushButton *retry = AgrovetUi::outlinedButton(QStringLiteral("Retry"), detailTone(Tone::red), card);
        retry->setObjectName(QStringLiteral("creditDetailPolicyRetry"));
        connect(retry, &QPushButton::clicked, this, [this] { loadPolicyContext(CR::requestId(m_request)); });
        column->addWidget(retry, 0, Qt::AlignLeft);
        return card;
    }
    if (m_scope.isPolicyScoped)
        return buildPolicyCreditReviewCard(parent, *m_policyContext);
    if (!FV::trimmedOrEmpty(m_request.value(QStringLiteral("kyc_status"))).isEmpty())
        return buildLegacyStoreCreditReviewCard(parent);
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailAssessmentUnavailable"), QStringLiteral("#FFFBEB"),
                              QStringLiteral("#FDE68A"));
    QVBoxLayout *column = detailColumn(card);
    column->addWidget(AgrovetUi::text(QStringLiteral("Credit assessment unavailable. Refresh this request before making a "
                                                     "decision."),
                                      13, 600, QColor(0x92400E), card));
    return card;
}

QWidget *CreditRequestDetailScreen::buildLegacyStoreCreditReviewCard(QWidget *parent)
{
    const CR::StoreReview review = CR::storeReview(m_request);
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailStoreReview"));
    QVBoxLayout *column = detailColumn(card, 16, 10);
    auto *header = new QHBoxLayout;
    header->addWidget(detailHeading(QStringLiteral("Store credit review (non-policy)"), card), 1);
    PillLabel *badge = detailBadge(review.risk, review.badge, card);
    badge->setObjectName(QStringLiteral("creditDetailRiskBadge"));
    header->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(AgrovetUi::text(QStringLiteral("Indicative score only — not used for cooperative policy checkout."),
                                      12, 500, kDetailMuted, card));
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    tiles->addWidget(detailMetricTile(QStringLiteral("300–850 model"), QStringLiteral("Indicative score"),
                                      QString::number(review.score), card), 1);
    tiles->addWidget(detailMetricTile(QStringLiteral("Heuristic, not policy"), QStringLiteral("Est. available"),
                                      AgrovetUi::kes(review.available, 0), card), 1);
    column->addLayout(tiles);
    QFrame *box = detailCard(card, QStringLiteral("creditDetailSignals"), QStringLiteral("#F8FAFC"));
    QVBoxLayout *signalColumn = detailColumn(box, 12, 2);
    const QString kyc = CR::kycStatusOf(m_request);
    signalColumn->addWidget(detailSignalRow(QStringLiteral("KYC"), kyc, kyc.toLower() == QStringLiteral("verified"), box));
    signalColumn->addWidget(detailSignalRow(QStringLiteral("Crop"), CR::cropOf(m_request), std::nullopt, box));
    signalColumn->addWidget(detailSignalRow(QStringLiteral("KYC outstanding"),
                                            AgrovetUi::kes(CR::amountOf(m_request, QStringLiteral("outstanding_debt")), 0),
                                            std::nullopt, box));
    column->addWidget(box);
    column->addWidget(buildFarmerLandAndHarvestRecords(card));
    return card;
}

QWidget *CreditRequestDetailScreen::buildPolicyCreditReviewCard(QWidget *parent, const QVariantMap &context)
{
    const Money total = CR::amountOf(m_request, QStringLiteral("total_cost"));
    const QString kyc = CR::kycStatusOf(m_request);
    const QString label = CR::policyExposureLabel(context, kyc, total);
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailPolicyReview"));
    QVBoxLayout *column = detailColumn(card, 16, 10);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(detailHeading(QStringLiteral("Cooperative policy credit"), card));
    const QString season = FV::textOr(context.value(QStringLiteral("season")), QString());
    QString organisation = FV::textOr(context.value(QStringLiteral("organization_name")), QStringLiteral("Cooperative"));
    if (!season.isEmpty())
        organisation += QStringLiteral(" • Season ") + season;
    titles->addWidget(AgrovetUi::text(organisation, 13, 500, kDetailMuted, card));
    header->addLayout(titles, 1);
    PillLabel *badge = detailBadge(label, CR::labelTone(label), card);
    badge->setObjectName(QStringLiteral("creditDetailExposureBadge"));
    header->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(header);

    const QString policyId = FV::trimmedOrEmpty(context.value(QStringLiteral("policy_id")));
    if (m_audience == CreditRequestReviewAudience::cooperativeFinance && !policyId.isEmpty()) {
        QPushButton *link = detailLinkButton(season.isEmpty() ? QStringLiteral("View season policy")
                                                              : QStringLiteral("View season ") + season + QStringLiteral(" policy"),
                                             QStringLiteral("creditDetailSeasonPolicy"), card);
        connect(link, &QPushButton::clicked, this, [this, policyId] { openSeasonPolicy(policyId); });
        column->addWidget(link, 0, Qt::AlignLeft);
    }

    QBoxLayout *tiles = isWide() ? static_cast<QBoxLayout *>(new QHBoxLayout) : static_cast<QBoxLayout *>(new QVBoxLayout);
    tiles->setSpacing(10);
    tiles->addWidget(detailMetricTile(QStringLiteral("After this application reserve"), QStringLiteral("Available now"),
                                      CR::policyAmountText(context, QStringLiteral("available_credit")), card), 1);
    tiles->addWidget(detailMetricTile(QStringLiteral("Effective policy ceiling"), QStringLiteral("Checkout cap"),
                                      CR::policyCapText(context), card), 1);
    tiles->addWidget(detailMetricTile(QStringLiteral("Requested on credit"), QStringLiteral("This cart"),
                                      AgrovetUi::kes(CR::policyRequestAmount(context, total), 0), card), 1);
    column->addLayout(tiles);

    column->addWidget(AgrovetUi::text(QStringLiteral("Policy utilization"), 13, 700, kDetailInk, card));
    auto *bar = new QProgressBar(card);
    bar->setObjectName(QStringLiteral("creditDetailUtilisation"));
    bar->setRange(0, 1000);
    const double fill = CR::policyUtilisation(context);
    bar->setValue(int(fill * 1000));
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: #E2E8F0; border: none; border-radius: 4px; }"
                                      " QProgressBar::chunk { background: %1; border-radius: 4px; }")
                           .arg((fill > 0.9 ? detailTone(Tone::amber) : detailTone(Tone::darkGreen)).name()));
    column->addWidget(bar);
    QLabel *exposure = AgrovetUi::text(CR::policyExposureLine(context), 12, 500, kDetailMuted, card);
    exposure->setObjectName(QStringLiteral("creditDetailExposureLine"));
    column->addWidget(exposure);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    const bool verified = kyc.toLower() == QStringLiteral("verified");
    chips->addWidget(detailStatusChip(verified ? QStringLiteral("KYC verified") : QStringLiteral("KYC: ") + kyc, verified, card));
    const bool frozen = CR::isTrue(context.value(QStringLiteral("is_frozen")));
    chips->addWidget(detailStatusChip(frozen ? QStringLiteral("Limit frozen") : QStringLiteral("Limit active"), !frozen, card));
    if (CR::isTrue(context.value(QStringLiteral("has_active_exception"))))
        chips->addWidget(detailStatusChip(QStringLiteral("Board exception"), true, card));
    const bool storeApproves = FV::textOr(context.value(QStringLiteral("approval_authority")), QString())
                               == QStringLiteral("agrovet_operator");
    chips->addWidget(detailStatusChip(storeApproves ? QStringLiteral("Store approves") : QStringLiteral("Finance approves"),
                                      true, card));
    chips->addStretch(1);
    column->addLayout(chips);

    column->addWidget(AgrovetUi::text(QStringLiteral("Limit breakdown"), 13, 700, kDetailInk, card));
    column->addWidget(detailSignalRow(QStringLiteral("Assigned limit"),
                                      CR::policyAmountText(context, QStringLiteral("aggregator_assigned_limit")),
                                      std::nullopt, card));
    column->addWidget(detailSignalRow(QStringLiteral("Policy max / farmer"),
                                      CR::policyAmountText(context, QStringLiteral("policy_max_per_farmer")),
                                      std::nullopt, card));
    // The headroom at checkout is known only from the context's own amounts.
    const std::optional<Money> availableBefore = CR::policyAvailableBefore(context, total);
    column->addWidget(detailSignalRow(QStringLiteral("At checkout"),
                                      availableBefore ? AgrovetUi::kes(*availableBefore, 0) + QStringLiteral(" available")
                                                      : QStringLiteral("—"),
                                      std::nullopt, card));
    column->addWidget(detailSignalRow(QStringLiteral("Primary crop"), CR::cropOf(m_request), std::nullopt, card));
    column->addWidget(buildFarmerLandAndHarvestRecords(card));

    const bool fits = CR::policyFits(context, kyc, total);
    QFrame *fit = detailCard(card, QStringLiteral("creditDetailPolicyFit"), fits ? QStringLiteral("#F0FDF4") : QStringLiteral("#FFFBEB"),
                             fits ? QStringLiteral("#BBF7D0") : QStringLiteral("#FDE68A"));
    QVBoxLayout *fitColumn = detailColumn(fit, 12);
    const QString fitText = fits
        ? QStringLiteral("This application fit the cooperative checkout rules when submitted (")
              + AgrovetUi::kes(CR::policyRequestAmount(context, total), 0) + QStringLiteral(" against ")
              + AgrovetUi::kes(availableBefore.value_or(Money()), 0) + QStringLiteral(" available then).")
        : QStringLiteral("This cart may exceed the farmer's cooperative credit headroom or eligibility. Confirm with the "
                         "cooperative before approving.");
    QLabel *fitLabel = AgrovetUi::text(fitText, 13, 600, fits ? detailTone(Tone::darkGreen) : QColor(0x92400E), fit);
    fitLabel->setObjectName(QStringLiteral("creditDetailPolicyFitText"));
    fitColumn->addWidget(fitLabel);
    column->addWidget(fit);
    return card;
}

QWidget *CreditRequestDetailScreen::buildFarmerLandAndHarvestRecords(QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(AgrovetUi::text(QStringLiteral("Farm profile signals"), 13, 700, kDetailInk, block));
    const QVariant scopeValue = m_request.value(QStringLiteral("farm_records_scope"));
    if (const std::optional<QVariantMap> scope = FV::object(scopeValue)) {
        const QVariant label = FV::present(scope->value(QStringLiteral("label"))) ? scope->value(QStringLiteral("label"))
                                                                                 : scope->value(QStringLiteral("organization_name"));
        const QString text = FV::trimmedOrEmpty(label);
        if (!text.isEmpty())
            column->addWidget(AgrovetUi::text(text, 12, 500, kDetailMuted, block));
    }
    QFrame *box = detailCard(block, QStringLiteral("creditDetailFarmSignals"), QStringLiteral("#F8FAFC"));
    QVBoxLayout *boxColumn = detailColumn(box, 12, 4);
    const double hectares = FV::amountOr(m_request.value(QStringLiteral("land_hectares")), Money()).toDouble();
    const double kilograms = FV::amountOr(m_request.value(QStringLiteral("harvest_kg")), Money()).toDouble();
    const qint64 plots = CR::plotCountOf(m_request);
    const qint64 batches = CR::harvestBatchCountOf(m_request);
    boxColumn->addWidget(detailSignalRow(QStringLiteral("Mapped land"), CR::mappedLandText(hectares, plots), std::nullopt, box));
    const bool noPlots = plots == 0 && hectares <= 0;
    if (noPlots)
        boxColumn->addWidget(AgrovetUi::text(QStringLiteral("No mapped plots in this facility scope."), 12, 500, kDetailMuted, box));
    boxColumn->addWidget(
        detailSignalRow(QStringLiteral("Recorded harvest"), CR::recordedHarvestText(kilograms, batches), std::nullopt, box));
    const bool noHarvest = batches == 0 && kilograms <= 0;
    if (noHarvest)
        boxColumn->addWidget(
            AgrovetUi::text(QStringLiteral("No harvest intake recorded in this facility scope."), 12, 500, kDetailMuted, box));
    if (!(noPlots && noHarvest)) {
        QPushButton *toggle = detailLinkButton(m_showFarmRecordDetails ? QStringLiteral("Hide plot & harvest details")
                                                                       : QStringLiteral("View plot & harvest details"),
                                               QStringLiteral("creditDetailFarmToggle"), box);
        toggle->setEnabled(!m_loadingFarmRecordDetails);
        connect(toggle, &QPushButton::clicked, this, [this] { toggleFarmRecordDetails(); });
        auto *toggleRow = new QHBoxLayout;
        toggleRow->addWidget(toggle);
        if (m_loadingFarmRecordDetails)
            toggleRow->addWidget(new BusySpinner(14, QColor(0x15803D), box));
        toggleRow->addStretch(1);
        boxColumn->addLayout(toggleRow);
    }
    if (m_showFarmRecordDetails) {
        const QStringList plotLines = CR::plotRecordLines(m_request);
        if (!plotLines.isEmpty()) {
            boxColumn->addWidget(AgrovetUi::text(QStringLiteral("Mapped plots"), 12, 800, kDetailInk, box));
            for (const QString &line : plotLines)
                boxColumn->addWidget(AgrovetUi::text(line, 12, 500, kDetailMuted, box));
        }
        const QStringList harvestLines = CR::harvestRecordLines(m_request);
        if (!harvestLines.isEmpty()) {
            boxColumn->addWidget(AgrovetUi::text(QStringLiteral("Harvest batches"), 12, 800, kDetailInk, box));
            for (const QString &line : harvestLines)
                boxColumn->addWidget(AgrovetUi::text(line, 12, 500, kDetailMuted, box));
        }
    }
    column->addWidget(box);
    return block;
}

QWidget *CreditRequestDetailScreen::buildCartCard(QWidget *parent, const CR::Derived &derived)
{
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailCart"));
    QVBoxLayout *column = detailColumn(card, 14, 8);
    if (CR::isTrue(m_request.value(QStringLiteral("is_counter_offer")))) {
        QLabel *banner = AgrovetUi::text(QStringLiteral("Counter-Offer Active: Updated Pricing & Breakdown below."), 13, 700,
                                         QColor(0x1D4ED8), card);
        banner->setObjectName(QStringLiteral("creditDetailCounterOfferBanner"));
        banner->setStyleSheet(QStringLiteral("QLabel { font-size: 13px; font-weight: 700; color: #1D4ED8; background: #DBEAFE;"
                                             " border-radius: 8px; padding: 8px; }"));
        column->addWidget(banner);
    }
    for (const CR::ItemLine &line : CR::itemLines(m_request, m_state.operatorProducts())) {
        auto *row = new QFrame(card);
        row->setObjectName(QStringLiteral("creditDetailItem"));
        row->setStyleSheet(QStringLiteral("QFrame#creditDetailItem { background: #F8FAFC; border-radius: 10px; }"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 10, 10, 10);
        rowLayout->setSpacing(10);
        const CR::CategoryIcon category = CR::categoryIcon(line.category);
        auto *icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("creditDetailItemIcon"));
        icon->setProperty("kvIcon", category.name);
        icon->setPixmap(ShellIcon::pixmap(category.name, 24, category.colour));
        rowLayout->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        QLabel *name = AgrovetUi::text(line.name, 14, 800, kDetailInk, row);
        name->setObjectName(QStringLiteral("creditDetailItemName"));
        texts->addWidget(name);
        QLabel *details = AgrovetUi::text(CR::itemLineDetails(line), 12, 500, kDetailMuted, row);
        details->setObjectName(QStringLiteral("creditDetailItemDetails"));
        texts->addWidget(details);
        const CR::StockChip chip = CR::stockChip(line.stock);
        auto *chipRow = new QHBoxLayout;
        PillLabel *stock = detailBadge(chip.text, chip.tone, row);
        stock->setObjectName(QStringLiteral("creditDetailStockChip"));
        chipRow->addWidget(stock);
        chipRow->addStretch(1);
        texts->addLayout(chipRow);
        rowLayout->addLayout(texts, 1);
        QLabel *total = AgrovetUi::text(AgrovetUi::kes(line.total, 0), 14, 800, kDetailInk, row);
        total->setAlignment(Qt::AlignRight | Qt::AlignTop);
        rowLayout->addWidget(total, 0, Qt::AlignTop);
        column->addWidget(row);
    }
    auto *divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    column->addWidget(divider);
    QWidget *grand = detailRow(QStringLiteral("Grand Total Credit Requested"),
                               AgrovetUi::kes(CR::amountOf(m_request, QStringLiteral("total_cost")), 0), true, card);
    grand->setObjectName(QStringLiteral("creditDetailGrandTotal"));
    column->addWidget(grand);
    column->addWidget(detailRow(QStringLiteral("Application Date"), CR::applicationDate(m_request), false, card));
    const Money repaid = CR::amountOf(m_request, QStringLiteral("amount_repaid"));
    if (derived.state == QStringLiteral("approved") || repaid.isPositive()) {
        auto *second = new QFrame(card);
        second->setFrameShape(QFrame::HLine);
        second->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
        column->addWidget(second);
        QWidget *repaidRow = detailRow(QStringLiteral("Amount Repaid"), AgrovetUi::kes(repaid, 2), false, card);
        repaidRow->setObjectName(QStringLiteral("creditDetailRepaid"));
        column->addWidget(repaidRow);
        QWidget *remainingRow = detailRow(QStringLiteral("Remaining Debt"), AgrovetUi::kes(derived.remaining, 2), true, card);
        remainingRow->setObjectName(QStringLiteral("creditDetailRemaining"));
        column->addWidget(remainingRow);
    }
    return card;
}

QWidget *CreditRequestDetailScreen::buildMilestones(QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(6);
    column->addWidget(AgrovetUi::text(QStringLiteral("Harvest Repayment Milestones"), 14, 800, kDetailInk, block));
    const QString half = CR::milestoneAmount(m_request);
    const auto milestone = [block, column, &half](const QString &label, const QString &due) {
        QFrame *row = detailCard(block, QStringLiteral("creditDetailMilestone"), QStringLiteral("#F8FAFC"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 8, 12, 8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(AgrovetUi::text(label, 13, 700, kDetailInk, row));
        texts->addWidget(AgrovetUi::text(due, 12, 500, kDetailMuted, row));
        layout->addLayout(texts, 1);
        layout->addWidget(AgrovetUi::text(half, 13, 800, kDetailInk, row), 0, Qt::AlignVCenter);
        column->addWidget(row);
    };
    milestone(QStringLiteral("Installment 1 (50% Mid-Season)"), QStringLiteral("Due in 45 Days"));
    milestone(QStringLiteral("Installment 2 (50% Harvest)"), CR::harvestDueText(m_request));
    return block;
}

QWidget *CreditRequestDetailScreen::buildPickupAndRepaymentCard(QWidget *parent)
{
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailPickup"));
    QVBoxLayout *column = detailColumn(card, 16, 10);
    auto *header = new QHBoxLayout;
    header->addWidget(detailHeading(QStringLiteral("Store Pickup & OTP Code"), card), 1);
    header->addWidget(detailBadge(QStringLiteral("OTP Sent via SMS"), Tone::green, card), 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(AgrovetUi::text(QStringLiteral("When farmer arrives at store, enter their 6-digit OTP or scan QR code to "
                                                     "complete item handover."),
                                      13, 500, kDetailMuted, card));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    QPushButton *verify = AgrovetUi::primaryButton(QStringLiteral("Verify Pickup OTP"), card);
    verify->setObjectName(QStringLiteral("creditDetailVerifyPickup"));
    verify->setIcon(ShellIcon::icon(QStringLiteral("qr_code"), 18, Qt::white));
    verify->setEnabled(!m_decisionRunning);
    connect(verify, &QPushButton::clicked, this, [this] { runPickupVerification(); });
    QPushButton *resend = AgrovetUi::outlinedButton(QStringLiteral("Resend SMS"), detailTone(Tone::darkGreen), card);
    resend->setObjectName(QStringLiteral("creditDetailResend"));
    resend->setIcon(ShellIcon::icon(QStringLiteral("sms"), 18, detailTone(Tone::darkGreen)));
    resend->setEnabled(!m_resendRunning && !m_decisionRunning);
    connect(resend, &QPushButton::clicked, this, [this] { runResend(); });
    buttons->addWidget(verify, 1);
    buttons->addWidget(resend, 1);
    column->addLayout(buttons);
    column->addWidget(buildMilestones(card));
    return card;
}

QWidget *CreditRequestDetailScreen::buildDisbursedSummaryCard(QWidget *parent)
{
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailDisbursed"));
    QVBoxLayout *column = detailColumn(card, 16, 10);
    auto *header = new QHBoxLayout;
    header->addWidget(detailHeading(QStringLiteral("Handover & Disbursement Complete"), card), 1);
    header->addWidget(detailBadge(QStringLiteral("Disbursed"), Tone::darkGreen, card), 0, Qt::AlignTop);
    column->addLayout(header);
    QLabel *text = AgrovetUi::text(QStringLiteral("The 6-digit pickup OTP was successfully verified on ") + CR::handoverTime(m_request)
                                       + QStringLiteral(". Store items have been collected and this credit transaction is "
                                                        "finalized."),
                                   13, 500, kDetailMuted, card);
    text->setObjectName(QStringLiteral("creditDetailDisbursedText"));
    column->addWidget(text);
    column->addWidget(buildMilestones(card));
    return card;
}

QWidget *CreditRequestDetailScreen::buildNotice(QWidget *parent, CR::Notice notice)
{
    switch (notice) {
    case CR::Notice::none:
        return nullptr;
    case CR::Notice::loading: {
        auto *spinner = new BusySpinner(28, QColor(0x15803D), parent);
        spinner->setObjectName(QStringLiteral("creditDetailScopeLoading"));
        return spinner;
    }
    case CR::Notice::awaitingFinance: {
        QFrame *card = detailCard(parent, QStringLiteral("creditDetailAwaitingFinance"), QStringLiteral("#FFFBEB"),
                                  QStringLiteral("#FDE68A"));
        QVBoxLayout *column = detailColumn(card, 14, 4);
        column->addWidget(AgrovetUi::text(QStringLiteral("Awaiting cooperative finance approval"), 14, 800, QColor(0x92400E), card));
        column->addWidget(AgrovetUi::text(QStringLiteral("This is a policy-scoped credit order. The cooperative finance team must "
                                                         "approve it and issue a pickup OTP before you can hand over items."),
                                          13, 500, QColor(0x92400E), card));
        return card;
    }
    case CR::Notice::storeApproved:
    case CR::Notice::financeApproved: {
        QFrame *card = detailCard(parent, QStringLiteral("creditDetailApprovedNotice"), QStringLiteral("#F0FDF4"),
                                  QStringLiteral("#BBF7D0"));
        QVBoxLayout *column = detailColumn(card, 14, 4);
        column->addWidget(AgrovetUi::text(
            notice == CR::Notice::storeApproved
                ? QStringLiteral("Store approval complete. Verify the farmer pickup OTP below to disburse items.")
                : QStringLiteral("Cooperative finance approved this order. Verify the farmer pickup OTP below to disburse items."),
            13, 600, detailTone(Tone::darkGreen), card));
        return card;
    }
    }
    return nullptr;
}

QWidget *CreditRequestDetailScreen::buildDecisionButtons(QWidget *parent, CR::Decision decision)
{
    if (decision == CR::Decision::none)
        return nullptr;
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("creditDetailDecisions"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(12);
    const QString id = CR::requestId(m_request);
    if (decision == CR::Decision::recordRepayment) {
        QPushButton *record = AgrovetUi::primaryButton(QStringLiteral("Record Credit Repayment"), row);
        record->setObjectName(QStringLiteral("creditDetailRecordRepayment"));
        record->setEnabled(!m_decisionRunning);
        const QString phone = FV::textOr(m_request.value(QStringLiteral("farmer_phone")), QString());
        const Money remaining = CR::remainingDebt(m_request);
        connect(record, &QPushButton::clicked, this,
                [this, id, phone, remaining] { showRecordRepaymentDialog(id, phone, remaining); });
        layout->addWidget(record, 1);
        return row;
    }
    QPushButton *reject = AgrovetUi::outlinedButton(QStringLiteral("Reject"), detailTone(Tone::red), row);
    reject->setObjectName(QStringLiteral("creditDetailReject"));
    reject->setEnabled(!m_decisionRunning);
    connect(reject, &QPushButton::clicked, this, [this, id] { showRejectDialog(id); });
    layout->addWidget(reject, 1);
    if (decision == CR::Decision::financeRejectApprove) {
        QPushButton *approve = AgrovetUi::primaryButton(QStringLiteral("Approve && OTP"), row);
        approve->setObjectName(QStringLiteral("creditDetailApproveFinance"));
        approve->setEnabled(!m_decisionRunning);
        const QString financingId = financingIdForActions(id);
        connect(approve, &QPushButton::clicked, this, [this, financingId] { approveAsCooperativeFinance(financingId); });
        layout->addWidget(approve, 1);
    } else {
        QPushButton *approve = AgrovetUi::primaryButton(QStringLiteral("Approve (PIN)"), row);
        approve->setObjectName(QStringLiteral("creditDetailApprovePin"));
        approve->setEnabled(!m_decisionRunning);
        connect(approve, &QPushButton::clicked, this, [this, id] { showOperatorPinApprovalDialog(id); });
        layout->addWidget(approve, 1);
    }
    return row;
}

// ---- Decisions ----

void CreditRequestDetailScreen::setDecisionRunning(bool running)
{
    if (m_decisionRunning == running)
        return;
    m_decisionRunning = running;
    rebuild();
}

void CreditRequestDetailScreen::closeWithNotice(const QVariant &result, const QString &text, int tone, int milliseconds)
{
    QWidget *host = window();
    SafeNavigation::popOrReplace(this, QStringLiteral("/dashboard"), result);
    AppSnackBar::showToned(host, text, static_cast<AppSnackBar::Tone>(tone), std::chrono::milliseconds(milliseconds));
}

CreditDecisionForm *CreditRequestDetailScreen::showOperatorPinApprovalDialog(const QString &requestId)
{
    QLineEdit *pin = nullptr;
    CreditDecisionForm *form = CreditDecisionForm::open(this, QStringLiteral("Operator Authorization"), QStringLiteral("shield"),
                                                        [&pin](ResponsiveModal *modal) {
        auto *body = new CreditDecisionForm(QStringLiteral("creditPinApproval"),
                                            QStringLiteral("Enter your 4-digit Security PIN to confirm and issue credit approval."),
                                            QStringLiteral("Approve Credit"), QColor(0x15803D), modal);
        pin = body->addLineField(QString(), QStringLiteral("••••"), QStringLiteral("creditPinApprovalPin"));
        pin->setEchoMode(QLineEdit::Password);
        pin->setMaxLength(4);
        pin->setAlignment(Qt::AlignCenter);
        pin->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        return body;
    });
    if (!form)
        return nullptr;
    pin->setFocus();
    QPointer<CreditDecisionForm> guard(form);
    connect(form, &CreditDecisionForm::confirmed, this, [this, guard, requestId] { runPinApproval(guard, requestId); });
    return form;
}

QCoro::Task<> CreditRequestDetailScreen::runPinApproval(QPointer<CreditDecisionForm> form, QString requestId)
{
    if (!form)
        co_return;
    const QString pin = form->findChild<QLineEdit *>(QStringLiteral("creditPinApprovalPin"))->text().trimmed();
    if (pin.size() < 4) {
        form->setError(QStringLiteral("Please enter a complete 4-digit PIN."));
        co_return;
    }
    QPointer<CreditDecisionForm> dialog = form;
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    const std::optional<Money> quantity = FV::amount(m_request.value(QStringLiteral("quantity")));
    const std::optional<Money> total = FV::amount(m_request.value(QStringLiteral("total_cost")));
    const std::optional<QString> notes = FV::text(m_request.value(QStringLiteral("notes")));
    dialog->setBusy(true);
    setDecisionRunning(true);
    const std::optional<QString> refused = co_await state.approveCreditRequest(requestId, quantity, total, notes, pin);
    if (dialog)
        dialog->setBusy(false);
    if (!self)
        co_return;
    setDecisionRunning(false);
    if (refused) {
        if (dialog)
            dialog->setError(*refused);
        co_return;
    }
    if (dialog)
        dialog->close(true);
    closeWithNotice(QVariant(true), QStringLiteral("Credit request approved successfully! Pickup OTP generated."),
                    int(AppSnackBar::Tone::success), 4000);
}

CreditDecisionForm *CreditRequestDetailScreen::showRecordRepaymentDialog(const QString &requestId, const QString &farmerPhone,
                                                                         Money remaining)
{
    m_repaymentAmount = CR::repaymentPrefill(remaining);
    m_repaymentReference = AppState::defaultRepaymentReference(QDateTime::currentMSecsSinceEpoch());
    CreditDecisionForm *form = CreditDecisionForm::open(this, QStringLiteral("Record Credit Repayment"), QStringLiteral("payments"),
                                                        [this, remaining](ResponsiveModal *modal) {
        auto *body = new CreditDecisionForm(QStringLiteral("creditRepayment"), QString(), QStringLiteral("Record Payment"),
                                            QColor(0x15803D), modal);
        body->addNote(QStringLiteral("Remaining Balance: ") + AgrovetUi::kes(remaining, 2), kDetailInk,
                      QStringLiteral("creditRepaymentBalance"));
        QLineEdit *amount = body->addLineField(QStringLiteral("Amount Paid (KES) *"), QString(),
                                               QStringLiteral("creditRepaymentAmount"));
        amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        amount->setText(m_repaymentAmount);
        connect(amount, &QLineEdit::textChanged, this, [this](const QString &text) { m_repaymentAmount = text; });
        QComboBox *method = body->addChoice(QStringLiteral("Payment Method"),
                                            {QStringLiteral("M-Pesa"), QStringLiteral("Cash"),
                                             QStringLiteral("Harvest Payroll Deduction")},
                                            m_repaymentMethod, QStringLiteral("creditRepaymentMethod"));
        connect(method, &QComboBox::currentTextChanged, this, [this](const QString &text) { m_repaymentMethod = text; });
        QLineEdit *reference = body->addLineField(QStringLiteral("Transaction Ref / Receipt No."), QString(),
                                                  QStringLiteral("creditRepaymentReference"));
        reference->setText(m_repaymentReference);
        connect(reference, &QLineEdit::textChanged, this, [this](const QString &text) { m_repaymentReference = text; });
        return body;
    });
    if (!form)
        return nullptr;
    QPointer<CreditDecisionForm> guard(form);
    connect(form, &CreditDecisionForm::confirmed, this,
            [this, guard, requestId, farmerPhone] { runRepayment(guard, requestId, farmerPhone); });
    return form;
}

QCoro::Task<> CreditRequestDetailScreen::runRepayment(QPointer<CreditDecisionForm> form, QString requestId, QString farmerPhone)
{
    if (!form)
        co_return;
    const std::optional<Money> typed = Money::parse(m_repaymentAmount.trimmed());
    const Money amount = typed.value_or(Money());
    if (!amount.isPositive())
        co_return;
    QPointer<CreditDecisionForm> dialog = form;
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    const QString method = m_repaymentMethod;
    const QString reference = m_repaymentReference.trimmed();
    dialog->setBusy(true);
    setDecisionRunning(true);
    const std::optional<QString> refused = co_await state.recordRepayment(farmerPhone, requestId, method, reference, amount);
    if (dialog)
        dialog->setBusy(false);
    if (!self)
        co_return;
    setDecisionRunning(false);
    if (refused) {
        AppSnackBar::showToned(window(), *refused, AppSnackBar::Tone::error);
        co_return;
    }
    if (dialog)
        dialog->close(true);
    closeWithNotice(QVariant(true), QStringLiteral("Repayment of ") + AgrovetUi::kes(amount, 0) + QStringLiteral(" recorded"),
                    int(AppSnackBar::Tone::success), 4000);
}

CreditDecisionForm *CreditRequestDetailScreen::showRejectDialog(const QString &requestId)
{
    // Which reviewer rejects is fixed when the dialog opens.
    const bool cooperativeFinance = m_audience == CreditRequestReviewAudience::cooperativeFinance;
    QPlainTextEdit *reason = nullptr;
    CreditDecisionForm *form = CreditDecisionForm::open(this, QStringLiteral("Reject Credit Request"), QStringLiteral("warning"),
                                                        [&reason](ResponsiveModal *modal) {
        auto *body = new CreditDecisionForm(QStringLiteral("creditReject"),
                                            QStringLiteral("Please provide a reason for rejecting this credit request:"),
                                            QStringLiteral("Reject"), QColor(0xDC2626), modal);
        reason = body->addTextArea(QString(), QStringLiteral("e.g. Credit limit exceeded / Invalid items"),
                                   QStringLiteral("creditRejectReason"), 2);
        return body;
    });
    if (!form)
        return nullptr;
    reason->setFocus();
    QPointer<CreditDecisionForm> guard(form);
    connect(form, &CreditDecisionForm::confirmed, this,
            [this, guard, requestId, cooperativeFinance] { runRejection(guard, requestId, cooperativeFinance); });
    return form;
}

QCoro::Task<> CreditRequestDetailScreen::runRejection(QPointer<CreditDecisionForm> form, QString requestId,
                                                      bool cooperativeFinance)
{
    if (!form)
        co_return;
    const QString reason = form->findChild<QPlainTextEdit *>(QStringLiteral("creditRejectReason"))->toPlainText().trimmed();
    if (reason.size() < 3)
        co_return;
    QPointer<CreditDecisionForm> dialog = form;
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    dialog->setBusy(true);
    setDecisionRunning(true);
    std::optional<QString> refused;
    if (cooperativeFinance) {
        const QString financingId = financingIdForActions(requestId);
        try {
            co_await state.rejectPolicyScopedCredit(financingId, reason);
        } catch (...) {
            refused = FinanceErrors::errorText(std::current_exception());
        }
    } else {
        refused = co_await state.rejectCreditRequest(requestId, reason);
    }
    if (dialog)
        dialog->setBusy(false);
    if (!self)
        co_return;
    setDecisionRunning(false);
    if (refused) {
        AppSnackBar::showToned(window(), *refused, AppSnackBar::Tone::error);
        co_return;
    }
    if (dialog)
        dialog->close(true);
    if (cooperativeFinance)
        closeWithNotice(QVariant(true), QStringLiteral("Credit request rejected"), int(AppSnackBar::Tone::warning), 4000);
    else
        closeWithNotice(QVariant(), QStringLiteral("Credit request rejected"), int(AppSnackBar::Tone::error), 4000);
}

QCoro::Task<> CreditRequestDetailScreen::approveAsCooperativeFinance(QString financingId)
{
    if (m_decisionRunning)
        co_return;
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    const QString title = QStringLiteral("Approve credit request");
    const QString icon = QStringLiteral("verified_user");
    const std::function<CreditDecisionForm *(ResponsiveModal *)> make = [](ResponsiveModal *modal) {
            auto *form = new CreditDecisionForm(QStringLiteral("creditFinanceApprove"),
                                                QStringLiteral("Approve this order and send a pickup OTP to the farmer via SMS?"),
                                                QStringLiteral("Approve"), QColor(0x15803D), modal);
            QObject::connect(form, &CreditDecisionForm::confirmed, form, [form] { form->close(true); });
            return form;
        };
    const bool accepted = co_await CreditDecisionForm::ask(this, title, icon, make);
    if (!self || !accepted || m_decisionRunning)
        co_return;
    setDecisionRunning(true);
    std::exception_ptr failure;
    try {
        co_await state.approvePolicyScopedCredit(financingId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setDecisionRunning(false);
    if (failure) {
        AppSnackBar::showToned(window(), FinanceErrors::errorText(failure), AppSnackBar::Tone::error);
        co_return;
    }
    // The pickup code is not shown to the approver: it reaches the farmer by SMS.
    closeWithNotice(QVariant(true), QStringLiteral("Credit request approved. The farmer receives the pickup OTP by SMS."),
                    int(AppSnackBar::Tone::success), 8000);
}

QCoro::Task<> CreditRequestDetailScreen::showPolicyReturnDialog(QString requestId, Money maximum)
{
    if (m_decisionRunning)
        co_return;
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    // What was typed, read as the dialog closes (its fields go away with it).
    auto typed = std::make_shared<std::pair<QString, QString>>();
    const QString title = QStringLiteral("Record policy-scoped return");
    const QString icon = QStringLiteral("undo");
    const std::function<CreditDecisionForm *(ResponsiveModal *)> make = [typed, maximum](ResponsiveModal *modal) {
            auto *form = new CreditDecisionForm(QStringLiteral("creditPolicyReturn"),
                                                QStringLiteral("Return unused items to release scoped credit utilization. This "
                                                               "posts a compensating ledger entry."),
                                                QStringLiteral("Submit return"), QColor(0xB45309), modal);
            QLineEdit *amountField = form->addLineField(QStringLiteral("Return amount (max ") + AgrovetUi::kes(maximum, 0)
                                                            + QLatin1Char(')'),
                                                        QString(), QStringLiteral("creditPolicyReturnAmount"));
            amountField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            amountField->setText(CR::returnPrefill(maximum));
            QPlainTextEdit *reasonField = form->addTextArea(QStringLiteral("Return reason"), QString(),
                                                            QStringLiteral("creditPolicyReturnReason"), 3);
            QObject::connect(form, &CreditDecisionForm::confirmed, form, [form, amountField, reasonField, typed] {
                typed->first = amountField->text().trimmed();
                typed->second = reasonField->toPlainText().trimmed();
                form->close(true);
            });
            return form;
        };
    const bool accepted = co_await CreditDecisionForm::ask(this, title, icon, make);
    if (!self || !accepted || m_decisionRunning)
        co_return;
    const QString reason = typed->second;
    const std::optional<Money> amount = Money::parse(typed->first);
    if (reason.size() < 3 || !amount || !amount->isPositive() || *amount > maximum)
        co_return;
    const QString key = AppState::policyReturnIdempotencyKey(requestId, QDateTime::currentMSecsSinceEpoch());
    setDecisionRunning(true);
    std::exception_ptr failure;
    try {
        co_await state.returnPolicyScopedCredit(requestId, key, reason, *amount);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setDecisionRunning(false);
    if (failure) {
        AppSnackBar::showToned(window(), FinanceErrors::errorText(failure), AppSnackBar::Tone::error);
        co_return;
    }
    closeWithNotice(QVariant(true), QStringLiteral("Return of ") + AgrovetUi::kes(*amount, 0) + QStringLiteral(" recorded."),
                    int(AppSnackBar::Tone::success), 4000);
}

QCoro::Task<> CreditRequestDetailScreen::runPickupVerification()
{
    const auto &handler = CreditReviewDialogs::handlers().pickupVerification;
    if (!handler) {
        AppSnackBar::showToned(window(), QStringLiteral("Pickup verification is not available in this build."),
                               AppSnackBar::Tone::warning);
        co_return;
    }
    QPointer<CreditRequestDetailScreen> self(this);
    const std::optional<QVariantMap> changed = co_await handler(this, m_state, m_request);
    if (!self || !changed)
        co_return;
    m_request = *changed;
    rebuild();
}

QCoro::Task<> CreditRequestDetailScreen::runCounterOffer()
{
    const auto &handler = CreditReviewDialogs::handlers().counterOffer;
    if (!handler) {
        AppSnackBar::showToned(window(), QStringLiteral("Counter-offers are not available in this build."),
                               AppSnackBar::Tone::warning);
        co_return;
    }
    QPointer<CreditRequestDetailScreen> self(this);
    const bool finance = m_audience == CreditRequestReviewAudience::cooperativeFinance;
    const std::optional<QVariantMap> changed = co_await handler(this, m_state, m_request, finance);
    if (!self || !changed)
        co_return;
    m_request = *changed;
    rebuild();
    if (m_scope.isPolicyScoped)
        co_await loadPolicyContext(CR::requestId(m_request));
}

QCoro::Task<> CreditRequestDetailScreen::runResend()
{
    if (m_resendRunning)
        co_return;
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    const QString id = CR::requestId(m_request);
    const QString phone = FV::textOr(m_request.value(QStringLiteral("farmer_phone")), QString());
    m_resendRunning = true;
    rebuild();
    const std::optional<QString> refused = co_await state.resendPickupOtp(id);
    if (!self)
        co_return;
    m_resendRunning = false;
    rebuild();
    if (refused)
        AppSnackBar::showToned(window(), *refused, AppSnackBar::Tone::error);
    else
        AppSnackBar::showToned(window(), QStringLiteral("Pickup OTP resent to farmer (") + phone + QStringLiteral(") via SMS."),
                               AppSnackBar::Tone::success);
}

QCoro::Task<> CreditRequestDetailScreen::openSeasonPolicy(QString policyId)
{
    QPointer<CreditRequestDetailScreen> self(this);
    std::optional<QVariantMap> policy;
    try {
        policy = co_await CooperativePolicyService::policyById(policyId);
    } catch (...) {
        // Not reported on this page: the policy simply does not open.
        qCWarning(lcCreditDetail).noquote() << "Season policy lookup failed:"
                                            << FinanceErrors::errorText(std::current_exception());
        co_return;
    }
    if (!self || !policy)
        co_return;
    const SeasonPolicyRecord record = *policy;
    PolicyUi::pushPage(self, QStringLiteral("CooperativePolicyDetailScreen"), [record](QWidget *parent) -> QWidget * {
        return new CooperativePolicyDetailScreen(record, parent);
    });
}
