/*
 * Shows one facility's live operations as four sections, each refilled from its own read. Two
 * reads (stock summary, dispatches) start at construction and on a pull refresh. The other two
 * (storage bins, disputes) start again on every redraw, which an AppState change queues. Each
 * group has its own generation counter, so an answer from an older round is dropped before it
 * reaches the page. Voiding a dispatch runs from a card button through a modal form into a
 * coroutine, with one flag on the screen keeping a second void from starting meanwhile.
 */
#include "screens/facility_admin/operations_monitor_screen.h"
#include "theme/palette.h"


#include "l10n/user_error_text.h"
#include "navigation/page_flow.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "screens/facility_admin/section_read.h"
#include "screens/facility_admin/staff_floor_widgets.h"
#include "services/app_state.h"
#include "services/exporter/exporter_errors.h"
#include "services/facility_admin/facility_admin_rules.h"
#include "services/facility_admin/staff_floor_rules.h"
#include "theme/app_theme.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_text_area.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr QRgb kMonitorBlue = AppTheme::Palette::blue600;
// Used twice: as the fixed width of a dispatch card, and less 150 as the room for its reference
// text, so 320 leaves 170 pixels before the text is elided. Changing it moves both.
constexpr int kMonitorDispatchCardWidth = 320;

QString monitorScreenText(const QVariant &value)
{
    // Looking up an absent key in a QVariantMap gives an invalid QVariant, so callers can pass the
    // lookup straight in without checking that the key exists; they get an empty string.
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString();
}

// Builds one figure card: icon, title taking the spare width, then the value in the same colour as
// the icon. The value label is named after the card with "Value" added, so "monitorHeldMetric"
// holds "monitorHeldMetricValue".
QFrame *monitorMetric(QWidget *parent, const QString &objectName, const QString &title, const QString &value, const QString &icon,
                      QRgb color)
{
    QFrame *card = Kit::card(parent, objectName, Kit::CardLooks::standard(), Kit::CardScope::objectName);
    auto *row = Kit::row(card, {16, 12, 16, 12}, 12);
    auto *mark = new QLabel(card);
    mark->setPixmap(AppIcon::pixmap(icon, 24, QColor::fromRgba(color)));
    row->addWidget(mark);
    row->addWidget(Kit::text(title, {14, 600, AppTheme::Palette::slate600}, card, Kit::TextLook::plain), 1);
    QLabel *figure = Kit::text(value, {20, 800, QColor::fromRgba(color)}, card, Kit::TextLook::plain);
    figure->setObjectName(objectName + QStringLiteral("Value"));
    // Without wrapping, the figure stays on one line and the stretching title gives way instead.
    figure->setWordWrap(false);
    row->addWidget(figure);
    return card;
}

// One of the two halves of the route, on either side of the truck. Only the height is fixed; both
// halves are added with stretch 1, so they share the free width equally, and the minimum of 12
// keeps a stub of line when the destination text is long.
QFrame *monitorLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(2);
    line->setMinimumWidth(12);
    line->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate300;")));
    return line;
}

// The first row of the inventory summary; an empty map when it has none.
QCoro::Task<QVariantMap> monitorFirstRow(QCoro::Task<QList<QVariantMap>> rows)
{
    // The task is taken by value, so it lives in this coroutine's frame while it is awaited. A
    // failed read throws here and passes on to whoever awaits this task, which is how the
    // summary's failure reaches SectionReads::settle.
    const QList<QVariantMap> summary = co_await std::move(rows);
    co_return summary.isEmpty() ? QVariantMap() : summary.first();
}

// One end of the route line.
QFrame *monitorDot(QWidget *parent)
{
    auto *dot = new QFrame(parent);
    dot->setObjectName(QStringLiteral("monitorRouteDot"));
    // An 8 by 8 square with a corner radius of 4, half its side, draws as a full circle. The size
    // and the radius have to change together.
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#monitorRouteDot { background: %slate400; border-radius: 4px; }")));
    return dot;
}

