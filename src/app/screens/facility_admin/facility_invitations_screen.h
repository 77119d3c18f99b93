#pragma once

#include "screens/facility_admin/staff_rows_page.h"
#include "services/facility_admin/facility_admin_rules.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

class AppState;
class QVBoxLayout;

// The facility's staff invitations ("/aggregator/facility-invitations"): counters, a status
// filter and one card per invitation; a pending one can be revoked after a confirmation.
class FacilityInvitationsScreen : public StaffRowsPage
{
    Q_OBJECT
public:
    explicit FacilityInvitationsScreen(QWidget *parent = nullptr);
    FacilityInvitationsScreen(AppState &state, QWidget *parent);

    void setFilter(FacilityAdminRules::InvitationFilter filter);
    FacilityAdminRules::InvitationFilter filter() const { return m_filter; }

protected:
    QCoro::Task<QList<QVariantMap>> fetchRows() override;
    void render() override;

private:
    QCoro::Task<> revokeInvitation(QVariantMap row);
    QWidget *invitationCard(const QVariantMap &row, QWidget *parent);

    FacilityAdminRules::InvitationFilter m_filter = FacilityAdminRules::InvitationFilter::all;
};
