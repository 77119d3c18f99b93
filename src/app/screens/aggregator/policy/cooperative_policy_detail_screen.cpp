/*
 * Shows one season policy record as a page of read-only sections above a bar of lifecycle buttons,
 * and runs the service calls behind those buttons. The status in m_policy drives the page: it
 * picks the buttons, the step the primary button takes and whether activation readiness is
 * fetched. Each action is a coroutine that marks the page busy around its service call and then
 * either closes the page, replaces it, or redraws it in place. Button handlers start these
 * coroutines without awaiting them, so the widget can be destroyed while one is suspended. For
 * that reason a QPointer to the page is tested after an await before any member is touched.
 */
#include "screens/aggregator/policy/cooperative_policy_detail_screen.h"

#include "l10n/shown_dates.h"
#include "navigation/navigator.h"
#include "navigation/page_flow.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/policy/policy_draft_editor.h"
#include "screens/aggregator/policy/policy_readiness_panel.h"
#include "services/dispatch/dispatch_history_view.h"
#include "services/finance/cooperative_policy_service.h"
#include "services/finance/finance_errors.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit.h"
#include "widgets/policy_status_chip.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QLocale>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

Q_LOGGING_CATEGORY(lcPolicyDetail, "kavendu.finance.policydetail")

namespace {

// Reads one column of the record as display text. A value that policyValuePresent rejects becomes
// a dash, so a row or title keeps its place when the column is empty.
QString detailText(const SeasonPolicyRecord &policy, const char *column)
{
    const QVariant value = policy.value(QLatin1String(column));
    return policyValuePresent(value) ? policyValueText(value) : QStringLiteral("—");
}

// Builds one titled card with a line per name and value pair, in the order given. Label and value
// share the width equally through the same stretch of 1, and the value is right-aligned in its
// half. Both texts are also stored on the row as dynamic properties, so a row can be read without
// searching its labels.
QWidget *detailSection(const QString &title, const QList<QPair<QString, QString>> &rows, const QString &objectName,
                       QWidget *parent)
{
    QFrame *card = Kit::card(parent, objectName, Kit::CardLooks::standard(), Kit::CardScope::objectName);
    auto *column = Kit::column(card, {16, 14, 16, 4}, 0);
    column->addWidget(Kit::text(title, {15, 700, AppTheme::Palette::green800}, card, Kit::TextLook::plain));
    column->addSpacing(12);
    for (const auto &[name, value] : rows) {
        auto *row = new QWidget(card);
        row->setObjectName(QStringLiteral("detailRow"));
        row->setProperty("label", name);
        row->setProperty("value", value);
        auto *line = Kit::row(row, {0, 0, 0, 10}, 12);
        line->addWidget(Kit::text(name, {13, 400, AppTheme::Palette::slate500}, row, Kit::TextLook::plain), 1, Qt::AlignTop);
        QLabel *shown = Kit::text(value, {13, 600, AppTheme::Palette::slate900}, row, Kit::TextLook::plain);
        shown->setObjectName(QStringLiteral("detailValue"));
        shown->setAlignment(Qt::AlignRight | Qt::AlignTop);
        line->addWidget(shown, 1, Qt::AlignTop);
        column->addWidget(row);
    }
    return card;
}

QPushButton *detailOutlined(const QString &text, const QString &icon, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(buttonCaption(text), parent);
    button->setObjectName(objectName);
    AppTheme::setRole(button, AppTheme::Role::secondaryButton);
    button->setIcon(ShellIcon::icon(icon, 18, AppTheme::color(AppTheme::Color::primary)));
    return button;
}

// Strict on purpose of type: readiness that was not loaded, a missing "ready" key, and a value of
// another type, such as the text "true" or the number 1, all count as not ready. Only a real
// boolean true lets an approved policy be activated.
bool detailReady(const std::optional<QVariantMap> &readiness)
{
    if (!readiness)
        return false;
    const QVariant ready = readiness->value(QStringLiteral("ready"));
    return ready.typeId() == QMetaType::Bool && ready.toBool();
}

} // namespace

