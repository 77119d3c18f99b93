#pragma once

#include "screens/processing/processing_card_list_page.h"

#include <QtCore/QVariantMap>

class AppState;
class HeaderPill;
class LossCardDelegate;
class LossSummaryFilterModel;
class LossSummaryModel;
template <typename T>
class PageLoad;

// The processing loss audit ("/aggregator/processing-loss-report"): for each lot whose
// drying output and checkpoints are recorded, the measured weights and the losses the
// backend derived, with the lot's loss percentage; a header with the number of lots, the
// total loss and the weighted loss over all of them; a search by lot code; the cards
// dealt round-robin into up to three columns. A failed load shows its error with "Try
// again".
class ProcessingLossReportScreen : public ProcessingCardListPage
{
    Q_OBJECT
public:
    ProcessingLossReportScreen(AppState &state, QWidget *parent = nullptr);
    ~ProcessingLossReportScreen() override;

    // Replaces the rows' load; the query stays.
    void reload() override;
    LossSummaryModel *model() const { return m_model; }
    LossSummaryFilterModel *filtered() const { return m_filtered; }

Q_SIGNALS:
    void loadFinished();

private:
    // Fills the content from the finished load.
    void showLoaded();

    AppState &m_state;
    PageLoad<QList<QVariantMap>> *m_rows;
    LossSummaryModel *m_model;
    LossSummaryFilterModel *m_filtered;
    LossCardDelegate *m_delegate;
    HeaderPill *m_runsPill = nullptr;
    HeaderPill *m_lossPill = nullptr;
    HeaderPill *m_variancePill = nullptr;
};
