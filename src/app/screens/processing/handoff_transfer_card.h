#pragma once

#include <QtCore/QVariantMap>
#include <QtWidgets/QFrame>

class BusyIndicator;
class QLabel;
class QPushButton;

// One transfer of the incoming handoffs inbox: the lot code (or "Transfer #" and the id),
// the transfer time and a "Pending Handoff" badge, the weight, commodity and pathway tags,
// the issuer's notes, and the buttons "Reject" and "Accept into Processing". While the
// transfer is being decided both buttons are disabled and the accept button reads
// "Accepting...".
class HandoffTransferCard : public QFrame
{
    Q_OBJECT
public:
    explicit HandoffTransferCard(const QVariantMap &transfer, QWidget *parent = nullptr);

    const QVariantMap &transfer() const { return m_transfer; }
    QString transferId() const;
    void setDeciding(bool deciding);
    bool isDeciding() const { return m_deciding; }

Q_SIGNALS:
    void decided(const QVariantMap &transfer, bool accept);

private:
    QVariantMap m_transfer;
    bool m_deciding = false;
    QPushButton *m_reject = nullptr;
    QPushButton *m_accept = nullptr;
    BusyIndicator *m_spinner = nullptr;
};