// The widgets must exist before render() runs, because it writes to m_title, m_body and m_actions
// without null checks. The action area is added beside the scroller, not inside it, so the buttons
// stay in view while the sections scroll. The first render() shows the record at once;
// refreshReadiness() then draws again when its answer arrives.
CooperativePolicyDetailScreen::CooperativePolicyDetailScreen(SeasonPolicyRecord policy, QWidget *parent)
    : QWidget(parent)
    , m_policy(std::move(policy))
{
    auto *column = Kit::screenColumn(this, QStringLiteral("cooperativePolicyDetailScreen"), "slate50");
    column->addWidget(PageFlow::topBar(this, QString(), &m_title));

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("policyDetailContent"));
    m_body = Kit::column(content, {20, 16, 20, 16}, 0);
    m_scroller = Kit::verticalScroller(content, this, QStringLiteral("policyScrollViewport"));
    column->addWidget(m_scroller, 1);

    m_actionArea = Kit::styledFrame(this, QStringLiteral("policyActionArea"), AppTheme::sheet(QStringLiteral("QFrame#policyActionArea { background: white; border-top: 1px solid %slate100; }")));
    m_actions = Kit::column(m_actionArea, {20, 12, 20, 16}, 8);
    column->addWidget(m_actionArea);
    Kit::setNoticeFloor(this, m_actionArea);

    render();
    refreshReadiness();
}

QString CooperativePolicyDetailScreen::status() const
{
    return policyValueText(m_policy.value(QStringLiteral("status")));
}

QString CooperativePolicyDetailScreen::policyId() const
{
    return policyValueText(m_policy.value(QStringLiteral("policy_id")));
}

// Converts the parsed moment to local time and formats it with the C locale, so month names stay
// English whatever the system language. A moment of 09:05 UTC on 4 March 2025 reads "04 Mar 2025,
// 12:05" on a machine set to UTC+3.
QString CooperativePolicyDetailScreen::formatTimestamp(const QVariant &value)
{
    // A time that cannot be read shows its text as stored ("—" when there is none).
    const QString text = policyValueText(value);
    const std::optional<QDateTime> moment = DispatchHistoryView::parseTimestamp(text);
    if (!moment)
        return text.isEmpty() ? QStringLiteral("—") : text;
    return QLocale::c().toString(moment->toLocalTime(), QStringLiteral("dd MMM yyyy, HH:mm"));
}

