/*
 * Shows exporter consignments in two queues, ready to ship and in transit, and leads from a tapped
 * card to the page where work on it continues. The queue model holds the records, the selected
 * queue and the counts; buildBody() turns them into overview, filter chips, count line and card
 * list. A tap on an in-transit card goes straight to fulfilment, while a ready one first has its
 * DDS snapshot checked. When a page closes, its result is merged into the model or the list is
 * read again. Code that resumes after a wait checks a QPointer first, because the screen may have
 * been destroyed meanwhile.
 */
#include "screens/consignments/record_shipment_screen.h"

#include "screens/consignments/consignment_widgets.h"
#include "screens/consignments/shipment_card_delegate.h"
#include "screens/exporter/exporter_page_opening.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "services/app_state.h"
#include "services/consignments/consignment_lineage.h"
#include "services/exporter/exporter_errors.h"
#include "services/exporter/exporter_values.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

namespace {

// Taken from the card delegate's constants, so the overview figures and filter chips follow any
// change of tone made there.
const QColor kShipmentReady = QColor::fromRgba(ShipmentCardDelegate::kReadyColour);
const QColor kShipmentInTransit = QColor::fromRgba(ShipmentCardDelegate::kInTransitColour);

// Joins the queue's name and its count: ready with 3 gives "Ready to ship (3)". A count of zero is
// still written out.
QString shipmentChipLabel(ShipmentQueue queue, int count)
{
    return (queue == ShipmentQueue::ready ? QStringLiteral("Ready to ship") : QStringLiteral("In transit"))
           + QStringLiteral(" (") + QString::number(count) + QStringLiteral(")");
}

} // namespace

// The order matters: buildFrame() comes before the list view is used, and the card list needs that
// view's content as its parent. Reading starts last, since the end of a read leads through
// readEnded() to a redraw that uses both m_model and m_cards.
ExporterRecordShipmentScreen::ExporterRecordShipmentScreen(AppState &state, QWidget *parent)
    : ConsignmentQueuePage(state, QStringLiteral("Record shipment queue"), parent), m_model(new ShipmentQueueModel(this))
{
    setObjectName(QStringLiteral("exporterRecordShipmentScreen"));
    buildFrame(QStringLiteral("Record shipment"), {}, QStringLiteral("Export handoff and delivery"));
    listView()->setObjectName(QStringLiteral("recordShipmentList"));
    m_cards = new ShipmentCardListView(listView()->content());
    holdCards(m_model, m_cards);
    QPointer<ExporterRecordShipmentScreen> self(this);
    connect(m_cards, &PaintedCardGridView::cardTriggered, this, [self](const QModelIndex &index, int) {
        if (self && index.isValid())
            self->openConsignment(self->m_model->recordAt(index.row()),
                                  index.data(ShipmentQueueModel::InTransitRole).toBool());
    });
    // A save on a fulfilment page that took the statement screen's place reaches this list
    // through the workflow tick.
    startReading();
}

ExporterRecordShipmentScreen::~ExporterRecordShipmentScreen() = default;

// Loading is shown only while there is nothing to display, so a repeated read leaves the present
// cards in place.
bool ExporterRecordShipmentScreen::readShowsLoading() const
{
    return m_model->records().isEmpty();
}

void ExporterRecordShipmentScreen::readEnded(const ReadEnd &end)
{
    // Every read is reported; the body changes only when the list or the newest outcome does.
    if (end.replaced || end.newest)
        render();
    // Emitted even when the body was not redrawn, so a listener waiting for a read to finish hears
    // of each one.
    Q_EMIT reloaded();
}

// Switches the list to the other queue by filtering what the model already holds; no new read is
// started. Choosing the current queue returns early and causes no redraw.
void ExporterRecordShipmentScreen::setQueue(ShipmentQueue queue)
{
    if (queue == m_model->queue())
        return;
    m_model->setQueue(queue);
    render();
}