// The body of "Void Dispatch …": the warning, the reason, "Keep Active" and "Void Dispatch".
class MonitorVoidForm : public QWidget
{
public:
    // Only lays out the form and connects nothing: showVoidDialog wires both buttons, as it knows
    // the modal, the screen and the dispatch reference.
    explicit MonitorVoidForm(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("monitorVoidForm"));
        auto *column = Kit::column(this, {24, 4, 24, 20}, 12);
        column->addWidget(Kit::text(QStringLiteral("Voiding this dispatch will cancel the waybill and restore all linked harvest "
                                                   "batches back to active facility storage inventory."),
                                    {13, 400, AppTheme::Palette::slate600}, this, Kit::TextLook::plain));
        reason = Kit::addTextArea(column, QStringLiteral("Cancellation Reason *"), QStringLiteral("monitorVoidReason"), 2, this);
        reason->setPlaceholderText(QStringLiteral("e.g. Truck breakdown, seal broken before exit"));
        keep = StaffFloorWidgets::dismissButton(QStringLiteral("Keep Active"), QStringLiteral("monitorVoidKeep"), this);
        confirm = new Kit::BusyButton(QStringLiteral("Void Dispatch"), this);
        confirm->setObjectName(QStringLiteral("monitorVoidConfirm"));
        AppTheme::setRole(confirm, AppTheme::Role::dangerButton);
        StaffFloorWidgets::addButtonRow(column, keep, confirm);
    }

    // Locks both buttons while the void runs and shows the confirm button as busy; called with
    // false it opens them again, so the same form can be used for another try after a failure. The
    // reason field is not touched, so the typed text stays.
    void setVoiding(bool voiding)
    {
        keep->setEnabled(!voiding);
        confirm->setEnabled(!voiding);
        confirm->setBusy(voiding);
    }

    // Child widgets owned by this form through Qt's parent link; the pointers are public so that
    // the dialog code can read the text and connect the buttons. They are valid only as long as
    // the form lives.
    QPlainTextEdit *reason = nullptr;
    QPushButton *keep = nullptr;
    Kit::BusyButton *confirm = nullptr;
};

} // namespace

OperationsMonitorScreen::OperationsMonitorScreen(QWidget *parent)
    : OperationsMonitorScreen(AppState::instance(), parent)
{
}

// The state is kept as a reference, not owned, so it has to outlive the screen. The headings are
// built once here; later renders only empty and refill the four box layouts between them.
OperationsMonitorScreen::OperationsMonitorScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("operationsMonitorScreen"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    column->addWidget(PageFlow::topBar(this, QStringLiteral("Operations Monitor")));

    m_content = new QWidget(this);
    auto *body = Kit::column(m_content, {20, 16, 20, 20}, 12);
    m_metricsBox = Kit::column(nullptr, 10);
    body->addLayout(m_metricsBox);
    auto *transitHeading = Kit::row(nullptr, 8);
    auto *truck = new QLabel(m_content);
    truck->setPixmap(AppIcon::pixmap(QStringLiteral("local_shipping"), 20, QColor::fromRgba(AppTheme::Palette::green800)));
    transitHeading->addWidget(truck);
    transitHeading->addWidget(StaffFloorWidgets::heading(QStringLiteral("In-Transit Dispatches"), m_content), 1);
    body->addSpacing(6);
    body->addLayout(transitHeading);
    m_dispatchBox = new QVBoxLayout;
    body->addLayout(m_dispatchBox);
    body->addSpacing(6);
    body->addWidget(StaffFloorWidgets::heading(QStringLiteral("Storage Bin Capacities"), m_content));
    m_storageBox = Kit::column(nullptr, 8);
    body->addLayout(m_storageBox);
    body->addSpacing(6);
    body->addWidget(StaffFloorWidgets::heading(QStringLiteral("Open Disputes"), m_content));
    m_disputeBox = Kit::column(nullptr, 8);
    body->addLayout(m_disputeBox);
    body->addStretch(1);
    // Pulled past the top (or F5), the monitor refreshes; the pull's indicator spins until
    // the data reload has finished.
    auto *list = new ExporterListView({m_content}, QMargins(), this);
    list->setAwaitedRefresh([this] { return refresh(); });
    column->addWidget(list, 1);

    // The screen is the connection's context object, so Qt drops the connection when the screen is
    // destroyed. Going through scheduleRedraw rather than redraw turns a burst of changes into one
    // rebuild.
    connect(&m_state, &AppState::changed, this, [this] { scheduleRedraw(); });
    // Comes after the layout is complete, because a settling load renders straight into the boxes.
    // redraw does not start these two reads itself, so without this call the summary and dispatch
    // sections would keep their progress bars.
    startPrimaryLoads();
    redraw();
}

