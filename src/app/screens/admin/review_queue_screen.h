#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>

class AppState;
class PageStateStack;
class ReviewCardDelegate;
class ReviewCardModel;
struct ReviewCard;

// What the compliance queue pages share: a white title bar with back and refresh, and one
// of the denial text (no compliance-officer flag), the failure of the queue's load in red
// (Refresh tries again) or the other states of the load on the shared page states: the
// busy indicator, the empty state or the list of cards. The compliance context is refreshed when the page is first shown,
// then the rows are loaded; the page follows every notification of AppState.
class ReviewQueueScreen : public QWidget
{
    Q_OBJECT
public:
    struct Texts {
        QString objectName;
        QString title;
        QString denied;
        QString empty;
        // What could not be loaded ("Could not load the aggregator applications."), for the
        // log line of a failed load.
        QString failureHeading;
        // A failed load shows the empty text instead of the failure.
        bool failureLooksEmpty = false;
    };
    ReviewQueueScreen(AppState &state, const Texts &texts, QWidget *parent);

    // Loads the rows again; a reload started later wins.
    QCoro::Task<> reload();
    ReviewCardModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }
    // The object name of the page shown ("queueDenied", "queueLoading", "queueError",
    // "queueEmpty", "queueList").
    QString currentPage() const;

protected:
    virtual QCoro::Task<QList<QVariantMap>> loadRows() = 0;
    virtual ReviewCard cardOf(const QVariantMap &row) const = 0;
    ReviewCardDelegate *delegate() const { return m_delegate; }
    void showEvent(QShowEvent *event) override;

    AppState &m_state;

private:
    enum class Queue { notStarted, loading, failed, loaded };
    void render();
    QCoro::Task<> start();

    Texts m_texts;
    bool m_started = false;
    Queue m_queue = Queue::notStarted;
    std::exception_ptr m_failure;
    int m_loadSerial = 0;
    QToolButton *m_refresh = nullptr;
    // The denial, or the queue's states.
    QStackedWidget *m_pages = nullptr;
    QWidget *m_denied = nullptr;
    QLabel *m_failureText = nullptr;
    PageStateStack *m_states = nullptr;
    ReviewCardModel *m_model = nullptr;
    ReviewCardDelegate *m_delegate = nullptr;
    QListView *m_list = nullptr;
};