// The record is taken by value because the coroutine goes on after the tap handler has returned
// and the model may have changed by then. A consignment in transit skips the statement check; a
// ready one reaches fulfilment only with a snapshot that is both complete and approved, and
// otherwise opens the statement screen.
QCoro::Task<> ExporterRecordShipmentScreen::openConsignment(ConsignmentRecord record, bool inTransit)
{
    QPointer<ExporterRecordShipmentScreen> self(this);
    if (inTransit) {
        co_await openFulfilment(record);
        co_return;
    }
    // One statement check at a time: a second tap while it runs would open a second page.
    if (m_checkingStatement)
        co_return;
    m_checkingStatement = true;
    AppState *state = &m_state;
    const QString id = ExporterValues::plainText(record.value(QStringLiteral("exporter_consignment_id")));
    std::optional<DdsSnapshot> snapshot;
    try {
        snapshot = co_await state->loadExporterConsignmentDdsSnapshot(id);
    } catch (...) {
        snapshot.reset(); // an unreadable statement opens the statement screen
    }
    // This test must come before any member is touched, as the screen can be gone once the
    // snapshot arrives.
    if (!self)
        co_return;
    // Cleared before a page opens, so the flag covers the check alone and a later tap is not
    // ignored. A failed check gets here too, because the catch block swallows the exception.
    self->m_checkingStatement = false;
    if (snapshot && DdsSnapshots::isComplete(*snapshot) && DdsSnapshots::isApproved(*snapshot)) {
        co_await self->openFulfilment(record);
        co_return;
    }
    const QVariantMap values{{QStringLiteral("consignment"), record}};
    QCoro::Task<QVariant> opened = ExporterPageOpening::pushClassForResult(self, QStringLiteral("ExporterDdsScreen"), values);
    co_await opened;
    // The statement page's result is not looked at; the list is read again however that page was
    // closed.
    if (self)
        self->reload();
}

// Opens the fulfilment page and waits for it to close. A map as result is taken as the updated
// consignment and goes to onConsignmentUpdated(); anything else, such as an empty result, leads to
// a plain reload.
QCoro::Task<> ExporterRecordShipmentScreen::openFulfilment(ConsignmentRecord record)
{
    QPointer<ExporterRecordShipmentScreen> self(this);
    const QVariantMap values{{QStringLiteral("consignment"), record}};
    QCoro::Task<QVariant> opened =
        ExporterPageOpening::pushClassForResult(this, QStringLiteral("ExporterConsignmentFulfilmentScreen"), values);
    const QVariant result = co_await opened;
    if (!self)
        co_return;
    if (result.typeId() == QMetaType::QVariantMap)
        self->onConsignmentUpdated(result.toMap());
    else
        self->reload();
}

// Shows the change at once from the returned map, then reads the list again to bring it in line
// with the stored data. If the model does not take the update, neither happens.
void ExporterRecordShipmentScreen::onConsignmentUpdated(const QVariantMap &result)
{
    if (!m_model->applyConsignmentUpdate(result))
        return;
    render();
    reload();
}

// Loading and failure cards replace the body only when no records are held; with records present,
// a failed read leaves the list on screen. Records may exist while the selected queue has none:
// with 0 ready and 2 in transit, the ready queue shows its empty card under the overview and
// chips.
QList<QWidget *> ExporterRecordShipmentScreen::buildBody()
{
    const bool empty = m_model->records().isEmpty();
    if (isLoading() && empty) {
        return {ConsignmentWidgets::loadingBox(QStringLiteral("shipmentsLoading"))};
    }
    if (!loadFailure().isEmpty() && empty) {
        // Reading again is a pull down.
        return {ConsignmentWidgets::emptyStateCard(QStringLiteral("shipmentsLoadFailed"), QStringLiteral("cloud_off"),
                                                   QStringLiteral("Shipments could not be loaded"), loadFailure())};
    }
    const ShipmentQueueModel::Counts counts = m_model->counts();
    QList<QWidget *> body{buildOverview(counts), buildFilterChips(counts), buildCountLine()};
    body.append(m_model->rowCount() > 0 ? static_cast<QWidget *>(m_cards) : buildQueueEmptyCard());
    return body;
}

QWidget *ExporterRecordShipmentScreen::buildOverview(const ShipmentQueueModel::Counts &counts)
{
    QFrame *card = Kit::columnCard(nullptr, QStringLiteral("exporterCard"), 12);
    card->setObjectName(QStringLiteral("shipmentOverview"));
    QVBoxLayout *column = Kit::columnOf(card);
    column->addWidget(Kit::text(QStringLiteral("Shipment queue"), {15, 700}, card, Kit::TextLook::body));
    // Made without a parent and handed to the column by addLayout() below. Both figures have
    // stretch 1, so they share the width left by the divider equally.
    auto *row = Kit::row(nullptr, 16);
    row->addWidget(ConsignmentWidgets::summaryStat(QStringLiteral("Ready to ship"), counts.ready, QStringLiteral("north_east"),
                                                   kShipmentReady, counts.ready > 0, QStringLiteral("statReadyToShip")),
                   1);
    row->addWidget(ConsignmentWidgets::summaryDivider());
    row->addWidget(ConsignmentWidgets::summaryStat(QStringLiteral("In transit"), counts.inTransit,
                                                   QStringLiteral("local_shipping"), kShipmentInTransit, counts.inTransit > 0,
                                                   QStringLiteral("statInTransit")),
                   1);
    column->addLayout(row);
    return card;
}

