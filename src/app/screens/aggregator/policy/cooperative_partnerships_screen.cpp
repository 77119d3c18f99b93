/*
 * Shows the cooperative's agrovet partnerships as cards and lets the user link a store, edit
 * terms, approve or reject, and open policy overrides. reload() fetches the rows and render()
 * draws the page from m_state, m_rows and m_failure. Creating and editing share one dialog path,
 * which first waits for a running load so that it works on the current list. A change that the
 * service accepts is followed by a reload instead of an edit to the cards. Coroutines test a
 * QPointer to the screen after they resume, as it may have been closed.
 */
#include "screens/aggregator/policy/cooperative_partnerships_screen.h"

#include "domain/agrovet_category_utils.h"
#include "navigation/page_flow.h"
#include "navigation/route_values.h"
#include "screens/aggregator/policy/partnership_policy_overrides_screen.h"
#include "screens/aggregator/policy/partnership_terms_dialog.h"
#include "screens/aggregator/policy/policy_page_parts.h"
#include "screens/aggregator/pressable_frame.h"
#include "services/auth/shared_completion.h"
#include "services/finance/cooperative_policy_helpers.h"
#include "services/finance/cooperative_policy_service.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_labels.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/kit/kit.h"
#include "widgets/page_state_stack.h"
#include "widgets/pill_label.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <functional>

Q_LOGGING_CATEGORY(lcPartnerships, "kavendu.finance.partnerships")

namespace {

QString partnershipText(const QVariantMap &row, const char *key)
{
    return policyValueText(row.value(QLatin1String(key)));
}

// A row without a status counts as pending, so its card offers "Approve" and "Reject".
QString partnershipStatus(const QVariantMap &row)
{
    const QString status = partnershipText(row, "status");
    return status.isEmpty() ? QStringLiteral("pending") : status;
}

// The terms as the service takes them, from a dialog result.
PartnershipTermsOptions partnershipTermsOf(const QVariantMap &result)
{
    PartnershipTermsOptions options;
    options.notes = result.value(QStringLiteral("notes")).toString();
    // Without a mode the option keeps its default, so the service is not handed an empty string as
    // a mode.
    const QString mode = result.value(QStringLiteral("approvalMode")).toString();
    if (!mode.isEmpty())
        options.inputCreditApprovalMode = mode;
    // The finance threshold is passed on for this mode alone; a value left in the result under
    // another mode is ignored.
    if (mode == QLatin1String("threshold_split"))
        options.inputCreditFinanceThresholdKes = Money::fromVariant(result.value(QStringLiteral("financeThresholdKes")));
    return options;
}

// Has no value when the entry cannot be read as money. Both callers refuse that as well as a
// negative amount, while a cap of zero is accepted.
std::optional<Money> partnershipCapOf(const QVariantMap &result)
{
    return Money::fromVariant(result.value(QStringLiteral("maxCredit")));
}

} // namespace

CooperativePartnershipsScreen::CooperativePartnershipsScreen(const QVariantMap &routeArguments, QWidget *parent)
    : QWidget(parent)
    , m_loadDone(std::make_shared<SharedCompletion>())
{
    setObjectName(QStringLiteral("cooperativePartnershipsScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#cooperativePartnershipsScreen { background: %slate50; }")));
    const std::optional<QVariantMap> arguments = RouteValues::asMap(routeArguments.value(QStringLiteral("initialArguments")));
    // The type is tested before the text because toString() would also convert other types; only a
    // real string "finance" turns the subtitle on.
    m_fromFinance = arguments && arguments->value(QStringLiteral("from")).typeId() == QMetaType::QString
                    && arguments->value(QStringLiteral("from")).toString() == QLatin1String("finance");

    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    QLabel *subtitle = nullptr;
    column->addWidget(PageFlow::topBar(this, QStringLiteral("Partner agrovets"), nullptr, &subtitle));
    if (m_fromFinance) {
        subtitle->setText(QStringLiteral("Linked from Finance Workspace"));
        subtitle->setObjectName(QStringLiteral("linkedFromFinance"));
        subtitle->show();
    }
    m_pages = new PageStateStack(QStringLiteral("partnerships"), this);
    // Sets two members: the layout is returned and the widget that holds it comes back through
    // m_bodyHost. render() needs both.
    m_body = policyPageBody(m_pages, &m_bodyHost);
    column->addWidget(m_pages, 1);

    // The button is in no layout, since it floats over the list; resizeEvent() places it.
    m_link = policyFloatingButton(this, QStringLiteral("  Link store"), QStringLiteral("linkStoreButton"), QStringLiteral("link"),
                                   [this] { createPartnership(); });
    // Has to come after the widgets are built: reload() runs up to its first suspension within
    // this call, and that stretch already renders the loading page.
    reload();
}

void CooperativePartnershipsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize hint = m_link->sizeHint();
    // Keeps the button 24 pixels from the right and bottom edges. On an 800 by 600 screen with a
    // hint 140 wide, x is 800 - 140 - 24 = 636 and y is 600 - 52 - 24 = 524.
    m_link->setGeometry(width() - hint.width() - 24, height() - 52 - 24, hint.width(), 52);
    // Keeps the button above the page stack, which covers the same area.
    m_link->raise();
}

// Loads the list and redraws the page, and may be called while an earlier load still runs. Each
// call takes a new generation number and its own completion; only the newest call may change the
// state, so a slow older answer cannot overwrite a newer one.
QCoro::Task<> CooperativePartnershipsScreen::reload()
{
    QPointer<CooperativePartnershipsScreen> self(this);
    const quint64 generation = ++m_generation;
    std::shared_ptr<SharedCompletion> done = std::make_shared<SharedCompletion>();
    // The completion being replaced is kept, because someone may already be waiting on it.
    std::shared_ptr<SharedCompletion> previous = m_loadDone;
    m_loadDone = done;
    m_state = LoadState::loading;
    render();
    QList<QVariantMap> rows;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        rows = co_await CooperativePolicyService::partnerships();
    });
    // The screen is tested before its generation is read. If load 1 returns after load 2 has
    // started, it finds m_generation at 2 and drops its rows without rendering.
    if (self && generation == m_generation) {
        if (failure) {
            m_state = LoadState::failed;
            m_failure = failure;
        } else {
            m_state = LoadState::loaded;
            m_rows = rows;
        }
        render();
    }
    // Whoever waited for a load sees the list as it stands now.
    previous->finish();
    done->finish();
}

// Draws one of four pages, tested in this order: loading, failed, empty, list. The state has to
// come before the rows, since m_rows still holds the previous list during a load and after a
// failed one.
void CooperativePartnershipsScreen::render()
{
    if (showPolicyPageLoading(m_body, m_pages, m_state == LoadState::loading))
        return;
    if (m_state == LoadState::failed) {
        // The error in words after the page's own prefix; the list loads again when the
        // screen is opened again.
        m_pages->showContent();
        QLabel *failed = Kit::text(QStringLiteral("Could not load partnerships: ")
                                       + FinanceErrors::classifyLoad(m_failure).getMessage(),
                                   {14, 500, AppTheme::Palette::slate600}, m_bodyHost, Kit::TextLook::plain);
        failed->setObjectName(QStringLiteral("partnershipsFailed"));
        failed->setAlignment(Qt::AlignCenter);
        // Equal stretches above and below centre the message vertically.
        m_body->addStretch(1);
        m_body->addWidget(failed);
        m_body->addStretch(1);
        return;
    }
    if (m_rows.isEmpty()) {
        m_pages->showEmpty({QStringLiteral("handshake"), QStringLiteral("No agrovert partnerships yet."), QString(),
                            QString(), {}});
        return;
    }
    m_pages->showContent();
    showPolicyCardList(m_body, m_bodyHost, QStringLiteral("partnershipsList"), [this](QVBoxLayout *column, QWidget *content) {
        // as_const keeps the loop from detaching the shared list, which would copy the rows just
        // to read them.
        for (const QVariantMap &row : std::as_const(m_rows))
            column->addWidget(buildCard(row, content));
    });
}

