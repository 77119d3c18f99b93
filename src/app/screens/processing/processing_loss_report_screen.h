#pragma once

#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

class AppState;
class HeaderPill;
class LossCardDelegate;
class LossSummaryFilterModel;
class LossSummaryModel;
class ProcessingSearchField;
class PageStateStack;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class RoundRobinCardList;
template <typename T>
class ProcessingLoad;

// The processing loss audit ("/aggregator/processing-loss-report"): for each lot whose
// drying output and checkpoints are recorded, the measured weights and the losses the
// backend derived, with the lot's loss percentage; a header with the number of lots, the
// total loss and the weighted loss over all of them; a search by lot code; the cards
// dealt round-robin into up to three columns. A failed load shows its error with "Try
// again".
class ProcessingLossReportScreen : public QWidget
{
    Q_OBJECT
public:
    ProcessingLossReportScreen(AppState &state, QWidget *parent = nullptr);
    ~ProcessingLossReportScreen() override;

    // Replaces the rows' load; the query stays.
    void reload();
    LossSummaryModel *model() const { return m_model; }
    LossSummaryFilterModel *filtered() const { return m_filtered; }
    RoundRobinCardList *cards() const { return m_cards; }
    bool isWideLayout() const { return m_wide; }

Q_SIGNALS:
    void loadFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onLoadFinished();
    void renderList();
    void applyWidth();

    AppState &m_state;
    bool m_wide = false;
    ProcessingLoad<QList<QVariantMap>> *m_rows;
    LossSummaryModel *m_model;
    LossSummaryFilterModel *m_filtered;
    LossCardDelegate *m_delegate;
    PageStateStack *m_pages = nullptr;
    QWidget *m_wideHeader = nullptr;
    QWidget *m_narrowHeader = nullptr;
    HeaderPill *m_runsPill = nullptr;
    HeaderPill *m_lossPill = nullptr;
    HeaderPill *m_variancePill = nullptr;
    ProcessingSearchField *m_search = nullptr;
    QStackedWidget *m_listArea = nullptr;
    RoundRobinCardList *m_cards = nullptr;
    QLabel *m_noResultsTitle = nullptr;
};
