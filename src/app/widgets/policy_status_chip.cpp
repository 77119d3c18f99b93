/*
 * Derives a pill's words, text colour and fill from one status string at construction. A status
 * whose label is empty yields a chip that is explicitly hidden, so showing its parent does not
 * reveal it.
 */
#include "widgets/policy_status_chip.h"

#include "services/finance/cooperative_policy_helpers.h"

PolicyStatusChip::PolicyStatusChip(const QString &status, QWidget *parent)
    : PillLabel(policyStatusLabel(status), QColor::fromRgba(policyStatusColor(status)),
                QColor::fromRgba(policyStatusBackground(status)), 11, parent)
    , m_status(status)
{
    setObjectName(QStringLiteral("policyStatusChip"));
    setProperty("status", status);
    // A row without a status has no words to show.
    if (text().isEmpty())
        setVisible(false);
}

PolicyStatusChip *policyStatusChip(const QString &status, QWidget *parent)
{
    return new PolicyStatusChip(status, parent);
}