// Starts a new round of the summary and dispatch reads. The counter is raised first, so answers
// still under way no longer match: if round 1 is pending when a refresh starts round 2, its answer
// compares 1 with 2 and is dropped. It draws nothing itself; the caller has to redraw to show the
// cleared sections.
void OperationsMonitorScreen::startPrimaryLoads()
{
    const int generation = ++m_primaryGeneration;
    // An assigned empty read counts as not done, which the renderers show as a progress bar rather
    // than as an empty list or an error.
    m_summary = {};
    m_dispatches = {};
    loadSummary(generation);
    loadDispatches(generation);
}

QCoro::Task<> OperationsMonitorScreen::refresh()
{
    // The screen can be destroyed while the cloud restore is awaited. The guarded pointer turns
    // null then, and the check after the await has to come before any member is used.
    QPointer<OperationsMonitorScreen> self(this);
    AppState *state = &m_state;
    co_await state->restoreUserDataFromCloud(state->sessionPhone);
    if (!self)
        co_return;
    // Started only after the restore has finished, so the new reads see the restored data. If the
    // restore throws, this is not reached and the reads already held stay in place.
    startPrimaryLoads();
    scheduleRedraw();
}

// Queues at most one redraw for the next pass of the event loop. Three state changes in a row
// queue one redraw: the first sets the flag and the other two return at once.
void OperationsMonitorScreen::scheduleRedraw()
{
    if (m_redrawQueued)
        return;
    m_redrawQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before redrawing, so a change signalled during the redraw queues another one
            // instead of being lost.
            m_redrawQueued = false;
            redraw();
        },
        Qt::QueuedConnection);
}

// Draws all four sections from what is held now, then starts the storage and dispute reads again.
// Those two keep their old rows on view while the new reads run, as nothing clears them here; each
// section is drawn a second time when its answer arrives.
void OperationsMonitorScreen::redraw()
{
    ++m_redraws;
    // Raised on every redraw, apart from the primary counter, so a redraw outdates only the
    // storage and dispute reads and leaves a summary or dispatch read under way still valid.
    const int generation = ++m_redrawGeneration;
    renderMetrics();
    renderDispatches();
    renderStorage();
    renderDisputes();
    loadFollowing(generation, m_state.loadFacilityStorageLocations(), QStringLiteral("Storage bins"), &OperationsMonitorScreen::m_storage,
                  &OperationsMonitorScreen::renderStorage);
    loadFollowing(generation, m_state.loadFacilityDisputes(), QStringLiteral("Open disputes"), &OperationsMonitorScreen::m_disputes,
                  &OperationsMonitorScreen::renderDisputes);
}

QCoro::Task<> OperationsMonitorScreen::loadSummary(int generation)
{
    // The summary arrives as a list, so it goes through monitorFirstRow to become one map. The
    // generation is captured by value and compared with the member when the answer comes, not when
    // the read starts.
    return SectionReads::settle(this, monitorFirstRow(m_state.loadFacilityInventorySummary()), QStringLiteral("Inventory summary"),
                                [this, generation] { return generation == m_primaryGeneration; },
                                [this](SectionReads::SectionRead<QVariantMap> read) {
                                    m_summary = std::move(read);
                                    renderMetrics();
                                    Q_EMIT loadSettled();
                                });
}

