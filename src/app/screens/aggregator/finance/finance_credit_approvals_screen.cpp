/*
 * Shows the pending credit requests as cards, under a header band that gives the active season or
 * warns that there is none. The rows come from loadRows, while startSideLoads separately fetches
 * the policy snapshot, which decides only the header's text and colour. A card leads to the review
 * page or to its season policy, and a bar button leads to legacy attribution. Coming back from
 * attribution reloads the queue, coming back from a review does so only when the review returns
 * true, and the policy page never does. The coroutines here hold the page through a QPointer and
 * test it after each wait, because the page may be destroyed while they are suspended.
 */
#include "screens/aggregator/finance/finance_credit_approvals_screen.h"

#include "navigation/page_flow.h"
#include "screens/aggregator/finance/finance_legacy_credit_attribution_screen.h"
#include "screens/aggregator/finance/finance_page_links.h"
#include "screens/aggregator/policy/cooperative_policy_detail_screen.h"
#include "screens/aggregator/pressable_frame.h"
#include "services/app_state.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_queue_texts.h"
#include "services/finance/finance_values.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/button_caption.h"
#include "widgets/finance_error_views.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"
#include "widgets/toast_widget.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <functional>

Q_LOGGING_CATEGORY(lcCreditApprovals, "kavendu.finance.approvals")

namespace {

namespace QT = FinanceQueueTexts;

// A card that runs `onTap` when it is clicked anywhere outside its own buttons.
class CreditApprovalCard : public PressableFrame
{
public:
    CreditApprovalCard(std::function<void()> onTap, QWidget *parent) : PressableFrame(std::move(onTap), parent)
    {
        // The style sheet below selects by this name, so the two must change together. The
        // selector also keeps the border and hover colour off the frames and labels inside the
        // card.
        setObjectName(QStringLiteral("creditApprovalCard"));
        setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#creditApprovalCard { background: white; border: 1px solid %slate200;"
                                     " border-radius: 16px; }"
                                     "QFrame#creditApprovalCard:hover { border-color: %green300; }")));
    }
};

// A label that shows at most `maxLines` lines of its text at the width it gets, the last
// one cut with an ellipsis.
class CreditClampLabel : public QLabel
{
public:
    // The whole text is kept in m_full because text() may later hold only the cut version.
    CreditClampLabel(const QString &text, int maxLines, QWidget *parent)
        : QLabel(parent), m_full(text), m_maxLines(maxLines)
    {
        // Ignored makes the layout disregard the text's own width, so a long item neither widens
        // the card nor lets the cut text influence the width it is cut to.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
    }
    QString fullText() const { return m_full; }
    // The fixed 40 pixels let the label shrink far below its text's width; the height still
    // follows the text now shown.
    QSize minimumSizeHint() const override { return QSize(40, QLabel::minimumSizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Cutting starts from m_full rather than from text(), so a label that grows wider gets its
        // lost words back.
        const QString shown = ToastWidget::elideToLines(m_full, font(), width(), m_maxLines);
        // Setting a text can trigger a new layout and with it another resize. Acting only on a
        // changed text lets that cycle end once the cut is stable.
        if (shown != text()) {
            setText(shown);
            updateGeometry();
        }
    }

private:
    QString m_full;
    int m_maxLines;
};

// QColor::name() gives the #rrggbb form, so any alpha in the colour is dropped.
QString creditHeaderStyle(QRgb colour)
{
    return QStringLiteral("QLabel { font-size: 13px; font-weight: 600; color: %1; background: transparent; }")
        .arg(QColor::fromRgba(colour).name());
}

} // namespace

// The order matters: renderHeader writes to m_header, so the band and its label must exist before
// it runs and before reload starts a load. The first renderHeader call has no snapshot yet, so the
// page opens with the warning.
FinanceCreditApprovalsScreen::FinanceCreditApprovalsScreen(QWidget *parent, AppState *state)
    : FinanceQueuePage(QStringLiteral("financeCreditApprovalsScreen"), QStringLiteral("Input credit approvals"),
                       QStringLiteral("No pending credit requests"), state, parent)
{
    QToolButton *legacy = iconButton(QStringLiteral("legacyAttributionButton"), QStringLiteral("Attribute legacy credits"),
                                     QStringLiteral("history"), AppTheme::Color::appBarIcon, nullptr);
    connect(legacy, &QToolButton::clicked, this, [this] { openLegacyAttribution(); });
    addBarButton(legacy);

    auto *band = Kit::styledFrame(nullptr, QStringLiteral("creditApprovalsHeaderBand"), AppTheme::sheet(QStringLiteral("QFrame#creditApprovalsHeaderBand { background: white;"
                                       " border-bottom: 1px solid %slate100; }")));
    auto *bandRow = Kit::row(band, {16, 10, 16, 10});
    m_header = Kit::text(QString(), {13, 600, AppTheme::Color::warningText}, band, Kit::TextLook::plain);
    m_header->setObjectName(QStringLiteral("creditApprovalsHeader"));
    m_header->setWordWrap(true);
    bandRow->addWidget(m_header);
    insertHeader(band);
    renderHeader();
    reload();
}

