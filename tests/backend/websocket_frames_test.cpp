/*
 * Hand-built WebSocket frames go into WebSocketFrameReader, and the events that come out are
 * compared with the expected ones; the frames it builds for a client are taken apart byte by byte.
 * serverFrame makes the wire bytes and kinds reduces the events to their order, so one assertion
 * covers a whole stream. A reader holds partial frames and messages between calls to feed, so each
 * limit or faulty input gets a fresh reader. After a protocol error a reader stays failed and
 * yields nothing more.
 */
#include "platform/backend/websocket_frames.h"

#include <gtest/gtest.h>

namespace {

using Kind = WebSocketFrameReader::Event::Kind;

// A server frame: FIN and opcode in the first byte, the shortest length form.
QByteArray serverFrame(quint8 first, const QByteArray &payload)
{
    QByteArray f(1, char(first));
    const qsizetype n = payload.size();
    // Three length forms, the shortest that fits: 125 is the single byte 125, 126 becomes 126 0x00
    // 0x7E, and 70000 becomes 127 followed by eight bytes, highest first.
    if (n < 126) {
        f.append(char(n));
    } else if (n <= 0xFFFF) {
        f.append(char(126));
        f.append(char(n >> 8));
        f.append(char(n & 0xFF));
    } else {
        f.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            f.append(char((quint64(n) >> shift) & 0xFF));
    }
    return f + payload;
}

QList<Kind> kinds(const QList<WebSocketFrameReader::Event> &events)
{
    QList<Kind> out;
    for (const auto &e : events)
        out << e.kind;
    return out;
}

TEST(WebSocketFrames, MessagesFragmentsAndControlFrames)
{
    WebSocketFrameReader reader(1024);
    QByteArray stream = serverFrame(0x81, "hello");
    // 0x01 opens a text message without FIN and 0x80 ends it, so the text event comes only after
    // the ping that arrived between them.
    stream += serverFrame(0x01, "frag") + serverFrame(0x89, "p") + serverFrame(0x80, "ment"); // ping between fragments
    stream += serverFrame(0x82, QByteArray("\x00\x01", 2));
    stream += serverFrame(0x8A, "");
    // The close payload starts with the code, high byte first: 0x03E8 is 1000. The rest is the
    // reason.
    stream += serverFrame(0x88, QByteArray("\x03\xE8", 2) + "bye");
    // Fed one byte at a time: the frames come out the same as fed whole.
    QList<WebSocketFrameReader::Event> events;
    for (const char c : stream)
        events += reader.feed(QByteArrayView(&c, 1));
    ASSERT_EQ(kinds(events), (QList<Kind>{Kind::text, Kind::ping, Kind::text, Kind::binary, Kind::pong, Kind::close}));
    EXPECT_EQ(events[0].text, QStringLiteral("hello"));
    EXPECT_EQ(events[1].payload, "p");
    EXPECT_EQ(events[2].text, QStringLiteral("fragment"));
    EXPECT_EQ(events[3].payload, QByteArray("\x00\x01", 2));
    EXPECT_EQ(events[5].closeCode, 1000);
    EXPECT_EQ(events[5].reason, QStringLiteral("bye"));
    EXPECT_FALSE(reader.failed());
}

TEST(WebSocketFrames, OversizedAndInvalidMessagesAreDroppedAlone)
{
    WebSocketFrameReader reader(8);
    // The limit of 8 applies to the whole message, not to a frame: 4 + 4 + 1 bytes make one
    // tooLarge event for three fragments, and the messages behind it still come through.
    const QByteArray stream = serverFrame(0x81, "123456789")                           // one byte over
        + serverFrame(0x01, "1234") + serverFrame(0x00, "5678") + serverFrame(0x80, "9") // over across fragments
        + serverFrame(0x81, "12345678")                                              // exactly the limit
        + serverFrame(0x81, QByteArray("\xFF"))                                      // not UTF-8
        + serverFrame(0x81, QByteArray("\xF0\x9F\x98"))                              // cut-off sequence
        + serverFrame(0x81, QByteArray("ok\xC3\xA9"));
    const QList<WebSocketFrameReader::Event> events = reader.feed(stream);
    EXPECT_EQ(kinds(events),
              (QList<Kind>{Kind::tooLarge, Kind::tooLarge, Kind::text, Kind::invalidText, Kind::invalidText, Kind::text}));
    EXPECT_EQ(events.value(5).text, QString::fromUtf8("ok\xC3\xA9"));
    // A frame announcing 2^40 bytes is skipped as its bytes pass, never held.
    WebSocketFrameReader skipping(1024);
    QByteArray huge("\x82\x7F\x00\x00\x01\x00\x00\x00\x00\x00", 10);
    EXPECT_TRUE(skipping.feed(huge + QByteArray(4096, 'x')).isEmpty());
    EXPECT_FALSE(skipping.failed());
}

TEST(WebSocketFrames, FramesNoServerMaySendEndTheStream)
{
    // The literals in "message inside a message" are split because a hex escape takes in every hex
    // digit after it: "\x01a" would read as one escape.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"masked", QByteArray("\x81\x81\x00\x00\x00\x00x", 7)},
        {"reserved bit", QByteArray("\xC1\x01x", 3)},
        {"unknown opcode", QByteArray("\x83\x00", 2)},
        {"unknown control opcode", QByteArray("\x8B\x00", 2)},
        {"fragmented control", QByteArray("\x09\x00", 2)},
        {"long control", serverFrame(0x89, QByteArray(126, 'p'))},
        {"continuation first", QByteArray("\x80\x00", 2)},
        {"message inside a message", QByteArray("\x01\x01" "a\x81\x01" "b", 6)},
        {"length not shortest", QByteArray("\x81\x7E\x00\x05hello", 9)},
        {"length top bit", QByteArray("\x82\x7F\x80\x00\x00\x00\x00\x00\x00\x01", 10)},
        {"one-byte close", QByteArray("\x88\x01\x03", 3)},
    };
    for (const auto &c : cases) {
        WebSocketFrameReader reader(1024);
        const QList<WebSocketFrameReader::Event> events = reader.feed(c.bytes);
        // Checked first because last() needs a non-empty list.
        ASSERT_FALSE(events.isEmpty()) << c.name;
        EXPECT_EQ(events.last().kind, Kind::protocolError) << c.name;
        EXPECT_TRUE(reader.failed()) << c.name;
        EXPECT_TRUE(reader.feed(serverFrame(0x81, "later")).isEmpty()) << c.name << ": nothing after the failure";
    }
}

