/*
 * Shows the exporter's consignments and sends a tapped card to the page that its status calls for.
 * buildBody() turns the model and the state of the read into widgets: a loading box, a failure
 * card, an empty card, or the summary, filters, header and cards. A new filter, an applied update,
 * the role answer and an ended read first change the state and then call render().
 * openConsignment() and openDraftCreator() wait for the page they opened and then reload the list.
 * Callbacks and resumed coroutines reach the screen through a QPointer, because it may have been
 * deleted in the meantime.
 */
#include "screens/consignments/exporter_consignments_screen.h"

#include "screens/consignments/consignment_card_delegate.h"
#include "screens/consignments/consignment_widgets.h"
#include "screens/exporter/exporter_page_opening.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "services/app_state.h"
#include "services/exporter/exporter_errors.h"
#include "services/exporter/exporter_values.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtGui/QPainter>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

namespace {

using ConsignmentWidgets::colourOf;
using ConsignmentWidgets::cssAlpha;

// The height of a filter pill, border included; its ends are rounded by half of it.
constexpr int kFilterPillHeight = 34;

// A filter pill: a button whose count, when it has one, is a small rounded badge painted at
// its right end.
class FilterPillButton : public QPushButton
{
public:
    explicit FilterPillButton(const QString &label) : QPushButton(label) {}

    // Stores the badge and asks for a repaint, but leaves the button's size alone. The caller has
    // to widen the right padding by badgeWidth(), as buildFilters() does, or the badge would cover
    // the label. An empty text takes the badge away.
    void setBadge(const QString &text, const QColor &fill, const QColor &ink)
    {
        m_badge = text;
        m_fill = fill;
        m_ink = ink;
        update();
    }

