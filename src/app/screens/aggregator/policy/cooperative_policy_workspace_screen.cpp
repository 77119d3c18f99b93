/*
 * Shows season policies as cards under four stage tabs, with a count on each tab. One read of the
 * policy service fills a single row list, and switching tabs only draws again from that list.
 * Reads run as coroutines that carry a generation number, so the newest one decides what the page
 * shows. Both the start and the accepted end of a read go through the same drawing step, which
 * rebuilds the badges and the page body from the stored state. Cards and the create buttons push
 * other pages, and a page that closes with a boolean true causes a fresh read.
 */
#include "screens/aggregator/policy/cooperative_policy_workspace_screen.h"

#include "navigation/page_flow.h"
#include "screens/aggregator/policy/cooperative_policy_detail_screen.h"
#include "screens/aggregator/policy/create_cooperative_policy_screen.h"
#include "screens/aggregator/policy/policy_page_parts.h"
#include "screens/aggregator/pressable_frame.h"
#include "services/finance/cooperative_policy_service.h"
#include "services/finance/finance_errors.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit.h"
#include "widgets/page_state_stack.h"
#include "widgets/pill_label.h"
#include "widgets/policy_status_chip.h"
#include "widgets/shell/shell_icon.h"
#include "widgets/whole_tab_strip.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QVBoxLayout>

#include <functional>

namespace {

// The position here is the tab's index in the tab bar, while selectTab and renderBadges use the
// enumerator's number as that index, so the two orders must agree. A further stage also needs the
// bound 3 in currentTab and the size of the count arrays to grow.
constexpr std::array<PolicyWorkspaceTab, 4> kWorkspaceTabs = {PolicyWorkspaceTab::active, PolicyWorkspaceTab::inReview,
                                                              PolicyWorkspaceTab::drafts, PolicyWorkspaceTab::history};

QString workspaceTabTitle(PolicyWorkspaceTab tab)
{
    switch (tab) {
    case PolicyWorkspaceTab::active: return QStringLiteral("Active");
    case PolicyWorkspaceTab::inReview: return QStringLiteral("In review");
    case PolicyWorkspaceTab::drafts: return QStringLiteral("Drafts");
    case PolicyWorkspaceTab::history: return QStringLiteral("History");
    }
    return {};
}

// Colour of a tab's count badge: renderBadges uses it at full strength for the number and thinned
// out for the pill behind it. The last return covers a value outside the enumerators.
QRgb workspaceTabTint(PolicyWorkspaceTab tab)
{
    switch (tab) {
    case PolicyWorkspaceTab::active: return AppTheme::Palette::green500;
    case PolicyWorkspaceTab::inReview: return AppTheme::Palette::goldenrod700;
    case PolicyWorkspaceTab::drafts: return AppTheme::Palette::slate500;
    case PolicyWorkspaceTab::history: return AppTheme::Palette::slate400;
    }
    return AppTheme::Palette::slate500;
}

// Used when no loaded row matched the tab, so the wording assumes a read that succeeded; a failed
// read gets its own lines in render.
QString workspaceEmptyText(PolicyWorkspaceTab tab)
{
    switch (tab) {
    case PolicyWorkspaceTab::active:
        return QStringLiteral("No active season policy yet. Approve and activate a draft to enable credit.");
    case PolicyWorkspaceTab::inReview:
        return QStringLiteral("Nothing waiting for review. Submit a draft when your season rules are ready.");
    case PolicyWorkspaceTab::drafts:
        return QStringLiteral("No draft policies. Start a new season policy to configure credit and settlement rules.");
    case PolicyWorkspaceTab::history: return QStringLiteral("Past and superseded policies will appear here.");
    }
    return {};
}

// The primary step a card names; the step itself is taken on the detail page.
QString workspaceCardAction(const QString &status)
{
    if (status == SeasonPolicyStatus::draft)
        return QStringLiteral("Submit for review");
    if (status == SeasonPolicyStatus::pendingReview)
        return QStringLiteral("Approve");
    if (status == SeasonPolicyStatus::approved || status == SeasonPolicyStatus::scheduled)
        return QStringLiteral("Activate");
    // Any other status yields an empty string, which buildCard takes as "no button on this card".
    return {};
}

// Reads one column as display text. A key missing from the map gives an invalid QVariant, and
// whatever policyValuePresent rejects becomes a dash, so titles and chips keep their shape when
// data is absent.
QString workspaceText(const QVariantMap &row, const char *column)
{
    const QVariant value = row.value(QLatin1String(column));
    return policyValuePresent(value) ? policyValueText(value) : QStringLiteral("—");
}

QWidget *workspaceMetricChip(const QString &icon, const QString &text, QWidget *parent)
{
    auto *chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("policyMetricChip"));
    chip->setProperty("text", text);
    // The selector names the object because QLabel is itself a QFrame: a plain QFrame rule would
    // also paint the icon and the text inside the chip.
    chip->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#policyMetricChip { background: %slate100; border-radius: 10px; }")));
    auto *row = Kit::row(chip, {8, 4, 10, 4}, 6);
    auto *glyph = new QLabel(chip);
    glyph->setPixmap(ShellIcon::pixmap(icon, 14, QColor::fromRgba(AppTheme::Palette::slate600)));
    row->addWidget(glyph);
    QLabel *label = Kit::text(text, {12, 600, AppTheme::Palette::slate600}, chip, Kit::TextLook::plain);
    // Without wrapping the chip is as wide as its text, so a narrow card moves whole chips to the
    // next line instead of breaking one up.
    label->setWordWrap(false);
    row->addWidget(label);
    return chip;
}

} // namespace

