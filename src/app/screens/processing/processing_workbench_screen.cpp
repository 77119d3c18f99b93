/*
 * Shows processing work in three tabs built from two loads: incoming transfers fill the first,
 * while one set of lots is filtered twice to fill the runs and quality tabs. A started load puts
 * its tabs into the loading state, and a finished one replaces their contents with newly built
 * widgets or a failure page. Accepting, recording a stage, opening quality releases and resolving
 * a hold are coroutines started from buttons, cards or row clicks; they end in a reload when
 * something may have changed. Since the screen can be destroyed while a coroutine waits, each one
 * checks a guarded pointer before touching the screen again.
 */
#include "screens/processing/processing_workbench_screen.h"

#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/processing/processing_run_card.h"
#include "screens/processing/processor_desk_widgets.h"
#include "services/app_state.h"
#include "services/processing/facility_processing_floor.h"
#include "services/processing/processing_figures.h"
#include "services/processing/processor_desk_rules.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_answer_row.h"
#include "widgets/page_state_stack.h"
#include "widgets/processing/processing_screen_loads.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/toast_widget.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>

#include <memory>

namespace {

namespace Rules = ProcessorDeskRules;
using ProcessorDesk::label;

// Holds the one opener shared by all instances of the screen. It is empty until
// setStageSheetOpener() fills it, and run() takes an empty opener as the sign to navigate to the
// runs page instead. Returning a reference is what lets the setter replace it.
ProcessingWorkbenchScreen::StageSheetOpener &workbenchStageSheetOpener()
{
    static ProcessingWorkbenchScreen::StageSheetOpener opener;
    return opener;
}

QString workbenchText(const QVariantMap &row, const char *key)
{
    return ProcessingFigures::text(row.value(QLatin1String(key)));
}

// What the hold dialog collected when it closed.
struct WorkbenchHoldInput {
    // Starts as the first hold action, so confirming without touching the decision box still sends
    // a valid value. This needs holdActions() to have at least one entry.
    QString action = QString::fromLatin1(Rules::holdActions().first().value);
    QString reason;
    QString evidence;
};

QLineEdit *workbenchField(const char *name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setMinimumHeight(44);
    return field;
}

// The builder and the field handlers share ownership of the input, so the values stay readable
// after the dialog and its widgets are gone. resolveHold() depends on that, because it reads them
// once the modal has closed.
ResponsiveModal::BodyBuilder workbenchHoldBody(std::shared_ptr<WorkbenchHoldInput> input)
{
    return [input](ResponsiveModal *modal) -> QWidget * {
        auto *body = new QWidget(modal);
        body->setObjectName(QStringLiteral("holdDialog"));
        auto *column = Kit::column(body, {24, 8, 24, 20}, 10);
        column->addWidget(label(QStringLiteral("Decision"), "holdDecisionLabel", 13, 600, AppTheme::Css::slate900, body));
        auto *decision = new QComboBox(body);
        decision->setObjectName(QStringLiteral("holdDecision"));
        decision->setMinimumHeight(44);
        // The visible label and the value sent to the service are kept apart: the label is the
        // item text, the value its item data. Reordering or rewording the entries therefore does
        // not change what is sent for a given decision.
        for (const Rules::HoldAction &action : Rules::holdActions())
            decision->addItem(QString::fromUtf8(action.label), QString::fromLatin1(action.value));
        // Selected before the handler below is connected, so setting up the box does not write
        // back into the input.
        decision->setCurrentIndex(decision->findData(input->action));
        QObject::connect(decision, &QComboBox::currentIndexChanged, decision, [decision, input](int index) {
            // An index of -1 means the box has no selection; the last chosen action is then kept
            // instead of being replaced by an empty string.
            if (index >= 0)
                input->action = decision->itemData(index).toString();
        });
        column->addWidget(decision);
        column->addWidget(label(QStringLiteral("Reason"), "holdReasonLabel", 13, 600, AppTheme::Css::slate900, body));
        QLineEdit *reason = workbenchField("holdReason", body);
        // textChanged also fires when code sets the text, so the input mirrors the field in every
        // case. The lock on dismissing uses textEdited, which fires only for the user's own edits,
        // so filling the field from code would not lock the dialog.
        QObject::connect(reason, &QLineEdit::textChanged, reason, [input](const QString &t) { input->reason = t; });
        // Once something is typed a stray press outside the dialog does not throw it away.
        QObject::connect(reason, &QLineEdit::textEdited, modal, [modal] { modal->setDismissible(false); });
        column->addWidget(reason);
        column->addWidget(label(QStringLiteral("Evidence reference or file link"), "holdEvidenceLabel", 13, 600,
                                AppTheme::Css::slate900, body));
        QLineEdit *evidence = workbenchField("holdEvidence", body);
        QObject::connect(evidence, &QLineEdit::textChanged, evidence, [input](const QString &t) { input->evidence = t; });
        QObject::connect(evidence, &QLineEdit::textEdited, modal, [modal] { modal->setDismissible(false); });
        column->addWidget(evidence);
        QPushButton *cancel = Kit::textButton(QStringLiteral("Cancel"), body);
        cancel->setObjectName(QStringLiteral("holdCancel"));
        QPushButton *confirm = Kit::primaryButton(QStringLiteral("Confirm"), body);
        confirm->setObjectName(QStringLiteral("holdConfirm"));
        // Confirming does not check the fields here. resolveHold() takes a true answer as the
        // confirmation and applies the input rules after the dialog has closed.
        Kit::addAnswerRow(column, modal, cancel, confirm);
        return body;
    };
}

// One row of the Handoffs and Quality & Releases lists.
QFrame *workbenchListRow(const QString &title, const QString &subtitle, const char *name, QWidget *parent,
                         QHBoxLayout **trailing)
{
    // The layout handed back through trailing is the row's main line, not a separate area. Widgets
    // added to it land to the right of the texts, and index 0 is the place to the left of them.
    QFrame *row = ProcessorDesk::card(name, parent);
    auto *line = Kit::row(row, {16, 12, 16, 12}, 12);
    auto *texts = Kit::column(nullptr, 2);
    texts->addWidget(label(title, "workbenchRowTitle", 14, 700, AppTheme::Css::slate900, row));
    QLabel *sub = label(subtitle, "workbenchRowSubtitle", 12, 400, AppTheme::Css::slate500, row);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    // The stretch of 1 gives the texts all the spare width, which pushes whatever is added later
    // to the right edge. The line also takes ownership of this layout, which was created without a
    // parent.
    line->addLayout(texts, 1);
    *trailing = line;
    return row;
}

// Makes the empty list that a tab fills before passing it to QScrollArea::setWidget(). That call
// deletes the previous list, so each build starts from a new host and nothing may keep pointers
// into the old one. The layout has to be on the host before that call for the scroll area to show
// it properly.
QWidget *workbenchListHost(QScrollArea *scroll, QVBoxLayout **column)
{
    auto *host = new QWidget(scroll);
    host->setObjectName(QStringLiteral("workbenchList"));
    *column = new QVBoxLayout(host);
    (*column)->setContentsMargins(16, 16, 16, 16);
    (*column)->setSpacing(12);
    return host;
}

} // namespace

