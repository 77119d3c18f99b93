/*
 * Shows candidate batches as tickable cards and assigns the ticked ones to one lot, each with its
 * full live quantity. The constructor builds the fixed widgets, draws the loading state and starts
 * the availability load; after that, state changes are shown by calling render(), which rebuilds
 * the card list from the members. Ticks pass through setTicked() into m_selected, and submit()
 * joins those ids with m_available to form the request. m_loading, m_submitting and m_loadError
 * gate both ticking and submitting. The two coroutines may outlive the widget, so each checks a
 * guarded pointer after its await before touching members.
 */
#include "screens/aggregator/lots/batch_allocation_screen.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "navigation/leaving_top_bar.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/lots/lot_form_widgets.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/lots/lot_desk_rules.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

// Only declares the category; its single definition has to be in another source file, or linking
// fails.
Q_DECLARE_LOGGING_CATEGORY(lcLots)

BatchAllocationScreen::BatchAllocationScreen(AppState &state, QString lotId, QString lotCode, QList<BatchItem> candidates,
                                             QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_lotId(std::move(lotId))
    , m_lotCode(std::move(lotCode))
    , m_candidates(std::move(candidates))
{
    auto *frame = Kit::screenColumn(this, QStringLiteral("BatchAllocationScreen"), "slate50");
    const Kit::TopBar top = leavingTopBar(QStringLiteral("Allocate to ") + m_lotCode, this);
    QLabel *title = top.title;
    frame->addWidget(top.bar);
    // The title is cut with an ellipsis at 520 pixels, measured in its own font, so a long lot
    // code cannot stretch the bar. The bar may come without a title label, hence the null check.
    if (title)
        title->setText(title->fontMetrics().elidedText(QStringLiteral("Allocate to ") + m_lotCode, Qt::ElideRight, 520));
    // This layout has no parent until it is added to the frame at the end, so the widgets put in
    // it are given the screen as parent explicitly.
    auto *body = Kit::column(nullptr, {20, 14, 20, 16}, 10);
    body->addWidget(LotForm::text(QStringLiteral("Select one or more received batches. Each batch is assigned once, using its "
                                                 "full received weight and bag count."),
                                  "allocationHeader", this));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("allocationProgress"));
    // A range of 0 to 0 makes Qt draw a moving busy bar, as the load reports no progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    body->addWidget(m_progress);
    m_errorRow = new QWidget(this);
    m_errorRow->setObjectName(QStringLiteral("allocationErrorRow"));
    auto *errorLayout = Kit::row(m_errorRow, {0, 0, 0, 0});
    errorLayout->addWidget(AppIcon::label(QStringLiteral("error"), 18, QColor(AppTheme::Palette::red600), m_errorRow));
    errorLayout->addWidget(LotForm::text(QStringLiteral("Could not load live available stock."), "allocationError", m_errorRow, 13,
                                         AppTheme::Css::red700),
                           1);
    auto *retry = new QPushButton(QStringLiteral("Retry"), m_errorRow);
    retry->setObjectName(QStringLiteral("allocationRetry"));
    retry->setFlat(true);
    errorLayout->addWidget(retry);
    // The error is cleared and loading set before the redraw, so the row hides and the busy bar
    // returns before the new request starts.
    connect(retry, &QPushButton::clicked, this, [this] {
        m_loadError.reset();
        m_loading = true;
        render();
        loadAvailability();
    });
    body->addWidget(m_errorRow);
    m_empty = LotForm::text(QStringLiteral("No unallocated received batches are available. Batches already assigned to a lot "
                                           "cannot be allocated again."),
                            "allocationEmpty", this, 14, AppTheme::Css::slate500);
    m_empty->setAlignment(Qt::AlignCenter);
    body->addWidget(m_empty);
    auto *scroll = Kit::scrollArea(this);
    m_list = new QWidget(scroll);
    m_list->setObjectName(QStringLiteral("allocationList"));
    m_listColumn = Kit::column(m_list, {0, 0, 0, 0}, 10);
    scroll->setWidget(m_list);
    body->addWidget(scroll, 1);
    m_submit = LotForm::primary(LotDesk::allocateButtonText(0), "allocationSubmit", this);
    m_submit->setIcon(AppIcon::icon(QStringLiteral("inventory"), 18, Qt::white));
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    body->addWidget(m_submit);
    frame->addLayout(body, 1);
    // render() uses the progress bar, error row, list column, empty text and button without null
    // checks, so it can run only once all of them exist. m_loading starts as true, so this first
    // pass shows the busy bar and no cards.
    render();
    loadAvailability();
}

