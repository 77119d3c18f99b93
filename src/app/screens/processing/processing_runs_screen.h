#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class ProcessingFloorLotsLoad;
class ProcessingRunCard;
class ProcessingSearchField;
class PageStateStack;
namespace ProcessingListStates {
class ListEmptyState;
}

// The working list of the processing floor ("/aggregator/processing-runs", the dry mill's
// "Hulling" tab, and the workstation's runs pane, embedded): every lot of the facility in
// active processing as a run card with its next stage, counted by stage, found by search
// and stage chips; a card opens the stage recording sheet. Lots waiting for processing
// acceptance are announced above the list, and a wet mill's finished dry parchment leads
// on to mill dispatch. A list that could not be loaded shows its error with Retry.
//
// Embedded, or on a window of 800 px and more, the desktop layout (telemetry header,
// chips and a grid of 1 to 3 columns); below that the narrow column with an app bar.
class ProcessingRunsScreen : public QWidget
{
    Q_OBJECT
public:
    ProcessingRunsScreen(AppState &state, bool embedded, QWidget *parent = nullptr);
    ~ProcessingRunsScreen() override;

    bool embedded() const { return m_embedded; }
    bool isWideLayout() const { return m_wide; }
    // A new load of the floor's lots; the progress indicator shows until it ends.
    void reload();
    // Opens the stage sheet for one lot and follows its result.
    QCoro::Task<> run(QVariantMap lot);
    // To mill dispatch: a pushed route on the narrow layout outside the workstation, else
    // the workstation's mill dispatch view.
    void openMillDispatch();

    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    const QString &stageFilter() const { return m_stageKey; }
    void setStageFilter(const QString &key);
    // The cards shown now, in list order, and the grid's column count.
    QList<ProcessingRunCard *> shownCards() const { return m_cards; }
    int gridColumns() const { return m_columns; }
    // The cards of one column of the grid, top to bottom.
    QList<ProcessingRunCard *> cardsInColumn(int column) const;

Q_SIGNALS:
    void loadFinished();
    // A stage sheet opened by run() gave its result (after its reload was started).
    void runFinished(const QVariant &result);
    void dryParchmentPromptOpened();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool isDryMill() const;
    bool narrowOutsideWorkstation() const;
    int columnsFor(int width) const;
    void onStateChanged();
    void buildContent();
    void applyFilter();
    void reviewPending();
    void pushAndReload(const QString &route, const QVariant &argument = {});
    QWidget *buildTelemetry(QWidget *parent);
    QWidget *buildPendingBanner(int pending, QWidget *parent);
    QWidget *buildStageChips(QWidget *parent);
    ProcessingListStates::ListEmptyState *buildEmptyState(QWidget *parent);
    QCoro::Task<> showDryParchmentPrompt();

    AppState &m_state;
    bool m_embedded;
    bool m_wide = false;
    int m_columns = 1;
    ProcessingFloorLotsLoad *m_lots;
    QString m_query;
    QString m_stageKey = QStringLiteral("all");
    // What the built content was worked out for; a change of either rebuilds it.
    bool m_builtDryMill = false;
    int m_builtMillReady = -1;

    QPushButton *m_back = nullptr;
    PageStateStack *m_pages = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_content;
    QPointer<ProcessingSearchField> m_search;
    QPointer<QWidget> m_chips;
    QPointer<QWidget> m_grid;
    QHBoxLayout *m_gridRow = nullptr;
    QList<QVBoxLayout *> m_gridColumns;
    QPointer<ProcessingListStates::ListEmptyState> m_empty;
    QList<ProcessingRunCard *> m_cards;
};
