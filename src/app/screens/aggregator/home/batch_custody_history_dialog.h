#pragma once

#include "services/farmer/batch_item.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include "widgets/modal_dialog.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AppState;
class QScrollArea;
class QVBoxLayout;

// The chain-of-custody log of one harvest batch: its context, the events as a timeline
// with their details, and the plain-text audit certificate for the clipboard. Opened by
// show() in the shared modal: a centred dialog of at most 680 px from a window 800 px wide,
// below that a sheet at the window's bottom. Either is as tall as what it shows, up to the
// modal's cap, and fits itself again when the load ends. Every opening loads the events
// anew; "Retry connection" loads them again.
class BatchCustodyHistoryDialog : public ModalDialog
{
    Q_OBJECT
public:
    BatchCustodyHistoryDialog(AppState &state, BatchItem batch, QWidget *context);

    // Opens the history of `batch` over `context` and completes when it is closed.
    static QCoro::Task<> show(QWidget *context, AppState &state, BatchItem batch);

    bool isSheet() const { return form() == ResponsiveModal::Form::sheet; }
    void loadHistory();
    void copyAuditTrail();
    bool isLoading() const { return m_loading; }
    const std::optional<QList<QVariantMap>> &events() const { return m_events; }

private:
    QCoro::Task<> runLoad(int generation);
    void render();
    QWidget *buildTimelineItem(const QVariantMap &event, bool first, bool last);

    AppState &m_state;
    BatchItem m_batch;
    bool m_loading = true;
    int m_generation = 0;
    std::optional<QList<QVariantMap>> m_events;
    std::exception_ptr m_error;
    QVBoxLayout *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_copy = nullptr;
};