QCoro::Task<> OperationsMonitorScreen::loadDispatches(int generation)
{
    return SectionReads::settle(this, m_state.loadActiveFacilityDispatches(), QStringLiteral("In-transit dispatches"),
                                [this, generation] { return generation == m_primaryGeneration; },
                                [this](SectionReads::SectionRead<QList<QVariantMap>> read) {
                                    m_dispatches = std::move(read);
                                    // The dispatch read feeds two sections: the count on the
                                    // "Awaiting destination receipt" card and the strip of
                                    // dispatch cards. Both have to be drawn again when it settles.
                                    renderMetrics();
                                    renderDispatches();
                                    Q_EMIT loadSettled();
                                });
}

// A failed read leaves no rows: the section keeps its thin bar. Only the latest redraw's
// answer counts.
QCoro::Task<> OperationsMonitorScreen::loadFollowing(int generation, QCoro::Task<QList<QVariantMap>> load, QString what,
                                                     std::optional<QList<QVariantMap>> OperationsMonitorScreen::*rows,
                                                     void (OperationsMonitorScreen::*render)())
{
    // The two member pointers say where the rows go and which section to draw, so storage and
    // disputes share this one path. Both are applied to this screen only after the generation
    // check has passed.
    return SectionReads::settle(this, std::move(load), std::move(what), [this, generation] { return generation == m_redrawGeneration; },
                                [this, rows, render](SectionReads::SectionRead<QList<QVariantMap>> read) {
                                    // Replaces the held rows even when the read failed and has no
                                    // value, so rows from an earlier redraw do not stay on view as
                                    // if they were current.
                                    this->*rows = read.value;
                                    (this->*render)();
                                    Q_EMIT loadSettled();
                                });
}

void OperationsMonitorScreen::renderMetrics()
{
    // Each render builds its section from nothing. It runs from redraw and again from settling
    // loads, so without clearing first the cards would pile up.
    Kit::clearLayout(m_metricsBox);
    const QList<BatchItem> batches = m_state.batches();
    m_metricsBox->addWidget(monitorMetric(m_content, QStringLiteral("monitorHeldMetric"), QStringLiteral("Held or rejected"),
                                          QString::number(StaffFloorRules::heldOrRejectedCount(batches)), QStringLiteral("pause_circle"),
                                          AppTheme::Color::dangerText));
    // "..." while the read has no result, running or failed (its reason stands below).
    const QString awaiting = m_dispatches.value ? QString::number(m_dispatches.value->size()) : QStringLiteral("...");
    m_metricsBox->addWidget(monitorMetric(m_content, QStringLiteral("monitorAwaitingMetric"), QStringLiteral("Awaiting destination receipt"),
                                          awaiting, QStringLiteral("local_shipping"), AppTheme::Color::warningText));
    // The held and awaiting cards above do not need the summary and are shown at once. Only the
    // two stock cards wait for it, with a progress bar or the failure text in their place.
    if (!m_summary.done) {
        m_metricsBox->addWidget(StaffFloorWidgets::thinProgress(m_content, QStringLiteral("monitorStockProgress")));
        return;
    }
    if (!m_summary.value) {
        QLabel *error = Kit::text(ExporterErrors::removeFirst(m_summary.failure, QStringLiteral("Bad state: ")),
                                  {13, 500, AppTheme::Color::dangerText}, m_content, Kit::TextLook::plain);
        error->setObjectName(QStringLiteral("monitorStockError"));
        m_metricsBox->addWidget(error);
        return;
    }
    m_metricsBox->addWidget(monitorMetric(m_content, QStringLiteral("monitorAvailableMetric"), QStringLiteral("Available batch stock"),
                                          StaffFloorRules::availableStockText(*m_summary.value,
                                                                              StaffFloorRules::receivedAtFacilityCount(batches)),
                                          QStringLiteral("inventory"), kMonitorBlue));
    m_metricsBox->addWidget(monitorMetric(m_content, QStringLiteral("monitorAllocatedMetric"), QStringLiteral("Assigned to aggregate lots"),
                                          StaffFloorRules::allocatedWeightText(*m_summary.value), QStringLiteral("layers"),
                                          AppTheme::Color::successText));
}