// Takes effect from the next run(); one already waiting on a sheet works with its own copy.
// Passing an empty opener brings back navigation to the runs page.
void ProcessingWorkbenchScreen::setStageSheetOpener(StageSheetOpener opener)
{
    workbenchStageSheetOpener() = std::move(opener);
}

// Builds the tab strip and one page stack per tab, connects the loads, and starts loading as the
// last step. An embedded screen leaves out the back bar.
ProcessingWorkbenchScreen::ProcessingWorkbenchScreen(AppState &state, bool embedded, int initialTab, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
    , m_loads(new ProcessingWorkbenchLoads(this))
{
    auto *column = Kit::screenColumn(this, QStringLiteral("ProcessingWorkbenchScreen"), "slate100");
    if (!embedded)
        column->addWidget(
            ProcessorDesk::backBar(this, QStringLiteral("Processing Workbench"), QStringLiteral("workbenchBack")).bar);
    auto *strip = Kit::styledFrame(this, QStringLiteral("workbenchTabStrip"), AppTheme::sheet(QStringLiteral("QFrame#workbenchTabStrip { background: white; border: none;"
                                        " border-bottom: 1px solid %slate200; }")));
    auto *stripRow = Kit::row(strip, {12, 0, 12, 0});
    m_tabs = new QTabBar(strip);
    m_tabs->setObjectName(QStringLiteral("workbenchTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_tabs->setStyleSheet(AppTheme::sheet(QStringLiteral(
        "QTabBar::tab { background: transparent; border: none; border-bottom: 2px solid transparent;"
        " padding: 12px 16px; color: %slate500; font-weight: 600; }"
        " QTabBar::tab:selected { color: %teal700; border-bottom: 2px solid %teal700; }")));
    // "&&" draws one ampersand: a single one would mark a mnemonic.
    for (const char *title : {"Handoffs", "Active Runs", "Quality && Releases"})
        m_tabs->addTab(QString::fromUtf8(title));
    stripRow->addWidget(m_tabs);
    stripRow->addStretch(1);
    column->addWidget(strip);

    m_tabPages = new QStackedWidget(this);
    m_tabPages->setObjectName(QStringLiteral("workbenchTabPages"));
    m_incomingPages = ProcessorDesk::loadPages("workbenchHandoffs", m_tabPages);
    m_runsPages = ProcessorDesk::loadPages("workbenchRuns", m_tabPages);
    m_qualityPages = ProcessorDesk::loadPages("workbenchQuality", m_tabPages);
    // The pages must be added in the order of the tab titles above, because the tab index is used
    // directly as the page index. Pulling to refresh on one tab reloads the data of all three.
    for (PageStateStack *pages : {m_incomingPages, m_runsPages, m_qualityPages}) {
        QScrollArea *scroll = ProcessorDesk::scrollArea("workbenchTabScroll", pages);
        ProcessorDesk::enablePullToRefresh(scroll, [this] { reload(); });
        pages->setContent(scroll);
        m_tabPages->addWidget(pages);
    }
    column->addWidget(m_tabPages, 1);
    connect(m_tabs, &QTabBar::currentChanged, m_tabPages, &QStackedWidget::setCurrentIndex);
    // The requested tab is clamped to the three that exist: -1 opens tab 0 and 5 opens tab 2.
    m_tabs->setCurrentIndex(qBound(0, initialTab, 2));
    // Needed because currentChanged stays silent when the index does not change: the bar already
    // stands on tab 0 after its first addTab(). Setting the page here keeps bar and page together
    // in that case too.
    m_tabPages->setCurrentIndex(m_tabs->currentIndex());

    // Both tabs go to loading together because they are cut from the same list of lots.
    connect(&m_loads->lots(), &ProcessingLoadBase::started, this, [this] {
        m_runsPages->showLoading();
        m_qualityPages->showLoading();
    });
    connect(&m_loads->incoming(), &ProcessingLoadBase::started, this, [this] { m_incomingPages->showLoading(); });
    connect(&m_loads->lots(), &ProcessingLoadBase::finished, this, [this] { onLotsFinished(); });
    connect(&m_loads->incoming(), &ProcessingLoadBase::finished, this, [this] { onIncomingFinished(); });
    // Must stay after the connections above, or a started signal sent during this call would be
    // missed and the tabs would not show that they are loading.
    reload();
}

