// Bytes from the realtime server: the websocket frame reader, fed whole and fed in pieces
// (the events must not depend on how the bytes arrive), then each text message as the
// realtime client reads a frame.
#include "fuzz_support.h"

#include "platform/backend/websocket_frames.h"

#include <QtCore/QJsonArray>

namespace {

bool sameEvents(const QList<WebSocketFrameReader::Event> &a, const QList<WebSocketFrameReader::Event> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].payload != b[i].payload || a[i].text != b[i].text || a[i].closeCode != b[i].closeCode)
            return false;
    }
    return true;
}

void readFrame(const QString &text)
{
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonObject payload = frame.value(QLatin1String("payload")).toObject();
    const QJsonObject data = payload.value(QLatin1String("data")).toObject();
    for (const QJsonValue &id : payload.value(QLatin1String("ids")).toArray())
        (void)id.toInteger();
    for (const QJsonValue &b : payload.value(QLatin1String("response")).toObject().value(QLatin1String("postgres_changes")).toArray())
        (void)b.toObject().value(QLatin1String("id")).toInteger();
    (void)data.value(QLatin1String("record")).toObject();
    (void)frame.value(QLatin1String("ref")).toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const qint64 limit = 64 + (data[0] % 32) * 64; // 64 .. 2048 bytes
    const int piece = 1 + data[1] % 17;
    const QByteArray bytes = fuzzBytes(data + 2, size - 2);

    WebSocketFrameReader whole(limit);
    const QList<WebSocketFrameReader::Event> all = whole.feed(bytes);
    WebSocketFrameReader pieces(limit);
    QList<WebSocketFrameReader::Event> fed;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        fed += pieces.feed(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(piece, bytes.size() - at)));
    KV_FUZZ_CHECK(sameEvents(all, fed));
    KV_FUZZ_CHECK(whole.failed() == pieces.failed());

    for (const WebSocketFrameReader::Event &e : all) {
        // Messages stay within the limit; control frames hold at most 125 bytes.
        if (e.kind == WebSocketFrameReader::Event::Kind::binary)
            KV_FUZZ_CHECK(e.payload.size() <= limit);
        else
            KV_FUZZ_CHECK(e.payload.size() <= 125);
        KV_FUZZ_CHECK(e.text.toUtf8().size() <= limit);
        if (e.kind == WebSocketFrameReader::Event::Kind::text)
            readFrame(e.text);
    }
    return 0;
}
