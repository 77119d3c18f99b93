#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>
#include "screens/facility_admin/section_read.h"

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class QLabel;
class QVBoxLayout;

// The facility floor at a glance ("/aggregator/operations"): held or rejected batches,
// dispatches awaiting receipt, stock figures, in-transit dispatch cards with "Void",
// storage bin fill and open disputes.
//
// The stock summary and the in-transit list load when the page opens and again only on
// refresh. The storage and dispute sections follow the application state: every change
// notification asks for a redraw, and the redraws asked for within one event-loop turn
// run once, with one storage read and one dispute read.
class OperationsMonitorScreen : public QWidget
{
    Q_OBJECT
public:
    explicit OperationsMonitorScreen(QWidget *parent = nullptr);
    OperationsMonitorScreen(AppState &state, QWidget *parent);

    // Reloads the user's data from the backend, then the stock summary and the in-transit
    // list.
    QCoro::Task<> refresh();
    void showVoidDialog(const QString &reference);
    // Asks for a redraw in the next event-loop turn (several asks give one).
    void scheduleRedraw();

    const SectionReads::SectionRead<QList<QVariantMap>> &dispatches() const { return m_dispatches; }
    const SectionReads::SectionRead<QVariantMap> &summary() const { return m_summary; }
    int redrawCount() const { return m_redraws; }

Q_SIGNALS:
    void loadSettled();
    // A void request ended; true when the dispatch was voided.
    void voidFinished(bool voided);

private:
    void startPrimaryLoads();
    QCoro::Task<> loadSummary(int generation);
    QCoro::Task<> loadDispatches(int generation);
    // Reads one of the sections that follow the state (storage, disputes) into `rows`, then
    // redraws it with `render`.
    QCoro::Task<> loadFollowing(int generation, QCoro::Task<QList<QVariantMap>> load, QString what,
                                std::optional<QList<QVariantMap>> OperationsMonitorScreen::*rows,
                                void (OperationsMonitorScreen::*render)());
    QCoro::Task<> runVoid(QString reference, QString reason, QPointer<QWidget> modal, QPointer<QWidget> form);
    void redraw();
    void renderMetrics();
    void renderDispatches();
    void renderStorage();
    void renderDisputes();

    AppState &m_state;
    int m_primaryGeneration = 0;
    int m_redrawGeneration = 0;
    int m_redraws = 0;
    bool m_redrawQueued = false;
    bool m_voiding = false;
    SectionReads::SectionRead<QVariantMap> m_summary;
    SectionReads::SectionRead<QList<QVariantMap>> m_dispatches;
    // The last storage and dispute reads' rows: none until one answered, and after a failed
    // read (the section then shows its thin bar). A running read keeps the rows shown.
    std::optional<QList<QVariantMap>> m_storage;
    std::optional<QList<QVariantMap>> m_disputes;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_metricsBox = nullptr;
    QVBoxLayout *m_dispatchBox = nullptr;
    QVBoxLayout *m_storageBox = nullptr;
    QVBoxLayout *m_disputeBox = nullptr;
};
