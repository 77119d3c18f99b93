/*
 * Base for pages that read the exporter's consignments and show them as painted cards. A subclass
 * calls buildFrame() and holdCards() before startReading(), because reading uses the list and the
 * model they set. Each reload starts a numbered read without cancelling earlier ones, and the
 * numbers decide which result may be shown.
 */
#include "screens/consignments/consignment_queue_page.h"

#include "l10n/user_error_text.h"
#include "screens/consignments/consignment_rows_model.h"
#include "screens/consignments/consignment_widgets.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "screens/exporter/painted_card_grid_view.h"
#include "services/app_state.h"
#include "utils/awaited.h"
#include "widgets/kit/kit.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>

ConsignmentQueuePage::ConsignmentQueuePage(AppState &state, const QString &readName, QWidget *parent)
    : QWidget(parent), m_state(state), m_readName(readName)
{
}

ConsignmentQueuePage::~ConsignmentQueuePage() = default;

void ConsignmentQueuePage::buildFrame(const QString &title, const QList<QWidget *> &actions, const QString &subtitle)
{
    auto *layout = Kit::column(this, {0, 0, 0, 0}, 0);
    if (ExporterAppBar *bar = ExporterResponsiveLayout::workstationAppBar(this, title, actions, subtitle))
        layout->addWidget(bar);
    m_list = ExporterResponsiveLayout::constrainedListView(this, {}, QMargins(24, 12, 24, 24));
    layout->addWidget(m_list, 1);
}

void ConsignmentQueuePage::holdCards(ConsignmentRowsModel *model, PaintedCardGridView *cards)
{
    m_records = model;
    m_cards = cards;
    m_cards->setModel(model);
    m_cards->hide();
}

void ConsignmentQueuePage::startReading()
{
    ExporterResponsiveLayout::reloadOnRefresh(m_list, this, [this] { reload(); });
    reload();
}

void ConsignmentQueuePage::reload()
{
    // When this is false, the present cards or error stay on screen until the read ends.
    if (readShowsLoading()) {
        m_loading = true;
        m_error.clear();
        render();
    }
    runRead(++m_generation);
}

bool ConsignmentQueuePage::readShowsLoading() const
{
    return true;
}

QCoro::Task<> ConsignmentQueuePage::runRead(quint64 generation)
{
    // The page can be destroyed while the read is awaited, so members are touched afterwards only
    // through this pointer, once checked.
    QPointer<ConsignmentQueuePage> self(this);
    AppState *state = &m_state;
    ++m_readsInFlight;
    QList<ConsignmentRecord> records;
    std::exception_ptr failure = co_await Awaited::failureOf(state->loadExporterConsignments(), records);
    if (!self)
        co_return;
    --self->m_readsInFlight;
    ReadEnd end;
    end.newest = generation == self->m_generation;
    end.failed = bool(failure);
    // Reads may end out of order. If read 2 is shown first, a late read 1 fails 1 > 2 and is
    // dropped. If read 1 ends first its records are shown, but loading continues until read 2
    // ends.
    end.replaced = !failure && generation > self->m_shownGeneration;
    if (end.replaced) {
        self->m_records->setRecords(records);
        self->m_shownGeneration = generation;
    }
    if (end.newest) {
        self->m_loading = false;
        self->m_error = failure ? UserErrorText::loadMessage(failure, self->m_readName) : QString();
    }
    self->readEnded(end);
}

void ConsignmentQueuePage::render()
{
    ConsignmentWidgets::setBodyKeeping(m_list, m_cards, buildBody());
}
