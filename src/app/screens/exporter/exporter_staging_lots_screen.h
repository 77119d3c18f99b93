#pragma once

#include "services/exporter/exporter_lot_display.h"

#include <QtWidgets/QWidget>

#include <exception>

#include <qcoro/qcorotask.h>

class AppState;
class ExporterListView;
class PageStateStack;
class QPushButton;

// The warehouse's staging (blend) lots: an overview banner, one card per lot with its
// quality actions, and "New blend", which opens the blend wizard. The workstation's
// "stagingLots" view and the route "/exporter/staging-lots". It reloads at start, on every
// exporter workflow refresh tick, on pull to refresh, after a quality event on one of its
// lots and after the wizard created a staging lot.
class ExporterStagingLotsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ExporterStagingLotsScreen(AppState &state, QWidget *parent = nullptr);

    QCoro::Task<> reload();
    QCoro::Task<> openBlendWizard();
    QCoro::Task<> recordQc(ExporterStagingLotRecord lot);
    QCoro::Task<> viewQcHistory(ExporterStagingLotRecord lot);

    const QList<ExporterStagingLotRecord> &lots() const { return m_lots; }
    bool isLoading() const { return m_loading; }
    ExporterListView *listView() const { return m_list; }

    struct Totals
    {
        int total = 0;
        int open = 0;
        int sealed = 0;
        double weightKg = 0;
    };
    static Totals totalsOf(const QList<ExporterStagingLotRecord> &lots);

Q_SIGNALS:
    void reloaded();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QList<QWidget *> buildBody();
    QWidget *buildCard(const ExporterStagingLotRecord &lot, bool desktop);

    AppState &m_state;
    QList<ExporterStagingLotRecord> m_lots;
    bool m_loading = true;
    std::exception_ptr m_failure;
    bool m_renderedDesktop = false;
    PageStateStack *m_pages = nullptr;
    ExporterListView *m_list = nullptr;
    QPushButton *m_floatingButton = nullptr;
};