ProcessingWorkbenchScreen::~ProcessingWorkbenchScreen() = default;

int ProcessingWorkbenchScreen::currentTab() const
{
    return m_tabs->currentIndex();
}

// Only the bar is set; the page follows through the currentChanged connection. QTabBar ignores an
// index outside its tabs, so the current tab then stays.
void ProcessingWorkbenchScreen::setCurrentTab(int index)
{
    m_tabs->setCurrentIndex(index);
}

void ProcessingWorkbenchScreen::reload()
{
    m_loads->reload(m_state);
}

// Whichever load finishes last announces loadsFinished. If the handoffs arrive while the lots are
// still running, nothing is emitted here and onLotsFinished() does it, and the other way round. A
// failed load counts as finished too.
void ProcessingWorkbenchScreen::onIncomingFinished()
{
    if (m_loads->incoming().status() == ProcessingLoadBase::Status::failed)
        m_incomingPages->showFailure(QStringLiteral("Could not load the handoffs."), m_loads->incoming().error(),
                                     [this] { reload(); });
    else
        buildIncomingTab();
    if (!m_loads->lots().isRunning())
        Q_EMIT loadsFinished();
}

void ProcessingWorkbenchScreen::onLotsFinished()
{
    if (m_loads->lots().status() == ProcessingLoadBase::Status::failed) {
        // One failed load leaves two tabs without data, so both get the same error under their own
        // wording, and retrying from either reloads everything.
        const std::exception_ptr error = m_loads->lots().error();
        m_runsPages->showFailure(QStringLiteral("Could not load the processing runs."), error, [this] { reload(); });
        m_qualityPages->showFailure(QStringLiteral("Could not load the lots awaiting quality."), error,
                                    [this] { reload(); });
    } else {
        buildActiveRunsTab();
        buildQualityTab();
    }
    if (!m_loads->incoming().isRunning())
        Q_EMIT loadsFinished();
}

