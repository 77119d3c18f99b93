#pragma once

#include "services/models/record_field.h"

#include <QtCore/QDateTime>
#include <QtCore/QStringList>

// One stored entry of a farmer's activity ledger, keyed by activityId.
struct ActivityItem
{
    qint64 id = kAutoIncrementId;
    Required<QString> activityId;
    std::optional<QStringList> complianceDetails;
    Required<QString> description;
    Required<QString> details;
    std::optional<bool> isEuCompliant;
    Required<bool> isSynced;
    std::optional<QString> photoPath;
    Required<QDateTime> timestamp;
    Required<QString> type;
    QString userPhone;
};
