#pragma once

#include "services/farmer/batch_item.h"
#include "services/lots/app_state_lots.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QHash>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;

// "Allocate to <lot>": the received batches that no lot holds yet, each ticked to go into
// the lot whole (its full received weight and bags, read live from the backend). Pops with
// true after a successful allocation.
class BatchAllocationScreen : public QWidget
{
    Q_OBJECT
public:
    BatchAllocationScreen(AppState &state, QString lotId, QString lotCode, QList<BatchItem> candidates,
                          QWidget *parent = nullptr);

    QCoro::Task<> loadAvailability();
    QCoro::Task<> submit();
    void setTicked(const QString &batchId, bool ticked);
    const QStringList &selected() const { return m_selected; }
    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    void availabilityApplied();

private:
    void render();

    AppState &m_state;
    QString m_lotId;
    QString m_lotCode;
    QList<BatchItem> m_candidates;
    QStringList m_selected;
    QHash<QString, BatchAvailability> m_available;
    bool m_loading = true;
    bool m_submitting = false;
    std::optional<QString> m_loadError;
    QProgressBar *m_progress;
    QWidget *m_errorRow;
    QLabel *m_empty;
    QWidget *m_list;
    QVBoxLayout *m_listColumn;
    QPushButton *m_submit;
};
