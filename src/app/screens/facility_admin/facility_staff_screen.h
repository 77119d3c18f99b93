#pragma once

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>
#include "screens/facility_admin/section_read.h"
#include "widgets/widget_forwards.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AppState;

// The staff roster of the active facility ("/aggregator/facility-staff", and the staff
// view of the aggregator workstation with `embedded` set): the staffing readiness, the
// active members with their duty and end-of-access actions, the pending invitations
// badge, switching facility, the access review and "Invite member".
class FacilityStaffScreen : public QWidget
{
    Q_OBJECT
public:
    explicit FacilityStaffScreen(bool embedded = false, QWidget *parent = nullptr);
    FacilityStaffScreen(AppState &state, bool embedded, QWidget *parent);

    // Starts the staff, departments, readiness and invitations loads anew, all at once.
    void reload();
    void invite();
    void assignDuty(const QVariantMap &member);
    void revoke(const QVariantMap &member);
    void switchFacility();
    void completeAccessReview();
    void invitations();
    void openMember(const QVariantMap &member);
    // Logs the failure of a roster action and shows it in a red snack bar for 6 s.
    void showError(const std::exception_ptr &error);

    bool isEmbedded() const { return m_embedded; }
    // Every load of the latest reload has settled.
    bool loadsSettled() const;
    int pendingInvitationBadge() const;

Q_SIGNALS:
    // One of the four loads settled (with rows or failed).
    void loadSettled();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Keeps one of the four loads in `slot` as done, with its value or none after a failure,
    // unless a newer reload started meanwhile; then redraws with `render` (when given).
    template <typename T>
    QCoro::Task<> settle(int generation, QCoro::Task<T> load, SectionReads::SectionRead<T> FacilityStaffScreen::*slot,
                         void (FacilityStaffScreen::*render)());
    QCoro::Task<> runInvite();
    QCoro::Task<> runAssignDuty(QVariantMap member);
    QCoro::Task<> runRevoke(QVariantMap member);
    QCoro::Task<> runSwitchFacility();
    void renderReadiness();
    void renderMembers();
    // The members and the readiness card, whose counts are read against them.
    void renderStaff();
    void renderBadge();
    // A failed load's card: the error icon, `prefix` and the failure, and "Retry" (reload).
    QFrame *loadFailureCard(const QString &name, const QString &prefix, const QString &failure);
    QWidget *buildMemberCard(const QVariantMap &member, QWidget *parent);
    QToolButton *addActions(QWidget *bar, QLayout *row);
    void placeFloatingButton();

    AppState &m_state;
    const bool m_embedded;
    int m_generation = 0;
    SectionReads::SectionRead<QList<QVariantMap>> m_staff;
    SectionReads::SectionRead<QList<QVariantMap>> m_departments;
    SectionReads::SectionRead<QVariantMap> m_readiness;
    SectionReads::SectionRead<QList<QVariantMap>> m_invitations;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_readinessBox = nullptr;
    QVBoxLayout *m_membersBox = nullptr;
    QLabel *m_badge = nullptr;
    QPushButton *m_floatingInvite = nullptr;
};