// Builds the fixed parts once: top bar, tab line, page stack and floating button. Everything that
// depends on data is left to render, which refills the badges and the body each time.
CooperativePolicyWorkspaceScreen::CooperativePolicyWorkspaceScreen(QWidget *parent)
    : QWidget(parent)
{
    auto *column = Kit::screenColumn(this, QStringLiteral("cooperativePolicyWorkspaceScreen"), "slate50");
    QFrame *bar = PageFlow::topBar(this, QStringLiteral("Season policies"));
    auto *refresh = new QPushButton(QStringLiteral("Refresh"), bar);
    refresh->setObjectName(QStringLiteral("refreshPoliciesButton"));
    AppTheme::setRole(refresh, AppTheme::Role::textButton);
    refresh->setIcon(ShellIcon::icon(QStringLiteral("refresh"), 16, AppTheme::color(AppTheme::Color::primary)));
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    bar->layout()->addWidget(refresh);
    column->addWidget(bar);

    // Tabs that do not all fit show whole, with arrows that move the line by one.
    auto *tabStrip = new WholeTabStrip(this);
    tabStrip->setObjectName(QStringLiteral("policyTabStrip"));
    m_tabs = tabStrip->tabBar();
    m_tabs->setObjectName(QStringLiteral("policyTabs"));
    m_tabs->setDrawBase(false);
    m_tabs->setStyleSheet(AppTheme::sheet(QStringLiteral(
        "QTabBar { background: white; }"
        "QTabBar::tab { padding: 12px 16px; color: %slate500; font-size: 14px; font-weight: 600; border: none;"
        " border-bottom: 2px solid transparent; background: white; }"
        "QTabBar::tab:selected { color: %green700; border-bottom: 2px solid %green700; }")));
    for (PolicyWorkspaceTab tab : kWorkspaceTabs)
        m_tabs->addTab(workspaceTabTitle(tab));
    // Connected only after the tabs are added, because the first tab added becomes current and
    // emits currentChanged; render would then run before m_pages, m_body and m_newPolicy exist.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { render(); });
    auto *tabRow = Kit::styledFrame(this, QStringLiteral("policyTabRow"), AppTheme::sheet(QStringLiteral("QFrame#policyTabRow { background: white; border-bottom: 1px solid %slate100; }")));
    auto *tabLine = Kit::row(tabRow, {12, 0, 12, 0});
    tabLine->addWidget(tabStrip, 1);
    column->addWidget(tabRow);

    m_pages = new PageStateStack(QStringLiteral("policies"), this);
    // Gives back the layout that render empties and refills, and stores the widget owning it in
    // m_bodyHost, which serves as parent for what is put there.
    m_body = policyPageBody(m_pages, &m_bodyHost);
    column->addWidget(m_pages, 1);

    // This button belongs to no layout; it floats over the pages, and placeFloatingButton sets its
    // position by hand.
    m_newPolicy = policyFloatingButton(this, QStringLiteral("  New policy"), QStringLiteral("newPolicyButton"), QStringLiteral("add"),
                                   [this] { openCreate(); });

    // Comes last because reload draws the loading state before its first wait, and that drawing
    // touches all the widgets made above.
    reload();
}