// Builds a fresh strip from the model's current queue, so the selected look follows setQueue()
// through its redraw.
QWidget *ExporterRecordShipmentScreen::buildFilterChips(const ShipmentQueueModel::Counts &counts)
{
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("shipmentFilterChips"));
    auto *chips = Kit::row(strip, {0, 0, 0, 0}, 8);
    QPointer<ExporterRecordShipmentScreen> self(this);
    for (ShipmentQueue queue : {ShipmentQueue::ready, ShipmentQueue::inTransit}) {
        const bool selected = queue == m_model->queue();
        const QColor colour = queue == ShipmentQueue::ready ? kShipmentReady : kShipmentInTransit;
        // The selected chip's words in the tone, darkened until they read on its tint.
        QColor tint = colour;
        tint.setAlphaF(0.12f);
        const QColor ink = AppTheme::readableOn(colour, tint);
        auto *chip = new QPushButton(shipmentChipLabel(queue, counts.of(queue)), strip);
        chip->setObjectName(queue == ShipmentQueue::ready ? QStringLiteral("shipmentChipReady")
                                                          : QStringLiteral("shipmentChipInTransit"));
        chip->setProperty("selected", selected);
        chip->setCheckable(true);
        chip->setChecked(selected);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        chip->setIcon(ShellIcon::icon(queue == ShipmentQueue::ready ? QStringLiteral("north_east")
                                                                    : QStringLiteral("local_shipping"),
                                      16, selected ? ink : QColor::fromRgba(AppTheme::Palette::slate600)));
        // The radius of 18 makes full pill ends: 34 px of content plus two 1 px borders is 36 px
        // high, twice the radius. The selected chip's 1.5 px borders make it 37 px.
        chip->setStyleSheet(
            selected ? QStringLiteral("QPushButton { background: %1; border: 1.5px solid %2; border-radius: 18px;"
                                      " color: %3; font-size: 13px; font-weight: 700; padding: 0 14px;"
                                      " min-height: 34px; max-height: 34px; }")
                           .arg(ConsignmentWidgets::cssAlpha(colour, 0.12), ConsignmentWidgets::cssAlpha(colour, 0.45),
                                ink.name(QColor::HexArgb))
                     : AppTheme::sheet(
                           QStringLiteral("QPushButton { background: %slate50; border: 1px solid %slate200;"
                                          " border-radius: 18px; color: %slate600; font-size: 13px; font-weight: 600;"
                                          " padding: 0 14px; min-height: 34px; max-height: 34px; }")));
        // Tapping the selected chip keeps it selected.
        connect(chip, &QPushButton::clicked, this, [self, queue, chip] {
            // A click on a checkable button toggles it, so the selected chip would switch itself
            // off, and setQueue() would not redraw for an unchanged queue. It runs before
            // setQueue() because a redraw there can replace this chip.
            chip->setChecked(true);
            if (self)
                self->setQueue(queue);
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    return strip;
}

// Counts the rows of the selected queue, not all records. Only 1 takes the singular: "1
// consignment", but "0 consignments".
QWidget *ExporterRecordShipmentScreen::buildCountLine()
{
    const int n = m_model->rowCount();
    QLabel *count =
        Kit::text(QString::number(n) + QStringLiteral(" consignment") + (n == 1 ? QString() : QStringLiteral("s")),
                  {14, 700}, nullptr, Kit::TextLook::bodyLine);
    count->setObjectName(QStringLiteral("shipmentCount"));
    return count;
}

// Each queue has its own text, telling the user which step brings consignments into it.
QWidget *ExporterRecordShipmentScreen::buildQueueEmptyCard()
{
    if (m_model->queue() == ShipmentQueue::ready)
        return ConsignmentWidgets::emptyStateCard(
            QStringLiteral("shipmentReadyEmpty"), QStringLiteral("north_east"), QStringLiteral("No consignments ready to ship"),
            QStringLiteral("Consignments appear here after manager approval. Generate and approve the DDS evidence snapshot "
                           "before recording shipment."));
    return ConsignmentWidgets::emptyStateCard(
        QStringLiteral("shipmentInTransitEmpty"), QStringLiteral("local_shipping"), QStringLiteral("No consignments in transit"),
        QStringLiteral("Record shipment handoff first, then confirm delivery when the buyer receives the coffee."));
}
