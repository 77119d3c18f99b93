#pragma once

#include "platform/network/network_layer.h"

#include <coroutine>

// `co_await replyFinished(reply)` resumes once the reply is finished (at once when it
// already is). It resumes inside the reply's finished signal, as Qt's own reply awaiters do,
// so the reply is read before anything else runs: a wait queued behind the signal could
// resume after the client, and with it the reply, had gone.
class ReplyFinished
{
public:
    explicit ReplyFinished(HttpReply *reply) : m_reply(reply) {}
    ReplyFinished(const ReplyFinished &) = delete;
    ReplyFinished &operator=(const ReplyFinished &) = delete;
    ~ReplyFinished() { QObject::disconnect(m_connection); }

    bool await_ready() const { return m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_connection = QObject::connect(m_reply, &HttpReply::finished, m_reply, [this, waiting] {
            QObject::disconnect(m_connection);
            waiting.resume();
        });
    }
    void await_resume() const {}

private:
    HttpReply *m_reply;
    QMetaObject::Connection m_connection;
};

inline ReplyFinished replyFinished(HttpReply *reply)
{
    return ReplyFinished(reply);
}
