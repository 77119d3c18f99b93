#pragma once

#include <QtCore/QVariantMap>
#include <QtWidgets/QFrame>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

template <typename T>
class PageLoad;
class AppState;
class ExporterListView;
class PageStateStack;
class QButtonGroup;
class QPlainTextEdit;
class QPushButton;

// The quarantined warehouse receipts with their reason, variance and the seller's
// dispute state, each with "Review final decision" (the workspace's "quarantine" view and
// mobile tab 3). It loads when it starts and again after a recorded decision only, through
// the shared page states (busy page, error view with Retry, the list).
class ExporterQuarantineScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ExporterQuarantineScreen(AppState &state, QWidget *parent = nullptr);

    // Replaces the pending load by a new one: the busy page shows until it ends.
    void reload();
    QCoro::Task<> reviewDecision(QVariantMap receipt);
    bool isLoading() const;
    // The receipts of the latest load (none after a failed one).
    const QList<QVariantMap> &receipts() const { return m_receipts; }

Q_SIGNALS:
    void reloaded();

private:
    void render();

    AppState &m_state;
    PageLoad<QList<QVariantMap>> *m_load = nullptr;
    QList<QVariantMap> m_receipts;
    PageStateStack *m_pages = nullptr;
    ExporterListView *m_list = nullptr;
};

// One quarantined receipt: number, origin and received weight, reason and variance, the
// dispute state, and "Review final decision". A figure the row lacks reads "—" without its
// unit; a line with nothing known in it is left out.
class ReceiptCard : public QFrame
{
    Q_OBJECT
public:
    ReceiptCard(const QVariantMap &receipt, std::function<void(QVariantMap)> onReview, QWidget *parent = nullptr);
    // Empty when the row has neither an origin nor a received weight.
    static QString originLine(const QVariantMap &receipt);
    static QString reasonLine(const QVariantMap &receipt);
    static QString disputeLine(const QVariantMap &receipt);
};

// The final decision on one quarantined receipt: release to available inventory or
// record its return, with a reason of at least 10 characters. Closes with true once the
// decision is recorded.
class ResolveScreen : public QWidget
{
    Q_OBJECT
public:
    ResolveScreen(AppState &state, QVariantMap receipt, QWidget *parent = nullptr);

    bool release() const { return m_release; }
    void setRelease(bool release);
    bool isSaving() const { return m_saving; }
    QCoro::Task<> save();

Q_SIGNALS:
    void saveFinished();

private:
    void refresh();

    AppState &m_state;
    QVariantMap m_receipt;
    bool m_release = true;
    bool m_saving = false;
    QPushButton *m_releaseChoice = nullptr;
    QPushButton *m_returnChoice = nullptr;
    QPlainTextEdit *m_reason = nullptr;
    QPushButton *m_confirm = nullptr;
};
