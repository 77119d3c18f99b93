#pragma once

#include "services/farmer/batch_item.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QDialog>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AppState;
class QScrollArea;
class QVBoxLayout;

// The chain-of-custody log of one harvest batch: its context, the events as a timeline
// with their details, and the plain-text audit certificate for the clipboard. Opened by
// show(): a centred dialog (at most 680 x 740) from a window 800 px wide, below that a
// sheet at the window's bottom of at most 88 % of its height. Either is as tall as what it
// shows, up to that height, and fits itself again when the load ends. Every opening loads
// the events anew; "Retry connection" loads them again.
class BatchCustodyHistoryDialog : public QDialog
{
    Q_OBJECT
public:
    BatchCustodyHistoryDialog(AppState &state, BatchItem batch, bool sheet, QWidget *parent);

    // Opens the history of `batch` over `context` and completes when it is closed.
    static QCoro::Task<> show(QWidget *context, AppState &state, BatchItem batch);
    using QDialog::show;

    bool isSheet() const { return m_sheet; }
    void loadHistory();
    void copyAuditTrail();
    bool isLoading() const { return m_loading; }
    const std::optional<QList<QVariantMap>> &events() const { return m_events; }

private:
    QCoro::Task<> runLoad(int generation);
    void render();
    // The height the dialog's content asks for at `width`.
    int naturalHeight(int width);
    // Places the dialog over its window at the height its content asks for, up to the cap.
    void fit();
    QWidget *buildTimelineItem(const QVariantMap &event, bool first, bool last);

    AppState &m_state;
    BatchItem m_batch;
    bool m_sheet;
    bool m_loading = true;
    int m_generation = 0;
    std::optional<QList<QVariantMap>> m_events;
    std::exception_ptr m_error;
    QVBoxLayout *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_copy = nullptr;
};
