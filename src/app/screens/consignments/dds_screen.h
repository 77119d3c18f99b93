#pragma once

#include "screens/consignments/dds_screen_state.h"

#include <QtCore/QSet>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>

class AppState;
class ExporterListView;
class QVBoxLayout;

// The due-diligence statement of one consignment approved for dispatch: its source plots
// with their verification and attributed weight, the snapshot record, generation for any
// exporter user, approval for an organisation manager, the evidence bundle to share and,
// once approved, the way on to recording the shipment.
class ExporterDdsScreen : public QWidget
{
    Q_OBJECT
public:
    ExporterDdsScreen(AppState &state, ConsignmentRecord record, QWidget *parent = nullptr);

    // Reads the lineage, the snapshot and the manager flag together.
    QCoro::Task<> load();
    QCoro::Task<> generate();
    QCoro::Task<> approve();
    QCoro::Task<> shareBundle();
    // Puts the fulfilment screen of the same consignment in this screen's place.
    void openShipment();

    const ExporterDdsScreenState &state() const { return m_s; }

Q_SIGNALS:
    // After every change of what the screen shows (a load, a generation, an approval, a
    // share that ended).
    void changed();

private:
    void render();
    void message(const QString &text, bool error = false);
    // Ends a generation or an approval: a failure is logged under `tag` and its text shown,
    // else the workflow tick moves and `success` is shown.
    void finishAction(const QString &tag, const QString &id, const std::exception_ptr &failure, const QString &success);
    QList<QWidget *> buildCards();
    QWidget *buildPlotCard(int index, const LineagePlotRow &plot);
    void buildFooter();

    AppState &m_app;
    ExporterDdsScreenState m_s;
    ExporterListView *m_list = nullptr;
    QWidget *m_footer = nullptr;
    QWidget *m_footerInner = nullptr;
    QVBoxLayout *m_footerColumn = nullptr;
    QSet<int> m_expandedPlots;
};
