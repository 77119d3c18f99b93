/*
 * Shows the loaded quarantine rows as searchable cards and lets one lot at a time be recorded as
 * disposed. Loading, page building and filtering are separate stages: the load object holds the
 * rows, buildBody makes the header and an empty grid host from them, and buildGrid fills that host
 * with the rows matching m_query. A new search or column count repeats just the last stage, while
 * crossing the wide limit repeats the last two. Disposal runs as a coroutine that waits for a
 * dialog, then for the application state, and starts a new load when it succeeds.
 */
#include "screens/processing/quarantined_coffee_screen.h"

#include "l10n/user_error_text.h"
#include "screens/processing/processor_desk_widgets.h"
#include "services/app_state.h"
#include "services/processing/processing_figures.h"
#include "services/processing/processor_desk_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_answer_row.h"
#include "widgets/page_state_stack.h"
#include "widgets/processing/header_pill.h"
#include "widgets/processing/processing_list_states.h"
#include "widgets/processing/processing_screen_loads.h"
#include "widgets/processing/processing_search_field.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/toast_widget.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

#include <memory>

namespace {

namespace Rules = ProcessorDeskRules;
using ProcessorDesk::label;

// Compared with the width of the whole window, not of this widget; see updateLayoutMetrics.
constexpr int kQuarantineWide = 800;
// Includes the side padding: at the full 1440 with a padding of 24 on each side, 1392 remain for
// the cards.
constexpr int kQuarantineMaxContent = 1440;

// Reads one field of a row for display and puts the fallback in its place when the text comes out
// empty. Each caller passes its own wording, so a lot without a code is "Rejected Lot" on the card
// but "Quarantined Lot" in the dialog.
QString quarantineText(const QVariantMap &row, const char *key, const char *fallback)
{
    const QString value = ProcessingFigures::text(row.value(QLatin1String(key)));
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

// The disposal dialog's body; the typed reason is kept in `reason` as it changes.
ResponsiveModal::BodyBuilder quarantineDisposalBody(std::shared_ptr<QString> reason)
{
    // The builder holds its own share of the string, as does disposeLot. The typed text can
    // therefore still be read after the dialog and its field are gone.
    return [reason](ResponsiveModal *modal) -> QWidget * {
        auto *body = new QWidget(modal);
        body->setObjectName(QStringLiteral("disposalDialog"));
        auto *column = Kit::column(body, {24, 8, 24, 20}, 12);
        QLabel *text = label(QStringLiteral("Record physical disposal or decommissioning of this quarantined batch. "
                                            "This action is permanently logged."),
                             "disposalText", 13, 400, AppTheme::Css::slate600, body);
        text->setWordWrap(true);
        column->addWidget(text);
        column->addWidget(label(QStringLiteral("Disposal reason / authorization"), "disposalReasonLabel", 13, 600,
                                AppTheme::Css::slate900, body));
        auto *field = new QPlainTextEdit(body);
        field->setObjectName(QStringLiteral("disposalReason"));
        field->setPlaceholderText(QStringLiteral("e.g., Severe mould defect, destroyed per health regulation..."));
        // The field's height follows its font: with a line spacing of 17 it lies between 2 * 17 +
        // 20 = 54 and 4 * 17 + 20 = 88 pixels. Longer reasons scroll inside it.
        const int line = field->fontMetrics().lineSpacing();
        field->setMinimumHeight(2 * line + 20);
        field->setMaximumHeight(4 * line + 20);
        // Copies the whole text on each change, so the shared string is current at the moment the
        // dialog closes and nobody has to ask the widget for it.
        QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, reason] { *reason = field->toPlainText(); });
        // Once a reason is typed a stray press outside the dialog does not throw it away.
        QObject::connect(field, &QPlainTextEdit::textChanged, modal, [modal] { modal->setDismissible(false); });
        column->addWidget(field);
        QPushButton *cancel = Kit::textButton(QStringLiteral("Cancel"), body);
        cancel->setObjectName(QStringLiteral("disposalCancel"));
        auto *confirm = new QPushButton(QStringLiteral("Confirm Disposal"), body);
        confirm->setObjectName(QStringLiteral("disposalConfirm"));
        confirm->setCursor(Qt::PointingHandCursor);
        confirm->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: %red600; color: white; border: none;"
                                              " border-radius: 10px; padding: 0 18px; font-weight: 600; }")));
        // The confirm button is not tied to the reason here. disposeLot checks the reason once the
        // dialog has given its answer.
        Kit::addAnswerRow(column, modal, cancel, confirm);
        return body;
    };
}

} // namespace

