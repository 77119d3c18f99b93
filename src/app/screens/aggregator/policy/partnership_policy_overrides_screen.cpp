/*
 * Shows the overrides of one partnership as cards and runs the create, edit, submit and activate
 * actions on them. reload() reads the overrides and the season policies, stores both in members
 * and calls render(), which draws purely from those members and m_state. Every action goes through
 * runAction(), which reports the outcome and reloads after a success, so cards are never patched
 * in place. The screen can be destroyed during an await, so coroutines that use it afterwards hold
 * a QPointer and test it first. An override's status decides which buttons its card gets.
 */
#include "screens/aggregator/policy/partnership_policy_overrides_screen.h"

#include "domain/agrovet_category_utils.h"
#include "navigation/page_flow.h"
#include "screens/aggregator/policy/partnership_policy_override_dialog.h"
#include "screens/aggregator/policy/policy_page_parts.h"
#include "services/finance/cooperative_policy_helpers.h"
#include "services/finance/cooperative_policy_service.h"
#include "services/finance/finance_errors.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/kit/kit.h"
#include "widgets/page_state_stack.h"
#include "widgets/policy_status_chip.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

Q_LOGGING_CATEGORY(lcPolicyOverrides, "kavendu.finance.overrides")

namespace {

// The name sits in a nested "agrovets" map. A missing map or name ends in the plain word "Store",
// so the page title is never left without a subject.
QString overridesStoreName(const QVariantMap &partnership)
{
    const QString name = policyValueText(partnership.value(QStringLiteral("agrovets")).toMap().value(QStringLiteral("name")));
    return name.isEmpty() ? QStringLiteral("Store") : name;
}

// An override without a status counts as a draft, so its card shows that status and offers Edit
// and Submit.
QString overrideStatus(const QVariantMap &policyOverride)
{
    const QString status = policyValueText(policyOverride.value(QStringLiteral("status")));
    return status.isEmpty() ? QStringLiteral("draft") : status;
}

QPushButton *overrideCardButton(const QString &text, const QString &objectName, bool filled, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setStyleSheet(Kit::compactButtonStyle(filled));
    return button;
}

// The creation's new id is not needed here: the reload shows the new draft.
QCoro::Task<> overridesCreateDraft(QString partnershipId)
{
    // Awaiting the call here and dropping its result gives a plain Task<>, the type that
    // runAction() accepts.
    co_await CooperativePolicyService::createPartnershipPolicyOverrideDraft(partnershipId);
}

} // namespace

PartnershipPolicyOverridesScreen::PartnershipPolicyOverridesScreen(QVariantMap partnership, QWidget *parent)
    : QWidget(parent)
    , m_partnership(std::move(partnership))
{
    auto *column = Kit::screenColumn(this, QStringLiteral("partnershipPolicyOverridesScreen"), "slate50");
    column->addWidget(PageFlow::topBar(this, overridesStoreName(m_partnership) + QStringLiteral(" overrides")));
    m_pages = new PageStateStack(QStringLiteral("overrides"), this);
    // Gives the layout that render() fills and, through the second argument, the widget that must
    // be the parent of what goes into it.
    m_body = policyPageBody(m_pages, &m_bodyHost);
    column->addWidget(m_pages, 1);

    // The button is not added to the column, so no layout places it; resizeEvent() does. The click
    // starts the coroutine without waiting for it.
    m_newOverride = policyFloatingButton(this, QStringLiteral("  New override"), QStringLiteral("newOverrideButton"), QStringLiteral("add"),
                                   [this] { createOverride(); });
    // Kept last because a QCoro task starts running at once: reload() calls render() before its
    // first await, and that needs m_pages and m_body to exist.
    reload();
}

QString PartnershipPolicyOverridesScreen::partnershipId() const
{
    return policyValueText(m_partnership.value(QStringLiteral("partnership_id")));
}

void PartnershipPolicyOverridesScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize hint = m_newOverride->sizeHint();
    // Pins the button 24 pixels from the right and bottom edges at a fixed height of 52. On an 800
    // by 600 screen with a hint 160 wide, it lands at x 616 and y 524.
    m_newOverride->setGeometry(width() - hint.width() - 24, height() - 52 - 24, hint.width(), 52);
    // Keeps the button above the pages it overlaps, where it could otherwise be covered and miss
    // clicks.
    m_newOverride->raise();
}

// Finds the season policy an override belongs to by comparing the ids as text, and returns a copy
// of the first match. None means that the policy is not in the given list, which callers must
// allow for.
std::optional<QVariantMap> PartnershipPolicyOverridesScreen::policyForOverride(const QVariantMap &policyOverride,
                                                                             const QList<QVariantMap> &policies)
{
    const QString id = policyValueText(policyOverride.value(QStringLiteral("cooperative_policy_id")));
    for (const QVariantMap &policy : policies) {
        if (policyValueText(policy.value(QStringLiteral("policy_id"))) == id)
            return policy;
    }
    return std::nullopt;
}

QString PartnershipPolicyOverridesScreen::policyLabel(const QVariantMap &policyOverride,
                                                      const std::optional<QVariantMap> &policy)
{
    // Season "2024" with version 3 reads "2024 · v3".
    if (policy)
        return policyValueText(policy->value(QStringLiteral("season"))) + QStringLiteral(" · v")
               + policyValueText(policy->value(QStringLiteral("version")));
    // A policy that is not among the loaded ones is named by the start of its id.
    const QString id = policyValueText(policyOverride.value(QStringLiteral("cooperative_policy_id")));
    // An id starting "a1b2c3d4-e5f6" becomes "Policy a1b2c3d4". A shorter id is shown whole, and
    // an empty one as a dash.
    return QStringLiteral("Policy ") + (id.isEmpty() ? QStringLiteral("—") : id.left(8));
}

// `operation` is the name of the failing step, such as "editOverride", so the log tells apart
// failures that share the same error text.
void PartnershipPolicyOverridesScreen::logOverrideFailure(const QString &operation, const std::exception_ptr &error) const
{
    const QString text = FinanceErrors::errorText(error);
    qCWarning(lcPolicyOverrides).noquote() << QStringLiteral("[PolicyOverride] ") + operation
                                                  + QStringLiteral(" failed for partnership ") + partnershipId()
                                                  + QStringLiteral(": ") + text;
    qCWarning(lcPolicyOverrides).noquote() << QStringLiteral("[PolicyOverride] ") + operation << text;
}

// Loads both lists and draws the result. It may be started again while an earlier run is still
// waiting; only the newest run is allowed to change the screen.
QCoro::Task<> PartnershipPolicyOverridesScreen::reload()
{
    QPointer<PartnershipPolicyOverridesScreen> self(this);
    // Marks this run as the newest. If a second reload starts, the counter goes from 1 to 2, and
    // the first run, still holding 1, gives up when its answer arrives.
    const quint64 generation = ++m_generation;
    m_state = LoadState::loading;
    render();
    const QString id = partnershipId();
    // The reads fill these locals rather than the members, so the members change only when both
    // reads have succeeded and the two lists belong to the same load.
    QList<QVariantMap> overrides;
    QList<QVariantMap> policies;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        // Both reads start together.
        QCoro::Task<QList<QVariantMap>> overridesRead = CooperativePolicyService::listPartnershipPolicyOverrides(id);
        QCoro::Task<QList<QVariantMap>> policiesRead = CooperativePolicyService::policies();
        overrides = co_await std::move(overridesRead);
        policies = co_await std::move(policiesRead);
    });
    // The order matters: m_generation belongs to the screen, so it may be read only after `self`
    // has shown that the screen still exists.
    if (!self || generation != m_generation)
        co_return;
    // The lists of the last good load stay in the members after a failure, but render() looks at
    // the state first and shows the error instead of them.
    if (failure) {
        logOverrideFailure(QStringLiteral("loadOverrides"), failure);
        m_state = LoadState::failed;
        m_failure = failure;
    } else {
        m_state = LoadState::loaded;
        m_overrides = overrides;
        m_policies = policies;
    }
    render();
}