// The bar reports -1 when it has no current tab; the clamp turns that into the first tab, so the
// array access stays in range.
PolicyWorkspaceTab CooperativePolicyWorkspaceScreen::currentTab() const
{
    const int index = std::clamp(m_tabs->currentIndex(), 0, 3);
    return kWorkspaceTabs.at(size_t(index));
}

// A change of index triggers render through currentChanged; choosing the tab that is already
// current emits nothing and draws nothing.
void CooperativePolicyWorkspaceScreen::selectTab(PolicyWorkspaceTab tab)
{
    m_tabs->setCurrentIndex(int(tab));
}

// A count of zero is reported like an unknown count, so an empty tab carries no badge. While a
// later refresh runs, the previous counts are still there, since reload replaces them only when it
// ends.
std::optional<int> CooperativePolicyWorkspaceScreen::badgeCount(PolicyWorkspaceTab tab) const
{
    if (!m_counts || m_counts->at(size_t(tab)) <= 0)
        return std::nullopt;
    return m_counts->at(size_t(tab));
}

void CooperativePolicyWorkspaceScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloatingButton();
}

// Pins the button 24 px from the right and bottom edges at a height of 52 px. In a screen of 400
// by 700 with a button 140 px wide, x is 400 - 140 - 24 = 236 and y is 700 - 52 - 24 = 624. It
// runs on each resize and at the end of each render, and raise keeps the button above the pages.
void CooperativePolicyWorkspaceScreen::placeFloatingButton()
{
    const QSize hint = m_newPolicy->sizeHint();
    m_newPolicy->setGeometry(width() - hint.width() - 24, height() - 52 - 24, hint.width(), 52);
    m_newPolicy->raise();
}

// Reads all policies again and draws twice: once as loading, once with the outcome. Callers drop
// the returned task and the coroutine runs on by itself, so failures are kept in m_failure rather
// than thrown to them.
QCoro::Task<> CooperativePolicyWorkspaceScreen::reload()
{
    // The screen may be destroyed during the wait. After it, self has to be tested before any
    // member is read, m_generation included.
    QPointer<CooperativePolicyWorkspaceScreen> self(this);
    // Each call takes the next number. With two quick refreshes numbered 1 and 2, read 1 finds
    // m_generation at 2 when it resumes and leaves without touching the state, whichever reply
    // came first.
    const quint64 generation = ++m_generation;
    m_state = LoadState::loading;
    render();
    QList<QVariantMap> rows;
    // The lambda fills rows by reference; rows lives in this coroutine's frame, so it outlasts the
    // wait even if the screen does not. An exception comes back as a value instead of unwinding
    // through here.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        rows = co_await CooperativePolicyService::policies();
    });
    // A read replaced by a later one is dropped.
    if (!self || generation != m_generation)
        co_return;
    if (failure) {
        m_state = LoadState::failed;
        m_failure = failure;
        // Drops the counts so that no badge from an earlier read stands beside the error. The old
        // rows stay in m_rows, but render returns before using them in this state.
        m_counts.reset();
    } else {
        m_state = LoadState::loaded;
        m_rows = rows;
        std::array<int, 4> counts{};
        // Each row is counted under exactly one tab. render picks its cards with policyMatchesTab
        // instead, so the two helpers must sort a status alike for a badge to equal the number of
        // cards.
        for (const QVariantMap &row : std::as_const(m_rows))
            ++counts[size_t(tabForPolicyStatus(policyValueText(row.value(QStringLiteral("status")))))];
        m_counts = counts;
    }
    render();
}