// Builds one card from a row. The callbacks hold the row by value, because m_rows is replaced by
// the next load, and a QPointer to the screen, which they test before calling into it.
QWidget *CooperativePartnershipsScreen::buildCard(const QVariantMap &row, QWidget *parent)
{
    QPointer<CooperativePartnershipsScreen> self(this);
    // Serves both a press on the card and the menu's "Edit terms", so the two open the same
    // dialog.
    auto openTerms = [self, row] {
        if (self)
            self->editPartnership(row);
    };
    auto *card = new PressableFrame(openTerms, parent);
    card->setObjectName(QStringLiteral("partnershipCard"));
    card->setProperty("partnershipId", partnershipText(row, "partnership_id"));
    card->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#partnershipCard { background: white; border: 1px solid %slate200; border-radius: 16px; }")));
    auto *column = Kit::column(card, {16, 12, 12, 12}, 4);

    const QVariantMap store = row.value(QStringLiteral("agrovets")).toMap();
    QString name = policyValueText(store.value(QStringLiteral("name")));
    // A store without a name is known by its id.
    if (name.isEmpty())
        name = partnershipText(row, "agrovet_store_id");
    const QString status = partnershipStatus(row);
    const bool approved = status == QLatin1String("approved");

    auto *heading = Kit::row(nullptr, 8);
    QLabel *title = Kit::text(name, {15, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
    title->setObjectName(QStringLiteral("partnershipName"));
    heading->addWidget(title, 1);
    // Only "approved" is green; any other status, including one this code does not know, is amber.
    auto *pill = new PillLabel(status, approved ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::amber700),
                               approved ? QColor(AppTheme::Palette::green100) : QColor(AppTheme::Palette::amber100), 11, card);
    pill->setObjectName(QStringLiteral("partnershipStatus"));
    heading->addWidget(pill, 0, Qt::AlignTop);

    auto *menuButton = new QToolButton(card);
    menuButton->setObjectName(QStringLiteral("partnershipMenuButton"));
    menuButton->setIcon(ShellIcon::icon(QStringLiteral("more_vert"), 20, AppTheme::color(AppTheme::Color::bodyText)));
    menuButton->setIconSize(QSize(20, 20));
    menuButton->setToolTip(QStringLiteral("Actions"));
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setStyleSheet(QStringLiteral("QToolButton { font-size: 18px; padding: 0 6px; border: none; }"
                                             "QToolButton::menu-indicator { image: none; width: 0; }"));
    // The button is made the parent because setMenu() does not take ownership; the menu is deleted
    // along with the card.
    auto *menu = new QMenu(menuButton);
    QAction *edit = menu->addAction(QStringLiteral("Edit terms"));
    edit->setObjectName(QStringLiteral("menuEditTerms"));
    connect(edit, &QAction::triggered, this, openTerms);
    // The status decides the actions. Approved adds "Policy overrides", pending adds "Approve" and
    // "Reject", and any other status leaves "Edit terms" alone.
    if (approved) {
        QAction *overrides = menu->addAction(QStringLiteral("Policy overrides"));
        overrides->setObjectName(QStringLiteral("menuPolicyOverrides"));
        connect(overrides, &QAction::triggered, this, [self, row] {
            if (self)
                self->openOverrides(row);
        });
    }
    if (status == QLatin1String("pending")) {
        QAction *approve = menu->addAction(QStringLiteral("Approve"));
        approve->setObjectName(QStringLiteral("menuApprove"));
        connect(approve, &QAction::triggered, this, [self, row] {
            if (self)
                self->review(row, true);
        });
        QAction *reject = menu->addAction(QStringLiteral("Reject"));
        reject->setObjectName(QStringLiteral("menuReject"));
        connect(reject, &QAction::triggered, this, [self, row] {
            if (self)
                self->review(row, false);
        });
    }
    menuButton->setMenu(menu);
    heading->addWidget(menuButton, 0, Qt::AlignTop);
    column->addLayout(heading);

    const QString location = policyValueText(store.value(QStringLiteral("location")));
    if (!location.isEmpty()) {
        QLabel *place = Kit::text(location, {13, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
        place->setObjectName(QStringLiteral("partnershipLocation"));
        column->addWidget(place);
    }
    QLabel *cap = Kit::text(QStringLiteral("Cap ") + formatPolicyKes(row.value(QStringLiteral("max_credit_per_farmer")))
                                + QStringLiteral(" per farmer"),
                            {13, 500, AppTheme::Palette::slate600}, card, Kit::TextLook::plain);
    cap->setObjectName(QStringLiteral("partnershipCap"));
    column->addWidget(cap);
    const QVariant mode = row.value(QStringLiteral("input_credit_approval_mode"));
    // The line is left out when no approval mode is set, rather than shown with nothing after
    // "Approval:".
    if (policyValuePresent(mode) && !policyValueText(mode).isEmpty()) {
        QLabel *approval = Kit::text(QStringLiteral("Approval: ") + inputCreditApprovalModeLabel(mode),
                                     {13, 400, AppTheme::Palette::slate600}, card, Kit::TextLook::plain);
        approval->setObjectName(QStringLiteral("partnershipApproval"));
        column->addWidget(approval);
    }
    QLabel *eligible = Kit::text(
        QStringLiteral("Eligible: ")
            + AgrovetCategoryUtils::canonicalizeSelection(row.value(QStringLiteral("eligible_categories"))).join(QStringLiteral(", ")),
        {13, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
    eligible->setObjectName(QStringLiteral("partnershipEligible"));
    column->addWidget(eligible);
    return card;
}

// Gathers what the terms dialog needs, shows it and returns its result. Without a partnership it
// is a new link and the verified stores are fetched; with one, the store list stays empty. No
// value comes back if the dialog gave none, a load failed or the screen has gone, so callers have
// just one case to stop on.
QCoro::Task<std::optional<QVariantMap>> CooperativePartnershipsScreen::editTermsDialog(std::optional<QVariantMap> partnership)
{
    QPointer<CooperativePartnershipsScreen> self(this);
    // The list as the current load leaves it.
    while (self && m_state == LoadState::loading) {
        // The local pointer keeps the completion alive during the wait, as reload() may replace
        // m_loadDone meanwhile.
        std::shared_ptr<SharedCompletion> done = m_loadDone;
        co_await done->wait();
    }
    // After a failed load m_rows may be out of date, and the set of linked stores built from it
    // would be too.
    if (!self || m_state != LoadState::loaded)
        co_return std::nullopt;
    // The store ids already in a partnership, handed to the dialog beside the stores. Rows without
    // an id are skipped so that no empty id gets in.
    QSet<QString> linked;
    for (const QVariantMap &row : std::as_const(m_rows)) {
        const QString id = partnershipText(row, "agrovet_store_id");
        if (!id.isEmpty())
            linked.insert(id);
    }
    QList<QVariantMap> stores;
    if (!partnership) {
        std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
            stores = co_await CooperativePolicyService::listVerifiedAgrovets();
        });
        if (!self)
            co_return std::nullopt;
        if (failure) {
            // The dialog cannot offer stores it could not read.
            Kit::colouredNotice(this, FinanceErrors::errorText(failure), AppTheme::Color::dangerText);
            co_return std::nullopt;
        }
    }
    const std::optional<QVariantMap> result = co_await showPartnershipTermsDialog(this, linked, stores, partnership);
    if (!self)
        co_return std::nullopt;
    co_return result;
}

// Runs the whole path of linking a store: dialog, check of the result, service call, reload. It
// ends without a notice when the dialog yields nothing.
QCoro::Task<> CooperativePartnershipsScreen::createPartnership()
{
    QPointer<CooperativePartnershipsScreen> self(this);
    const std::optional<QVariantMap> result = co_await editTermsDialog(std::nullopt);
    if (!self || !result)
        co_return;
    const QString storeId = result->value(QStringLiteral("storeId")).toString();
    const QStringList categories = result->value(QStringLiteral("categories")).toStringList();
    const std::optional<Money> cap = partnershipCapOf(*result);
    // The result is checked again before the service is called, as it is an untyped map in which a
    // missing key reads as an empty text or list.
    if (storeId.isEmpty() || categories.isEmpty() || !cap || cap->isNegative()) {
        Kit::colouredNotice(this, QStringLiteral("Enter a store, at least one category, and a valid credit limit."), AppTheme::Color::dangerText);
        co_return;
    }
    const PartnershipTermsOptions options = partnershipTermsOf(*result);
    const Money limit = *cap;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await CooperativePolicyService::createPartnership(storeId, categories, limit, options);
    });
    if (!self)
        co_return;
    co_await reloadUnlessFailed(failure);
}

// The row is taken by value so that the coroutine owns a copy: the callback that passed it belongs
// to a card that may be replaced while the dialog is open.
QCoro::Task<> CooperativePartnershipsScreen::editPartnership(QVariantMap row)
{
    QPointer<CooperativePartnershipsScreen> self(this);
    const std::optional<QVariantMap> partnership = row;
    const std::optional<QVariantMap> result = co_await editTermsDialog(partnership);
    if (!self || !result)
        co_return;
    const QStringList categories = result->value(QStringLiteral("categories")).toStringList();
    const std::optional<Money> cap = partnershipCapOf(*result);
    if (categories.isEmpty() || !cap || cap->isNegative()) {
        Kit::colouredNotice(this, QStringLiteral("Enter at least one category and a valid credit limit."), AppTheme::Color::dangerText);
        co_return;
    }
    // Taken from the row as it was when its card was built, before the update, since it chooses
    // the notice shown afterwards.
    const bool wasApproved = partnershipStatus(row) == QLatin1String("approved");
    const PartnershipTermsOptions options = partnershipTermsOf(*result);
    const QString id = partnershipText(row, "partnership_id");
    const Money limit = *cap;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await CooperativePolicyService::updatePartnershipTerms(categories, limit, id, options);
    });
    if (!self)
        co_return;
    if (failure) {
        const QString text = FinanceErrors::errorText(failure);
        qCWarning(lcPartnerships).noquote() << QStringLiteral("[PolicyEdit] updatePartnershipTerms UI failed: ") + text;
        qCWarning(lcPartnerships).noquote() << QStringLiteral("[PolicyEdit] updatePartnershipTerms") << text;
        Kit::colouredNotice(this, text, AppTheme::Color::dangerText);
        // Ends without a reload, so the cards stay as they were.
        co_return;
    }
    if (wasApproved)
        Kit::colouredNotice(this, QStringLiteral("Terms saved. Partnership requires re-approval."), AppTheme::Color::successText);
    else
        Kit::colouredNotice(this, QStringLiteral("Partnership terms saved."), AppTheme::Color::successText);
    co_await reload();
}

