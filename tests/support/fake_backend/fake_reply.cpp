// The replies the fake backend sends: JSON, text, empty, and the faults of a broken connection.
#include "support/fake_backend/fake_backend.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <utility>

FakeReply FakeReply::json(int status, const QJsonValue &value)
{
    FakeReply r;
    r.status = status;
    if (value.isObject())
        r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else {
        // A JSON document holds only an object or an array at its top, so any other value is
        // wrapped in an array and the brackets are cut off: true becomes [true] and then true.
        QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        r.body = wrapped.mid(1, wrapped.size() - 2);
    }
    return r;
}

FakeReply FakeReply::text(int status, QByteArray body, QByteArray contentType)
{
    FakeReply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

FakeReply FakeReply::empty(int status)
{
    FakeReply r;
    r.status = status;
    // Leaves the reply without a content type, whatever a new FakeReply starts with.
    r.contentType.clear();
    return r;
}

// Only the fault is set; status and body keep their defaults.
FakeReply FakeReply::dropped()
{
    FakeReply r;
    r.fault = Fault::drop;
    return r;
}

FakeReply FakeReply::truncated(QByteArray body)
{
    // The whole body is kept here; the fault only marks the reply for truncation.
    FakeReply r = text(200, std::move(body), "application/json");
    r.fault = Fault::truncate;
    return r;
}