// Rebuilds the whole body from m_policy, m_readiness, m_validation and m_readinessLoading, so it
// can be called again after a change to one of them. It holds no state of its own. The action bar
// is handled apart by renderActions(), which keeps its buttons when the status is unchanged.
void CooperativePolicyDetailScreen::render()
{
    // A record with season "2025A" and version 3 gives the title "2025A · v3".
    m_title->setText(detailText(m_policy, "season") + QStringLiteral(" · v") + detailText(m_policy, "version"));
    Kit::clearLayout(m_body);
    // New widgets are parented to the scrolled content widget that owns m_body, not to the screen
    // itself.
    QWidget *content = m_body->parentWidget();
    const QString current = status();

    auto *header = new QHBoxLayout;
    header->addWidget(policyStatusChip(current, content));
    header->addStretch(1);
    const QVariant reference = m_policy.value(QStringLiteral("approval_reference"));
    if (policyValuePresent(reference)) {
        QLabel *ref = Kit::text(QStringLiteral("Ref: ") + policyValueText(reference),
                                {12, 400, AppTheme::Palette::slate500}, content, Kit::TextLook::plain);
        ref->setObjectName(QStringLiteral("policyReference"));
        ref->setWordWrap(false);
        header->addWidget(ref);
    }
    m_body->addLayout(header);
    m_body->addSpacing(20);

    // The view object decides from the status and the loaded data whether there is a panel to
    // show, so a status without one leaves no gap: the spacing is added only together with the
    // panel.
    const PolicyReadinessView readiness = PolicyReadinessView::of(current, m_readiness, m_validation, m_readinessLoading);
    if (readiness.shown) {
        m_body->addWidget(buildPolicyReadinessPanel(readiness, content));
        m_body->addSpacing(20);
    }

    m_body->addWidget(detailSection(
        QStringLiteral("Settlement rules"),
        {{QStringLiteral("Schedule"), settlementScheduleLabel(m_policy.value(QStringLiteral("settlement_schedule")))},
         {QStringLiteral("Payment channel"), paymentChannelLabel(m_policy.value(QStringLiteral("default_payment_channel")))},
         {QStringLiteral("Deduction cap"), detailText(m_policy, "deduction_cap_percentage") + QStringLiteral("%")},
         {QStringLiteral("Deduction waterfall"), waterfallOrderLabel(m_policy.value(QStringLiteral("waterfall_order")))}},
        QStringLiteral("settlementRulesSection"), content));
    m_body->addSpacing(20);

    const QVariant mode = m_policy.value(QStringLiteral("input_credit_approval_mode"));
    QList<QPair<QString, QString>> limits = {
        {QStringLiteral("Limit method"), creditLimitMethodLabel(m_policy.value(QStringLiteral("credit_limit_method")))},
        {QStringLiteral("Policy ceiling / farmer"), formatPolicyKes(m_policy.value(QStringLiteral("max_credit_per_farmer")))},
        {QStringLiteral("Default assigned limit"), formatPolicyKes(m_policy.value(QStringLiteral("new_member_base_limit")))},
        {QStringLiteral("Guarantee exposure"), formatPolicyKes(m_policy.value(QStringLiteral("guarantee_exposure_limit")))},
        {QStringLiteral("Offline cash limit"), formatPolicyKes(m_policy.value(QStringLiteral("offline_cash_limit")))},
        {QStringLiteral("Input credit approvals"), inputCreditApprovalModeLabel(mode)},
    };
    // The finance threshold row is listed only when the approval mode is the text
    // "threshold_split"; for other modes the stored amount is left out of the card.
    if (mode.typeId() == QMetaType::QString && mode.toString() == QLatin1String("threshold_split"))
        limits.append({QStringLiteral("Finance threshold"),
                       formatPolicyKes(m_policy.value(QStringLiteral("input_credit_finance_threshold_kes")))});
    m_body->addWidget(detailSection(QStringLiteral("Credit limits"), limits, QStringLiteral("creditLimitsSection"), content));
    m_body->addSpacing(20);

    // The dispute SLA row is fixed, while approver, approval time and effective date are added
    // only when present. A draft with none of them therefore shows a single row instead of a
    // column of dashes.
    QList<QPair<QString, QString>> governance = {
        {QStringLiteral("Dispute SLA"), detailText(m_policy, "dispute_sla_hours") + QStringLiteral(" hours")}};
    if (policyValuePresent(m_policy.value(QStringLiteral("approved_by"))))
        governance.append({QStringLiteral("Approved by"), policyValueText(m_policy.value(QStringLiteral("approved_by")))});
    if (policyValuePresent(m_policy.value(QStringLiteral("approved_at"))))
        governance.append({QStringLiteral("Approved at"), formatTimestamp(m_policy.value(QStringLiteral("approved_at")))});
    if (policyValuePresent(m_policy.value(QStringLiteral("effective_from"))))
        governance.append({QStringLiteral("Effective from"), formatTimestamp(m_policy.value(QStringLiteral("effective_from")))});
    m_body->addWidget(detailSection(QStringLiteral("Governance"), governance, QStringLiteral("governanceSection"), content));
    m_body->addStretch(1);

    renderActions();
    // Runs last, once the sections have been replaced, so that the scroller is fitted to the new
    // content.
    Kit::fitScrolledContent(m_scroller);
}

