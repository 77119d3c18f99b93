#pragma once

#include "services/facility_admin/facility_admin_rules.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class QVBoxLayout;

// The facility's staff invitations ("/aggregator/facility-invitations"): counters, a status
// filter and one card per invitation; a pending one can be revoked after a confirmation.
class FacilityInvitationsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit FacilityInvitationsScreen(QWidget *parent = nullptr);
    FacilityInvitationsScreen(AppState &state, QWidget *parent);

    void reload();
    void setFilter(FacilityAdminRules::InvitationFilter filter);
    FacilityAdminRules::InvitationFilter filter() const { return m_filter; }

    enum class Phase { loading, failed, loaded };
    Phase phase() const { return m_phase; }

private:
    QCoro::Task<> load(int generation);
    QCoro::Task<> revokeInvitation(QVariantMap row);
    void render();
    QWidget *invitationCard(const QVariantMap &row, QWidget *parent);

    AppState &m_state;
    Phase m_phase = Phase::loading;
    FacilityAdminRules::InvitationFilter m_filter = FacilityAdminRules::InvitationFilter::all;
    QList<QVariantMap> m_rows;
    QString m_failure;
    int m_generation = 0;
    QVBoxLayout *m_body = nullptr;
};
