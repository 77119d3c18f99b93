/*
 * Lists milling outturn statements as cards under summary tiles, with a search field and status
 * chips. Two separate reads feed it, the statements and the lots still waiting for one; their
 * started and finished signals lead to render(), which rebuilds the page from the held results.
 * Search and chips filter those held rows without a new read. When there are no statements, the
 * waiting lots are offered as buttons, and issuing one reloads both lists. Coroutines that go on
 * using the screen after a wait first check a guarded pointer, because the screen may be gone by
 * then.
 */
#include "screens/aggregator/dry_mill/outturn_statements_screen.h"

#include "l10n/shown_dates.h"
#include "l10n/user_error_text.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/dry_mill/dry_mill_error_text.h"
#include "screens/aggregator/dry_mill/outturn_statement_detail_dialog.h"
#include "services/app_state.h"
#include "services/dry_mill/dry_mill_log.h"
#include "services/dry_mill/dry_mill_rows.h"
#include "services/intake/intake_numbers.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_error_state_view.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/busy_spinner.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit.h"
#include "widgets/page_load.h"
#include "widgets/page_state_stack.h"
#include "widgets/pull_to_refresh.h"

#include <QtCore/QTimer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

using DryMillFigures::fixed;
using DryMillFigures::number;

// "3 released grade line(s)".
QString releasedLinesText(qint64 count)
{
    return QString::number(count) + QStringLiteral(" released grade line(s)");
}

QString statementText(const QVariantMap &row, const char *key, const QString &fallback = QString())
{
    const QVariant value = row.value(QString::fromLatin1(key));
    if (!value.isValid() || value.isNull())
        return fallback;
    return value.toString();
}

// A missing status counts as pending. A status not named here gets the pending amber, the same
// default that paymentBadge() uses for its text, so a new status needs a case in both.
QColor statementBadgeColour(const QVariant &status)
{
    const QString s = status.isValid() && !status.isNull() ? status.toString() : QStringLiteral("pending");
    if (s == QLatin1String("paid") || s == QLatin1String("offset_at_auction"))
        return QColor(AppTheme::Palette::green700);
    if (s == QLatin1String("invoiced"))
        return QColor(AppTheme::Palette::blue700);
    return QColor(AppTheme::Palette::amber700);
}

// Compares the status exactly, with a missing one taken as pending. The paid chip covers two
// statuses, and a status that no case names shows under the "all" chip alone.
bool statementChipTakes(OutturnStatementsScreen::Chip chip, const QVariant &status)
{
    const QString s = status.isValid() && !status.isNull() ? status.toString() : QStringLiteral("pending");
    switch (chip) {
    case OutturnStatementsScreen::all: return true;
    case OutturnStatementsScreen::invoiced: return s == QLatin1String("invoiced");
    case OutturnStatementsScreen::paidOrOffset: return s == QLatin1String("paid") || s == QLatin1String("offset_at_auction");
    case OutturnStatementsScreen::pending: return s == QLatin1String("pending");
    }
    return false;
}