// Makes the badges anew on each render, including a mere tab switch. Badges are tab buttons on the
// right side, and a tab without a count has its badge taken off.
void CooperativePolicyWorkspaceScreen::renderBadges()
{
    for (PolicyWorkspaceTab tab : kWorkspaceTabs) {
        const int index = int(tab);
        const std::optional<int> count = badgeCount(tab);
        if (!count) {
            if (QWidget *old = m_tabs->tabButton(index, QTabBar::RightSide)) {
                // The tab bar does not delete a button it is told to drop, so the old badge is
                // detached first and then deleted here.
                m_tabs->setTabButton(index, QTabBar::RightSide, nullptr);
                old->deleteLater();
            }
            continue;
        }
        QColor tint = QColor::fromRgba(workspaceTabTint(tab));
        QColor fill = tint;
        // Alpha 38 of 255 is about 15 percent, a pale wash of the same tint as the number.
        fill.setAlpha(38);
        auto *badge = new PillLabel(QString::number(*count), tint, fill, 11, m_tabs);
        badge->setObjectName(QStringLiteral("tabCountBadge"));
        badge->setProperty("tab", policyWorkspaceTabName(tab));
        badge->setContentsMargins(7, 1, 7, 1);
        if (QWidget *old = m_tabs->tabButton(index, QTabBar::RightSide)) {
            m_tabs->setTabButton(index, QTabBar::RightSide, nullptr);
            old->deleteLater();
        }
        m_tabs->setTabButton(index, QTabBar::RightSide, badge);
    }
}

// Rebuilds the body for the current state and tab. Loading and failure return early, so the rows
// are used only after a read that succeeded, and each path ends by placing the floating button
// again.
void CooperativePolicyWorkspaceScreen::render()
{
    renderBadges();
    Kit::clearLayout(m_body);
    if (m_state == LoadState::loading) {
        m_pages->showLoading();
        placeFloatingButton();
        return;
    }
    if (m_state == LoadState::failed) {
        // Centred red text: what failed and why; "Refresh" reads again.
        const UserFacingError failure = FinanceErrors::classifyLoad(m_failure);
        m_pages->showContent();
        m_body->addStretch(1);
        for (const auto &[text, name] : {std::pair{QStringLiteral("Could not load policies."), "policiesFailed"},
                                         std::pair{failure.getMessage(), "policiesFailedText"}}) {
            QLabel *line = Kit::text(text, {14, 500, AppTheme::Color::dangerText}, m_bodyHost, Kit::TextLook::plain);
            line->setObjectName(QLatin1String(name));
            line->setAlignment(Qt::AlignCenter);
            m_body->addWidget(line);
        }
        m_body->addStretch(1);
        placeFloatingButton();
        return;
    }
    m_pages->showContent();
    const PolicyWorkspaceTab tab = currentTab();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("policyTabPage"));
    content->setProperty("tab", policyWorkspaceTabName(tab));
    // The 96 px at the bottom exceed the 52 + 24 = 76 px that the floating button takes up, so the
    // last card can be scrolled clear of it.
    auto *column = Kit::column(content, {20, 16, 20, 96}, 12);
    int shown = 0;
    for (const QVariantMap &row : std::as_const(m_rows)) {
        if (!policyMatchesTab(row, tab))
            continue;
        column->addWidget(buildCard(row, content));
        ++shown;
    }
    if (shown == 0)
        column->addWidget(buildEmptyTab(tab, content));
    column->addStretch(1);
    m_body->addWidget(Kit::verticalScroller(content, m_bodyHost, QStringLiteral("policyScrollViewport")));
    placeFloatingButton();
}

