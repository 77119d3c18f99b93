// Replies of the backend: bodies of any status as the client reads them (a JSON value of
// any kind, PostgREST, sign-in and storage error bodies, a session), and the error texts
// made of them as the screens get them.
#include "fuzz_support.h"

#include "l10n/app_error_handler.h"
#include "platform/backend/backend_errors.h"
#include "platform/backend/supabase_auth.h"
#include "platform/backend/supabase_client.h"
#include "platform/backend/supabase_storage.h"
#include "platform/logging.h"
#include "utils/reception_api_error.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Error handling logs every failure: the lines are redacted and then dropped.
    Logging::installMessageHandler();
    Logging::setSink([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    HttpResponse reply;
    reply.status = 100 + (data[0] | (data[1] << 8)) % 500;
    reply.body = fuzzBytes(data + 2, size - 2);
    reply.headers.append({QByteArray("x-sb-error-code"), reply.body.left(8)});

    QJsonValue value;
    if (parseJsonValue(reply.body, value))
        (void)value.toVariant();

    const PostgrestException pg = postgrestError(reply);
    const AuthException auth = authError(reply);
    const StorageException storage = storageError(reply);
    (void)auth.isRetryable();
    const AuthSession session = AuthSession::fromJson(QJsonDocument::fromJson(reply.body).object(), 1767225600);
    (void)session.toJson();

    (void)ReceptionApiError::userMessage(pg);
    (void)ReceptionApiError::userMessage(storage);
    (void)AppErrorHandler::parse(pg, QStringLiteral("fuzz"));
    (void)AppErrorHandler::parse(auth, QStringLiteral("fuzz"));
    (void)AppErrorHandler::parse(QString::fromUtf8(reply.body), QStringLiteral("fuzz"));
    return 0;
}
