#pragma once

#include "services/printing/receipt_printer_config.h"

#include <QtCore/QList>
#include <QtCore/QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// The writes of the printer settings screen, one after another. Each change is made on the
// configuration as last changed (including changes whose write is still under way) and the
// writes reach the store in the order of the changes, so quick successive changes (a host
// typed one keystroke at a time) never lose one another. Every write asks for the facility
// id again. A write under way completes even when the screen that asked for it is gone.
class ReceiptPrinterConfigSaveQueue : public QObject, public std::enable_shared_from_this<ReceiptPrinterConfigSaveQueue>
{
    Q_OBJECT
public:
    using FacilityIdSource = std::function<QCoro::Task<std::optional<QString>>()>;

    static std::shared_ptr<ReceiptPrinterConfigSaveQueue> create(FacilityIdSource facilityId);

    // The configuration as loaded; later changes start from it.
    void reset(const ReceiptPrinterConfig &loaded);
    // The configuration with every change made so far, saved or not.
    const ReceiptPrinterConfig &latest() const { return m_latest; }

    // Makes the change on the latest configuration, queues its write and gives it.
    ReceiptPrinterConfig change(const ReceiptPrinterConfigChanges &changes);
    bool isIdle() const { return m_pending.isEmpty() && !m_running; }

    // The facility id the writes go under, asked afresh (none when it is unknown).
    QCoro::Task<std::optional<QString>> currentFacilityId() const;

    // Completes once every write queued so far has reached the store.
    QCoro::Task<> waitUntilIdle();

Q_SIGNALS:
    // One write completed, in the order of the changes.
    void saved(const ReceiptPrinterConfig &config);
    void drained();

private:
    explicit ReceiptPrinterConfigSaveQueue(FacilityIdSource facilityId);
    static QCoro::Task<> drain(std::shared_ptr<ReceiptPrinterConfigSaveQueue> self);

    FacilityIdSource m_facilityId;
    ReceiptPrinterConfig m_latest;
    QList<ReceiptPrinterConfig> m_pending;
    bool m_running = false;
};