QuarantinedCoffeeScreen::QuarantinedCoffeeScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_load(new QuarantinedCoffeeLoad(this))
{
    auto *column = Kit::screenColumn(this, QStringLiteral("QuarantinedCoffeeScreen"), "slate50");
    column->addWidget(
        ProcessorDesk::backBar(this, QStringLiteral("Quarantined Coffee"), QStringLiteral("quarantineBack")).bar);

    m_pages = ProcessorDesk::loadPages("quarantinePages", this);
    m_scroll = ProcessorDesk::scrollArea("quarantineContent", m_pages);
    // Works in both layouts; the narrow header has no refresh button, so there the gesture is the
    // way to reload a list that is already showing.
    ProcessorDesk::enablePullToRefresh(m_scroll, [this] { reload(); });
    m_pages->setContent(m_scroll);
    column->addWidget(m_pages, 1);

    // A failed load shows no count and no "Disposal Protocol: Clear": the quarantine is
    // unknown, not empty.
    m_pages->follow(m_load,
                    {QStringLiteral("Could not load the quarantined coffee."), QString(),
                     [this] { reload(); }, [this] { buildBody(); }, [this] { Q_EMIT loadFinished(); }});
    // Comes last because the pages already follow the load by now, so the outcome of this first
    // load finds its callbacks in place.
    reload();
}

QuarantinedCoffeeScreen::~QuarantinedCoffeeScreen() = default;

// Used for the first load, the pull gesture, the refresh button, the retry action and after a
// disposal. The page is not touched here: it is rebuilt through the callbacks handed to follow in
// the constructor.
void QuarantinedCoffeeScreen::reload()
{
    m_load->reload(m_state);
}

// Works out the layout from two different widths. The wide or narrow form follows the window,
// while the column count follows the room this screen really has. In a window of 1000 where the
// screen gets 700, the form is wide with a padding of 24, and the columns are chosen for 700 - 48
// = 652.
void QuarantinedCoffeeScreen::updateLayoutMetrics()
{
    const QWidget *w = window();
    // window() is the top-level widget that contains this screen, or the screen itself when it has
    // no parent window.
    m_wide = (w ? w->width() : width()) >= kQuarantineWide;
    const int pad = m_wide ? 24 : 16;
    // Capped like the body in buildBody; otherwise a very broad window would ask for columns the
    // centred body has no room for.
    const int available = qMin(width(), kQuarantineMaxContent);
    m_columns = ProcessingFigures::cardColumns(available - 2 * pad);
}

void QuarantinedCoffeeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Before a successful load there is no list to lay out again. Nothing is lost by returning
    // early, since buildBody takes the measurements itself when the rows arrive.
    if (m_load->status() != ProcessingLoadBase::Status::succeeded)
        return;
    // The old values are kept so that only the part that changed is rebuilt. A new column count
    // redeals the cards and leaves the search field with its cursor alone; a new wide or narrow
    // form needs another header, and buildBody then refills the grid as well.
    const bool wasWide = m_wide;
    const int wasColumns = m_columns;
    updateLayoutMetrics();
    if (wasWide != m_wide)
        buildBody();
    else if (wasColumns != m_columns)
        buildGrid();
}