QWidget *ProcessingWorkbenchScreen::emptyText(const QString &text, const char *name, QWidget *parent)
{
    QLabel *empty = label(text, name, 14, 500, AppTheme::Css::slate500, parent);
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    empty->setContentsMargins(24, 48, 24, 48);
    return empty;
}

// Rebuilds the whole list from the loaded transfers instead of updating rows, so an accepted or
// rejected handoff disappears once the following reload has delivered a list without it.
void ProcessingWorkbenchScreen::buildIncomingTab()
{
    auto *scroll = qobject_cast<QScrollArea *>(m_incomingPages->content());
    QVBoxLayout *column = nullptr;
    QWidget *host = workbenchListHost(scroll, &column);
    const QList<QVariantMap> &transfers = m_loads->incoming().value();
    if (transfers.isEmpty())
        column->addWidget(emptyText(QStringLiteral("No handoffs awaiting acceptance."), "workbenchHandoffsEmpty", host));
    for (const QVariantMap &transfer : transfers) {
        QHBoxLayout *trailing = nullptr;
        QFrame *row = workbenchListRow(Rules::handoffTitle(transfer), QStringLiteral("Verify and accept into Processing"),
                                       "workbenchHandoffRow", host, &trailing);
        QPushButton *reject = Kit::secondaryButton(QStringLiteral("Reject"), row);
        reject->setObjectName(QStringLiteral("workbenchReject"));
        // The transfer is captured by value because the list it comes from belongs to the load and
        // may be replaced while the button still exists. Reject and Accept share one method and
        // differ only in the flag.
        connect(reject, &QPushButton::clicked, this, [this, transfer] { accept(transfer, false); });
        trailing->addWidget(reject);
        QPushButton *acceptButton = Kit::primaryButton(QStringLiteral("Accept"), row);
        acceptButton->setObjectName(QStringLiteral("workbenchAccept"));
        connect(acceptButton, &QPushButton::clicked, this, [this, transfer] { accept(transfer, true); });
        trailing->addWidget(acceptButton);
        column->addWidget(row);
    }
    // Takes up the height left below the rows, so a short list stays at the top.
    column->addStretch(1);
    scroll->setWidget(host);
    m_incomingContent = host;
    m_incomingPages->showContent();
}

// The width that decides the number of card columns. The page stack may still have no width before
// it is first laid out, so the screen's own width stands in for it.
int ProcessingWorkbenchScreen::runTabWidth() const
{
    const int w = m_tabPages->width() > 0 ? m_tabPages->width() : width();
    return w;
}

