#pragma once

#include "services/models/record_field.h"

#include <QtCore/QDateTime>

// One line of a sync run's log, owned by the account's phone.
struct SyncLog
{
    qint64 id = kAutoIncrementId;
    Required<QString> message;
    Required<QDateTime> timestamp;
    QString userPhone;
};
