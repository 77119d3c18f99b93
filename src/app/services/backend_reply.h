#pragma once

#include <qcoro/qcorotask.h>

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

class AppState;

// Backend procedures whose reply is read in one common form.
namespace BackendReply {

// Calls the procedure `rpc` with `params` and reads its reply as one row
// (AppState::rpcMap: a StateError with `invalidMessage` when the reply holds none).
QCoro::Task<QVariantMap> rowOf(AppState &state, QString rpc, QJsonObject params, QString invalidMessage);

} // namespace BackendReply
