#pragma once

#include "services/exporter/exporter_inventory_rules.h"
#include "widgets/widget_forwards.h"

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>

class AppState;
class ExporterCardGridView;
class ExporterInventoryFilterModel;
class ExporterInventoryModel;
class ExporterListView;

// The export warehouse's stock: an overview banner, quick actions to a consignment draft
// or a blend, a search, status filters with counts and one card per line (a painted
// grid over a filtered model). From a card an available line is split first in, first
// out, or given a quality event; every line's quality history opens. It reloads at start,
// on every exporter workflow refresh tick and on pull to refresh.
class ExporterInventoryScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ExporterInventoryScreen(AppState &state, QWidget *parent = nullptr);
    ~ExporterInventoryScreen() override;

    QCoro::Task<> reload();
    QCoro::Task<> splitLot(int row);
    QCoro::Task<> recordQc(int row);
    QCoro::Task<> viewQcHistory(int row);
    void setFilter(InventoryStatusFilter filter);
    void showAllLots();

    bool isLoading() const { return m_loading; }
    // The last load failed (the lines it left, if any, still show).
    bool hasFailure() const { return bool(m_failure); }
    InventoryStatusFilter filter() const;
    ExporterInventoryModel *model() const { return m_model; }
    ExporterInventoryFilterModel *visibleLines() const { return m_filtered; }
    ExporterCardGridView *grid() const { return m_grid; }
    ExporterListView *listView() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }

    static QString lotCountText(int count);

Q_SIGNALS:
    void reloaded();

private:
    void render();
    QWidget *buildBanner(const ExporterInventoryRules::Counts &counts);
    QWidget *buildQuickActions();
    QWidget *buildChips(const ExporterInventoryRules::Counts &counts);
    void refreshVisibleParts();
    void openDraftConsignment();
    QCoro::Task<> openStagingLots();

    AppState &m_state;
    bool m_loading = true;
    std::exception_ptr m_failure;
    ExporterInventoryModel *m_model = nullptr;
    ExporterInventoryFilterModel *m_filtered = nullptr;
    ExporterListView *m_list = nullptr;
    // The parts kept while lines are shown (the field keeps its focus while typing).
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_banner = nullptr;
    QWidget *m_quickActions = nullptr;
    QWidget *m_chips = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QLabel *m_countLine = nullptr;
    ExporterCardGridView *m_grid = nullptr;
    QWidget *m_noMatch = nullptr;
    enum class Shown { none, spinner, error, empty, lines } m_shown = Shown::none;
};
