#pragma once

// Helpers shared by the sign-in operations' source files and AppState's backend glue
// (not for other areas).

#include "l10n/user_facing_error.h"

#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class SupabaseClient;

Q_DECLARE_LOGGING_CATEGORY(lcSignIn)

namespace AuthSupport {

// The process's backend client; throws StateError when there is none.
SupabaseClient &client();

// The user of the backend client's current session ({} without one).
QJsonObject sessionUser();
QString sessionUserId();
QString sessionUserPhone();

// The "profiles" row (phone, full_name) linked to the backend user `userId`; none when
// the backend holds none. Throws what the query throws.
QCoro::Task<std::optional<QJsonObject>> linkedProfile(QString userId);

// AppErrorHandler's category of a caught failure, with the backend client's exception
// types passed to the classifier as kind hints. Logs through the handler.
ErrorCategory categorize(const std::exception_ptr &error, const QString &context);

// The caught failure's text, for log lines.
QString describe(const std::exception_ptr &error);

// {key: value}: built outside coroutines (GCC 12 cannot brace-initialise there).
QJsonObject oneParam(const char *key, const QString &value);

// "Incorrect PIN..." / "Account is temporarily locked..." from a PIN procedure's reply;
// nothing when the reply says verified.
std::optional<QString> pinReplyMessage(const QJsonObject &reply);

// One verification of a one-time code with the backend auth.
enum class VerifyResult { session, noSession, failed };
struct VerifyOutcome {
    VerifyResult result = VerifyResult::failed;
    QString error;               // the failure's text (failed only)
    std::exception_ptr failure;  // the failure itself (failed only)
};
QCoro::Task<VerifyOutcome> verifyCode(QString type, QString phone, QString token);

// True for the auth service's refusal of a code (a 4xx reply), not for a transport or
// server failure.
bool isCodeRefusal(const std::exception_ptr &failure);

// Whole minutes, rounded up, of a lock's seconds.
int minutesRoundedUp(qint64 seconds);

} // namespace AuthSupport