// Replaces the whole scrolled page, header included. The search survives because it lives in
// m_query and is written into the new field.
void QuarantinedCoffeeScreen::buildBody()
{
    // Must run before anything is built: m_wide picks the header and paddings below, and m_columns
    // is read by buildGrid at the end.
    updateLayoutMetrics();
    if (m_body)
        m_body->deleteLater();
    const QList<QVariantMap> &rows = m_load->value();
    auto *outer = new QWidget(m_scroll);
    outer->setObjectName(QStringLiteral("quarantineOuter"));
    auto *outerRow = Kit::row(outer, {0, 0, 0, 0});
    auto *body = new QWidget(outer);
    body->setObjectName(m_wide ? QStringLiteral("quarantineWide") : QStringLiteral("quarantineNarrow"));
    body->setMaximumWidth(kQuarantineMaxContent);
    // Centred, and no wider than the page allows.
    outerRow->addStretch(1);
    // The large stretch gives the body nearly all the width until it reaches its maximum; the
    // outer stretches then share the rest. On a page of 1640 the body stays at 1440 and about 100
    // is left on each side.
    outerRow->addWidget(body, 1000);
    outerRow->addStretch(1);
    auto *column = new QVBoxLayout(body);
    // The same 24 and 16 as in updateLayoutMetrics. Change both together, or the column count is
    // worked out for a width the cards do not have.
    const int pad = m_wide ? 24 : 16;
    const int vpad = m_wide ? 20 : 12;
    column->setContentsMargins(pad, vpad, pad, vpad);
    column->setSpacing(16);

    QFrame *header = ProcessorDesk::card("quarantineHeader", body);
    auto *headerColumn = Kit::column(header, {20, 16, 20, 16}, 12);
    if (m_wide) {
        auto *top = Kit::row(nullptr, 12);
        top->addWidget(Kit::iconBadge(QStringLiteral("warning"), QColor(AppTheme::Palette::red600), QColor(AppTheme::Palette::red100),
                                      40, header));
        // The title and its two pills share the row; where the row is short of room the
        // title wraps, so the pills keep their whole labels.
        QLabel *title = label(QStringLiteral("Quarantined & Rejected Inventory"), "quarantineTitle", 18, 700, AppTheme::Css::slate900,
                              header);
        title->setWordWrap(true);
        top->addWidget(title, 1);
        // Built from the loaded rows rather than the matching ones. Typing a search only rebuilds
        // the grid, so this figure stays as it is.
        auto *count = new HeaderPill(QColor(AppTheme::Palette::red50), QColor(AppTheme::Palette::red700), QStringLiteral("inventory"),
                                     Rules::quarantineCountText(rows), header);
        count->setObjectName(QStringLiteral("quarantineCountPill"));
        count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        top->addWidget(count, 0, Qt::AlignVCenter);
        // A single loaded row is enough for "Action Pending", even while the search hides its
        // card.
        const bool clear = rows.isEmpty();
        auto *protocol = new HeaderPill(clear ? QColor(AppTheme::Palette::teal50) : QColor(AppTheme::Palette::blue50),
                                        clear ? QColor(AppTheme::Palette::teal700) : QColor(AppTheme::Palette::blue700),
                                        clear ? QStringLiteral("verified_user") : QStringLiteral("checklist"),
                                        clear ? QStringLiteral("Disposal Protocol: Clear")
                                              : QStringLiteral("Disposal Protocol: Action Pending"),
                                        header);
        protocol->setObjectName(QStringLiteral("quarantineProtocolPill"));
        protocol->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        top->addWidget(protocol, 0, Qt::AlignVCenter);
        QToolButton *refresh = Kit::toolIconButton(QStringLiteral("refresh"), 22, AppTheme::Palette::slate800,
                                                   QStringLiteral("Refresh Quarantine"),
                                                   QStringLiteral("quarantineRefresh"), header);
        connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
        top->addWidget(refresh, 0, Qt::AlignTop);
        headerColumn->addLayout(top);
    } else {
        auto *banner = Kit::row(nullptr, 10);
        banner->addWidget(AppIcon::label(QStringLiteral("warning"), 20, QColor(AppTheme::Palette::red600), header), 0, Qt::AlignTop);
        QLabel *text = label(QStringLiteral("Quarantined Coffee · Authorize destruction or disposal of sub-standard lots."),
                             "quarantineBanner", 13, 600, AppTheme::Css::red900, header);
        text->setWordWrap(true);
        banner->addWidget(text, 1);
        headerColumn->addLayout(banner);
    }
    m_search = new ProcessingSearchField(QStringLiteral("Search quarantined lots by code, source lot, location..."), 46,
                                         header);
    m_search->setObjectName(QStringLiteral("quarantineSearch"));
    // Set before the signal is connected, so restoring the text cannot start a filter run while
    // m_gridHost still refers to the previous page.
    m_search->setText(m_query);
    // Only the stored query is trimmed; the field is not written back while the user types. With
    // "AB " in the field the filter looks for "AB" and the space stays, so a second word can
    // follow.
    connect(m_search, &ProcessingSearchField::queryChanged, this, [this](const QString &query) {
        m_query = query.trimmed();
        buildGrid();
    });
    headerColumn->addWidget(m_search);
    column->addWidget(header);

    // The host stays in place while its contents are swapped, which keeps a rebuild of the cards
    // away from the header above it.
    m_gridHost = new QWidget(body);
    m_gridHost->setObjectName(QStringLiteral("quarantineGrid"));
    column->addWidget(m_gridHost, 1);
    // The scroll area takes ownership of the new page. m_search and m_gridHost already refer to
    // widgets inside it by this point.
    m_scroll->setWidget(outer);
    m_body = outer;
    buildGrid();
}