TEST(WebSocketFrames, ClientFramesAreMaskedAndReadBackUnmasked)
{
    // The sizes reach each length form: 0 and 125 fit the single byte, 126 needs two more bytes
    // and 70000 needs eight.
    for (const qsizetype size : {qsizetype(0), qsizetype(125), qsizetype(126), qsizetype(70000)}) {
        const QByteArray payload(size, 'q');
        const QByteArray frame = WebSocketFrameReader::clientFrame(WebSocketFrameReader::kText, payload, 0x11223344u);
        // Two header bytes and the four-byte mask are the least a client frame can hold, here for
        // the empty payload.
        ASSERT_GE(frame.size(), 6);
        EXPECT_EQ(quint8(frame.at(0)), 0x81);
        EXPECT_TRUE(quint8(frame.at(1)) & 0x80) << "a client frame is masked";
        // Unmasked and re-framed as a server would send it, it reads back the same.
        const qsizetype lengthBytes = (quint8(frame.at(1)) & 0x7F) == 126 ? 2 : ((quint8(frame.at(1)) & 0x7F) == 127 ? 8 : 0);
        // The mask key sits between the length and the payload, so the payload starts at 6, 8 or
        // 14.
        const qsizetype start = 2 + lengthBytes + 4;
        QByteArray body = frame.mid(start);
        // Masking is an XOR with key byte i % 4, so applying it a second time restores the
        // payload.
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(body.at(i) ^ frame.at(2 + lengthBytes + (i % 4)));
        EXPECT_EQ(body, payload);
    }
}

} // namespace
