#pragma once

#include "screens/exporter/exporter_list_page.h"
#include "services/exporter/exporter_lot_display.h"

#include <qcoro/qcorotask.h>

#include <functional>

class AppState;
class QPushButton;

// The warehouse's staging (blend) lots: an overview banner, one card per lot with its
// quality actions, and "New blend", which opens the blend wizard. The workstation's
// "stagingLots" view and the route "/exporter/staging-lots". It reloads at start, on every
// exporter workflow refresh tick, on pull to refresh, after a quality event on one of its
// lots and after the wizard created a staging lot.
class ExporterStagingLotsScreen : public ExporterListPage
{
    Q_OBJECT
public:
    explicit ExporterStagingLotsScreen(AppState &state, QWidget *parent = nullptr);

    QCoro::Task<> openBlendWizard();
    QCoro::Task<> recordQc(ExporterStagingLotRecord lot);
    QCoro::Task<> viewQcHistory(ExporterStagingLotRecord lot);

    const QList<ExporterStagingLotRecord> &lots() const { return rows(); }

    struct Totals
    {
        int total = 0;
        int open = 0;
        int sealed = 0;
        double weightKg = 0;
    };
    static Totals totalsOf(const QList<ExporterStagingLotRecord> &lots);

protected:
    void resizeEvent(QResizeEvent *event) override;
    QCoro::Task<QList<QVariantMap>> read() override;
    QList<QWidget *> buildBody() override;
    void render() override;

private:
    QWidget *buildCard(const ExporterStagingLotRecord &lot, bool desktop);

    AppState &m_state;
    bool m_renderedDesktop = false;
    QPushButton *m_floatingButton = nullptr;
};
