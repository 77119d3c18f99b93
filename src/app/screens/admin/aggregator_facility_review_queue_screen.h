#pragma once

#include "screens/admin/review_queue_screen.h"

class AppState;

// "/admin/aggregator-facility-reviews": the aggregator facility applications awaiting
// review; a card opens a dialog with the details, the primary facility type, a reason and
// "Reject" / "Verify". Only compliance officers see the list.
class AggregatorFacilityReviewQueueScreen : public ReviewQueueScreen
{
    Q_OBJECT
public:
    explicit AggregatorFacilityReviewQueueScreen(AppState &state, QWidget *parent = nullptr);

    QCoro::Task<> reviewApplication(QVariantMap row);
    // "<label>: <value>", or nullptr when the value is blank.
    static QWidget *detailRow(const QString &label, const QVariant &value, QWidget *parent);

protected:
    QCoro::Task<QList<QVariantMap>> loadRows() override;
    ReviewCard cardOf(const QVariantMap &row) const override;

private:
    QCoro::Task<> decide(QString phone, QString decision, QString type, QString reason);
};
