#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

class SupabaseClient;

// The reply of an edge function, read by its Content-Type.
struct FunctionResponse {
    int status = 0;
    QByteArray contentType;
    QJsonValue json;   // application/json replies
    QString text;      // text replies
    QByteArray bytes;  // everything else (and the raw body always)
};

class SupabaseFunctions
{
public:
    explicit SupabaseFunctions(SupabaseClient *client) : m_client(client) {}

    // POST /functions/v1/<name> with a JSON body. Non-2xx replies, relay errors and
    // unreadable JSON throw FunctionsException (raw body kept).
    QCoro::Task<FunctionResponse> invoke(QString name, QJsonObject body = {}) const;

private:
    SupabaseClient *m_client;
};
