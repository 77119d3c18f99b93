#pragma once

#include "services/consignments/consignment_review.h"

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class ExporterListView;
class QPushButton;

// The manager's queue: every consignment whose status is exactly "ready_for_approval",
// in list order. The workstation's "managerReview" view. It reloads when shown, on pull
// to refresh and whenever a review it opened closes.
class ExporterConsignmentReviewsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ExporterConsignmentReviewsScreen(AppState &state, QWidget *parent = nullptr);

    QCoro::Task<> reload();
    QCoro::Task<> openReview(ConsignmentRecord record);
    const QList<ConsignmentRecord> &queue() const { return m_queue; }

Q_SIGNALS:
    void reloaded();

private:
    void render();
    QWidget *buildCard(const ConsignmentRecord &record);

    AppState &m_state;
    ExporterListView *m_list = nullptr;
    QList<ConsignmentRecord> m_queue;
    bool m_loading = true;
    QString m_error;
    quint64 m_generation = 0;
};

// One consignment for a manager's decision: contract, logistics, allocations and
// documents, and, only when the backend says the user may decide now, "Return" and
// "Approve". A decision that succeeds closes the screen.
class ExporterConsignmentReviewScreen : public QWidget
{
    Q_OBJECT
public:
    ExporterConsignmentReviewScreen(AppState &state, QString consignmentId, QWidget *parent = nullptr);

    QCoro::Task<> reload();
    QCoro::Task<> approve();
    QCoro::Task<> returnForRevision();
    // Sends the decision under the saving state: a failure shows its text and keeps the
    // review; success shows `successText` and closes it.
    QCoro::Task<> sendDecision(bool approve, std::optional<QString> reason, QString successText);
    QCoro::Task<> openDocument(QVariantMap document);

    bool isSaving() const { return m_saving; }
    const std::optional<ConsignmentReviewBundle> &bundle() const { return m_bundle; }

Q_SIGNALS:
    void reloaded();

private:
    void render();
    void setSaving(bool saving);
    void close();
    QList<QWidget *> buildSections();

    AppState &m_state;
    QString m_consignmentId;
    ExporterListView *m_list = nullptr;
    QWidget *m_actionBar = nullptr;
    QPushButton *m_returnButton = nullptr;
    QPushButton *m_approveButton = nullptr;
    QWidget *m_approveSpinner = nullptr;
    std::optional<ConsignmentReviewBundle> m_bundle;
    bool m_loading = true;
    QString m_error;
    bool m_saving = false;
};

// Asks the manager why the consignment goes back: the trimmed reason of five characters
// or more, none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> showReturnReasonDialog(QWidget *context);