void ProcessingWorkbenchScreen::buildActiveRunsTab()
{
    auto *scroll = qobject_cast<QScrollArea *>(m_runsPages->content());
    QVBoxLayout *column = nullptr;
    QWidget *host = workbenchListHost(scroll, &column);
    const QList<QVariantMap> runs = Rules::activeRuns(m_loads->lots().value());
    // Remembered so that resizeEvent() can tell whether a new width calls for a different number
    // of columns.
    m_runColumns = ProcessingFigures::cardColumns(runTabWidth());
    // Cleared before the branch because the old grid is deleted together with the old host further
    // down. With no runs left no new grid is made, and the member must not keep pointing at the
    // deleted one.
    m_runsGrid = nullptr;
    if (runs.isEmpty()) {
        column->addWidget(emptyText(QStringLiteral("No active processing runs."), "workbenchRunsEmpty", host));
    } else {
        auto *grid = new QWidget(host);
        grid->setObjectName(QStringLiteral("workbenchRunsGrid"));
        QList<QWidget *> cards;
        for (const QVariantMap &lot : runs) {
            // The floor's run card, without hover, dry-mill labels or a facility type: the
            // journey follows the lot's own profile.
            auto *card = new ProcessingRunCard(lot, false, false, std::nullopt, grid);
            // Marks the card with its lot so runColumns() can report which lot landed in which
            // column. The property name must match the one read there.
            card->setProperty("aggregateLotId", workbenchText(lot, "aggregate_lot_id"));
            connect(card, &ProcessingRunCard::run, this, [this](const QVariantMap &row) { run(row); });
            cards.append(card);
        }
        ProcessorDesk::dealColumns(grid, cards, m_runColumns, 14);
        column->addWidget(grid);
        m_runsGrid = grid;
    }
    column->addStretch(1);
    scroll->setWidget(host);
    m_runsContent = host;
    m_runsPages->showContent();
}

// Reads the arrangement back from the cards in the grid rather than from the loaded lots, so the
// result shows how they were really dealt.
QList<QStringList> ProcessingWorkbenchScreen::runColumns() const
{
    return ProcessorDesk::dealtColumns(m_runsGrid, "aggregateLotId");
}

void ProcessingWorkbenchScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // While the lots are loading or have failed, the tab shows that state. Rebuilding now would
    // end in showContent() and cover it with a list.
    if (m_loads->lots().status() != ProcessingLoadBase::Status::succeeded)
        return;
    // Cards are rebuilt only when the column count changes, so dragging the window edge within one
    // count leaves them alone. The rebuild uses the lots already loaded and sends no request.
    if (ProcessingFigures::cardColumns(runTabWidth()) != m_runColumns)
        buildActiveRunsTab();
}

