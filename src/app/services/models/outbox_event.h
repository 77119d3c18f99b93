#pragma once

#include "services/models/record_field.h"

#include <QtCore/QDateTime>

// One queued backend write, owned by the phone of the account that made it.
struct OutboxEvent
{
    qint64 id = kAutoIncrementId;
    Required<QString> action;
    qint64 attempts = 0;
    Required<QString> recordId;
    Required<QString> serializedData;
    Required<QString> tableName;
    Required<QDateTime> timestamp;
    QString userPhone;
};
