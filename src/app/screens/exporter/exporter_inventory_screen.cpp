/*
 * Presents the exporter's warehouse lots with totals, search, status filters and the actions on a
 * lot. reload() reads the lines into m_model, m_filtered narrows them by query and status, and the
 * grid paints what is left through a delegate. render() picks one of four states (spinner, error,
 * empty, lines), and refreshVisibleParts() brings the parts around the grid up to date. The widget
 * tree in m_content is built once and moved in and out of the list, so search text and filter
 * survive the other states. Lot actions are coroutines that take rows of m_model, not of
 * m_filtered.
 */
#include "screens/exporter/exporter_inventory_screen.h"

#include "screens/exporter/exporter_card_grid_view.h"
#include "screens/exporter/exporter_inventory_read.h"
#include "screens/exporter/exporter_page_opening.h"
#include "screens/exporter/exporter_quality_events.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "screens/exporter/inventory_card_delegate.h"
#include "screens/exporter/inventory_split_dialog.h"
#include "services/app_state.h"
#include "services/exporter/exporter_errors.h"
#include "services/exporter/exporter_formats.h"
#include "services/exporter/exporter_inventory_model.h"
#include "services/exporter/exporter_values.h"
#include "services/exporter/exporter_workflow_refresh.h"
#include "theme/palette.h"
#include "utils/reception_api_error.h"
#include "widgets/app_error_state_view.h"
#include "widgets/exporter/exporter_notice.h"
#include "widgets/exporter/exporter_responsive_row.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