// Creates the buttons that the current status allows, or only refreshes their enabled and busy
// states if they were already made for it. This matters because setBusy() comes through here from
// a button's own click: a plain busy change keeps the clicked button in place instead of replacing
// it during its signal.
void CooperativePolicyDetailScreen::renderActions()
{
    const QString s = status();
    // The count check is needed because m_actionsStatus starts empty: a matching status alone does
    // not prove that buttons exist. A status without actions leaves the layout empty, so it takes
    // the rebuild path on each call, which then just hides the area.
    if (m_actionsStatus == s && m_actions->count() > 0) {
        applyActionStates();
        return;
    }
    m_actionsStatus = s;
    Kit::clearLayout(m_actions);
    const bool draft = s == SeasonPolicyStatus::draft;
    const bool pending = s == SeasonPolicyStatus::pendingReview;
    // Approved and scheduled policies are treated alike: both offer a revision draft and
    // "Activate" as the primary step.
    const bool approvedLike = s == SeasonPolicyStatus::approved || s == SeasonPolicyStatus::scheduled;
    const bool active = s == SeasonPolicyStatus::active;
    const bool superseded = s == SeasonPolicyStatus::superseded;
    const bool hasActions = draft || pending || approvedLike || active || superseded;
    m_actionArea->setVisible(hasActions);
    if (!hasActions)
        return;
    QPointer<CooperativePolicyDetailScreen> self(this);
    if (active) {
        QPushButton *sync = detailOutlined(QStringLiteral("Raise member limits to policy default"), QStringLiteral("sync"),
                                           QStringLiteral("syncLimitsButton"), m_actionArea);
        connect(sync, &QPushButton::clicked, this, [this] { syncMemberLimits(); });
        m_actions->addWidget(sync);
    }
    if (active || approvedLike || superseded) {
        QPushButton *revision = detailOutlined(QStringLiteral("Create new revision draft"), QStringLiteral("content_copy"),
                                               QStringLiteral("createRevisionButton"), m_actionArea);
        connect(revision, &QPushButton::clicked, this, [this] { createRevision(); });
        m_actions->addWidget(revision);
    }
    if (draft || pending) {
        QPushButton *check = detailOutlined(QStringLiteral("Validate policy set"), QStringLiteral("checklist"),
                                            QStringLiteral("validateButton"), m_actionArea);
        connect(check, &QPushButton::clicked, this, [this] { validate(); });
        m_actions->addWidget(check);
        QPushButton *edit = detailOutlined(QStringLiteral("Edit draft settings"), QStringLiteral("edit"),
                                           QStringLiteral("editDraftButton"), m_actionArea);
        connect(edit, &QPushButton::clicked, this, [this] { editDraft(); });
        m_actions->addWidget(edit);
    }
    // The caption chosen here must agree with the branch handlePrimaryAction() takes for the same
    // status. Active and superseded policies leave it empty and get no primary button.
    QString primary;
    if (draft)
        primary = QStringLiteral("Submit for review");
    else if (pending)
        primary = QStringLiteral("Approve");
    else if (approvedLike)
        primary = QStringLiteral("Activate");
    if (!primary.isEmpty()) {
        auto *button = new Kit::BusyButton(primary, m_actionArea);
        button->setObjectName(QStringLiteral("primaryActionButton"));
        connect(button, &QPushButton::clicked, this, [this] { handlePrimaryAction(); });
        m_actions->addWidget(button);
    }
    applyActionStates();
}

