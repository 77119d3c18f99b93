#pragma once

#include "services/access_states.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <functional>

// The cards of the exporter dashboard, each built from the values given.
namespace ExporterDashboardCards {

using RowAction = std::function<void(const QVariantMap &row)>;

// Where the registration stands and the button that goes on (open the registration or
// check the status); "Submitted: " with the application's date when it has one.
QWidget *registrationStatusCard(ExporterAccessState state, const QVariantMap *application,
                                std::function<void()> openRegistration, std::function<void()> checkStatus);
// The narrow layout's overview: organisation, detail line, three stats and the seal.
QWidget *warehouseOverviewCard(const QVariantMap *application, int expected, int available, int quarantined,
                               bool verified);
// The first three pending reviews, and "View all N pending reviews" past three.
QWidget *pendingReviewsList(const QList<QVariantMap> &reviews, std::function<void()> viewAll, RowAction onRow);
// The first four drafts; rows do nothing while restricted.
QWidget *recentConsignmentsList(const QList<QVariantMap> &drafts, bool restricted, RowAction onRow);
// The first four pending dispatches; rows do nothing while restricted.
QWidget *recentIncomingList(const QList<QVariantMap> &dispatches, bool restricted, std::function<void()> onRow);

} // namespace ExporterDashboardCards

// The round "APPROVED" (green, tilted 0.22 rad anticlockwise) or "PENDING" (amber,
// tilted 0.12 rad clockwise) badge over the overview card's corner.
class ExporterVerificationSeal : public QWidget
{
    Q_OBJECT
public:
    explicit ExporterVerificationSeal(bool verified, QWidget *parent = nullptr);
    QString text() const;
    double angleRadians() const;
    QSize sizeHint() const override { return {76, 76}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_verified;
};