namespace {

using InventoryFilterValue = InventoryStatusFilter;

QWidget *inventoryMetric(const QString &value, const QString &label, const QColor &valueColour, const QString &name,
                         QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    box->setProperty("value", value);
    auto *column = Kit::column(box, {0, 0, 0, 0}, 2);
    QLabel *number = Kit::text(value, {20, 700, valueColour}, box, Kit::TextLook::bodyLine);
    number->setObjectName(QStringLiteral("metricValue"));
    column->addWidget(number);
    column->addWidget(Kit::text(label, {12, 400, QColor(AppTheme::Palette::emerald100)}, box, Kit::TextLook::bodyLine));
    return box;
}

// A tile of the inventory's quick actions: icon, title, subtitle, chevron; a tap acts.
class InventoryActionTile : public QFrame
{
public:
    InventoryActionTile(const QString &icon, const QString &title, const QString &subtitle, std::function<void()> onTap,
                        QWidget *parent)
        : QFrame(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("quickActionTile"));
        setProperty("title", title);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground, true);
        // Title and subtitle are QLabels and so QFrames too; naming the tile in the selector keeps
        // its border and background off them.
        setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#quickActionTile { background: %white; border: 1px solid %slate200;"
                                     " border-radius: 16px; }")));
        auto *row = Kit::row(this, {14, 12, 14, 12}, 12);
        auto *badge = new QLabel(this);
        badge->setFixedSize(40, 40);
        badge->setAlignment(Qt::AlignCenter);
        badge->setPixmap(ShellIcon::pixmap(icon, 20, QColor::fromRgba(AppTheme::Palette::green700)));
        badge->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %green100; border-radius: 12px;")));
        row->addWidget(badge);
        auto *lines = Kit::column(nullptr, 1);
        lines->addWidget(Kit::text(title, {14, 700}, this, Kit::TextLook::body));
        lines->addWidget(
            Kit::text(subtitle, {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, this, Kit::TextLook::body));
        row->addLayout(lines, 1);
        row->addWidget(
            Kit::iconLabel(QStringLiteral("chevron_right"), 18, QColor::fromRgba(AppTheme::Palette::slate500), this));
    }
    // Runs the action without needing a mouse event; mouseReleaseEvent() ends here too. A tile
    // built with an empty callback ignores the tap.
    void tap()
    {
        if (m_onTap)
            m_onTap();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QFrame::mouseReleaseEvent(event);
        tap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// A count of 1 gives "1 lot", while 0 and 5 give "0 lots" and "5 lots".
QString ExporterInventoryScreen::lotCountText(int count)
{
    return QString::number(count) + QStringLiteral(" lot") + (count == 1 ? QString() : QStringLiteral("s"));
}

ExporterInventoryScreen::ExporterInventoryScreen(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("exporterInventoryScreen"));
    m_model = new ExporterInventoryModel(this);
    // The filter model sits on top of the full model: the grid and the count line read m_filtered,
    // while the totals and the lot actions use m_model.
    m_filtered = new ExporterInventoryFilterModel(this);
    m_filtered->setSourceModel(m_model);
    auto *layout = Kit::column(this, {0, 0, 0, 0}, 0);
    // workstationAppBar() may return null, and the page then starts with the list.
    if (ExporterAppBar *bar = ExporterResponsiveLayout::workstationAppBar(this, QStringLiteral("Export inventory"), {},
                                                                          QStringLiteral("Warehouse lots & export readiness")))
        layout->addWidget(bar);
    m_list = ExporterResponsiveLayout::constrainedListView(this, {});
    layout->addWidget(m_list, 1);

    // The lines' parts, kept while lines are shown.
    m_content = new QWidget;
    // Created without a parent; render() places it in the list when there are lines, and the
    // destructor deletes it if it is outside the list at that time.
    m_content->setObjectName(QStringLiteral("inventoryContent"));
    m_contentLayout = Kit::column(m_content, {0, 0, 0, 0}, 14);
    auto *searchBox = new QWidget(m_content);
    auto *searchRow = Kit::row(searchBox, {0, 0, 0, 0}, 6);
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("inventorySearch"));
    m_search->setPlaceholderText(QStringLiteral("Search lot code, grade, receipt, or origin"));
    m_search->addAction(ShellIcon::icon(QStringLiteral("search"), 16, QColor::fromRgba(AppTheme::Palette::slate500)),
                        QLineEdit::LeadingPosition);
    searchRow->addWidget(m_search, 1);
    m_clear = new QToolButton(searchBox);
    m_clear->setObjectName(QStringLiteral("inventorySearchClear"));
    m_clear->setToolTip(QStringLiteral("Clear search"));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(ShellIcon::icon(QStringLiteral("close"), 16, QColor::fromRgba(AppTheme::Palette::slate600)));
    m_clear->hide();
    searchRow->addWidget(m_clear);
    connect(m_clear, &QToolButton::clicked, this, [this] { m_search->clear(); });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Text that differs only in surrounding spaces leaves the query as it is, so typing "AA"
        // and then a blank does not rebuild the banner and the chips.
        if (text.trimmed() == m_filtered->query())
            return;
        m_filtered->setQuery(text);
        refreshVisibleParts();
    });
    m_countLine = Kit::text(QString(), {13, 700, QColor::fromRgba(AppTheme::Palette::slate600)}, m_content,
                            Kit::TextLook::bodyLine);
    m_countLine->setObjectName(QStringLiteral("inventoryCountLine"));
    m_grid = new ExporterCardGridView(InventoryCardDelegate::kCardHeight, 320, 12, m_content);
    auto *delegate = new InventoryCardDelegate(m_grid);
    m_grid->setItemDelegate(delegate);
    m_grid->setModel(m_filtered);
    QPointer<ExporterInventoryScreen> self(this);
    connect(delegate, &InventoryCardDelegate::actionTriggered, this,
            [self](const QModelIndex &index, InventoryCardDelegate::Action action) {
                if (!self)
                    return;
                // The delegate reports an index of the filtered model, but lineAt() counts source
                // rows. With the first lot hidden by a filter, the card at row 0 may be source row
                // 1. An invalid index maps to row -1, which the actions reject.
                const int row = self->m_filtered->mapToSource(index).row();
                switch (action) {
                case InventoryCardDelegate::Action::split: self->splitLot(row); break;
                case InventoryCardDelegate::Action::qc: self->recordQc(row); break;
                case InventoryCardDelegate::Action::history: self->viewQcHistory(row); break;
                }
            });
    m_noMatch = Kit::emptyState(QStringLiteral("filter_off"), QStringLiteral("No lots match this view"),
                                QStringLiteral("Try another status filter or clear your search."), m_content,
                                QStringLiteral("exporterEmptyState"));
    m_noMatch->setObjectName(QStringLiteral("inventoryNoMatch"));
    QPushButton *showAll = Kit::secondaryButton(QStringLiteral("Show all lots"), m_noMatch);
    showAll->setObjectName(QStringLiteral("inventoryShowAll"));
    connect(showAll, &QPushButton::clicked, this, &ExporterInventoryScreen::showAllLots);
    static_cast<QVBoxLayout *>(m_noMatch->layout())->addWidget(showAll, 0, Qt::AlignHCenter);
    m_contentLayout->addWidget(searchBox);
    m_contentLayout->addWidget(m_countLine);
    m_contentLayout->addWidget(m_grid);
    m_contentLayout->addWidget(m_noMatch);

    ExporterResponsiveLayout::reloadOnRefresh(m_list, this, [this] { reload(); });
    // This first render() puts a state on screen; reload() then finds the model empty and switches
    // to the spinner until the read returns.
    render();
    reload();
}