// The task is handed on unawaited, so a failed read surfaces where the caller awaits it.
QCoro::Task<QList<QVariantMap>> FinanceCreditApprovalsScreen::loadRows(AppState *state)
{
    return state->loadPendingPolicyCreditRequests();
}

// The generation identifies the load this snapshot belongs to. The task from loadSnapshot is
// dropped on purpose: a QCoro task starts at once and runs on without its handle, so nothing here
// waits for it.
void FinanceCreditApprovalsScreen::startSideLoads(quint64 generation)
{
    // A new load replaces the snapshot too; the header warns until it arrives.
    m_snapshot.reset();
    renderHeader();
    loadSnapshot(generation);
}

QCoro::Task<> FinanceCreditApprovalsScreen::loadSnapshot(quint64 generation)
{
    QPointer<FinanceCreditApprovalsScreen> self(this);
    // Stays empty when the call below throws, which renderHeader treats the same as not yet
    // loaded.
    std::optional<QVariantMap> snapshot;
    try {
        snapshot = co_await CooperativePolicyService::getFinancePolicyHubSnapshot();
    } catch (...) {
        // A failed snapshot only leaves the warning standing.
        qCWarning(lcCreditApprovals).noquote()
            << "Policy hub snapshot failed:" << FinanceErrors::errorText(std::current_exception());
    }
    // The pointer is tested first because isCurrentLoad is called through it. If load 4 is no
    // longer current when its snapshot arrives, the result is discarded and the newer load's
    // header stays as it is; snapshotSettled is then not emitted.
    if (!self || !self->isCurrentLoad(generation))
        co_return;
    // Reached after a failure too, so snapshotSettled means the attempt has ended, not that a
    // snapshot exists.
    self->m_snapshot = snapshot;
    self->renderHeader();
    Q_EMIT self->snapshotSettled();
}

// There are three outcomes: a usable season gives its header in slate, a season that is present
// but yields no header gives the warning text in slate, and a missing snapshot, policy or season
// gives the warning text in amber.
void FinanceCreditApprovalsScreen::renderHeader()
{
    const std::optional<QString> season = QT::activeSeasonHeader(m_snapshot);
    if (season) {
        m_header->setText(*season);
        m_header->setStyleSheet(creditHeaderStyle(AppTheme::Palette::slate500));
        return;
    }
    m_header->setText(QStringLiteral("Credit queue requires an active season policy"));
    // Amber unless the active policy carries a season that is only empty.
    bool seasonGiven = false;
    if (m_snapshot) {
        if (const std::optional<QVariantMap> policy = FinanceValues::object(m_snapshot->value(QStringLiteral("active_policy"))))
            seasonGiven = FinanceValues::present(policy->value(QStringLiteral("season")));
    }
    m_header->setStyleSheet(creditHeaderStyle(seasonGiven ? AppTheme::Palette::slate500 : AppTheme::Color::warningText));
}

QWidget *FinanceCreditApprovalsScreen::buildEmpty(QWidget *parent)
{
    return emptyState(parent, QStringLiteral("inbox"), QStringLiteral("No pending credit requests"),
                      QStringLiteral("Requests routed to store operators for approval appear in the agrovet credit "
                                     "queue, not here."));
}

