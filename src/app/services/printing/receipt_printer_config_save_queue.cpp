/*
 * Saves configuration changes in the background, one at a time. change() updates m_latest at once
 * and queues a snapshot; a single drain() coroutine empties m_pending through the store. m_running
 * marks that coroutine as active, and its shared_ptr keeps the queue alive until the last write
 * ends.
 */
#include "services/printing/receipt_printer_config_save_queue.h"

#include "services/printing/printing_log.h"

#include <qcoro/qcorosignal.h>

std::shared_ptr<ReceiptPrinterConfigSaveQueue> ReceiptPrinterConfigSaveQueue::create(FacilityIdSource facilityId)
{
    return std::shared_ptr<ReceiptPrinterConfigSaveQueue>(new ReceiptPrinterConfigSaveQueue(std::move(facilityId)));
}

ReceiptPrinterConfigSaveQueue::ReceiptPrinterConfigSaveQueue(FacilityIdSource facilityId)
    : m_facilityId(std::move(facilityId))
{
}

void ReceiptPrinterConfigSaveQueue::reset(const ReceiptPrinterConfig &loaded)
{
    m_latest = loaded;
}

ReceiptPrinterConfig ReceiptPrinterConfigSaveQueue::change(const ReceiptPrinterConfigChanges &changes)
{
    m_latest = m_latest.copyWith(changes);
    m_pending.append(m_latest);
    // The snapshot is queued before this check, so a running drain picks it up; a second drain
    // could let writes overtake each other.
    if (!m_running)
        drain(shared_from_this());
    return m_latest;
}

QCoro::Task<std::optional<QString>> ReceiptPrinterConfigSaveQueue::currentFacilityId() const
{
    const FacilityIdSource source = m_facilityId;
    std::optional<QString> id;
    if (source)
        id = co_await source();
    co_return id;
}

QCoro::Task<> ReceiptPrinterConfigSaveQueue::waitUntilIdle()
{
    const std::shared_ptr<ReceiptPrinterConfigSaveQueue> self = shared_from_this();
    if (!self->isIdle())
        co_await qCoro(self.get(), &ReceiptPrinterConfigSaveQueue::drained);
}

QCoro::Task<> ReceiptPrinterConfigSaveQueue::drain(std::shared_ptr<ReceiptPrinterConfigSaveQueue> self)
{
    self->m_running = true;
    while (!self->m_pending.isEmpty()) {
        // Taken out before the first await, so changes made meanwhile append safely. A failed
        // write is logged and dropped, and the next one still runs.
        const ReceiptPrinterConfig next = self->m_pending.takeFirst();
        try {
            const std::optional<QString> facilityId = co_await self->currentFacilityId();
            ReceiptPrinterConfigStore store = co_await ReceiptPrinterConfigStore::open();
            co_await store.save(next, facilityId);
            Q_EMIT self->saved(next);
        } catch (const std::exception &error) {
            qCWarning(lcPrinting).noquote() << QStringLiteral("[ReceiptPrinterSettings] save failed: ")
                                                   + QString::fromUtf8(error.what());
        }
    }
    // Cleared before drained() is emitted, so woken waiters find the queue idle and a change made
    // then starts a new drain.
    self->m_running = false;
    Q_EMIT self->drained();
}