// Filters the loaded rows by m_query and shows either their cards or one of two messages. It loads
// nothing, so it can be called as often as the search changes.
void QuarantinedCoffeeScreen::buildGrid()
{
    // Empty until the first page has been built. A query set earlier is kept in m_query and
    // applied when buildBody gets here.
    if (!m_gridHost)
        return;
    // Deletion is deferred because the call can come from a child of this very host: "Clear
    // search" leads here through setQuery, and its button must outlive its own click. Only direct
    // children are listed, since deeper widgets go with their parents.
    for (QWidget *child : m_gridHost->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->deleteLater();
    const QList<QVariantMap> &rows = m_load->value();
    // Matching rows keep the order in which they were loaded.
    m_shown.clear();
    for (const QVariantMap &row : rows)
        if (Rules::quarantineMatches(row, m_query))
            m_shown.append(row);

    QList<QWidget *> cards;
    if (!m_shown.isEmpty()) {
        for (const QVariantMap &row : std::as_const(m_shown))
            cards.append(buildCard(row, m_gridHost));
        ProcessorDesk::dealColumns(m_gridHost, cards, m_columns, 16);
        return;
    }
    auto *state = new QWidget(m_gridHost);
    auto *column = Kit::column(state, {24, 32, 24, 32}, 10);
    // Decided by the loaded rows, not the matching ones. With five rows loaded and none matching,
    // the message is about the search; with no rows loaded, the quarantine is reported empty even
    // if a query is set.
    if (rows.isEmpty()) {
        state->setObjectName(QStringLiteral("quarantineEmpty"));
        column->addWidget(AppIcon::label(QStringLiteral("verified_user"), 52, QColor(AppTheme::Palette::teal700), state), 0,
                          Qt::AlignHCenter);
        QLabel *title = label(QStringLiteral("No coffee is currently in quarantine."), "quarantineEmptyTitle", 16, 700,
                              AppTheme::Css::slate900, state);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        column->addWidget(title);
        QLabel *text = label(QStringLiteral("Sub-standard, defective, or quarantined batches will appear here when "
                                            "isolated during QA checks."),
                             "quarantineEmptyText", 13, 400, AppTheme::Css::slate500, state);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
    } else {
        state->setObjectName(QStringLiteral("quarantineNoResults"));
        column->addWidget(AppIcon::label(QStringLiteral("search_off"), 52, QColor(AppTheme::Palette::amber600), state), 0,
                          Qt::AlignHCenter);
        QLabel *title = label(QStringLiteral("No quarantined lots match \"") + m_query + QLatin1Char('"'),
                              "quarantineNoResultsTitle", 16, 700, AppTheme::Css::slate900, state);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        column->addWidget(title);
        QLabel *text = label(QStringLiteral("Check for typos or search by lot code, source lot, or location."),
                             "quarantineNoResultsText", 13, 400, AppTheme::Css::slate500, state);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        QPushButton *clear = Kit::secondaryButton(QStringLiteral("Clear search"), state);
        clear->setObjectName(QStringLiteral("quarantineClearSearch"));
        // Goes through setQuery so that the text in the search field is cleared along with the
        // filter.
        connect(clear, &QPushButton::clicked, this, [this] { setQuery(QString()); });
        column->addWidget(clear, 0, Qt::AlignHCenter);
    }
    // The message is dealt as one item in a single column, whatever m_columns says, so it gets the
    // full width of the grid.
    ProcessorDesk::dealColumns(m_gridHost, {state}, 1, 16);
}

// Builds one card from a row. Missing texts get a neutral wording instead of leaving a gap, and
// the row itself is handed on to the disposal.
QWidget *QuarantinedCoffeeScreen::buildCard(const QVariantMap &row, QWidget *parent)
{
    QFrame *card = ProcessorDesk::card("quarantineCard", parent);
    // columnsOfCards reads this property back from the laid-out cards, so its name and the card's
    // object name must match the ones used there.
    card->setProperty("rejectedCoffeeLotId", ProcessingFigures::text(row.value(QStringLiteral("rejected_coffee_lot_id"))));
    // No margins here, so the red strip reaches the card's edges; the padding belongs to the inner
    // column.
    auto *outer = Kit::column(card, {0, 0, 0, 0}, 0);
    auto *strip = new QFrame(card);
    strip->setObjectName(QStringLiteral("quarantineCardStrip"));
    strip->setFixedHeight(4);
    strip->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %red600; border: none; border-top-left-radius: 16px;"
                                        " border-top-right-radius: 16px;")));
    outer->addWidget(strip);
    auto *column = Kit::column(nullptr, {18, 14, 18, 14}, 10);
    outer->addLayout(column);

    auto *top = new QHBoxLayout();
    auto *badge = new HeaderPill(QColor(AppTheme::Palette::red50), QColor(AppTheme::Palette::red700), QStringLiteral("warning"),
                                 QStringLiteral("Quarantined Hold"), card);
    badge->setObjectName(QStringLiteral("quarantineCardBadge"));
    top->addWidget(badge);
    top->addStretch(1);
    QLabel *weight = Kit::chip(Rules::quarantineWeightText(row), QColor(AppTheme::Palette::slate700), QColor(AppTheme::Palette::slate100), card);
    weight->setObjectName(QStringLiteral("quarantineCardWeight"));
    top->addWidget(weight);
    column->addLayout(top);

    auto *titleRow = Kit::row(nullptr, 10);
    titleRow->addWidget(AppIcon::label(QStringLiteral("block"), 22, QColor(AppTheme::Palette::red600), card), 0, Qt::AlignTop);
    auto *titles = Kit::column(nullptr, 2);
    QLabel *title = label(quarantineText(row, "rejected_lot_code", "Rejected Lot"), "quarantineCardTitle", 15, 700,
                          AppTheme::Css::slate900, card);
    title->setWordWrap(true);
    titles->addWidget(title);
    const QString source = ProcessingFigures::text(row.value(QStringLiteral("source_lot_code")));
    QLabel *sourceLine = label(source.isEmpty() ? QStringLiteral("Isolated from production")
                                                : QStringLiteral("Source lot: ") + source,
                               "quarantineCardSource", 12, 400, AppTheme::Css::slate500, card);
    sourceLine->setWordWrap(true);
    titles->addWidget(sourceLine);
    titleRow->addLayout(titles, 1);
    column->addLayout(titleRow);

    QLabel *location = Kit::chip(quarantineText(row, "location_code", "Quarantine Store"), QColor(AppTheme::Palette::blue800),
                                 QColor(AppTheme::Palette::blue100), card);
    location->setObjectName(QStringLiteral("quarantineCardLocation"));
    column->addWidget(location, 0, Qt::AlignLeft);

    auto *divider = new QFrame(card);
    AppTheme::setRole(divider, AppTheme::Role::divider);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    auto *dispose = new QPushButton(QStringLiteral("Record Disposal"), card);
    dispose->setObjectName(QStringLiteral("quarantineDispose"));
    dispose->setCursor(Qt::PointingHandCursor);
    dispose->setIcon(AppIcon::icon(QStringLiteral("delete"), 18, Qt::white));
    dispose->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: %red600; color: white; border: none;"
                                          " border-radius: 10px; padding: 0 16px; font-weight: 600; }")));
    // The row is captured by value, as the card lives on after the reference passed to buildCard
    // has ended. The returned task is not kept: a QCoro task starts at once and runs to its end
    // without its handle.
    connect(dispose, &QPushButton::clicked, this, [this, row] { disposeLot(row); });
    column->addWidget(dispose, 0, Qt::AlignRight);
    return card;
}