ExporterInventoryScreen::~ExporterInventoryScreen()
{
    // The content is not a child while another state shows.
    if (m_content && !m_content->parent())
        delete m_content;
}

InventoryStatusFilter ExporterInventoryScreen::filter() const
{
    return m_filtered->statusFilter();
}

QCoro::Task<> ExporterInventoryScreen::reload()
{
    // The spinner state is entered only when there is nothing to show yet. Existing lines stay
    // visible during the read, and also when it fails, because the model is replaced on success
    // alone.
    if (m_model->rowCount() == 0) {
        m_loading = true;
        m_failure = nullptr;
        render();
    }
    const std::optional<ExporterInventoryRead> read = co_await readExporterInventory(m_state, this);
    // An empty result means this screen was destroyed during the await, so no member may be
    // touched any more.
    if (!read)
        co_return;
    m_loading = false;
    m_failure = read->failure;
    if (!read->failure)
        m_model->setLines(read->lines);
    render();
    // Emitted after a failed read as well, and only once render() has run.
    Q_EMIT reloaded();
}

void ExporterInventoryScreen::render()
{
    const bool hasLines = m_model->rowCount() > 0;
    // Having lines wins over loading and failure: a running or failed refresh of 12 known lots
    // keeps those lots on screen. Without lines the order is spinner, error, empty, so the empty
    // state appears only when the screen is neither loading nor holding a failure.
    Shown next = Shown::lines;
    if (m_loading && !hasLines)
        next = Shown::spinner;
    else if (m_failure && !hasLines)
        next = Shown::error;
    else if (!hasLines)
        next = Shown::empty;
    // The children are replaced only on a change of state, so a refresh from lines to lines does
    // not take m_content out of the list. The error state is the exception, because a second
    // failure may need different words than the first.
    if (next != m_shown || next == Shown::error) {
        m_shown = next;
        // Detach the kept content before the list replaces its children.
        if (m_content->parentWidget()) {
            m_content->hide();
            m_content->setParent(nullptr);
        }
        QList<QWidget *> children;
        switch (next) {
        case Shown::spinner: {
            auto *box = new QWidget;
            auto *column = Kit::column(box, {0, 64, 0, 64});
            column->addWidget(new Kit::Spinner(QStringLiteral("exporterSpinner"), 32, box), 0, Qt::AlignHCenter);
            children.append(box);
            break;
        }
        case Shown::error: {
            // The one error view: the failure classified, in words under what could not be
            // loaded, with Retry (the list can still be pulled down as well).
            QPointer<ExporterInventoryScreen> self(this);
            QWidget *error = AppErrorStateView::forLoad(QStringLiteral("Inventory could not be loaded"), m_failure, [self] {
                if (self)
                    self->reload();
            });
            children.append(error);
            break;
        }
        case Shown::empty: {
            QWidget *empty =
                Kit::emptyState(QStringLiteral("inventory_box"), QStringLiteral("No inventory on hand"),
                                QStringLiteral("Received coffee appears here after warehouse intake. Receive "
                                               "a mill dispatch to build export stock."),
                                nullptr, QStringLiteral("exporterEmptyState"));
            empty->setObjectName(QStringLiteral("inventoryEmptyState"));
            children.append(empty);
            break;
        }
        case Shown::lines:
        case Shown::none:
            children.append(m_content);
            break;
        }
        m_list->setChildren(children);
        // Changing a widget's parent hides it, so the content has to be shown again here. The
        // order matters: made visible before setChildren() has placed it, the parentless content
        // would open as a window of its own.
        m_content->setVisible(next == Shown::lines);
    }
    // Also runs when the state did not change, since a reload from lines to lines brings new
    // counts. In the other states these parts are not on screen, and they catch up when lines
    // return.
    if (m_shown == Shown::lines)
        refreshVisibleParts();
}

