#pragma once

#include "services/models/agrovet_records.h"

#include <QtCore/QString>

// An agrovet store kept on this device under the operator's phone: offline, or without a
// backend, loading the operator store takes it from the device.
inline AgrovetStore deviceOperatorStore(const QString &storeId, const QString &name, const QString &phone)
{
    AgrovetStore store;
    store.storeId = storeId;
    store.name = name;
    store.location = QStringLiteral("Othaya");
    store.distanceKm = 1.5;
    store.phone = phone;
    return store;
}