// Redraws the page for the current state, one branch per case: loading, failed, empty, then the
// cards. Each earlier branch returns, so the empty page appears only after a load that worked and
// found nothing.
void PartnershipPolicyOverridesScreen::render()
{
    if (showPolicyPageLoading(m_body, m_pages, m_state == LoadState::loading))
        return;
    if (m_state == LoadState::failed) {
        // The load is tried again by leaving and reopening the screen, or by an action.
        m_pages->showContent();
        // Equal stretches before and after the two lines centre them vertically.
        m_body->addStretch(1);
        // The first line is fixed and the second is worded from the stored exception. The names
        // let each label be found separately.
        for (const auto &[text, name] : {std::pair{QStringLiteral("Could not load overrides."), "overridesFailed"},
                                         std::pair{FinanceErrors::classifyLoad(m_failure).getMessage(), "overridesFailedText"}}) {
            QLabel *line = Kit::text(text, {14, 500, AppTheme::Color::dangerText}, m_bodyHost, Kit::TextLook::plain);
            line->setObjectName(QLatin1String(name));
            line->setAlignment(Qt::AlignCenter);
            m_body->addWidget(line);
        }
        m_body->addStretch(1);
        return;
    }
    if (m_overrides.isEmpty()) {
        m_pages->showEmpty({QStringLiteral("tune"), QStringLiteral("No store-specific policy overrides yet."),
                            QStringLiteral("Overrides can narrow eligible categories and credit caps below the "
                                           "cooperative season policy."),
                            QString(), {}});
        return;
    }
    m_pages->showContent();
    showPolicyCardList(m_body, m_bodyHost, QStringLiteral("overridesList"), [this](QVBoxLayout *column, QWidget *content) {
        // as_const keeps the loop from detaching the shared list, which would copy it. Cards
        // follow the order in which the overrides were loaded.
        for (const QVariantMap &policyOverride : std::as_const(m_overrides))
            column->addWidget(buildCard(policyOverride, content));
    });
}