// Sets the state of every button in the action area from m_busy. For an approved or scheduled
// policy the primary button also needs detailReady(), so "Activate" stays disabled while readiness
// is unknown or negative, and becomes enabled through the render() that follows a refresh.
// Submitting and approving do not depend on readiness here.
void CooperativePolicyDetailScreen::applyActionStates()
{
    const QString s = status();
    const bool approvedLike = s == SeasonPolicyStatus::approved || s == SeasonPolicyStatus::scheduled;
    for (QPushButton *button : m_actionArea->findChildren<QPushButton *>()) {
        bool enabled = !m_busy;
        if (approvedLike && button->objectName() == QLatin1String("primaryActionButton"))
            enabled = enabled && detailReady(m_readiness);
        button->setEnabled(enabled);
        if (auto *busy = qobject_cast<Kit::BusyButton *>(button))
            busy->setBusy(m_busy);
    }
}

// Goes through renderActions() and not render(), so a busy change touches the action bar and
// leaves the sections and the scrolled content alone.
void CooperativePolicyDetailScreen::setBusy(bool busy)
{
    m_busy = busy;
    renderActions();
}

// Loads the activation readiness for a draft, pending, approved or scheduled policy; for other
// statuses it returns without a request or a redraw. A failure is logged and swallowed, so callers
// such as validate() and runInPlace() do not see it as their own failure. The earlier m_readiness
// stays in place in that case.
QCoro::Task<> CooperativePolicyDetailScreen::refreshReadiness()
{
    const QString s = status();
    if (s != SeasonPolicyStatus::draft && s != SeasonPolicyStatus::pendingReview && s != SeasonPolicyStatus::approved
        && s != SeasonPolicyStatus::scheduled)
        co_return;
    QPointer<CooperativePolicyDetailScreen> self(this);
    m_readinessLoading = true;
    // Draws the loading state before the request; the matching render() after it shows the
    // outcome, whether the load worked or not.
    render();
    const QString id = policyId();
    try {
        QVariantMap readiness = co_await CooperativePolicyService::getPolicyActivationReadiness(id);
        if (self)
            m_readiness = readiness;
    } catch (...) {
        qCWarning(lcPolicyDetail).noquote()
            << QStringLiteral("[PolicyEdit] readiness load failed: ") + FinanceErrors::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    m_readinessLoading = false;
    render();
}

// Fetches the row for the current id and replaces m_policy with it. When no row comes back, the
// record on screen is kept. Errors are not caught here but pass to the awaiting caller, which is
// how runInPlace() comes to report them.
QCoro::Task<> CooperativePolicyDetailScreen::reloadPolicy()
{
    QPointer<CooperativePolicyDetailScreen> self(this);
    const QString id = policyId();
    const std::optional<QVariantMap> row = co_await CooperativePolicyService::policyById(id);
    if (!self || !row)
        co_return;
    m_policy = *row;
    render();
}

// Maps the status to its one forward step: draft to submission, pending review to approval,
// approved or scheduled to activation. The busy check for these three sits here, as the methods it
// calls make none themselves.
void CooperativePolicyDetailScreen::handlePrimaryAction()
{
    if (m_busy)
        return;
    const QString s = status();
    if (s == SeasonPolicyStatus::draft)
        submitForReview();
    else if (s == SeasonPolicyStatus::pendingReview)
        approveReview();
    else if (s == SeasonPolicyStatus::approved || s == SeasonPolicyStatus::scheduled)
        activate();
}

// Shows a dialog with one text field and waits for it to close. Confirm closes it with the trimmed
// text, so an entry of only spaces arrives as an empty string and ends as no reference, the same
// as a cancel. Callers thus need to test only whether a value is present.
QCoro::Task<std::optional<QString>> CooperativePolicyDetailScreen::promptReference(QWidget *context, QString title)
{
    auto typed = std::make_shared<QString>();
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(title, QString(), 460);
    ResponsiveModal::BodyBuilder body = [typed](ResponsiveModal *modal) -> QWidget * {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("referencePrompt"));
        auto *column = Kit::column(box, {24, 4, 24, 20}, 16);
        Kit::LabelledEdit field =
            Kit::labelledEdit(box, QStringLiteral("referenceField"), QStringLiteral("Board resolution reference"), QString());
        column->addWidget(field.box);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), box);
        cancel->setObjectName(QStringLiteral("referenceCancelButton"));
        AppTheme::setRole(cancel, AppTheme::Role::secondaryButton);
        buttons->addWidget(cancel);
        auto *confirm = new QPushButton(QStringLiteral("Confirm"), box);
        confirm->setObjectName(QStringLiteral("referenceConfirmButton"));
        buttons->addWidget(confirm);
        column->addLayout(buttons);
        // The click handlers hold the modal through a QPointer, so a click that arrives after the
        // modal has gone does nothing.
        QPointer<ResponsiveModal> guard(modal);
        QLineEdit *edit = field.edit;
        QObject::connect(cancel, &QPushButton::clicked, box, [guard] {
            if (guard)
                guard->dismiss();
        });
        QObject::connect(confirm, &QPushButton::clicked, box, [guard, edit, typed] {
            *typed = edit->text().trimmed();
            if (guard)
                guard->closeWith(QVariant(*typed));
        });
        Kit::holdWhenEdited(modal, box);
        return box;
    };
    const std::optional<QVariant> closed = co_await DesktopModalHelper::showResponsiveModal(context, body, options);
    if (!closed)
        co_return std::nullopt;
    const QString reference = closed->toString().trimmed();
    if (reference.isEmpty())
        co_return std::nullopt;
    co_return reference;
}

