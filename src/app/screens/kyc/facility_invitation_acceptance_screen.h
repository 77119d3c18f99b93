#pragma once

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class QVBoxLayout;

// The facility staff invitations addressed to the signed-in account, each to accept or
// decline. Accepting opens the role shell; declining lists the remaining ones.
class FacilityInvitationAcceptanceScreen : public QWidget
{
    Q_OBJECT
public:
    explicit FacilityInvitationAcceptanceScreen(AppState &state, QWidget *parent = nullptr);

    QCoro::Task<> respond(QVariantMap invitation, bool accept);
    bool isListing() const { return m_listing; }
    const QList<QVariantMap> &invitations() const { return m_invitations; }

    // The text of a failed response: the backend's message (with its hint in brackets),
    // else the error's own message.
    static QString responseErrorText(const std::exception &error);

Q_SIGNALS:
    void listingFinished();

protected:
    void keyPressEvent(class QKeyEvent *event) override;

private:
    QCoro::Task<> startListing();
    void render();
    void openDashboard();

    AppState &m_state;
    QVBoxLayout *m_body = nullptr;
    QList<QVariantMap> m_invitations;
    bool m_listing = false;
    int m_listingRun = 0;
};
