#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// The lot desk's operations of AppState. So far the token checks behind harvest-label and
// dispatch-QR verification, which the verification scanner and the manager override call.
// AppState derives from this class, so they are called as AppState::<name>.
class AppStateLots
{
public:
    // None without a call unless the backend is active, the app online and the token at
    // least 32 characters long; otherwise `procedure` with p_token. A list reply gives a
    // copy of its first element when that is a map, a map reply a copy of it, anything
    // else none. Backend errors reach the caller.
    QCoro::Task<std::optional<QVariantMap>> verifyTraceToken(QString procedure, QString token);

    // The "verify_harvest_qr_token" record of a harvest label's token (the text after
    // "KV1:H:"); for a coffee batch the "verify_coffee_harvest_qr_token" record when that
    // check gives one (its errors keep the first record). Errors of the first check reach
    // the caller.
    QCoro::Task<std::optional<QVariantMap>> verifyHarvestQrToken(QString token);

    // Tokens shorter than this never reach the backend.
    static constexpr int kMinimumTraceTokenLength = 32;

protected:
    AppStateLots() = default;
    ~AppStateLots() = default;

private:
    AppState &lotsCore();
};