void ProcessingWorkbenchScreen::buildQualityTab()
{
    auto *scroll = qobject_cast<QScrollArea *>(m_qualityPages->content());
    QVBoxLayout *column = nullptr;
    QWidget *host = workbenchListHost(scroll, &column);
    const QList<QVariantMap> lots = Rules::qualityLots(m_loads->lots().value());
    if (lots.isEmpty())
        column->addWidget(emptyText(QStringLiteral("No lots awaiting quality approval."), "workbenchQualityEmpty", host));
    for (const QVariantMap &lot : lots) {
        // Being held decides the text, the icon and the object name of the row. The name matters
        // beyond styling: eventFilter() uses it to choose between the hold dialog and the quality
        // page.
        const bool held = Rules::isHeld(lot);
        const QString code = workbenchText(lot, "lot_code");
        QHBoxLayout *trailing = nullptr;
        QFrame *row = workbenchListRow(code.isEmpty() ? QStringLiteral("Processing lot") : code,
                                       held ? QStringLiteral("This lot is held and needs a manager decision.")
                                            : QStringLiteral("Dried lot ready for final quality, grade outputs, and "
                                                             "release."),
                                       held ? "workbenchHeldRow" : "workbenchAwaitingRow", host, &trailing);
        auto *line = static_cast<QHBoxLayout *>(trailing);
        // Inserted at index 0 to stand before the texts; the chevron below is appended and so ends
        // up at the right edge.
        line->insertWidget(0, AppIcon::label(held ? QStringLiteral("pause_circle") : QStringLiteral("check_circle"), 24,
                                             held ? QColor(AppTheme::Palette::amber600) : QColor(AppTheme::Palette::green600), row));
        QLabel *forward = AppIcon::label(QStringLiteral("chevron_right"), 22, QColor(AppTheme::Palette::slate500), row);
        forward->setObjectName(QStringLiteral("workbenchQualityForward"));
        trailing->addWidget(forward);
        // A press anywhere on the row opens what it leads to.
        row->setCursor(Qt::PointingHandCursor);
        // Carries the lot to eventFilter(), which gets just the watched object and reads the lot
        // back from this property.
        row->setProperty("lot", lot);
        // A QFrame has no clicked signal, so the screen watches the row's mouse events itself.
        row->installEventFilter(this);
        column->addWidget(row);
    }
    column->addStretch(1);
    scroll->setWidget(host);
    m_qualityContent = host;
    m_qualityPages->showContent();
}