// The figures cover all lots, whatever filter is set, because the caller counts the unfiltered
// model. The quarantined number turns amber only above zero; at 0 it is white like the ready lots.
QWidget *ExporterInventoryScreen::buildBanner(const ExporterInventoryRules::Counts &counts)
{
    auto *banner = new QFrame;
    banner->setObjectName(QStringLiteral("inventoryHeroBanner"));
    banner->setAttribute(Qt::WA_StyledBackground, true);
    banner->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#inventoryHeroBanner { border-radius: 20px; background: qlineargradient("
                                         "x1:0, y1:0, x2:1, y2:1, stop:0 %green900, stop:1 %green700); }")));
    auto *column = Kit::column(banner, {20, 18, 20, 18}, 14);
    auto *top = new QHBoxLayout;
    top->addWidget(
        Kit::text(QStringLiteral("Inventory overview"), {16, 700, Qt::white}, banner, Kit::TextLook::bodyLine), 1);
    QLabel *total = Kit::text(lotCountText(counts.total), {13, 700, QColor(AppTheme::Palette::emerald100)}, banner,
                              Kit::TextLook::bodyLine);
    total->setObjectName(QStringLiteral("inventoryTotalLots"));
    top->addWidget(total);
    column->addLayout(top);
    auto *metrics = Kit::row(nullptr, 12);
    metrics->addWidget(inventoryMetric(ExporterFormats::formatKg(counts.availableKg), QStringLiteral("Available kg"),
                                       QColor(AppTheme::Palette::green200), QStringLiteral("metricAvailableKg"), banner),
                       1);
    metrics->addWidget(inventoryMetric(QString::number(counts.available), QStringLiteral("Ready lots"), Qt::white,
                                       QStringLiteral("metricReadyLots"), banner),
                       1);
    metrics->addWidget(inventoryMetric(QString::number(counts.quarantined), QStringLiteral("Quarantined"),
                                       counts.quarantined > 0 ? QColor(AppTheme::Palette::amber200) : Qt::white,
                                       QStringLiteral("metricQuarantined"), banner),
                       1);
    column->addLayout(metrics);
    return banner;
}

// Nothing in the row depends on the counts, so one instance is kept for as long as at least one
// lot is available.
QWidget *ExporterInventoryScreen::buildQuickActions()
{
    QPointer<ExporterInventoryScreen> self(this);
    auto *row = new ExporterResponsiveRow(520, 12);
    row->setObjectName(QStringLiteral("inventoryQuickActions"));
    row->addWidget(new InventoryActionTile(QStringLiteral("description"), QStringLiteral("Draft consignment"),
                                           QStringLiteral("Allocate available lots to a new export container"),
                                           [self] {
                                               if (self)
                                                   self->openDraftConsignment();
                                           },
                                           row));
    row->addWidget(new InventoryActionTile(QStringLiteral("merge"), QStringLiteral("Prepare / blend stock"),
                                           QStringLiteral("Merge lines into a staging lot before allocation"),
                                           [self] {
                                               if (self)
                                                   self->openStagingLots();
                                           },
                                           row));
    return row;
}