void CooperativePolicyDetailScreen::logDetailActionFailure(const std::exception_ptr &failure)
{
    const QString text = FinanceErrors::errorText(failure);
    qCWarning(lcPolicyDetail).noquote() << QStringLiteral("[PolicyEdit] cooperative policy detail action failed: ") + text;
    qCWarning(lcPolicyDetail).noquote() << QStringLiteral("[PolicyEdit] cooperative policy detail action") << text;
}

// Runs an action that ends this page's work. On failure the page stays open with a notice and its
// buttons return, so the user can try again; on success it closes with true as the result. The
// call is taken by value because the coroutine suspends, and a reference to the caller's function
// could be gone by the time it resumes.
QCoro::Task<> CooperativePolicyDetailScreen::runTerminal(std::function<QCoro::Task<>()> call, QString successText)
{
    QPointer<CooperativePolicyDetailScreen> self(this);
    setBusy(true);
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await call();
    });
    if (!self)
        co_return;
    if (failure) {
        logDetailActionFailure(failure);
        Kit::colouredNotice(this, mapFinancePolicyError(failure), AppTheme::Color::dangerText);
        setBusy(false);
        co_return;
    }
    // Busy is cleared and the notice raised before the close, since the page should not be used
    // once it has been asked to close.
    setBusy(false);
    Kit::colouredNotice(this, successText, AppTheme::Color::successText);
    PageFlow::close(this, QVariant(true));
}

QCoro::Task<> CooperativePolicyDetailScreen::submitForReview()
{
    const QString id = policyId();
    std::function<QCoro::Task<>()> call = [id] { return CooperativePolicyService::submitCooperativePolicyForReview(id); };
    co_await runTerminal(call, QStringLiteral("Policy submitted for review."));
}

// Joins promptReference() to runTerminal(). The page is not marked busy until a reference has been
// given, so a dismissed dialog leaves nothing to undo.
QCoro::Task<> CooperativePolicyDetailScreen::runWithReference(QString title, std::function<QCoro::Task<>(QString, QString)> call,
                                                              QString successText)
{
    QPointer<CooperativePolicyDetailScreen> self(this);
    const std::optional<QString> reference = co_await promptReference(this, title);
    if (!self || !reference)
        co_return;
    const QString id = policyId();
    const QString ref = *reference;
    // Binds the id and reference by value, turning the two-argument service call into the
    // argument-free form that runTerminal() expects.
    std::function<QCoro::Task<>()> run = [call, id, ref] { return call(id, ref); };
    co_await runTerminal(run, successText);
}