QCoro::Task<> BatchAllocationScreen::loadAvailability()
{
    // The page can be closed while the request runs. The guard, the state reference and the ids
    // are taken before the await, so nothing needs the widget on resuming until the guard has been
    // checked.
    QPointer<BatchAllocationScreen> self(this);
    AppState &state = m_state;
    QStringList ids;
    for (const BatchItem &batch : m_candidates)
        ids.append(batch.batchId);
    std::exception_ptr failure;
    QHash<QString, BatchAvailability> available;
    try {
        available = co_await state.loadBatchAllocationAvailability(ids);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcLots).noquote() << QStringLiteral("[AggregateLots] Allocation availability load failed: ")
                                               + DispatchErrorText::full(failure);
        qCWarning(lcLots).noquote() << "[AggregateLots] Allocation availability stack: rethrown to the page";
    }
    if (!self)
        co_return;
    if (failure)
        self->m_loadError = DispatchErrorText::message(failure);
    else
        self->m_available = available;
    // Loading ends on failure as well as success; otherwise the busy bar would stay and ticks
    // would remain blocked. The signal below is likewise emitted for both outcomes.
    self->m_loading = false;
    self->render();
    Q_EMIT self->availabilityApplied();
}

void BatchAllocationScreen::setTicked(const QString &batchId, bool ticked)
{
    // Ticks arrive through the event queue, so one may land after a submit or reload has begun; it
    // is dropped here, leaving the selection as it was.
    if (m_submitting || m_loading || m_loadError)
        return;
    // Keeping ids unique means a batch yields one entry in the request and the button's count
    // matches the number of ticked batches.
    if (ticked && !m_selected.contains(batchId))
        m_selected.append(batchId);
    if (!ticked)
        m_selected.removeAll(batchId);
    render();
}

void BatchAllocationScreen::render()
{
    m_progress->setVisible(m_loading);
    m_errorRow->setVisible(m_loadError.has_value());
    Kit::clearLayout(m_listColumn);
    int visible = 0;
    if (!m_loading) {
        for (const BatchItem &batch : std::as_const(m_candidates)) {
            // A candidate missing from the live answer gets no card. With three candidates and two
            // of them in m_available, two cards are drawn and the empty text stays hidden.
            const auto it = m_available.constFind(batch.batchId);
            if (it == m_available.constEnd())
                continue;
            ++visible;
            auto *card = Kit::styledFrame(m_list, QStringLiteral("allocationCard"), AppTheme::sheet(QStringLiteral("QFrame#allocationCard { background: white; border: 1px solid %slate200;"
                                               " border-radius: 14px; }")));
            auto *column = Kit::column(card, {14, 10, 14, 12});
            auto *check = new QCheckBox(batch.batchId, card);
            check->setObjectName(QStringLiteral("allocationCheck_") + batch.batchId);
            // The box is set before its toggled signal is connected, so restoring a tick during a
            // rebuild does not call setTicked() and start another rebuild.
            check->setChecked(m_selected.contains(batch.batchId));
            check->setEnabled(!m_submitting && !m_loading && !m_loadError);
            check->setStyleSheet(AppTheme::sheet(QStringLiteral("QCheckBox { font-size: 14px; font-weight: 700; color: %slate900; }")));
            const QString id = batch.batchId;
            // The cards are built again on a tick: leave the box's own signal first.
            connect(check, &QCheckBox::toggled, this,
                    [this, id](bool on) { QMetaObject::invokeMethod(this, [this, id, on] { setTicked(id, on); }, Qt::QueuedConnection); });
            column->addWidget(check);
            column->addWidget(LotForm::text(QString::number(batch.weight, 'f', 1) + QStringLiteral(" kg • ")
                                                + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), batch.bags, L10n::Noun::bag) + QStringLiteral(" available"),
                                            "allocationSubtitle", card, 12, AppTheme::Css::slate500));
            if (m_selected.contains(batch.batchId)) {
                auto *fields = Kit::row(nullptr, 16);
                // Builds one read-only column: caption, value and full-quantity note. The figures
                // come from the live availability entry, which submit() also reads.
                const auto field = [card](const QString &caption, const QString &value, const QString &full) {
                    auto *box = new QVBoxLayout();
                    box->addWidget(LotForm::caption(caption, card));
                    QLineEdit *edit = LotForm::line(QString(), "allocationField", card);
                    edit->setReadOnly(true);
                    edit->setText(value);
                    box->addWidget(edit);
                    box->addWidget(LotForm::text(full, "allocationFull", card, 11, AppTheme::Css::slate500));
                    return box;
                };
                fields->addLayout(field(QStringLiteral("Weight (kg)"), QString::number(it->weightKg, 'f', 1),
                                        QStringLiteral("Full batch quantity: ") + QString::number(it->weightKg, 'f', 1)
                                            + QStringLiteral(" kg")),
                                  1);
                fields->addLayout(field(QStringLiteral("Whole bags"), QString::number(it->bags),
                                        QStringLiteral("Full batch quantity: ") + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), it->bags, L10n::Noun::bag)),
                                  1);
                column->addLayout(fields);
            }
            m_listColumn->addWidget(card);
        }
        // The stretch takes up spare height so that a few cards stay at the top instead of
        // spreading out.
        m_listColumn->addStretch(1);
    }
    m_empty->setVisible(!m_loading && visible == 0);
    // The button stays enabled during loading and after a load error; submit() answers such a
    // click with a message.
    m_submit->setEnabled(!m_submitting);
    m_submit->setText(m_submitting ? QStringLiteral("Allocating…") : LotDesk::allocateButtonText(int(m_selected.size())));
}