// The common ending of creating and reviewing: an error becomes a notice and leaves the list
// alone, and success loads it again. It uses the screen at once without a test of its own, so
// callers have to make sure first that it still exists.
QCoro::Task<> CooperativePartnershipsScreen::reloadUnlessFailed(std::exception_ptr failure)
{
    if (failure) {
        Kit::colouredNotice(this, FinanceErrors::errorText(failure), AppTheme::Color::dangerText);
        co_return;
    }
    co_await reload();
}

// Approves or rejects, depending on the flag, through a single service call. The id is read before
// the call suspends, and the list is redrawn from the service afterwards, so the card's new status
// and menu come from the loaded row.
QCoro::Task<> CooperativePartnershipsScreen::review(QVariantMap row, bool approve)
{
    QPointer<CooperativePartnershipsScreen> self(this);
    const QString id = partnershipText(row, "partnership_id");
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await CooperativePolicyService::reviewPartnership(approve, id);
    });
    if (!self)
        co_return;
    co_await reloadUnlessFailed(failure);
}

void CooperativePartnershipsScreen::openOverrides(const QVariantMap &row)
{
    // The builder holds its own copy of the row, and the page it creates belongs to the parent
    // that PageFlow passes in.
    PageFlow::push(this, QStringLiteral("PartnershipPolicyOverridesScreen"), [row](QWidget *parent) -> QWidget * {
        return new PartnershipPolicyOverridesScreen(row, parent);
    });
}