    // Text width plus 12 px, 6 on either side, and at least 18, which is the badge's height, so a
    // narrow digit gives a circle. A text 5 px wide comes to 17 and is raised to 18; one 14 px
    // wide gives 26.
    int badgeWidth() const
    {
        return m_badge.isEmpty() ? 0 : qMax(18, QFontMetrics(badgeFont()).horizontalAdvance(m_badge) + 12);
    }

protected:
    // The base class paints the pill, its icon and its label first; the badge goes on top. In the
    // other order the pill's background would hide it.
    void paintEvent(QPaintEvent *event) override
    {
        QPushButton::paintEvent(event);
        if (m_badge.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int width = badgeWidth();
        // The badge ends 10 px before the right edge and is centred in height. On a pill of 120 by
        // 34 px a badge 20 px wide starts at x = 90 and y = 8.
        const QRectF box(this->width() - 10 - width, (height() - 18) / 2.0, width, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(box, 9, 9);
        painter.setPen(m_ink);
        painter.setFont(badgeFont());
        painter.drawText(box, Qt::AlignCenter, m_badge);
    }

private:
    // Used both to measure and to paint, so the box fits the text drawn in it. A size or weight
    // changed in one place alone would make the two disagree.
    QFont badgeFont() const
    {
        QFont small = font();
        small.setPixelSize(11);
        small.setWeight(QFont::Bold);
        return small;
    }

    // Empty means no badge: badgeWidth() is then 0 and paintEvent() stops before it reads the two
    // colours.
    QString m_badge;
    QColor m_fill;
    QColor m_ink;
};

const QColor kListGreen = QColor::fromRgba(AppTheme::Palette::green700);
const QColor kListSky = QColor::fromRgba(AppTheme::Palette::sky600);

} // namespace

// The order of the steps counts. The card view takes the list view's content as its parent, so the
// frame is built first, and buildBody() hands out m_cards unchecked, so the cards exist before
// anything is read. loadRole() comes last, as a QCoro task runs at once up to its first wait and
// may therefore render before the constructor returns.
ExporterConsignmentsScreen::ExporterConsignmentsScreen(AppState &state, QWidget *parent)
    : ConsignmentQueuePage(state, QStringLiteral("Consignment list"), parent), m_model(new ConsignmentListModel(this))
{
    setObjectName(QStringLiteral("exporterConsignmentsScreen"));
    QPointer<ExporterConsignmentsScreen> self(this);
    auto *create = new QToolButton;
    create->setObjectName(QStringLiteral("createDraftAction"));
    create->setToolTip(QStringLiteral("Create draft"));
    create->setIcon(ShellIcon::icon(QStringLiteral("add_circle"), 22, QColor::fromRgba(AppTheme::Palette::green700)));
    create->setAutoRaise(true);
    // The returned task is dropped on purpose here and in the other handlers: a QCoro coroutine
    // runs on to its end without an owner.
    connect(create, &QToolButton::clicked, this, [self] {
        if (self)
            self->openDraftCreator();
    });
    // Inside the workstation pane there is no bar, and the helper disposes of the action.
    buildFrame(QStringLiteral("Consignments"), {create}, QStringLiteral("Drafts and export readiness"));
    m_cards = new ConsignmentCardListView(listView()->content());
    holdCards(m_model, m_cards);
    // The target within the card is ignored, so a hit on any part of it opens the record. The row
    // is looked up at the moment of the tap, and the record is passed by value, so a later reload
    // of the model can't change what the coroutine works on.
    connect(m_cards, &ConsignmentCardListView::cardActivated, this,
            [self](const QModelIndex &index, ConsignmentCardDelegate::Target) {
                if (self && index.isValid())
                    self->openConsignment(self->m_model->recordAt(index.row()));
            });
    // A page opened in place of another (the readiness form after a new draft, fulfilment
    // after the statement) reports through the workflow tick, not through this list.
    startReading();
    // The role is asked for apart from the list. Until the answer arrives m_isManager is false,
    // and a consignment ready for approval opens the readiness form.
    loadRole();
}

ExporterConsignmentsScreen::~ExporterConsignmentsScreen() = default;

// Reads can overlap, which gives three cases. An older read that failed changes nothing; an older
// one that succeeded redraws without a signal; the newest one redraws and emits reloaded(),
// whether it failed or not.
void ExporterConsignmentsScreen::readEnded(const ReadEnd &end)
{
    // An older read that succeeds may still have become the retained list; only the newest
    // one decides whether the body shows loading or its failure, and only it is reported.
    if (end.newest || !end.failed)
        render();
    // Emitted after render(), so a listener finds the body already up to date.
    if (end.newest)
        Q_EMIT reloaded();
}

// Asks whether the user manages the organisation and redraws with the answer. An exception counts
// as "no", so a failed query leaves the manager's review page closed and the list usable.
QCoro::Task<> ExporterConsignmentsScreen::loadRole()
{
    QPointer<ExporterConsignmentsScreen> self(this);
    AppState *state = &m_state;
    bool manager = false;
    try {
        manager = co_await state->isExporterOrganizationManager();
    } catch (...) {
        manager = false;
    }
    // The screen may have gone during the wait, so its members are touched only below this check,
    // and through self.
    if (!self)
        co_return;
    // The flag is kept twice, here for the choice of page in openConsignment() and in the model
    // for the cards' data. Both are set before the redraw so that they agree.
    self->m_isManager = manager;
    self->m_model->setManager(manager);
    self->render();
}

// Choosing the current filter again does nothing, which spares a rebuild of the body when the
// selected pill is clicked.
void ExporterConsignmentsScreen::setFilter(ConsignmentFilter filter)
{
    if (filter == m_model->filter())
        return;
    m_model->setFilter(filter);
    render();
}

// Takes a map such as the fulfilment page returns, with "exporter_consignment_id" and "status".
// The model tells whether it changed anything, and without a change there is no redraw.
void ExporterConsignmentsScreen::applyConsignmentUpdate(const QVariantMap &result)
{
    if (m_model->applyConsignmentUpdate(result))
        render();
}

// Picks the page by status, waits until it closes and reloads. The record comes by value because
// the coroutine goes on after its caller has returned, when a reference could point to nothing.
QCoro::Task<> ExporterConsignmentsScreen::openConsignment(ConsignmentRecord record)
{
    QPointer<ExporterConsignmentsScreen> self(this);
    const QString status = ConsignmentListModel::statusOf(record);
    const QString id = ExporterValues::plainText(record.value(QStringLiteral("exporter_consignment_id")));
    const QVariantMap byRecord{{QStringLiteral("consignment"), record}};
    // Both statuses share the fulfilment page, which chooses between its delivery form and its
    // delivered view from the status in the record.
    if (status == QLatin1String(ConsignmentStatus::shipped) || status == QLatin1String(ConsignmentStatus::delivered)) {
        const QString fulfilment = QStringLiteral("ExporterConsignmentFulfilmentScreen");
        QCoro::Task<QVariant> opened = ExporterPageOpening::pushClassForResult(this, fulfilment, byRecord);
        const QVariant result = co_await opened;
        if (!self)
            co_return;
        // A map is taken as an update, so the card can change before the reload has answered. Any
        // other result is skipped, and the reload alone brings the list up to date.
        if (result.typeId() == QMetaType::QVariantMap)
            self->applyConsignmentUpdate(result.toMap());
        self->reload();
        co_return;
    }
    QString pageClass;
    QVariantMap values;
    // An approved consignment takes the whole record along. One that is ready for approval goes to
    // the review page for a manager, with the id alone. Whatever remains goes to the readiness
    // form, including a consignment ready for approval when the user is no manager, and a status
    // unknown here.
    if (status == QLatin1String(ConsignmentStatus::approvedForDispatch)) {
        pageClass = QStringLiteral("ExporterDdsScreen");
        values = byRecord;
    } else if (status == QLatin1String(ConsignmentStatus::readyForApproval) && m_isManager) {
        pageClass = QStringLiteral("ExporterConsignmentReviewScreen");
        values = {{QStringLiteral("consignmentId"), id}};
    } else {
        pageClass = QStringLiteral("ExporterConsignmentReadinessScreen");
        values = {{QStringLiteral("consignmentId"), id}, {QStringLiteral("consignment"), record}};
    }
    QCoro::Task<QVariant> opened = ExporterPageOpening::pushClassForResult(this, pageClass, values);
    // The result is not read: whatever happened on the page, the reload fetches the present state.
    co_await opened;
    if (self)
        self->reload();
}

// Reached from the bar's button, the header's "New draft" and the card for an empty list. It
// reloads even if the user left without a draft, since the result is not looked at.
QCoro::Task<> ExporterConsignmentsScreen::openDraftCreator()
{
    QPointer<ExporterConsignmentsScreen> self(this);
    const QString draftClass = QStringLiteral("ExporterDraftConsignmentScreen");
    QCoro::Task<QVariant> opened = ExporterPageOpening::pushClassForResult(this, draftClass);
    co_await opened;
    if (self)
        self->reload();
}

// The tests run from "nothing loaded" to "rows to show", and their order matters. The first two
// require that no list has been shown, so a later reload that is running or has failed falls
// through to the list already held.
QList<QWidget *> ExporterConsignmentsScreen::buildBody()
{
    QPointer<ExporterConsignmentsScreen> self(this);
    auto openCreator = [self] {
        if (self)
            self->openDraftCreator();
    };
    if (!hasShownList() && isLoading()) {
        return {ConsignmentWidgets::loadingBox(QStringLiteral("consignmentsLoading"))};
    }
    if (!hasShownList() && !loadFailure().isEmpty()) {
        // Retrying is a pull down; the failure never reads as an empty list.
        return {ConsignmentWidgets::emptyStateCard(QStringLiteral("consignmentsLoadFailed"), QStringLiteral("cloud_off"),
                                                   QStringLiteral("Consignments could not be loaded"), loadFailure())};
    }
    // records() is the list before filtering, so this case means there are no consignments at all.
    // A filter that hides them all is caught further down through rowCount().
    if (m_model->records().isEmpty())
        return {ConsignmentWidgets::emptyStateCard(
            QStringLiteral("consignmentsEmpty"), QStringLiteral("local_shipping"), QStringLiteral("No consignments yet"),
            QStringLiteral("Create a draft consignment to reserve inventory, then prepare shipping readiness before manager "
                           "review."),
            QStringLiteral("Create draft consignment"), openCreator)};
    // Counted once and passed on, so the summary and the pills show the same figures.
    const ConsignmentListModel::Counts counts = m_model->counts();
    QList<QWidget *> body{buildSummary(counts), buildFilters(counts), buildHeader()};
    // The summary, pills and header stay in the body here, so the user can leave the empty view by
    // another pill as well as by "Show all".
    if (m_model->rowCount() == 0) {
        body.append(ConsignmentWidgets::emptyStateCard(QStringLiteral("consignmentsFilteredEmpty"), QStringLiteral("filter_off"),
                                                       QStringLiteral("No consignments in this view"),
                                                       QStringLiteral("Try another filter or create a new draft consignment."),
                                                       QStringLiteral("Show all"), [self] {
                                                           if (self)
                                                               self->setFilter(ConsignmentFilter::all);
                                                       }));
        return body;
    }
    // The card view is the one made in the constructor, whereas the other widgets in the body are
    // new on each call.
    body.append(m_cards);
    return body;
}

// The first row keeps its three figures even at zero, so its columns don't move. The four later
// stages appear in pairs, and only with a count above zero.
QWidget *ExporterConsignmentsScreen::buildSummary(const ConsignmentListModel::Counts &counts)
{
    QFrame *card = Kit::columnCard(nullptr, QStringLiteral("exporterCard"), 12);
    card->setObjectName(QStringLiteral("consignmentSummary"));
    QVBoxLayout *column = Kit::columnOf(card);
    column->addWidget(Kit::text(QStringLiteral("Consignment overview"), {15, 700}, card, Kit::TextLook::body));
    // Dividers are told from figures by their object name and get no stretch, so the figures share
    // the width equally. A divider under another name would be widened like a figure.
    auto addRow = [column](const QList<QWidget *> &items) {
        auto *row = Kit::row(nullptr, 16);
        for (QWidget *item : items)
            row->addWidget(item, item->objectName() == QLatin1String("summaryDivider") ? 0 : 1);
        column->addLayout(row);
    };
    addRow({ConsignmentWidgets::summaryStat(QStringLiteral("Total"), counts.total, QStringLiteral("assignment"), kListGreen, false,
                            QStringLiteral("statTotal")),
            ConsignmentWidgets::summaryDivider(),
            ConsignmentWidgets::summaryStat(QStringLiteral("Awaiting prep"), counts.draft, QStringLiteral("edit_note"), kListGreen,
                            counts.draft > 0, QStringLiteral("statDraft")),
            ConsignmentWidgets::summaryDivider(),
            ConsignmentWidgets::summaryStat(QStringLiteral("For review"), counts.ready, QStringLiteral("verified_user"), kListGreen,
                            counts.ready > 0, QStringLiteral("statReady"))});
    // A null pointer stands for a figure that is left out. With approved = 2 and returned = 0 the
    // row holds one figure and no divider, and that figure takes the full width; with both at zero
    // no row is added.
    auto pairRow = [&addRow](QWidget *first, QWidget *second) {
        QList<QWidget *> items;
        if (first)
            items.append(first);
        if (first && second)
            items.append(ConsignmentWidgets::summaryDivider());
        if (second)
            items.append(second);
        if (!items.isEmpty())
            addRow(items);
    };
    // The widget is created inside the condition, so a count of zero leaves no widget without an
    // owner.
    pairRow(counts.approved > 0 ? ConsignmentWidgets::summaryStat(QStringLiteral("Approved"), counts.approved, QStringLiteral("north_east"),
                                                  kListGreen, true, QStringLiteral("statApproved"))
                                : nullptr,
            counts.returned > 0 ? ConsignmentWidgets::summaryStat(QStringLiteral("Returned"), counts.returned, QStringLiteral("replay"),
                                                  kListGreen, true, QStringLiteral("statReturned"))
                                : nullptr);
    pairRow(counts.shipped > 0 ? ConsignmentWidgets::summaryStat(QStringLiteral("In transit"), counts.shipped, QStringLiteral("sailing"),
                                                 kListSky, true, QStringLiteral("statShipped"))
                               : nullptr,
            counts.delivered > 0 ? ConsignmentWidgets::summaryStat(QStringLiteral("Delivered"), counts.delivered, QStringLiteral("flag"),
                                                   kListGreen, true, QStringLiteral("statDelivered"))
                                 : nullptr);
    return card;
}

// Builds one pill per filter, with the selection read from the model. A click changes the model
// and redraws the page, so no pill has to update its own look.
QWidget *ExporterConsignmentsScreen::buildFilters(const ConsignmentListModel::Counts &counts)
{
    QFrame *card = Kit::columnCard(nullptr, QStringLiteral("exporterCard"), 8);
    card->setObjectName(QStringLiteral("consignmentFilters"));
    QVBoxLayout *column = Kit::columnOf(card);
    auto *header = Kit::row(nullptr, 8);
    header->addWidget(Kit::iconLabel(QStringLiteral("tune"), 18, QColor::fromRgba(AppTheme::Palette::slate600), card));
    header->addWidget(Kit::text(QStringLiteral("Filter by status"), {14, 700}, card, Kit::TextLook::bodyLine), 1);
    QLabel *caption =
        Kit::text(ConsignmentFilters::caption(m_model->filter()),
                  {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, card, Kit::TextLook::bodyLine);
    caption->setObjectName(QStringLiteral("filterCaption"));
    header->addWidget(caption);
    column->addLayout(header);

    auto *strip = new QWidget;
    auto *pills = Kit::row(strip, {0, 2, 0, 2}, 8);
    pills->setAlignment(Qt::AlignTop);
    QPointer<ExporterConsignmentsScreen> self(this);
    for (ConsignmentFilter filter : ConsignmentFilters::all()) {
        const bool selected = filter == m_model->filter();
        const QColor colour = colourOf(ConsignmentFilters::colour(filter));
        // Each pill borrows the icon of its status badge; "all" has no status and gets its own.
        // The last branch takes whatever filter isn't named before it, so a new filter would show
        // the icon for returned reviews until it gets a branch.
        const QString icon = filter == ConsignmentFilter::all
                                 ? QStringLiteral("dashboard")
                                 : ConsignmentStatus::badgeOf(QString::fromLatin1(
                                                                  filter == ConsignmentFilter::draft       ? ConsignmentStatus::draft
                                                                  : filter == ConsignmentFilter::ready     ? ConsignmentStatus::readyForApproval
                                                                  : filter == ConsignmentFilter::approved  ? ConsignmentStatus::approvedForDispatch
                                                                  : filter == ConsignmentFilter::shipped   ? ConsignmentStatus::shipped
                                                                  : filter == ConsignmentFilter::delivered ? ConsignmentStatus::delivered
                                                                                                           : ConsignmentStatus::reviewReturned))
                                       .icon;
        auto *pill = new FilterPillButton(ConsignmentFilters::pillLabel(filter));
        pill->setObjectName(QStringLiteral("filterPill"));
        pill->setProperty("filter", int(filter));
        pill->setProperty("selected", selected);
        pill->setCursor(Qt::PointingHandCursor);
        pill->setFixedHeight(kFilterPillHeight);
        pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        const QColor ink = selected ? colour : QColor::fromRgba(AppTheme::Palette::slate600);
        pill->setIcon(ShellIcon::icon(icon, 16, ink));
        // "All" is given 0 and therefore no badge; its total stands in the summary.
        const int count = filter == ConsignmentFilter::all ? 0 : counts.of(filter);
        pill->setProperty("count", count);
        // The count sits in a small badge of its own at the pill's right end, white on the
        // filter's colour when selected, grey otherwise; the padding keeps room for it.
        int badgeRoom = 0;
        // The badge is set first because badgeWidth() measures its text. A badge 18 px wide gives
        // badgeRoom = 26 and a right padding of 14 + 26 = 40, while the badge itself covers the
        // stretch from 10 to 28 px before the right edge.
        if (count > 0) {
            pill->setBadge(QString::number(count), selected ? colour : QColor::fromRgba(AppTheme::Palette::slate200),
                           selected ? QColor(Qt::white) : QColor::fromRgba(AppTheme::Palette::slate600));
            badgeRoom = pill->badgeWidth() + 8;
        }
        // The two sheets number their markers differently. In the selected one the call with four
        // strings fills %1 to %4 and the next call fills %5 with the padding; in the other one %1
        // is the box and %2 the padding, filled in after sheet() has replaced the colour names.
        pill->setStyleSheet(
            selected ? QStringLiteral("QPushButton { background: %1; border: 1.5px solid %2;"
                                      " color: %3; font-size: 13px; font-weight: 700; padding: 0 %5px 0 14px; %4 }")
                           .arg(cssAlpha(colour, 0.12), cssAlpha(colour, 0.45), colour.name(QColor::HexArgb),
                                AppTheme::Pill::box(kFilterPillHeight, 1))
                           .arg(14 + badgeRoom)
                     : AppTheme::sheet(
                           QStringLiteral(
                               "QPushButton { background: %slate50; border: 1px solid %slate200;"
                               " color: %slate600; font-size: 13px; font-weight: 600; padding: 0 %2px 0 14px; %1 }"))
                           .arg(AppTheme::Pill::box(kFilterPillHeight, 1))
                           .arg(14 + badgeRoom));
        connect(pill, &QPushButton::clicked, this, [self, filter] {
            if (self)
                self->setFilter(filter);
        });
        pills->addWidget(pill);
    }
    pills->addStretch(1);
    auto *scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("filterStrip"));
    scroller->setWidget(strip);
    // The strip fills the visible width when there is room. When the pills need more, it keeps its
    // minimum width and the area scrolls sideways.
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    // The pills and the strip's margins take 34 + 2 + 2 = 38 px, which leaves 14 px below for the
    // horizontal scroll bar.
    scroller->setFixedHeight(52);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    column->addWidget(scroller);
    return card;
}

// The count is that of the rows left by the filter, not of the whole list: 1 reads "1
// consignment", while 0 and 5 read "0 consignments" and "5 consignments".
QWidget *ExporterConsignmentsScreen::buildHeader()
{
    auto *row = new QWidget;
    auto *layout = Kit::row(row, {0, 0, 0, 0});
    const int n = m_model->rowCount();
    QLabel *count =
        Kit::text(QString::number(n) + QStringLiteral(" consignment") + (n == 1 ? QString() : QStringLiteral("s")),
                  {14, 700}, row, Kit::TextLook::bodyLine);
    count->setObjectName(QStringLiteral("consignmentCount"));
    layout->addWidget(count, 1);
    QPushButton *newDraft = Kit::textButton(QStringLiteral("New draft"), row);
    newDraft->setObjectName(QStringLiteral("newDraftButton"));
    newDraft->setIcon(ShellIcon::icon(QStringLiteral("add_circle"), 16, QColor::fromRgba(AppTheme::Palette::green700)));
    QPointer<ExporterConsignmentsScreen> self(this);
    // The row is the connection's context, so the connection ends with this header when the body
    // is replaced.
    connect(newDraft, &QPushButton::clicked, row, [self] {
        if (self)
            self->openDraftCreator();
    });
    layout->addWidget(newDraft);
    return row;
}
