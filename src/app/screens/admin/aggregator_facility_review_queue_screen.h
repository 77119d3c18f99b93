#pragma once

#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;
class ResponsiveModal;
class ReviewCardModel;

// "/admin/aggregator-facility-reviews": the aggregator facility applications awaiting
// review; a card opens a dialog with the details, the primary facility type, a reason and
// "Reject" / "Verify". Only compliance officers see the list.
class AggregatorFacilityReviewQueueScreen : public QWidget
{
    Q_OBJECT
public:
    explicit AggregatorFacilityReviewQueueScreen(AppState &state, QWidget *parent = nullptr);

    QCoro::Task<> reload();
    QCoro::Task<> reviewApplication(QVariantMap row);
    // "<label>: <value>", or nullptr when the value is blank.
    static QWidget *detailRow(const QString &label, const QVariant &value, QWidget *parent);

    ReviewCardModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }
    QString currentPage() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class Queue { notStarted, loading, failed, loaded };
    void render();
    QCoro::Task<> start();
    QCoro::Task<> decide(ResponsiveModal *modal, QWidget *form, QString phone, QString decision, QString type,
                         QString reason);

    AppState &m_state;
    bool m_started = false;
    Queue m_queue = Queue::notStarted;
    QString m_error;
    int m_loadSerial = 0;
    QToolButton *m_refresh = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_errorText = nullptr;
    ReviewCardModel *m_model = nullptr;
    QListView *m_list = nullptr;
};
