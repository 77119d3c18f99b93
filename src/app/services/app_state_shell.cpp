// The agrovet operator's access state and queue count: facts the role shell's tabs, tree
// and workstations decide by.
#include "services/app_state.h"

AgrovetAccessState AppState::agrovetAccessState() const
{
    return AccessStates::agrovetFrom(enrollmentForRole(UserRole::agrovet));
}

int AppState::pendingCreditRequestCount() const
{
    int count = 0;
    for (const QVariant &entry : operatorCreditRequests) {
        const QVariantMap row = entry.toMap();
        QString status = row.value(QStringLiteral("approval_status")).toString().trimmed();
        if (status.isEmpty())
            status = row.value(QStringLiteral("status")).toString().trimmed();
        status = status.toLower();
        if (status == QLatin1String("pending_approval") || status == QLatin1String("pending"))
            ++count;
    }
    return count;
}