void OperationsMonitorScreen::renderDispatches()
{
    Kit::clearLayout(m_dispatchBox);
    // The order of the checks matters: still running, then failed, then empty, then rows. The
    // value is dereferenced only once it is known to exist.
    if (!m_dispatches.done) {
        m_dispatchBox->addWidget(StaffFloorWidgets::thinProgress(m_content, QStringLiteral("monitorDispatchProgress")));
        return;
    }
    if (!m_dispatches.value) {
        QLabel *error = Kit::text(QStringLiteral("Could not load in-transit dispatches: ") + m_dispatches.failure,
                                  {13, 500, AppTheme::Color::dangerText}, m_content, Kit::TextLook::plain);
        error->setObjectName(QStringLiteral("monitorDispatchError"));
        m_dispatchBox->addWidget(error);
        return;
    }
    if (m_dispatches.value->isEmpty()) {
        QLabel *none = Kit::text(QStringLiteral("No active in-transit dispatches."),
                                 {13, 400, AppTheme::Palette::slate500}, m_content, Kit::TextLook::plain);
        none->setObjectName(QStringLiteral("monitorNoDispatches"));
        // Added to the sheet Kit::text has already set, since setStyleSheet replaces the whole
        // sheet and would otherwise lose the colour and size.
        none->setStyleSheet(none->styleSheet() + QStringLiteral(" QLabel { font-style: italic; }"));
        m_dispatchBox->addWidget(none);
        return;
    }
    auto *strip = new QWidget;
    auto *row = Kit::row(strip, {0, 0, 0, 4}, 12);
    for (const QVariantMap &dispatch : *m_dispatches.value) {
        const QString reference = StaffFloorRules::dispatchReference(dispatch);
        QFrame *card = Kit::card(strip, QStringLiteral("monitorDispatchCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
        card->setFixedWidth(kMonitorDispatchCardWidth);
        auto *lines = Kit::column(card, {14, 12, 14, 12}, 8);
        auto *first = Kit::row(nullptr, 6);
        auto *receipt = new QLabel(card);
        receipt->setPixmap(AppIcon::pixmap(QStringLiteral("description"), 18, QColor::fromRgba(AppTheme::Palette::slate600)));
        first->addWidget(receipt);
        QLabel *title = Kit::text(reference, {14, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
        title->setObjectName(QStringLiteral("monitorDispatchReference"));
        title->setWordWrap(false);
        title->setMinimumWidth(0);
        // With the Ignored policy the label's own text width does not count in the layout, so a
        // long reference cannot push the badge out of the fixed-width card. The text is elided by
        // hand on the next line, and the tooltip carries the full reference.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        title->setText(title->fontMetrics().elidedText(reference, Qt::ElideRight, kMonitorDispatchCardWidth - 150));
        title->setToolTip(reference);
        first->addWidget(title, 1);
        first->addWidget(StaffFloorWidgets::chip(QStringLiteral("IN TRANSIT"), AppTheme::Color::warningText, card, QStringLiteral("monitorInTransitBadge")));
        lines->addLayout(first);
        // "Hub", a line with the truck on it between two dots, the destination.
        auto *route = Kit::row(nullptr, 0);
        route->addWidget(Kit::text(QStringLiteral("Hub"), {12, 600, AppTheme::Palette::slate600}, card, Kit::TextLook::plain));
        route->addSpacing(6);
        route->addWidget(monitorDot(card), 0, Qt::AlignVCenter);
        route->addWidget(monitorLine(card), 1, Qt::AlignVCenter);
        auto *truck = new QLabel(card);
        truck->setPixmap(AppIcon::pixmap(QStringLiteral("local_shipping"), 16, QColor::fromRgba(AppTheme::Color::warningText)));
        truck->setContentsMargins(4, 0, 4, 0);
        route->addWidget(truck);
        route->addWidget(monitorLine(card), 1, Qt::AlignVCenter);
        route->addWidget(monitorDot(card), 0, Qt::AlignVCenter);
        route->addSpacing(6);
        QLabel *destination = Kit::text(StaffFloorRules::dispatchDestination(dispatch),
                                        {12, 600, AppTheme::Palette::slate600}, card, Kit::TextLook::plain);
        destination->setObjectName(QStringLiteral("monitorDispatchDestination"));
        destination->setWordWrap(false);
        route->addWidget(destination);
        lines->addLayout(route);
        QLabel *load = Kit::text(StaffFloorRules::dispatchLoadLine(dispatch), {12, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
        load->setObjectName(QStringLiteral("monitorDispatchLoad"));
        lines->addWidget(load);
        auto *vehicle = new QHBoxLayout;
        QLabel *vehicleText = Kit::text(StaffFloorRules::dispatchVehicleLine(dispatch),
                                        {12, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
        vehicleText->setObjectName(QStringLiteral("monitorDispatchVehicle"));
        vehicle->addWidget(vehicleText, 1);
        auto *voidButton = new QPushButton(buttonCaption(QStringLiteral("Void")), card);
        voidButton->setObjectName(QStringLiteral("monitorDispatchVoid"));
        voidButton->setIcon(QIcon(AppIcon::pixmap(QStringLiteral("cancel"), 14, Qt::white)));
        voidButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 0 10px; font-size: 12px; "
                                                 "font-weight: 700; border: none; border-radius: 8px; min-height: 0; }"
                                                 "QPushButton:hover { background: %2; }")
                                      .arg(AppTheme::cssColor(AppTheme::Color::dangerButton),
                                           AppTheme::cssColor(AppTheme::Color::dangerButtonHover)));
        voidButton->setFixedHeight(30);
        // The reference is captured by value, because the loop variable is gone by the time of the
        // click. It is the full text, not the elided title.
        connect(voidButton, &QPushButton::clicked, this, [this, reference] { showVoidDialog(reference); });
        vehicle->addWidget(voidButton);
        lines->addLayout(vehicle);
        row->addWidget(card);
    }
    row->addStretch(1);
    m_dispatchBox->addWidget(Kit::sidewaysScroller(strip, QStringLiteral("monitorDispatchStrip"), m_content, 16));
}

void OperationsMonitorScreen::renderStorage()
{
    Kit::clearLayout(m_storageBox);
    // An empty optional means that no rows are held, whether the first read is still running or
    // the latest one failed; an empty list means the read succeeded and found nothing.
    if (!m_storage) {
        m_storageBox->addWidget(StaffFloorWidgets::thinProgress(m_content, QStringLiteral("monitorStorageProgress")));
        return;
    }
    if (m_storage->isEmpty()) {
        QLabel *none = Kit::text(QStringLiteral("No storage locations configured."),
                                 {13, 400, AppTheme::Palette::slate500}, m_content, Kit::TextLook::plain);
        none->setObjectName(QStringLiteral("monitorNoStorage"));
        m_storageBox->addWidget(none);
        return;
    }
    for (const QVariantMap &location : *m_storage) {
        const FacilityAdminRules::BinFill fill = FacilityAdminRules::binFill(location);
        QFrame *card = Kit::card(m_content, QStringLiteral("monitorBinCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
        auto *column = Kit::column(card, {14, 10, 14, 12}, 8);
        auto *top = new QHBoxLayout;
        QString code = monitorScreenText(location.value(QStringLiteral("location_code")));
        if (code.isEmpty())
            code = QStringLiteral("Bin");
        QLabel *title = Kit::text(code, {14, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
        title->setObjectName(QStringLiteral("monitorBinTitle"));
        top->addWidget(title, 1);
        QLabel *figures = Kit::text(fill.figures, {13, 600, AppTheme::Palette::slate600}, card, Kit::TextLook::plain);
        figures->setObjectName(QStringLiteral("monitorBinFigures"));
        figures->setWordWrap(false);
        top->addWidget(figures);
        column->addLayout(top);
        auto *bar = new QProgressBar(card);
        // The object name tells a bin over its threshold from the others, and the chunk colour
        // below follows the same flag. The style sheet selects by QProgressBar, so it applies
        // under both names.
        bar->setObjectName(fill.overThreshold ? QStringLiteral("monitorBinBarFull") : QStringLiteral("monitorBinBar"));
        bar->setRange(0, 1000);
        // Maps the fill fraction onto the 0 to 1000 range in tenths of a percent; adding 0.5
        // before the cast rounds to nearest. A fill of 0.4567 becomes 457.2 and is set as 457.
        // QProgressBar ignores values outside its range, so the fraction has to lie between 0 and
        // 1.
        bar->setValue(static_cast<int>(fill.fill * 1000.0 + 0.5));
        bar->setTextVisible(false);
        bar->setFixedHeight(8);
        // AppTheme::sheet fills in the named colour first and arg puts the chunk colour into %1
        // afterwards, so the sheet call has to leave %1 as it is.
        bar->setStyleSheet(AppTheme::sheet(QStringLiteral("QProgressBar { border: none; background: %slate200; border-radius: 4px; }"
                                          "QProgressBar::chunk { background: %1; border-radius: 4px; }"))
                               .arg(AppTheme::cssColor(fill.overThreshold ? AppTheme::Color::error : AppTheme::Color::online)));
        column->addWidget(bar);
        m_storageBox->addWidget(card);
    }
}

void OperationsMonitorScreen::renderDisputes()
{
    Kit::clearLayout(m_disputeBox);
    if (!m_disputes) {
        m_disputeBox->addWidget(StaffFloorWidgets::thinProgress(m_content, QStringLiteral("monitorDisputeProgress")));
        return;
    }
    if (m_disputes->isEmpty()) {
        QLabel *none = Kit::text(QStringLiteral("No open disputes."), {13, 400, AppTheme::Palette::slate500}, m_content, Kit::TextLook::plain);
        none->setObjectName(QStringLiteral("monitorNoDisputes"));
        m_disputeBox->addWidget(none);
        return;
    }
    for (const QVariantMap &dispute : *m_disputes) {
        QFrame *card = Kit::card(m_content, QStringLiteral("monitorDisputeCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
        auto *row = Kit::row(card, {14, 10, 14, 10}, 10);
        auto *mark = new QLabel(card);
        mark->setPixmap(AppIcon::pixmap(QStringLiteral("warning"), 20, QColor::fromRgba(AppTheme::Color::warningText)));
        row->addWidget(mark, 0, Qt::AlignTop);
        auto *texts = Kit::column(nullptr, 2);
        // An object type of "batch" with id "17" reads "batch • 17". A missing part becomes empty
        // text and the separator stays.
        QLabel *title = Kit::text(monitorScreenText(dispute.value(QStringLiteral("object_type"))) + QStringLiteral(" • ")
                                      + monitorScreenText(dispute.value(QStringLiteral("object_id"))),
                                  {14, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
        title->setObjectName(QStringLiteral("monitorDisputeTitle"));
        // The object's type and id as stored.
        AppTheme::setVerbatim(title);
        texts->addWidget(title);
        texts->addWidget(Kit::text(monitorScreenText(dispute.value(QStringLiteral("reason"))),
                                   {13, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain));
        row->addLayout(texts, 1);
        m_disputeBox->addWidget(card);
    }
}

// Opens the modal and wires its form. The dialog, the form and this screen can each go away before
// the others, so the handlers hold guarded pointers and check them on every click.
void OperationsMonitorScreen::showVoidDialog(const QString &reference)
{
    ResponsiveModalOptions options =
        DesktopModalHelper::fittedOptions(QStringLiteral("Void Dispatch ") + reference, QStringLiteral("cancel"), 500);
    options.iconColor = QColor::fromRgba(AppTheme::Color::dangerText);
    QPointer<OperationsMonitorScreen> self(this);
    ResponsiveModal::BodyBuilder body = [self, reference](ResponsiveModal *modal) -> QWidget * {
        auto *form = new MonitorVoidForm;
        QPointer<ResponsiveModal> guard(modal);
        QPointer<MonitorVoidForm> formGuard(form);
        QObject::connect(form->keep, &QPushButton::clicked, form, [guard] {
            if (guard)
                guard->dismiss();
        });
        QObject::connect(form->confirm, &QPushButton::clicked, form, [self, reference, guard, formGuard] {
            // The flag belongs to the screen, not to the form, so it also stops a confirm from a
            // second dialog while an earlier void is still running.
            if (!self || !formGuard || self->m_voiding)
                return;
            const QString reason = formGuard->reason->toPlainText().trimmed();
            // Counted after trimming, so "ab" with trailing spaces has 2 characters and is
            // refused, while "abc" passes. The dialog stays open with the text kept.
            if (reason.size() < 3) {
                StaffFloorWidgets::showSnack(self, QStringLiteral("Please enter a cancellation reason (min 3 chars)."), AppTheme::Color::warningText,
                                             std::chrono::milliseconds(4000), nullptr);
                return;
            }
            // Set before runVoid is called, because runVoid clears it. A QCoro task starts running
            // at once, so setting the flag afterwards could leave it on if the call finished
            // without suspending.
            self->m_voiding = true;
            formGuard->setVoiding(true);
            self->runVoid(reference, reason, QPointer<QWidget>(guard.data()), QPointer<QWidget>(formGuard.data()));
        });
        Kit::holdWhenEdited(modal, form);
        return form;
    };
    DesktopModalHelper::showResponsiveModal(this, body, options);
}

// Takes its arguments by value: the coroutine outlives the click handler that started it, and
// references would dangle after the first suspension. The outcome is reported through
// voidFinished, except when the screen has been destroyed meanwhile.
QCoro::Task<> OperationsMonitorScreen::runVoid(QString reference, QString reason, QPointer<QWidget> modal, QPointer<QWidget> form)
{
    QPointer<OperationsMonitorScreen> self(this);
    AppState *state = &m_state;
    // The failure comes back as a value instead of being thrown, so the cleanup below runs on both
    // outcomes. The service call takes the reason first and the reference second, the reverse of
    // this method's own order.
    std::exception_ptr failure = co_await Awaited::failureOf(state->voidFacilityDispatch(reason, reference));
    if (!self)
        co_return;
    // Cleared before the outcome is looked at, so that a failed void can be tried again from the
    // same form.
    m_voiding = false;
    // MonitorVoidForm has no Q_OBJECT macro, so qobject_cast cannot be used on it. The static cast
    // holds because showVoidDialog, the one that starts this, passes that form; a null pointer,
    // when the dialog is gone, skips the reset.
    if (auto *voidForm = static_cast<MonitorVoidForm *>(form.data()))
        voidForm->setVoiding(false);
    if (failure) {
        // The error is shown only while the form still exists; voidFinished(false) is emitted
        // either way.
        if (form)
            StaffFloorWidgets::showSnack(this,
                                         QStringLiteral("Failed to void dispatch: ")
                                             + UserErrorText::actionMessage(failure, QStringLiteral("Void dispatch")),
                                         AppTheme::Color::dangerText, std::chrono::milliseconds(4000), nullptr);
        Q_EMIT voidFinished(false);
        co_return;
    }
    // The modal may have been dismissed during the call, and then there is nothing to close. The
    // success message is shown on the screen in both cases.
    if (auto *dialog = qobject_cast<ResponsiveModal *>(modal.data()))
        dialog->closeWith(QVariant(true));
    StaffFloorWidgets::showSnack(this, QStringLiteral("Dispatch ") + reference + QStringLiteral(" has been voided."), AppTheme::Color::successText,
                                 std::chrono::milliseconds(4000), nullptr);
    scheduleRedraw();
    Q_EMIT voidFinished(true);
}
