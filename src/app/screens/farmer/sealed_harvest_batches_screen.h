#pragma once

#include "services/farmer/sealed_batch_rules.h"
#include "widgets/widget_forwards.h"

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class SealedBatchListModel;

// The farmer's register of sealed harvest batches: grouped by day, newest first, with a
// search, a commodity filter and a status filter; each batch opens its passport with the
// QR label and shares the QR label or the receipt as a PDF. Works on the in-memory list.
class SealedHarvestBatchesScreen : public QWidget
{
    Q_OBJECT
public:
    // `initialSearch` (a route argument, trimmed) starts the search.
    SealedHarvestBatchesScreen(AppState &state, bool isTabRoot, const QString &initialSearch = {}, QWidget *parent = nullptr);
    ~SealedHarvestBatchesScreen() override;

    static constexpr int kTwoColumns = 680;
    static constexpr int kThreeColumns = 1060;

    bool isTabRoot() const { return m_isTabRoot; }
    const SealedBatches::Filter &filter() const { return m_filter; }
    SealedBatchListModel *model() const { return m_model; }
    QListView *view() const { return m_view; }
    int columns() const;

    void setSearch(const QString &text);
    void setCommodityFilter(const QString &commodity);
    void setStatusFilter(const QString &status);
    void resetFilters();

    void showQr(const BatchItem &batch);
    QCoro::Task<> shareReceipt(BatchItem batch);
    QCoro::Task<> shareQrCode(BatchItem batch);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void renderMenus();
    void onViewPressed(const QPoint &pos);

    AppState &m_state;
    bool m_isTabRoot;
    quint64 m_listener = 0;
    SealedBatches::Filter m_filter;
    int m_renderedColumns = 0;
    SealedBatchListModel *m_model = nullptr;
    QListView *m_view = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyText = nullptr;
    QPushButton *m_emptyReset = nullptr;
    QLabel *m_headerChip = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QComboBox *m_commodity = nullptr;
    QComboBox *m_status = nullptr;
    QToolButton *m_reset = nullptr;
};