// Sets the search from code, updating the field and the grid together. Text typed by the user
// takes the shorter path in buildBody, which leaves the field alone.
void QuarantinedCoffeeScreen::setQuery(const QString &query)
{
    m_query = query.trimmed();
    // There is no field before the first page is built; buildBody then fills it from m_query.
    if (m_search)
        m_search->showQuery(m_query);
    buildGrid();
}

// Reads the order from the widgets in the grid rather than from m_shown, so it reports how the
// cards were really dealt.
QList<QStringList> QuarantinedCoffeeScreen::columnsOfCards() const
{
    return ProcessorDesk::dealtColumns(m_gridHost, "rejectedCoffeeLotId", QStringLiteral("quarantineCard"));
}

// Asks for a reason, checks it, records the disposal and reloads. The row is taken by value
// because the coroutine still needs it after waiting, when the card it came from may have been
// replaced. disposalFinished is emitted for a cancelled, refused, failed or recorded disposal, but
// not when the screen has gone meanwhile.
QCoro::Task<> QuarantinedCoffeeScreen::disposeLot(QVariantMap row)
{
    // The screen can be destroyed during either wait below. After each one this pointer is checked
    // before a member is used or a signal emitted.
    QPointer<QuarantinedCoffeeScreen> self(this);
    AppState &state = m_state;
    // A new string for each dialog, so a reason typed for one lot never carries over to another.
    auto reason = std::make_shared<QString>();
    ResponsiveModalOptions options =
        DesktopModalHelper::fittedOptions(QStringLiteral("Record Lot Disposal"), QStringLiteral("delete"), 480);
    options.alwaysDialog = true;
    options.closeButton = false;
    options.subtitle = quarantineText(row, "rejected_lot_code", "Quarantined Lot");
    options.iconColor = QColor(AppTheme::Palette::red600);
    const ResponsiveModal::BodyBuilder body = quarantineDisposalBody(reason);
    // Set up before the wait, because the reason changes while the dialog is open. The condition
    // watches this dialog's text, although the message it removes was left by an earlier attempt.
    ToastWidget::dismissWhen(m_reasonRefusal, [reason] { return !Rules::disposalReasonError(*reason); });
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    if (!self)
        co_return;
    // No answer at all and an answer of false both count as cancelled.
    if (!answer || !answer->toBool()) {
        Q_EMIT disposalFinished();
        co_return;
    }
    // An empty result means the reason is acceptable. Otherwise nothing is recorded, and the
    // message is remembered so that the next dialog can take it away.
    if (const std::optional<QString> refused = Rules::disposalReasonError(*reason)) {
        m_reasonRefusal = AppSnackBar::showToned(this, *refused, AppSnackBar::Tone::error, std::chrono::milliseconds(4000));
        Q_EMIT disposalFinished();
        co_return;
    }
    const QString lotId = ProcessingFigures::text(row.value(QStringLiteral("rejected_coffee_lot_id")));
    // A failure comes back as a value instead of being thrown here, so the check for a destroyed
    // screen comes first on both outcomes. The reason is passed on exactly as typed.
    std::exception_ptr failure = co_await Awaited::failureOf(state.disposeRejectedCoffee(*reason, lotId));
    if (!self)
        co_return;
    // After a failure the list is not reloaded, so the card stays and the disposal can be tried
    // again.
    if (failure) {
        AppSnackBar::showToned(this, UserErrorText::actionMessage(failure, QStringLiteral("Processing")), AppSnackBar::Tone::error);
    } else {
        // The list is loaded anew instead of taking out the one card, so the count, the protocol
        // pill and the grid all come from the same rows.
        reload();
        AppSnackBar::showToned(this, QStringLiteral("Lot disposal logged successfully."), AppSnackBar::Tone::success,
                               std::chrono::milliseconds(4000));
    }
    // Does not wait for the reload started above, whose own end is told by loadFinished.
    Q_EMIT disposalFinished();
}
