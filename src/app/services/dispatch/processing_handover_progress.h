#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// The progress of handing several aggregate lots to the facility's Processing, one call per
// lot: which lots already went (kept across a retry, so a retry issues only the rest and a
// lot is never issued twice), how each was answered, and the messages the dialog shows.
class ProcessingHandoverProgress
{
public:
    explicit ProcessingHandoverProgress(QList<QVariantMap> lots);

    // The lot ids still to issue, in the given order (lots without an id are left out).
    QStringList pending() const;
    // None when there is something to send, else the refusal shown before any call.
    std::optional<QString> emptyRefusal() const;
    // One lot answered; `status` is the reply's status.
    void recordIssued(const QString &lotId, const QString &status);

    int readyForMill() const { return m_ready; }
    int sentToProcessing() const { return m_sent; }
    bool anyIssued() const { return m_ready + m_sent > 0; }
    // The success message once every lot went.
    QString successMessage() const;
    // Added to a refusal's text when some lots went before it.
    QString partialNote() const;

private:
    QList<QVariantMap> m_lots;
    QSet<QString> m_issued;
    int m_ready = 0;
    int m_sent = 0;
};