QWidget *ExporterInventoryScreen::buildChips(const ExporterInventoryRules::Counts &counts)
{
    auto *scroll = Kit::scrollArea(nullptr, QStringLiteral("inventoryFilterChips"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(46);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("inventoryChipStrip"));
    strip->setAutoFillBackground(false);
    auto *layout = Kit::row(strip, {0, 2, 0, 2}, 8);
    QList<InventoryStatusFilter> shown{InventoryFilterValue::all, InventoryFilterValue::available, InventoryFilterValue::quarantined};
    // The fourth chip exists only while some lot is counted as other; without one there would be
    // nothing behind it.
    if (counts.other > 0)
        shown.append(InventoryFilterValue::other);
    const InventoryStatusFilter current = m_filtered->statusFilter();
    for (InventoryStatusFilter value : shown) {
        // A count of 3 puts " (3)" after the label. The number ignores the search text, since the
        // counts are taken before filtering.
        const QString text = ExporterInventoryRules::filterLabel(value) + QStringLiteral(" (")
            + QString::number(counts.forFilter(value)) + QLatin1Char(')');
        auto *chip = new QPushButton(text, strip);
        chip->setObjectName(QStringLiteral("inventoryFilterChip"));
        chip->setProperty("filter", int(value));
        chip->setCheckable(true);
        // The checked state comes from the filter model and not from the click. Clicking the
        // active chip unchecks it for a moment, but setFilter() rebuilds the strip and the new
        // chip is checked again.
        chip->setChecked(value == current);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(value == current
                                ? AppTheme::sheet(QStringLiteral("QPushButton { background: %green700; color: white; border: 1px solid %green700;"
                                                 " border-radius: 16px; padding: 6px 14px; font-weight: 700; min-height: 0; }"))
                                : AppTheme::sheet(QStringLiteral("QPushButton { background: %white; color: %slate700; border: 1px solid %slate200;"
                                                 " border-radius: 16px; padding: 6px 14px; font-weight: 600; min-height: 0; }")));
        connect(chip, &QPushButton::clicked, this, [this, value] { setFilter(value); });
        layout->addWidget(chip);
    }
    layout->addStretch(1);
    scroll->setWidget(strip);
    return scroll;
}

// Called after new lines, a new query or a new filter. Banner and chips are rebuilt from the
// counts each time, and the quick actions only come and go. The search box, the count line and the
// grid are kept, so typing does not lose the focus.
void ExporterInventoryScreen::refreshVisibleParts()
{
    const ExporterInventoryRules::Counts counts = ExporterInventoryRules::countsOf(m_model->lines());
    // slot is a reference to the member, so the caller's pointer changes together with the layout.
    // deleteLater() is needed because a chip's own click leads here: deleting the strip at once
    // would destroy the button while it is still emitting. The old widget is hidden so that it
    // does not show beside the new one until then. A null next only removes.
    auto replace = [this](QWidget *&slot, QWidget *next, int position) {
        if (slot) {
            m_contentLayout->removeWidget(slot);
            slot->hide();
            slot->deleteLater();
        }
        slot = next;
        if (slot)
            m_contentLayout->insertWidget(position, slot);
    };
    replace(m_banner, buildBanner(counts), 0);
    const bool anyAvailable = counts.available > 0;
    if (anyAvailable && !m_quickActions) {
        m_quickActions = buildQuickActions();
        m_contentLayout->insertWidget(1, m_quickActions);
    } else if (!anyAvailable && m_quickActions) {
        replace(m_quickActions, nullptr, 1);
    }
    // The chips go directly below the search box, wherever that is: with quick actions the box is
    // at 2 and the chips at 3, without them at 1 and 2. Removing the old strip does not shift this
    // position, since it sits after the box.
    const int chipsAt = m_contentLayout->indexOf(m_search->parentWidget()) + 1;
    replace(m_chips, buildChips(counts), chipsAt);
    const int visible = m_filtered->rowCount();
    // A query or a status other than all adds the suffix, even when every lot happens to match; 3
    // remaining lots then read "3 lots · filtered".
    const bool filtered = !m_filtered->query().isEmpty() || m_filtered->statusFilter() != InventoryStatusFilter::all;
    m_countLine->setText(lotCountText(visible) + (filtered ? QStringLiteral(" \u00B7 filtered") : QString()));
    m_clear->setVisible(!m_filtered->query().isEmpty());
    m_grid->setVisible(visible > 0);
    m_noMatch->setVisible(visible == 0);
}

void ExporterInventoryScreen::setFilter(InventoryStatusFilter filter)
{
    m_filtered->setStatusFilter(filter);
    refreshVisibleParts();
}

void ExporterInventoryScreen::showAllLots()
{
    // Clearing a non-empty box already resets the query through textChanged; the explicit
    // setQuery() makes the reset independent of that signal. The status comes last because
    // setFilter() also redraws the parts.
    m_search->clear();
    m_filtered->setQuery(QString());
    setFilter(InventoryStatusFilter::all);
}

void ExporterInventoryScreen::openDraftConsignment()
{
    if (DesktopModalHelper::isDesktop(this)) {
        m_state.setExporterDesktopView(ExporterDesktopView::draftConsignment);
        return;
    }
    ExporterPageOpening::pushPageOfClass(this, QStringLiteral("ExporterDraftConsignmentScreen"));
}

QCoro::Task<> ExporterInventoryScreen::openStagingLots()
{
    QPointer<ExporterInventoryScreen> self(this);
    if (DesktopModalHelper::isDesktop(this)) {
        m_state.setExporterDesktopView(ExporterDesktopView::stagingLots);
        co_return;
    }
    // The result is ignored: lots may have been merged on the staging page, so the lines are read
    // again however it was closed. The screen may be gone by then, hence the check.
    co_await ExporterPageOpening::pushClassForResult(this, QStringLiteral("ExporterStagingLotsScreen"));
    if (self)
        co_await self->reload();
}

QCoro::Task<> ExporterInventoryScreen::splitLot(int row)
{
    QPointer<ExporterInventoryScreen> self(this);
    // Copied so that the code after an await reaches AppState without reading a member of this
    // screen.
    AppState *state = &m_state;
    if (row < 0 || row >= m_model->rowCount())
        co_return;
    // Line and limits are copied before the dialog opens, so a reload while it is open cannot
    // switch the split to another lot at the same row.
    const ExporterInventoryLineRecord line = m_model->lineAt(row);
    const ExporterInventoryRules::SplitLimits limits = ExporterInventoryRules::splitLimits(line);
    const std::optional<InventorySplitEntry> typed = co_await showInventorySplitDialog(this, line, limits);
    if (!self || !typed)
        co_return;
    // The typed texts are checked against the limits of this line; an unusable entry ends in a
    // notice, before the split is requested.
    const std::optional<ExporterInventoryRules::SplitEntry> entry =
        ExporterInventoryRules::parseSplit(typed->weightText, typed->bagsText, limits);
    if (!entry) {
        exporterNotice(self, QStringLiteral("Enter valid split quantities below the line totals."),
                       Kit::Tone::neutral);
        co_return;
    }
    const QString id = ExporterValues::plainText(line.value(QStringLiteral("exporter_inventory_lot_id")));
    std::exception_ptr failure;
    try {
        co_await state->splitExporterInventoryLot(id, entry->weightKg, entry->bags);
        // The tick comes before the check on self, so it goes out for the finished split even when
        // this screen was closed in the meantime.
        ExporterWorkflowRefresh::instance().refresh();
        if (self)
            co_await self->reload();
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is logged even without the screen; the notice needs the screen to appear on.
    if (failure) {
        ReceptionApiError::log(QStringLiteral("ExporterInventory split"), failure);
        if (self)
            exporterNotice(self, ReceptionApiError::userMessage(failure), Kit::Tone::error);
        co_return;
    }
    if (self)
        exporterNotice(self, QStringLiteral("Inventory line split successfully."), Kit::Tone::neutral);
}

QCoro::Task<> ExporterInventoryScreen::recordQc(int row)
{
    QPointer<ExporterInventoryScreen> self(this);
    if (row < 0 || row >= m_model->rowCount())
        co_return;
    QualityEventSubject subject;
    // The id is read before the sheet opens, so the event belongs to the lot that was clicked even
    // if the rows change meanwhile.
    subject.inventoryLotId = ExporterValues::plainText(m_model->lineAt(row).value(QStringLiteral("exporter_inventory_lot_id")));
    const bool recorded = co_await showExporterQualityEventSheet(this, m_state, subject);
    // Only a recorded event ticks the refresh; a sheet closed without one leaves the lists as they
    // are.
    if (self && recorded)
        ExporterWorkflowRefresh::instance().refresh();
}

QCoro::Task<> ExporterInventoryScreen::viewQcHistory(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        co_return;
    const ExporterInventoryLineRecord line = m_model->lineAt(row);
    const QString id = ExporterValues::plainText(line.value(QStringLiteral("exporter_inventory_lot_id")));
    // Without an id there is no lot to ask about, so no history opens.
    if (id.isEmpty())
        co_return;
    QualityEventSubject subject;
    subject.inventoryLotId = id;
    co_await showExporterQualityHistory(this, m_state,
                                        QStringLiteral("QC history \u00B7 ") + ExporterLotDisplay::inventoryPrimaryTitle(line),
                                        subject);
}
