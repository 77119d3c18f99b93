#pragma once

#include "screens/exporter/exporter_list_page.h"
#include "services/dispatch/dispatch_records.h"

#include <QtCore/QList>
#include <QtWidgets/QFrame>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppState;
struct DispatchShipmentGroup;

// The mill dispatches on their way to the export warehouse, grouped by shipment, each
// with a button that starts its warehouse receipt (the workspace's "incoming" view and
// mobile tab 1). It reloads at start, on every exporter workflow refresh tick, on pull
// to refresh and after a recorded receipt.
class ExporterIncomingScreen : public ExporterListPage
{
    Q_OBJECT
public:
    explicit ExporterIncomingScreen(AppState &state, QWidget *parent = nullptr);

    const QList<DispatchRecord> &dispatches() const { return rows(); }
    // A receipt was recorded: its rows leave the list at once, then the list reloads.
    void onDispatchReceived(const QString &dispatchId);
    // Opens the receipt of one dispatch and waits for it.
    QCoro::Task<> startReceipt(DispatchRecord dispatch);

protected:
    QCoro::Task<QList<QVariantMap>> read() override;
    QList<QWidget *> buildBody() override;

private:
    QList<QWidget *> buildGroupedDispatchSections();

    AppState &m_state;
};

// The heading of a shipment of several trucks (or of one truck with a master manifest):
// its title and "n trucks awaiting receipt · <total> kg".
class ExporterMasterManifestHeader : public QFrame
{
    Q_OBJECT
public:
    explicit ExporterMasterManifestHeader(const DispatchShipmentGroup &group, QWidget *parent = nullptr);
    static QString summaryLine(const DispatchShipmentGroup &group);
};

// One truck waybill awaiting receipt, with "Start warehouse receipt".
class DispatchCard : public QFrame
{
    Q_OBJECT
public:
    DispatchCard(const DispatchRecord &dispatch, std::function<void(DispatchRecord)> onStart, QWidget *parent = nullptr);

    static QString originLine(const DispatchRecord &dispatch);
    static QString transportLine(const DispatchRecord &dispatch);
};