// Builds one card from a row. Pressing the card and pressing its action button run the same
// closure, so the button opens the detail page and changes nothing itself.
QWidget *CooperativePolicyWorkspaceScreen::buildCard(const SeasonPolicyRecord &policy, QWidget *parent)
{
    QPointer<CooperativePolicyWorkspaceScreen> self(this);
    // The closure keeps its own copy of the policy, as a refresh replaces m_rows while the card
    // may still be on screen.
    auto open = [self, policy] {
        if (self)
            self->openDetail(policy);
    };
    auto *card = new PressableFrame(open, parent);
    card->setObjectName(QStringLiteral("policyWorkspaceCard"));
    card->setProperty("policyId", policyValueText(policy.value(QStringLiteral("policy_id"))));
    card->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#policyWorkspaceCard { background: white; border: 1px solid %slate200;"
                                       " border-radius: 16px; }")));
    auto *column = Kit::column(card, {16, 14, 16, 14}, 8);
    const QString status = policyValueText(policy.value(QStringLiteral("status")));
    auto *heading = new QHBoxLayout;
    // Season 2026 with version 3 reads "2026 · v3"; an absent version reads "2026 · v—".
    QLabel *title = Kit::text(workspaceText(policy, "season") + QStringLiteral(" · v") + workspaceText(policy, "version"),
                              {16, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
    title->setObjectName(QStringLiteral("policyCardTitle"));
    heading->addWidget(title, 1);
    heading->addWidget(policyStatusChip(status, card), 0, Qt::AlignTop);
    column->addLayout(heading);
    column->addWidget(Kit::text(inputCreditApprovalModeLabel(policy.value(QStringLiteral("input_credit_approval_mode"))),
                                {13, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain));
    auto *metricsBox = new QWidget(card);
    auto *metrics = new FlowLayout(metricsBox, 8, 8);
    metrics->addWidget(workspaceMetricChip(QStringLiteral("layers"), workspaceText(policy, "deduction_cap_percentage")
                                                                         + QStringLiteral("% cap"), metricsBox));
    metrics->addWidget(workspaceMetricChip(QStringLiteral("payments"),
                                           formatPolicyKes(policy.value(QStringLiteral("max_credit_per_farmer"))), metricsBox));
    metrics->addWidget(workspaceMetricChip(QStringLiteral("verified_user"),
                                           formatPolicyKes(policy.value(QStringLiteral("guarantee_exposure_limit"))), metricsBox));
    metrics->addWidget(workspaceMetricChip(QStringLiteral("history"),
                                           settlementScheduleLabel(policy.value(QStringLiteral("settlement_schedule"))), metricsBox));
    column->addWidget(metricsBox);
    const QString action = workspaceCardAction(status);
    if (!action.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *button = new QPushButton(action, card);
        button->setObjectName(QStringLiteral("policyCardAction"));
        button->setStyleSheet(Kit::compactButtonStyle(true));
        // The card is the context object, so the connection ends together with the card when the
        // body is cleared.
        connect(button, &QPushButton::clicked, card, open);
        row->addWidget(button);
        column->addLayout(row);
    }
    return card;
}

QWidget *CooperativePolicyWorkspaceScreen::buildEmptyTab(PolicyWorkspaceTab tab, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("policyEmptyTab"));
    auto *column = Kit::column(box, {24, 48, 24, 24}, 12);
    auto *icon = new QLabel(box);
    icon->setPixmap(ShellIcon::pixmap(QStringLiteral("description"), 56, QColor(AppTheme::Palette::slate300)));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel *text = Kit::text(workspaceEmptyText(tab), {14, 400, AppTheme::Palette::slate500}, box, Kit::TextLook::plain);
    text->setObjectName(QStringLiteral("policyEmptyText"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    // Only the drafts tab offers a button here, since creating a policy yields a draft.
    if (tab == PolicyWorkspaceTab::drafts) {
        auto *create = new QPushButton(QStringLiteral("Create draft policy"), box);
        create->setObjectName(QStringLiteral("createDraftPolicyButton"));
        AppTheme::setRole(create, AppTheme::Role::secondaryButton);
        connect(create, &QPushButton::clicked, this, [this] { openCreate(); });
        column->addWidget(create, 0, Qt::AlignHCenter);
    }
    return box;
}

// Opens the wizard and hands over a callback for its result. The callback holds a guarded pointer
// because this screen may be gone by the time the wizard closes.
void CooperativePolicyWorkspaceScreen::openCreate()
{
    QPointer<CooperativePolicyWorkspaceScreen> self(this);
    PageFlow::push(
        this, QStringLiteral("CreateCooperativePolicyScreen"),
        [](QWidget *parent) -> QWidget * { return new CreateCooperativePolicyScreen(parent); },
        [self](const QVariant &result) {
            // The type is tested as well as the value, because toBool would also accept other
            // types, such as a non-zero number.
            if (!self || !(result.typeId() == QMetaType::Bool && result.toBool()))
                return;
            // reload sets the loading state at once, so the tab change below only shows loading
            // again; when the read ends, render finds Drafts selected and lists the new draft's
            // stage.
            self->reload();
            self->selectTab(PolicyWorkspaceTab::drafts);
        });
}

// The policy is copied into the page factory, so the detail page does not depend on a row that a
// reload may replace. Unlike openCreate, a true result leaves the selected tab as it is.
void CooperativePolicyWorkspaceScreen::openDetail(const SeasonPolicyRecord &policy)
{
    QPointer<CooperativePolicyWorkspaceScreen> self(this);
    PageFlow::push(
        this, QStringLiteral("CooperativePolicyDetailScreen"),
        [policy](QWidget *parent) -> QWidget * { return new CooperativePolicyDetailScreen(policy, parent); },
        [self](const QVariant &result) {
            if (self && result.typeId() == QMetaType::Bool && result.toBool())
                self->reload();
        });
}
