#pragma once

#include "screens/aggregator/finance/finance_queue_page.h"

#include <QtCore/QVariantMap>

#include <optional>

class AppState;
class QLabel;

// The queue of policy-scoped input-credit requests that the cooperative's finance
// officers approve. The header names the active season policy (a warning while there is
// none, also while the snapshot loads or after it failed). A card opens the farmer and
// credit review of input credit in its cooperative-finance form (the page is reloaded
// when the review decided the request), or the season policy of the request. The bar's
// history button opens the legacy credit attribution page; its close reloads this page.
class FinanceCreditApprovalsScreen : public FinanceQueuePage
{
    Q_OBJECT
public:
    explicit FinanceCreditApprovalsScreen(QWidget *parent = nullptr, AppState *state = nullptr);

    QLabel *header() const { return m_header; }
    void openReview(const QVariantMap &row);
    void openSeasonPolicy(const QVariantMap &row);
    void openLegacyAttribution();

Q_SIGNALS:
    // The policy hub snapshot of the latest load finished (with a value or failed).
    void snapshotSettled();

protected:
    QCoro::Task<QList<QVariantMap>> loadRows(AppState *state) override;
    void startSideLoads(quint64 generation) override;
    QWidget *buildCard(const QVariantMap &row, QWidget *parent) override;
    QWidget *buildEmpty(QWidget *parent) override;

private:
    QCoro::Task<> loadSnapshot(quint64 generation);
    QCoro::Task<> runReview(QVariantMap row);
    QCoro::Task<> runSeasonPolicy(QString policyId);
    void renderHeader();

    std::optional<QVariantMap> m_snapshot;
    QLabel *m_header = nullptr;
};