// The handlers capture the row by value, so a card keeps acting on the request it was built from
// even if the list behind it changes.
QWidget *FinanceCreditApprovalsScreen::buildCard(const QVariantMap &row, QWidget *parent)
{
    QPointer<FinanceCreditApprovalsScreen> self(this);
    auto review = [self, row] {
        if (self)
            self->openReview(row);
    };
    // The same handler serves the card and the review button below, so both routes open the review
    // identically.
    auto *card = new CreditApprovalCard(review, parent);
    auto *column = Kit::column(card, {16, 14, 16, 14}, 6);

    auto *top = Kit::row(nullptr, 12);
    auto *who = Kit::column(nullptr, 2);
    QLabel *farmer = Kit::text(QT::creditFarmer(row), {16, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
    farmer->setObjectName(QStringLiteral("creditFarmer"));
    farmer->setWordWrap(true);
    who->addWidget(farmer);
    QLabel *store = Kit::text(QT::creditStore(row), {13, 500, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
    store->setObjectName(QStringLiteral("creditStore"));
    store->setWordWrap(true);
    who->addWidget(store);
    // The stretch of 1 gives spare width to the names, which wrap, while the total keeps its
    // natural width at the top right.
    top->addLayout(who, 1);
    if (const std::optional<QString> total = QT::creditTotal(row)) {
        QLabel *amount = Kit::text(*total, {16, 700, AppTheme::Palette::green700}, card, Kit::TextLook::plain);
        amount->setObjectName(QStringLiteral("creditTotal"));
        top->addWidget(amount, 0, Qt::AlignTop);
    }
    column->addLayout(top);

    auto *item = new CreditClampLabel(QT::creditItem(row), 2, card);
    item->setObjectName(QStringLiteral("creditItem"));
    item->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { font-size: 14px; font-weight: 600; color: %slate800; background: transparent; }")));
    column->addWidget(item);
    if (const std::optional<QString> count = QT::creditLineCount(row))
        column->addWidget(cardLine(*count, QStringLiteral("creditLineCount"), 12, AppTheme::Palette::slate500, card));
    column->addWidget(cardLine(QT::creditSeasonLine(row), QStringLiteral("creditSeasonLine"), 12, AppTheme::Palette::slate500, card));
    column->addWidget(cardLine(QT::creditAuthorityLine(row), QStringLiteral("creditAuthorityLine"), 12, AppTheme::Palette::slate500, card));

    // The button exists only for a request that carries a policy id; openSeasonPolicy reads the id
    // again from the same row.
    if (QT::creditPolicyId(row)) {
        auto *policy = new QPushButton(QStringLiteral("View season policy"), card);
        policy->setObjectName(QStringLiteral("viewSeasonPolicyButton"));
        AppTheme::setRole(policy, AppTheme::Role::textButton);
        // Its icon lines up with the card's texts.
        policy->setStyleSheet(QStringLiteral("QPushButton { padding-left: 0px; }"));
        policy->setIcon(ShellIcon::icon(QStringLiteral("fact_check"), 16, AppTheme::color(AppTheme::Color::primary)));
        connect(policy, &QPushButton::clicked, this, [self, row] {
            if (self)
                self->openSeasonPolicy(row);
        });
        // Left alignment keeps the button at its own width instead of stretching it across the
        // card.
        column->addWidget(policy, 0, Qt::AlignLeft);
    }
    auto *open = new QPushButton(buttonCaption(QStringLiteral("Review farmer & credit")), card);
    open->setObjectName(QStringLiteral("reviewCreditButton"));
    open->setIcon(ShellIcon::icon(QStringLiteral("person"), 16, Qt::white));
    open->setStyleSheet(Kit::compactButtonStyle(true));
    connect(open, &QPushButton::clicked, this, review);
    column->addSpacing(4);
    column->addWidget(open);
    return card;
}

void FinanceCreditApprovalsScreen::openReview(const QVariantMap &row)
{
    runReview(row);
}

// The row is taken by value because a coroutine copies such parameters into its frame; a reference
// could dangle once openReview has returned.
QCoro::Task<> FinanceCreditApprovalsScreen::runReview(QVariantMap row)
{
    QPointer<FinanceCreditApprovalsScreen> self(this);
    AppState *state = appState();
    std::exception_ptr failure;
    try {
        // The list row only identifies what to load; the review page is filled from the request
        // returned here.
        const QVariantMap request = co_await state->loadFinanceCreditRequestForReview(row);
        if (!self)
            co_return;
        // The type test comes before toBool because QVariant converts loosely: the string "true"
        // or the number 1 would also give true. Closing the page without a result leaves the queue
        // as it is.
        FinancePageLinks::pushRegistered(self, FinancePageLinks::kCreditRequestDetailPage,
                                         FinancePageLinks::kCreditRequestDetailPage,
                                         FinancePageLinks::creditReviewValues(request), [self](const QVariant &result) {
                                             // True: the request was decided on the review page.
                                             if (self && result.typeId() == QMetaType::Bool && result.toBool())
                                                 self->reload();
                                         });
    } catch (...) {
        // Covers a failed load as well as a failure while opening the page. The error is shown
        // after the try block, and dropped if this page has gone.
        failure = std::current_exception();
    }
    if (failure && self)
        showFinanceError(self, failure);
}

void FinanceCreditApprovalsScreen::openSeasonPolicy(const QVariantMap &row)
{
    if (const std::optional<QString> id = QT::creditPolicyId(row))
        runSeasonPolicy(*id);
}

// The id is held by value across the wait, for the same reason as the row in runReview. An empty
// result opens nothing.
QCoro::Task<> FinanceCreditApprovalsScreen::runSeasonPolicy(QString policyId)
{
    QPointer<FinanceCreditApprovalsScreen> self(this);
    const std::optional<QVariantMap> policy = co_await FinancePageLinks::seasonPolicyToOpen(policyId, lcCreditApprovals());
    if (!self || !policy)
        co_return;
    // The page builder captures its own copy of this record, so it does not depend on the
    // coroutine's locals.
    const SeasonPolicyRecord record = *policy;
    // The detail's result is not used here, and this page does not reload afterwards.
    PageFlow::push(self, QStringLiteral("CooperativePolicyDetailScreen"), [record](QWidget *parent) -> QWidget * {
        return new CooperativePolicyDetailScreen(record, parent);
    });
}

// The result is ignored and the queue reloads whenever the attribution page reports back, unlike
// after a review.
void FinanceCreditApprovalsScreen::openLegacyAttribution()
{
    QPointer<FinanceCreditApprovalsScreen> self(this);
    AppState *state = appState();
    PageFlow::push(
        this, QStringLiteral("FinanceLegacyCreditAttributionScreen"),
        [state](QWidget *parent) -> QWidget * { return new FinanceLegacyCreditAttributionScreen(parent, state); },
        [self](const QVariant &) {
            if (self)
                self->reload();
        });
}