QCoro::Task<> CooperativePolicyDetailScreen::approveReview()
{
    co_await runWithReference(QStringLiteral("Approve policy for activation"),
                              &CooperativePolicyService::approveCooperativePolicyReview,
                              QStringLiteral("Policy approved. Activate when ready."));
}

// Tests readiness again even though the button is disabled without it, because this method is
// public and can be called directly. Readiness that has not loaded is refused with the same notice
// as a negative answer, before the reference is asked for.
QCoro::Task<> CooperativePolicyDetailScreen::activate()
{
    if (!detailReady(m_readiness)) {
        Kit::colouredNotice(this, QStringLiteral("Resolve activation blockers before activating this policy."), AppTheme::Color::dangerText);
        co_return;
    }
    co_await runWithReference(QStringLiteral("Activate approved policy"), &CooperativePolicyService::activate,
                              QStringLiteral("Policy activated for the season."));
}

// Runs the policy check and refreshes readiness within one busy period, so the panel ends up with
// both results. Stays on the page whatever the outcome.
QCoro::Task<> CooperativePolicyDetailScreen::validate()
{
    if (m_busy)
        co_return;
    QPointer<CooperativePolicyDetailScreen> self(this);
    setBusy(true);
    const QString id = policyId();
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        QVariantMap result = co_await CooperativePolicyService::validate(id);
        if (self) {
            co_await refreshReadiness();
            if (self) {
                // Stored after the refresh, which has already drawn with the earlier m_validation;
                // the extra render() is what brings the new result onto the page.
                m_validation = result;
                render();
            }
        }
    });
    if (!self)
        co_return;
    if (failure)
        Kit::colouredNotice(this, mapFinancePolicyError(failure), AppTheme::Color::dangerText);
    setBusy(false);
}

// Creates a draft copied from this policy, looks up its row and swaps this page for one showing
// that draft. The source record in m_policy is not changed.
QCoro::Task<> CooperativePolicyDetailScreen::createRevision()
{
    if (m_busy)
        co_return;
    QPointer<CooperativePolicyDetailScreen> self(this);
    setBusy(true);
    const QString sourceId = policyId();
    // Taken before the first await so the fallback record below can use it.
    const QVariant season = m_policy.value(QStringLiteral("season"));
    std::exception_ptr failure;
    try {
        const QString newId = co_await CooperativePolicyService::createCooperativePolicyRevision(sourceId);
        if (!self)
            co_return;
        const QList<QVariantMap> rows = co_await CooperativePolicyService::policies();
        if (!self)
            co_return;
        SeasonPolicyRecord next;
        bool found = false;
        for (const QVariantMap &row : rows) {
            if (policyValueText(row.value(QStringLiteral("policy_id"))) == newId) {
                next = row;
                found = true;
                break;
            }
        }
        // If the list does not hold the new id, a minimal record stands in so the page can still
        // open. Its title ends in "v?", its status of draft gives it the draft buttons, and its id
        // lets later actions and reloads reach the real row.
        if (!found) {
            next.insert(QStringLiteral("policy_id"), newId);
            next.insert(QStringLiteral("season"), season);
            next.insert(QStringLiteral("version"), QStringLiteral("?"));
            next.insert(QStringLiteral("status"), SeasonPolicyStatus::draft);
        }
        setBusy(false);
        Kit::colouredNotice(this, QStringLiteral("New revision draft created."), AppTheme::Color::successText);
        Navigator *navigator = SafeNavigation::navigatorOf(this);
        QWidget *page = this;
        // The navigator may hold a wrapper around this widget instead of the widget itself, so the
        // search climbs the parents until it finds one the navigator knows. If none is found,
        // nothing is replaced and the page stays as it is, with the success notice.
        while (navigator && page && navigator->indexOf(page) < 0)
            page = page->parentWidget();
        if (navigator && page)
            navigator->replacePage(page, QStringLiteral("CooperativePolicyDetailScreen"), [next](QWidget *parent) -> QWidget * {
                return new CooperativePolicyDetailScreen(next, parent);
            });
        // Returns straight after the replacement, as this page may no longer exist and its members
        // must not be used.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const QString text = FinanceErrors::errorText(failure);
    qCWarning(lcPolicyDetail).noquote() << QStringLiteral("[PolicyEdit] createCooperativePolicyRevision UI failed: ") + text;
    qCWarning(lcPolicyDetail).noquote() << QStringLiteral("[PolicyEdit] createCooperativePolicyRevision") << text;
    Kit::colouredNotice(this, text, AppTheme::Color::dangerText);
    setBusy(false);
}

// Asks the service to raise member limits and reports how many rows changed: 0 gives the "already
// meet" notice, 3 gives "Raised 3 member limit row(s) to the policy default." The policy record is
// not altered by this, so there is no reload.
QCoro::Task<> CooperativePolicyDetailScreen::syncMemberLimits()
{
    if (m_busy)
        co_return;
    QPointer<CooperativePolicyDetailScreen> self(this);
    setBusy(true);
    const QString id = policyId();
    qint64 raised = 0;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        raised = co_await CooperativePolicyService::syncCooperativeFarmerLimitsFromPolicy(id);
    });
    if (!self)
        co_return;
    if (failure) {
        Kit::colouredNotice(this, FinanceErrors::errorText(failure), AppTheme::Color::dangerText);
    } else if (raised < 1) {
        Kit::colouredNotice(this, QStringLiteral("All member limits already meet the policy default."), AppTheme::Color::successText);
    } else {
        Kit::colouredNotice(this, QStringLiteral("Raised ") + QString::number(raised)
                                      + QStringLiteral(" member limit row(s) to the policy default."), AppTheme::Color::successText);
    }
    setBusy(false);
}