QCoro::Task<> BatchAllocationScreen::submit()
{
    if (m_submitting)
        co_return;
    if (m_loading || m_loadError) {
        AppSnackBar::showToned(this, QStringLiteral("Wait for live available stock to load before allocating."),
                               AppSnackBar::Tone::error);
        co_return;
    }
    // Each ticked batch goes whole: the exact received quantity, not the rounded text.
    QList<BatchAllocationEntry> entries;
    // Entries follow the order of ticking. One id without live stock stops the whole submit before
    // anything is sent. A weight of 62.47 kg is shown as 62.5 but sent as 62.47.
    for (const QString &id : std::as_const(m_selected)) {
        const auto it = m_available.constFind(id);
        if (it == m_available.constEnd()) {
            AppSnackBar::showToned(this, QStringLiteral("One or more entries exceed the live available stock shown for that batch."),
                                   AppSnackBar::Tone::error);
            co_return;
        }
        entries.append({id, it->weightKg, it->bags});
    }
    if (entries.isEmpty()) {
        AppSnackBar::showToned(this, QStringLiteral("Select at least one batch and enter a positive weight and bag count for each."),
                               AppSnackBar::Tone::error);
        co_return;
    }
    // Set before the await so that a second click returns at the top, and drawn at once to disable
    // the button and boxes.
    m_submitting = true;
    render();
    QPointer<BatchAllocationScreen> self(this);
    AppState &state = m_state;
    const QString lotId = m_lotId;
    // The lambda captures by reference, which holds because lotId and entries live in this
    // coroutine's frame until the await ends. A thrown error comes back as a value, so logging and
    // cleanup follow one path.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await state.allocateBatchesToAggregateLot(lotId, entries);
    });
    if (failure) {
        qCWarning(lcLots).noquote() << QStringLiteral("[AggregateLots] Multi-batch allocation failed: ") + DispatchErrorText::full(failure);
        qCWarning(lcLots).noquote() << "[AggregateLots] Multi-batch allocation stack: rethrown to the page";
    }
    if (!self)
        co_return;
    self->m_submitting = false;
    if (failure) {
        QString text = DispatchErrorText::message(failure);
        // The prefix is 11 characters long including its trailing space, so "Bad state: Lot
        // closed" is shown as "Lot closed".
        if (text.startsWith(QLatin1String("Bad state: ")))
            text = text.mid(11);
        // The selection is kept after a failure, so the redraw brings back the same ticks and the
        // operator can submit again.
        self->render();
        AppSnackBar::showToned(self, text, AppSnackBar::Tone::error);
        co_return;
    }
    if (Navigator *navigator = SafeNavigation::navigatorOf(self))
        navigator->popWithResult(true);
}
