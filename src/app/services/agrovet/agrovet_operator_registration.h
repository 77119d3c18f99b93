#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

class AppState;

// The operator's store registration: a new application for cooperative-admin review, or,
// for an approved operator, the profile, store and application rows updated in place.
// Both store the approval PIN as a salted hash, kept in the secure store.
namespace AgrovetOperatorRegistration {

// The payload keys: manager_name, phone, national_id, store_name, town, landmark,
// operating_hours, gps_coordinates, coverage_radius_km, categories,
// default_credit_limit, security_pin. True when the application was submitted or the
// details were updated; false on any failure (logged). Never throws.
QCoro::Task<bool> registerAgrovetOperator(AppState &state, QVariantMap payload);

// "STORE-" and the digits of the "+" phone; "STORE-" and `nowMs` when it has none.
QString newStoreId(const QString &plusPhone, qint64 nowMs);

} // namespace AgrovetOperatorRegistration