// Builds one card: policy label and status chip, the terms, the categories, and the buttons that
// the status permits.
QWidget *PartnershipPolicyOverridesScreen::buildCard(const QVariantMap &policyOverride, QWidget *parent)
{
    QFrame *card = Kit::card(parent, QStringLiteral("overrideCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    card->setProperty("overrideId", policyValueText(policyOverride.value(QStringLiteral("override_id"))));
    auto *column = Kit::column(card, {16, 14, 16, 14}, 8);
    const QString status = overrideStatus(policyOverride);
    auto *heading = new QHBoxLayout;
    // The policy is looked up among the policies loaded with these overrides; without a match the
    // label falls back to the start of the policy's id.
    QLabel *label = Kit::text(policyLabel(policyOverride, policyForOverride(policyOverride, m_policies)),
                              {15, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
    label->setObjectName(QStringLiteral("overridePolicyLabel"));
    heading->addWidget(label, 1);
    heading->addWidget(policyStatusChip(status, card), 0, Qt::AlignTop);
    column->addLayout(heading);

    QString remittance = policyValueText(policyOverride.value(QStringLiteral("remittance_frequency")));
    // Missing terms are shown as "seasonal" and 14 days, the same values the edit dialog starts
    // from, so the card and the form agree.
    if (remittance.isEmpty())
        remittance = QStringLiteral("seasonal");
    QString days = policyValueText(policyOverride.value(QStringLiteral("return_window_days")));
    if (days.isEmpty())
        days = QStringLiteral("14");
    QLabel *terms = Kit::text(QStringLiteral("Cap: ") + formatPolicyKes(policyOverride.value(QStringLiteral("max_credit_per_farmer")))
                                  + QStringLiteral(" · ") + remittance + QStringLiteral(" remittance · ") + days
                                  + QStringLiteral(" day returns"),
                              {13, 400, AppTheme::Palette::slate600}, card, Kit::TextLook::plain);
    terms->setObjectName(QStringLiteral("overrideTerms"));
    column->addWidget(terms);
    const QStringList categories =
        AgrovetCategoryUtils::canonicalizeSelection(policyOverride.value(QStringLiteral("eligible_categories")));
    QLabel *categoryLine = Kit::text(categories.isEmpty() ? QStringLiteral("—") : categories.join(QStringLiteral(", ")),
                                     {13, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
    categoryLine->setObjectName(QStringLiteral("overrideCategories"));
    column->addWidget(categoryLine);

    const bool draft = status == QLatin1String("draft");
    const bool pending = status == QLatin1String("pending_review");
    // Only these two statuses can be acted on. A draft gets Edit and Submit, one pending review
    // gets Edit and Activate, and a card with any other status is read-only.
    if (draft || pending) {
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        QPointer<PartnershipPolicyOverridesScreen> self(this);
        QPushButton *edit = overrideCardButton(QStringLiteral("Edit"), QStringLiteral("overrideEditButton"), false, card);
        // The row is captured by copy because `policyOverride` refers to an element of
        // m_overrides, which the next reload replaces. The click then acts on the row as the card
        // showed it.
        connect(edit, &QPushButton::clicked, this, [self, policyOverride] {
            if (self)
                self->editOverride(policyOverride);
        });
        buttons->addWidget(edit);
        if (draft) {
            QPushButton *submit = overrideCardButton(QStringLiteral("Submit"), QStringLiteral("overrideSubmitButton"), true, card);
            connect(submit, &QPushButton::clicked, this, [self, policyOverride] {
                if (self)
                    self->submitOverride(policyOverride);
            });
            buttons->addWidget(submit);
        } else {
            QPushButton *activate =
                overrideCardButton(QStringLiteral("Activate"), QStringLiteral("overrideActivateButton"), true, card);
            connect(activate, &QPushButton::clicked, this, [self, policyOverride] {
                if (self)
                    self->approveOverride(policyOverride);
            });
            buttons->addWidget(activate);
        }
        column->addLayout(buttons);
    }
    return card;
}

// Shared path of all four actions: run the call, log and show a failure, or show the success text
// and reload. `call` is taken by value so that it lives in this coroutine until the awaited task
// ends; `green` picks the colour of the success notice.
QCoro::Task<> PartnershipPolicyOverridesScreen::runAction(std::function<QCoro::Task<>()> call, QString operation,
                                                          QString success, bool green)
{
    QPointer<PartnershipPolicyOverridesScreen> self(this);
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await call();
    });
    // If the screen has gone, the call has still run its course; only the notice and the reload
    // are dropped.
    if (!self)
        co_return;
    if (failure) {
        logOverrideFailure(operation, failure);
        Kit::colouredNotice(this, FinanceErrors::errorText(failure), AppTheme::Color::dangerText);
        // A failed action leaves the cards as they were, since nothing is reloaded.
        co_return;
    }
    if (green)
        Kit::colouredNotice(this, success, AppTheme::Color::successText);
    else
        Kit::colouredNotice(this, success, AppTheme::Palette::gray800);
    // The new state is read back from the service, so a new draft or a changed status appears as
    // it was stored.
    co_await reload();
}

QCoro::Task<> PartnershipPolicyOverridesScreen::createOverride()
{
    const QString id = partnershipId();
    // This lambda is not a coroutine itself. It passes the id to one that takes its own copy, so
    // the task does not depend on the lambda's captures.
    std::function<QCoro::Task<>()> call = [id] { return overridesCreateDraft(id); };
    co_await runAction(call, QStringLiteral("createOverride"),
                       QStringLiteral("Override draft created from the active season policy."), true);
}

// Opens the dialog with the bounds for this override and, if it was saved, sends the new figures.
// The row is taken by value because the dialog can stay open for long after the click.
QCoro::Task<> PartnershipPolicyOverridesScreen::editOverride(QVariantMap policyOverride)
{
    QPointer<PartnershipPolicyOverridesScreen> self(this);
    const std::optional<QVariantMap> policy = policyForOverride(policyOverride, m_policies);
    const QString label = policyLabel(policyOverride, policy);
    // Stays empty when the policy is not loaded or its cap cannot be read; the dialog then limits
    // the credit by the partnership's cap alone.
    std::optional<Money> policyCap;
    if (policy)
        policyCap = Money::parse(policyValueText(policy->value(QStringLiteral("max_credit_per_farmer"))));
    const std::optional<Money> partnershipCap =
        Money::parse(policyValueText(m_partnership.value(QStringLiteral("max_credit_per_farmer"))));
    const QVariantMap partnership = m_partnership;
    const std::optional<QVariantMap> result =
        co_await showPartnershipPolicyOverrideDialog(this, policyOverride, partnership, partnershipCap, label, policyCap);
    // No result means the dialog was closed without saving, so nothing is sent and no notice
    // appears.
    if (!self || !result)
        co_return;
    const QStringList categories = result->value(QStringLiteral("categories")).toStringList();
    // submit() always stores a Money under this key, so the fallback serves only a map that lacks
    // a readable one.
    const Money cap = Money::fromVariant(result->value(QStringLiteral("maxCredit"))).value_or(Money());
    const QString overrideId = policyValueText(policyOverride.value(QStringLiteral("override_id")));
    QString remittance = result->value(QStringLiteral("remittanceFrequency")).toString();
    if (remittance.isEmpty())
        remittance = QStringLiteral("seasonal");
    qint64 days = 14;
    // Tested with contains() because toLongLong() on a missing value gives 0, which is itself a
    // valid window; a missing key has to mean 14 days.
    if (result->contains(QStringLiteral("returnWindowDays")))
        days = result->value(QStringLiteral("returnWindowDays")).toLongLong();
    // Everything is captured by value, so the call needs neither the screen nor the dialog's
    // result map.
    std::function<QCoro::Task<>()> call = [categories, cap, overrideId, remittance, days] {
        return CooperativePolicyService::updatePartnershipPolicyOverrideDraft(categories, cap, overrideId, remittance, days);
    };
    co_await runAction(call, QStringLiteral("editOverride"), QStringLiteral("Override draft saved."), true);
}

// Sends a draft on for review; only cards with draft status offer it. The neutral notice colour
// marks a step that still awaits approval.
QCoro::Task<> PartnershipPolicyOverridesScreen::submitOverride(QVariantMap policyOverride)
{
    const QString overrideId = policyValueText(policyOverride.value(QStringLiteral("override_id")));
    std::function<QCoro::Task<>()> call = [overrideId] {
        return CooperativePolicyService::submitPartnershipPolicyOverride(overrideId);
    };
    co_await runAction(call, QStringLiteral("submitOverride"), QStringLiteral("Override submitted for review."), false);
}

// Approves an override whose status is "pending_review", the only one for which a card shows
// Activate. The reload in runAction() then redraws the card with the buttons its new status
// allows.
QCoro::Task<> PartnershipPolicyOverridesScreen::approveOverride(QVariantMap policyOverride)
{
    const QString overrideId = policyValueText(policyOverride.value(QStringLiteral("override_id")));
    std::function<QCoro::Task<>()> call = [overrideId] {
        return CooperativePolicyService::approvePartnershipPolicyOverride(overrideId);
    };
    co_await runAction(call, QStringLiteral("approveOverride"), QStringLiteral("Override activated."), true);
}