// Turns a left-button release on a quality row into a click. Matching by object name means that
// renaming the rows in buildQualityTab() without changing the names here would leave them
// unresponsive.
bool ProcessingWorkbenchScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const QString name = watched->objectName();
        if (name == QLatin1String("workbenchHeldRow") || name == QLatin1String("workbenchAwaitingRow")) {
            auto *row = static_cast<QWidget *>(watched);
            auto *mouse = static_cast<QMouseEvent *>(event);
            // The position is checked because a widget keeps receiving the mouse until the button
            // is released. Pressing on a row, dragging off it and letting go therefore does
            // nothing.
            if (mouse->button() == Qt::LeftButton && row->rect().contains(mouse->position().toPoint())) {
                if (name == QLatin1String("workbenchHeldRow"))
                    resolveHold(row->property("lot").toMap());
                else
                    quality();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ProcessingWorkbenchScreen::showError(const std::exception_ptr &error)
{
    AppSnackBar::showToned(this, UserErrorText::actionMessage(error, QStringLiteral("Processing")), AppSnackBar::Tone::error);
}

// Sends the decision for one transfer, true to accept and false to reject. The transfer is taken
// by value so that it lives in the coroutine while the request runs, whatever happens to the
// button that started it.
QCoro::Task<> ProcessingWorkbenchScreen::accept(QVariantMap transfer, bool decision)
{
    QPointer<ProcessingWorkbenchScreen> self(this);
    AppState &state = m_state;
    const QString id = workbenchText(transfer, "transfer_id");
    QVariantMap reply;
    std::exception_ptr failure = co_await Awaited::failureOf(state.acceptLotForProcessing(decision, id), reply);
    if (!self)
        co_return;
    // After a failure the list is left as it is, with its buttons, so the user can try again
    // without waiting for a reload.
    if (failure) {
        showError(failure);
    } else {
        // The reply can say that the lot goes to mill dispatch instead of being processed here.
        // The user is told so, since the lot then does not turn up among the runs as they might
        // expect.
        if (FacilityProcessingFloor::isMillDispatchRelease(reply))
            AppSnackBar::showToned(this,
                                   QStringLiteral("This facility does not hull dry parchment. The lot is ready for mill "
                                                  "dispatch."),
                                   AppSnackBar::Tone::success, std::chrono::milliseconds(4000));
        reload();
    }
    Q_EMIT actionFinished();
}

// Records the next stage of a lot in one of two ways. With an opener set, it waits for the sheet
// and reloads if a stage was recorded. Without one, it opens the runs page and reloads when that
// page returns, whatever its result.
QCoro::Task<> ProcessingWorkbenchScreen::run(QVariantMap lot)
{
    QPointer<ProcessingWorkbenchScreen> self(this);
    AppState &state = m_state;
    // Copied, so replacing the shared opener while the sheet is open does not affect the call in
    // progress.
    const StageSheetOpener opener = workbenchStageSheetOpener();
    if (opener) {
        const bool recorded = co_await opener(this, state, lot);
        if (self && recorded)
            reload();
        if (self)
            Q_EMIT actionFinished();
        co_return;
    }
    if (Navigator *navigator = SafeNavigation::navigatorOf(this)) {
        // The callback runs when the pushed page returns, by which time this screen may be gone;
        // it therefore holds the guarded pointer and not a bare this.
        navigator->pushNamed(QStringLiteral("/aggregator/processing-runs"), QVariant(), [self](const QVariant &) {
            if (self)
                self->reload();
        });
    }
    // On the navigation path this is emitted right after the push and does not wait for the user
    // to come back. Without a navigator it is all that happens.
    Q_EMIT actionFinished();
}

// Opens the quality releases page for a row that is not held. The row's lot is not passed along,
// so the page opens the same way from each such row.
QCoro::Task<> ProcessingWorkbenchScreen::quality()
{
    QPointer<ProcessingWorkbenchScreen> self(this);
    if (Navigator *navigator = SafeNavigation::navigatorOf(this)) {
        navigator->pushNamed(QStringLiteral("/aggregator/quality-releases"), QVariant(), [self](const QVariant &) {
            if (self)
                self->reload();
        });
    }
    Q_EMIT actionFinished();
    // Nothing is awaited here, so this statement is what makes the function a coroutine and gives
    // it a task to return.
    co_return;
}

// Asks for a decision on a held lot, checks the input, sends it and reloads. A cancelled dialog,
// refused input and a failed request all leave the list unchanged, and each still emits
// actionFinished while the screen exists.
QCoro::Task<> ProcessingWorkbenchScreen::resolveHold(QVariantMap lot)
{
    QPointer<ProcessingWorkbenchScreen> self(this);
    AppState &state = m_state;
    auto input = std::make_shared<WorkbenchHoldInput>();
    ResponsiveModalOptions options =
        DesktopModalHelper::fittedOptions(QStringLiteral("Resolve Quality Hold"), QStringLiteral("hourglass"), 460);
    options.alwaysDialog = true;
    options.iconColor = QColor(AppTheme::Palette::amber600);
    const ResponsiveModal::BodyBuilder body = workbenchHoldBody(input);
    // Ties the refusal message left from an earlier attempt to the new input: its condition
    // becomes true once the reason and evidence now being typed pass the same rule that caused the
    // refusal. The lambda shares ownership of the input, so it can outlive this call.
    ToastWidget::dismissWhen(m_holdRefusal, [input] { return !Rules::holdInputError(input->reason, input->evidence); });
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    if (!self)
        co_return;
    // No answer, meaning the dialog was closed without a choice, and an answer of false are both
    // treated as a cancel; nothing is sent.
    if (!answer || !answer->toBool()) {
        Q_EMIT actionFinished();
        co_return;
    }
    if (const std::optional<QString> refused = Rules::holdInputError(input->reason, input->evidence)) {
        // Kept so that the next resolveHold() can dismiss this message when the new input is
        // acceptable.
        m_holdRefusal = AppSnackBar::showToned(this, *refused, AppSnackBar::Tone::error);
        Q_EMIT actionFinished();
        co_return;
    }
    QVariantList evidence;
    // The service call takes a list of evidence, and the dialog gives one entry. Spaces around it
    // are removed, so " QC-14 " is sent as "QC-14", while the reason goes out exactly as typed.
    evidence.append(QVariantMap{{QStringLiteral("reference"), input->evidence.trimmed()}});
    std::exception_ptr failure = co_await Awaited::failureOf(
        state.resolveProcessedLotHold(input->action, evidence, workbenchText(lot, "aggregate_lot_id"), input->reason));
    if (!self)
        co_return;
    if (failure)
        showError(failure);
    else
        reload();
    Q_EMIT actionFinished();
}