QWidget *statementFigure(const QString &caption, const QString &value, const QString &objectName)
{
    auto *box = new QWidget;
    auto *column = Kit::column(box, {0, 0, 0, 0}, 2);
    column->addWidget(DryMillDirectory::text(caption, AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 11px;"))));
    column->addWidget(DryMillDirectory::text(value, AppTheme::sheet(QStringLiteral("color: %slate900; font-weight: 700;")), objectName));
    return box;
}

} // namespace

// Builds the widgets, then the connections, then starts the reads. The two modes differ in where
// title and refresh button go: a bar above the pages when standalone, a heading inside the
// scrolled content when embedded.
OutturnStatementsScreen::OutturnStatementsScreen(AppState &state, bool embeddedInWorkstation, QString focusLotId,
                                                 bool openDetail, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embeddedInWorkstation)
    , m_focusLotId(std::move(focusLotId))
    , m_openDetail(openDetail)
    , m_statements(new PageLoad<QList<QVariantMap>>(this))
    , m_pending(new PageLoad<QList<QVariantMap>>(this))
{
    setObjectName(QStringLiteral("OutturnStatementsScreen"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    if (!m_embedded) {
        column->addWidget(DryMillDirectory::screenBar(
            this, QStringLiteral("Milling Outturn Statements"),
            {DryMillDirectory::refreshButton(QStringLiteral("refreshStatements"), [this] { reload(); })}));
    }
    QVBoxLayout *content = nullptr;
    // Hands back the content layout through the pointer argument. The widget holding that layout
    // is kept because pendingPanel() measures its width.
    m_pages = DryMillDirectory::contentPages(QStringLiteral("statements"), QStringLiteral("statementsContent"), this,
                                             &content, QStringLiteral("statementsScroll"));
    m_contentPage = content->parentWidget();
    // The scroll area is looked up by the object name passed to contentPages() above, so the two
    // names must stay the same.
    PullToRefresh::attach(m_pages->findChild<QScrollArea *>(QStringLiteral("statementsScroll")),
                          [this] { return refresh(); });
    if (m_embedded) {
        content->addLayout(DryMillDirectory::embeddedHeading(
            QStringLiteral("Milling Outturn Statements & Commercial Invoices"),
            QStringLiteral("Official outturn yield certificates, screen grading ratios, and service fee statements."),
            DryMillDirectory::refreshButton(QStringLiteral("refreshStatements"), [this] { reload(); })));
    }
    m_tiles = new DryMillDirectory::StatGrid;
    AppTheme::setVerbatim(m_tiles); // the billing in shillings as the statements carry it, ungrouped
    content->addWidget(m_tiles);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("statementSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search statements by MOS number, lot code, client..."));
    m_search->setClearButtonEnabled(true);
    // Filters rows already in memory, so typing starts no read.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { setQuery(text); });
    content->addWidget(m_search);
    // The index of the tapped chip is cast straight to Chip, so the labels must stand in the order
    // of that enum's values.
    content->addWidget(DryMillDirectory::chipRow(
        {QStringLiteral("All"), QStringLiteral("Invoiced"), QStringLiteral("Paid / Offset"), QStringLiteral("Pending")}, 0,
        [this](int index) { setChip(Chip(index)); }, QStringLiteral("status")));
    m_list = Kit::column(nullptr, 12);
    content->addLayout(m_list);
    content->addStretch(1);
    column->addWidget(m_pages, 1);

    // Rendering at the start of either read brings up its waiting state: the loading page for the
    // statements, the small spinner in the panel for the waiting lots.
    for (PageLoadBase *load : {static_cast<PageLoadBase *>(m_statements), static_cast<PageLoadBase *>(m_pending)})
        connect(load, &PageLoadBase::started, this, [this] { render(); });
    // Runs after a failed read as well as a good one. The page is rendered before statementsLoaded
    // is emitted, so a listener finds it up to date.
    connect(m_statements, &PageLoadBase::finished, this, [this] {
        if (m_statements->status() == PageLoadBase::Status::failed)
            DryMillLog::warn(QStringLiteral("[OutturnStatements] load failed: ")
                             + DryMillLog::errorText(m_statements->error()));
        render();
        Q_EMIT statementsLoaded();
    });
    connect(m_pending, &PageLoadBase::finished, this, [this] {
        render();
        Q_EMIT pendingLotsLoaded();
    });
    // Has to come last: a read that starts leads to render(), which needs the pages, tiles and
    // list built above.
    reload();
}

// Keeps the rows that pass three tests in turn: focused lot, search text and chip. An empty focus
// or search lets every row through. The search ignores case and needs a match in one of three
// fields, so "mos-2" finds statement MOS-2025 whatever its client. Rows keep the order they came
// in.
QList<QVariantMap> OutturnStatementsScreen::shownStatements(const QList<QVariantMap> &statements,
                                                            const QString &focusLotId, const QString &query, Chip chip)
{
    const QString focus = focusLotId.trimmed();
    const QString needle = query.toLower();
    QList<QVariantMap> out;
    for (const QVariantMap &row : statements) {
        if (!focus.isEmpty() && statementText(row, "aggregate_lot_id") != focus)
            continue;
        if (!needle.isEmpty()) {
            bool found = false;
            for (const char *key : {"statement_number", "lot_code", "client_name"})
                found = found || statementText(row, key).toLower().contains(needle);
            if (!found)
                continue;
        }
        if (!statementChipTakes(chip, row.value(QStringLiteral("payment_status"))))
            continue;
        out.append(row);
    }
    return out;
}

// The average is a plain mean over the statements, not weighted by lot size: 80 % and 84 % give
// 82.0 %. Kilograms become tonnes by dividing by 1000, so 12345 kg shows as 12.3 MT. Billing adds
// the recorded invoice totals and does not fall back to the separate charges.
QList<DryMillDirectory::Tile> OutturnStatementsScreen::summaryTiles(const QList<QVariantMap> &statements)
{
    double outturn = 0;
    double cleanGreen = 0;
    Money billing;
    for (const QVariantMap &row : statements) {
        outturn += number(row.value(QStringLiteral("outturn_ratio_percent")));
        cleanGreen += number(row.value(QStringLiteral("total_clean_green_kg")));
        billing += DryMillFigures::amount(row.value(QStringLiteral("total_invoice_amount")));
    }
    // An average of no statements is not 0 %: it is not there, and reads the missing mark.
    const QString average = statements.isEmpty() ? L10n::missingValue()
                                                 : fixed(outturn / statements.size(), 1) + QStringLiteral("%");
    return {
        {QStringLiteral("Statements Issued"), QString::number(statements.size()), QColor(AppTheme::Palette::teal700),
         QStringLiteral("description")},
        {QStringLiteral("Average Outturn %"), average, QColor(AppTheme::Palette::green700), QStringLiteral("analytics")},
        {QStringLiteral("Clean Green Milled"), fixed(cleanGreen / 1000, 1) + QStringLiteral(" MT"), QColor(AppTheme::Palette::blue700),
         QStringLiteral("coffee")},
        {QStringLiteral("Total Billing"), DryMillFigures::kes(billing, 0), QColor(AppTheme::Palette::amber700), QStringLiteral("payments")},
    };
}

// The branches must match those of statementBadgeColour(), or a card would pair the words of one
// status with the colour of another.
QString OutturnStatementsScreen::paymentBadge(const QVariant &status)
{
    const QString s = status.isValid() && !status.isNull() ? status.toString() : QStringLiteral("pending");
    if (s == QLatin1String("paid") || s == QLatin1String("offset_at_auction"))
        return QStringLiteral("Paid / Settled");
    if (s == QLatin1String("invoiced"))
        return QStringLiteral("Invoiced");
    return QStringLiteral("Pending Invoicing");
}

// Both reads are started before the first wait, so they run side by side, and the task ends when
// both are done.
QCoro::Task<> OutturnStatementsScreen::reload()
{
    QPointer<OutturnStatementsScreen> self(this);
    auto statements = loadStatements();
    auto pending = loadPendingLots();
    co_await std::move(statements);
    if (!self)
        co_return;
    co_await std::move(pending);
}

// Not a coroutine itself: it starts both reads and passes on the task of the first. Dropping the
// second task does not cancel it, as a QCoro coroutine runs on when its task object goes away.
QCoro::Task<> OutturnStatementsScreen::refresh()
{
    // Pull-to-refresh waits for the statements only; the pending lots show when they come.
    auto statements = loadStatements();
    loadPendingLots();
    return statements;
}

// The callback captures the AppState pointer and not the screen, so a read that outlasts the
// screen does not reach into it. The AppState must outlive the read.
QCoro::Task<> OutturnStatementsScreen::loadStatements()
{
    AppState *state = &m_state;
    return m_statements->start([state] { return state->loadDryMillOutturnStatements(); });
}

QCoro::Task<> OutturnStatementsScreen::loadPendingLots()
{
    AppState *state = &m_state;
    return m_pending->start([state] { return state->loadDryMillOutturnPendingLots(); });
}

bool OutturnStatementsScreen::isLoadingStatements() const
{
    return m_statements->isRunning();
}

bool OutturnStatementsScreen::isLoadingPendingLots() const
{
    return m_pending->isRunning();
}

const QList<QVariantMap> &OutturnStatementsScreen::statements() const
{
    return m_statements->value();
}

// A failed read gives an empty list, whatever the loader still holds. The list is static because a
// reference to it is returned and must stay valid after the call.
const QList<QVariantMap> &OutturnStatementsScreen::pendingLots() const
{
    static const QList<QVariantMap> none;
    return m_pending->status() == PageLoadBase::Status::failed ? none : m_pending->value();
}

void OutturnStatementsScreen::setQuery(const QString &query)
{
    m_query = query;
    render();
}

void OutturnStatementsScreen::setChip(Chip chip)
{
    m_chip = chip;
    render();
}

// The statements read alone decides between the loading page and the content; a running read of
// waiting lots shows inside the panel. During loading it returns early, so tiles and list stay
// untouched until the read ends.
void OutturnStatementsScreen::render()
{
    if (m_statements->isRunning()) {
        m_pages->showLoading();
        return;
    }
    m_pages->showContent();
    // Figures of a list that could not be read would claim there is nothing.
    m_tiles->setVisible(!m_statements->error());
    // The figures count what the list shows on "All" with no search: a screen opened for one
    // lot counts that lot's statements only.
    m_tiles->setTiles(summaryTiles(shownStatements(m_statements->value(), m_focusLotId, QString(), Chip::all)));
    renderList();
}

// Classified with the same subject text as the error view in the list, so both give the same
// message.
std::optional<QString> OutturnStatementsScreen::statementsError() const
{
    if (!m_statements->error())
        return std::nullopt;
    return UserErrorText::classifyLoad(m_statements->error(), QStringLiteral("Outturn statements")).getMessage();
}

std::optional<QString> OutturnStatementsScreen::pendingLotsError() const
{
    if (!m_pending->error())
        return std::nullopt;
    return UserErrorText::classifyLoad(m_pending->error(), QStringLiteral("Outturn pending lots")).getMessage();
}

// Clears the list and rebuilds it, or a second render would add its cards below the old ones. The
// outcome is an error view with a retry, an empty state with the waiting lots, a no-match message,
// or the cards.
void OutturnStatementsScreen::renderList()
{
    Kit::clearLayout(m_list);
    // Returns before the focused statement is considered, so a failed read does not use up its one
    // automatic opening.
    if (m_statements->error()) {
        m_list->addWidget(new AppErrorStateView(QStringLiteral("Could not load outturn statements"),
                                                UserErrorText::classifyLoad(m_statements->error(),
                                                                            QStringLiteral("Outturn statements")),
                                                [this] { reload(); }));
        return;
    }
    const QList<QVariantMap> shown = shownStatements(m_statements->value(), m_focusLotId, m_query, m_chip);
    if (shown.isEmpty()) {
        // Tells a read that returned nothing from a filter that hides everything. The waiting lots
        // are offered in the first case only.
        if (m_statements->value().isEmpty()) {
            m_list->addWidget(DryMillDirectory::emptyState(
                QStringLiteral("No Outturn Statements Yet"),
                QStringLiteral("A MOS is created automatically when you complete final quality release at the dry mill. "
                               "Lots milled before that feature went live can be issued manually below."),
                QString(), {}, QString(), QStringLiteral("request_quote")));
            m_list->addWidget(pendingPanel(), 0, Qt::AlignHCenter);
        } else {
            m_list->addWidget(DryMillDirectory::emptyState(QStringLiteral("No Statements Match Filter"),
                                                           QStringLiteral("Try modifying your search or switching filter "
                                                                          "categories above.")));
        }
    } else {
        for (const QVariantMap &row : shown)
            m_list->addWidget(statementCard(row));
    }
    maybeOpenFocusedStatement(shown);
}

QWidget *OutturnStatementsScreen::statementCard(const QVariantMap &s)
{
    QWidget *card = DryMillDirectory::card(QStringLiteral("statementCard"));
    // The cast is unchecked and relies on DryMillDirectory::card() setting a QVBoxLayout; with
    // another layout type the calls below would be undefined behaviour.
    auto *column = static_cast<QVBoxLayout *>(card->layout());
    auto *head = new QHBoxLayout;
    QLabel *receipt = AppIcon::label(QStringLiteral("request_quote"), 22, QColor(AppTheme::Palette::teal700));
    receipt->setObjectName(QStringLiteral("statementIcon"));
    head->addWidget(receipt, 0, Qt::AlignTop);
    auto *titles = Kit::column(nullptr, 2);
    titles->addWidget(DryMillDirectory::text(statementText(s, "statement_number", QStringLiteral("MOS-PENDING")),
                                     AppTheme::sheet(QStringLiteral("font-size: 15px; font-weight: 800; color: %slate900;")),
                                     QStringLiteral("statementNumber")));
    titles->addWidget(DryMillDirectory::text(statementText(s, "client_name", QStringLiteral("Client Society")) + QStringLiteral(" · Lot ")
                                         + statementText(s, "lot_code", QStringLiteral("LOT-CODE")),
                                     AppTheme::sheet(QStringLiteral("color: %slate600;")), QStringLiteral("statementClient")));
    head->addLayout(titles, 1);
    QLabel *badge = DryMillDirectory::badge(paymentBadge(s.value(QStringLiteral("payment_status"))),
                                            statementBadgeColour(s.value(QStringLiteral("payment_status"))));
    badge->setObjectName(QStringLiteral("paymentBadge"));
    head->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(head);

    const double cleanGreen = number(s.value(QStringLiteral("total_clean_green_kg")));
    auto *figures = Kit::row(nullptr, 16);
    figures->addWidget(statementFigure(QStringLiteral("Input Parchment"),
                                       fixed(number(s.value(QStringLiteral("input_parchment_weight_kg"))), 0) + QStringLiteral(" kg"),
                                       QStringLiteral("inputParchment")), 1);
    figures->addWidget(statementFigure(QStringLiteral("Clean Green Output"), fixed(cleanGreen, 0) + QStringLiteral(" kg"),
                                       QStringLiteral("cleanGreen")), 1);
    auto *yield = new QWidget;
    auto *yieldColumn = Kit::column(yield, {0, 0, 0, 0}, 2);
    yieldColumn->addWidget(DryMillDirectory::text(QStringLiteral("Outturn Yield"), AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 11px;"))));
    auto *yieldRow = new QHBoxLayout;
    QLabel *ratio = DryMillDirectory::badge(fixed(number(s.value(QStringLiteral("outturn_ratio_percent"))), 1) + QStringLiteral("%"),
                                            QColor(AppTheme::Palette::green700));
    ratio->setObjectName(QStringLiteral("outturnYield"));
    yieldRow->addWidget(ratio);
    yieldRow->addWidget(DryMillDirectory::text(QStringLiteral("(") + fixed(number(s.value(QStringLiteral("milling_loss_percent"))), 1)
                                           + QStringLiteral("% loss)"),
                                       AppTheme::sheet(QStringLiteral("color: %slate500;")), QStringLiteral("millingLoss")));
    yieldRow->addStretch(1);
    yieldColumn->addLayout(yieldRow);
    figures->addWidget(yield, 1);
    column->addLayout(figures);

    // Lines, weights and shares come from the dialog's static helpers, so a card and its opened
    // document agree. An AA line of 250 kg in 1000 kg of clean green reads "AA: 250kg (25.0%)". A
    // statement without lines gets no chip area.
    const QList<QVariantMap> lines = OutturnStatementDetailDialog::gradeLines(s);
    if (!lines.isEmpty()) {
        auto *chips = new QWidget;
        auto *flow = new FlowLayout(chips, 6, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QVariantMap &line : lines) {
            QLabel *chip = DryMillDirectory::badge(statementText(line, "grade") + QStringLiteral(": ")
                                                       + fixed(OutturnStatementDetailDialog::gradeLineWeightKg(line), 0)
                                                       + QStringLiteral("kg (")
                                                       + OutturnStatementDetailDialog::gradeShare(line, cleanGreen)
                                                       + QStringLiteral("%)"),
                                                   QColor(AppTheme::Palette::slate700));
            chip->setObjectName(QStringLiteral("gradeChip"));
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }

    auto *foot = new QHBoxLayout;
    foot->addWidget(DryMillDirectory::text(QStringLiteral("Total Service Billing"), AppTheme::sheet(QStringLiteral("color: %slate500;"))));
    foot->addWidget(DryMillDirectory::text(DryMillFigures::kes(DryMillFigures::amount(s.value(QStringLiteral("total_invoice_amount"))), 0),
                                   AppTheme::sheet(QStringLiteral("font-weight: 800; color: %slate900;")), QStringLiteral("serviceBilling")),
                    1);
    // Picks the billing label as the last item added so far. Another widget added to the row
    // before this line would be marked in its place.
    AppTheme::setVerbatim(foot->itemAt(foot->count() - 1)->widget());
    auto *view = new QPushButton(QStringLiteral("View Statement"));
    view->setObjectName(QStringLiteral("viewStatement"));
    // The row is captured by value, so the button does not depend on the loaded list, which a
    // later read replaces.
    connect(view, &QPushButton::clicked, this, [this, s] { openStatementDetail(s); });
    foot->addWidget(view);
    column->addLayout(foot);
    return card;
}

// Shows one of four states, checked in this order: read running, read failed, nothing waiting, or
// one button per waiting lot. Running comes first so that the result of an earlier read is not
// shown during a new one.
QWidget *OutturnStatementsScreen::pendingPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("pendingLotsPanel"));
    panel->setMaximumWidth(520);
    // The panel is added centred, so without a minimum width it would shrink to its size hint. The
    // minimum is the page width less 40, held between 280 and 520: a page of 400 gives 360, one of
    // 300 gives 280 and one of 900 gives 520.
    panel->setMinimumWidth(qMin(520, qMax(280, m_contentPage->width() - 40)));
    auto *column = Kit::column(panel, {0, 0, 0, 0}, 8);
    if (m_pending->isRunning()) {
        column->addWidget(new BusySpinner(18, QColor(AppTheme::Palette::teal700)), 0, Qt::AlignHCenter);
        return panel;
    }
    if (m_pending->error()) {
        // A lookup that failed is not a claim that nothing waits.
        column->addWidget(new AppErrorStateView(QStringLiteral("Could not load the lots waiting for a MOS"),
                                                UserErrorText::classifyLoad(m_pending->error(),
                                                                            QStringLiteral("Outturn pending lots")),
                                                [this] { reload(); }));
        return panel;
    }
    if (m_pending->value().isEmpty()) {
        column->addWidget(DryMillDirectory::text(QStringLiteral("No completed milling lots are waiting for a MOS."),
                                         AppTheme::sheet(QStringLiteral("color: %slate500;")), QStringLiteral("noPendingLots")));
        return panel;
    }
    column->addWidget(DryMillDirectory::text(QStringLiteral("Ready to issue MOS"), QStringLiteral("font-weight: 700;")));
    for (const QVariantMap &row : m_pending->value()) {
        const QString lotId = statementText(row, "aggregate_lot_id");
        const bool issuing = m_issuingLotId && !lotId.isEmpty() && *m_issuingLotId == lotId;
        auto *button = new QPushButton;
        button->setObjectName(QStringLiteral("issueMos"));
        button->setProperty("lotId", lotId);
        // Only the lot in progress is disabled. Taps on the others are ignored by
        // issueOutturnForLot() until it is done.
        button->setEnabled(!issuing);
        button->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { text-align: left; border: 1px solid %slate300; border-radius: 10px; "
                                             "background: white; padding: 0; }")));
        auto *row_ = Kit::row(button, {12, 8, 12, 8});
        auto *texts = Kit::column(nullptr, 2);
        auto *code = new QLabel(statementText(row, "lot_code", QStringLiteral("Lot")));
        code->setStyleSheet(QStringLiteral("font-weight: 700;"));
        texts->addWidget(code);
        auto *meta = new QLabel(fixed(number(row.value(QStringLiteral("total_clean_green_kg"))), 0)
                                + QStringLiteral(" kg clean green · ")
                                + releasedLinesText(IntakeNumbers::wholeOr(row.value(QStringLiteral("released_grade_count")), 0)));
        meta->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 12px;")));
        texts->addWidget(meta);
        row_->addLayout(texts, 1);
        if (issuing) {
            row_->addWidget(new BusySpinner(16, QColor(AppTheme::Palette::teal700)));
        } else {
            auto *caption = new QLabel(QStringLiteral("Issue MOS"));
            caption->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %teal700; font-weight: 700;")));
            row_->addWidget(caption);
        }
        // A push button takes its size hint from its own text and icon, not from a layout placed
        // on it, and this one has no text. The height is therefore set from the layout, once its
        // children are in, or the two lines could be cut off.
        button->setMinimumHeight(row_->sizeHint().height());
        connect(button, &QPushButton::clicked, this, [this, row] { issueOutturnForLot(row); });
        column->addWidget(button);
    }
    return panel;
}

// Marks the lot, renders, makes the call, reports the result, reloads after a success, then
// unmarks and renders again. The lot is taken by value, so the coroutine keeps it across its waits
// even when the button that was tapped is rebuilt.
QCoro::Task<> OutturnStatementsScreen::issueOutturnForLot(QVariantMap pendingLot)
{
    const QString lotId = statementText(pendingLot, "aggregate_lot_id");
    // One lot at a time: a tap is dropped while another call is under way, and so is one on a lot
    // without an id.
    if (lotId.isEmpty() || m_issuingLotId)
        co_return;
    QPointer<OutturnStatementsScreen> self(this);
    AppState *state = &m_state;
    m_issuingLotId = lotId;
    render();
    QVariantMap reply;
    // Turns a thrown error into a value, so the steps after it run in either case. The lambda uses
    // locals of this coroutine and no member, as the screen may be deleted during the call.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        reply = co_await state->issueDryMillOutturnStatement(lotId);
    });
    if (!self)
        co_return;
    if (failure) {
        AppToast::show(this, DryMillErrorText::shown(failure),
                       AppToastOptions{std::chrono::milliseconds(4000), {}, AppToastType::error});
    } else {
        AppToast::show(this, QStringLiteral("Issued ") + statementText(reply, "statement_number", QStringLiteral("MOS"))
                                 + QStringLiteral(" for ") + statementText(pendingLot, "lot_code", QStringLiteral("lot"))
                                 + QStringLiteral("."),
                       AppToastOptions{std::chrono::milliseconds(4000), {}, AppToastType::info});
        // The lot stays marked until the reload ends, so its button cannot be used again on the
        // old list of waiting lots.
        co_await reload();
        if (!self)
            co_return;
    }
    // Reached after a failure too, which makes the button usable for another try.
    m_issuingLotId.reset();
    render();
}