// Opens the editor on a copy of the record, so m_policy is unchanged until a save has been read
// back. Closing the editor without a draft ends here; otherwise the settings are bound by value
// and handed to runInPlace().
QCoro::Task<> CooperativePolicyDetailScreen::editDraft()
{
    if (m_busy)
        co_return;
    QPointer<CooperativePolicyDetailScreen> self(this);
    const SeasonPolicyRecord policy = m_policy;
    const std::optional<CooperativePolicyDraft> draft = co_await showPolicyDraftEditor(this, policy);
    if (!self || !draft)
        co_return;
    const QString id = policyId();
    const CooperativePolicyDraft settings = *draft;
    std::function<QCoro::Task<>()> update = [id, settings] {
        return CooperativePolicyService::updateCooperativePolicyDraft(id, settings);
    };
    co_await runInPlace(update);
}

// Runs an update that keeps the page open, then rereads the policy and its readiness. An update
// that throws skips both rereads, and the record and earlier validation stay on screen.
QCoro::Task<> CooperativePolicyDetailScreen::runInPlace(std::function<QCoro::Task<>()> update)
{
    QPointer<CooperativePolicyDetailScreen> self(this);
    setBusy(true);
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await update();
        // The policy is reloaded first because refreshReadiness() reads the status and id from
        // m_policy.
        if (self)
            co_await reloadPolicy();
        if (self)
            co_await refreshReadiness();
    });
    if (!self)
        co_return;
    if (failure) {
        logDetailActionFailure(failure);
        Kit::colouredNotice(this, mapFinancePolicyError(failure), AppTheme::Color::dangerText);
    } else {
        // The earlier validation judged the settings before this save, so it is dropped, and
        // render() is needed to take it off the panel. The user has to validate again to see a
        // result for the new settings.
        m_validation.reset();
        render();
        Kit::colouredNotice(this, QStringLiteral("Policy draft saved. Submit it for review when ready."), AppTheme::Color::successText);
    }
    setBusy(false);
}