// Dismisses an earlier dialog first, so that one document is shown at a time. The dialog holds its
// own copy of the row, so a later reload does not change it.
void OutturnStatementsScreen::openStatementDetail(const QVariantMap &statement)
{
    if (m_dialog)
        m_dialog->reject();
    m_dialog = new OutturnStatementDetailDialog(statement, this);
    m_dialog->open();
}

// Opens the focused lot's statement without a tap, once per screen. It looks among the shown rows,
// so search and chip limit it too.
void OutturnStatementsScreen::maybeOpenFocusedStatement(const QList<QVariantMap> &shown)
{
    const QString focus = m_focusLotId.trimmed();
    if (m_focusedOpened || !m_openDetail || focus.isEmpty())
        return;
    std::optional<QVariantMap> target;
    for (const QVariantMap &row : shown) {
        if (statementText(row, "aggregate_lot_id") == focus) {
            target = row;
            break;
        }
    }
    if (!target && !shown.isEmpty())
        target = shown.first();
    // The flag is still unset here, so a later render that has rows can open the dialog.
    if (!target)
        return;
    // Set now and not in the timer, because another render may come before the timer fires and
    // would queue a second dialog.
    m_focusedOpened = true;
    QPointer<OutturnStatementsScreen> self(this);
    const QVariantMap row = *target;
    // A zero timer waits for the event loop, so the current render finishes before the dialog
    // opens. With the screen as context, Qt drops the call if the screen is destroyed first.
    QTimer::singleShot(0, this, [self, row] {
        if (self)
            self->openStatementDetail(row);
    });
}
