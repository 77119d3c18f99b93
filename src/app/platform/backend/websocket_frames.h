#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QString>

// The frames of a websocket as a client reads them from its server (RFC 6455): unmasked
// frames, text and binary messages (possibly in fragments), ping, pong and close. The
// reader never holds more than the largest message it accepts: a longer one is skipped
// as its bytes pass and reported once. A text message that is not UTF-8 is reported on
// its own; neither ends the stream. What does end it is a frame no server may send.
class WebSocketFrameReader
{
public:
    struct Event {
        enum class Kind { text, binary, ping, pong, close, tooLarge, invalidText, protocolError };
        Kind kind;
        QByteArray payload;    // the message (binary, ping, pong, close body); empty otherwise
        QString text;          // the message of a text event
        quint16 closeCode = 0; // of a close event; 1005 when the frame names none
        QString reason;        // of a close or protocol error
    };

    explicit WebSocketFrameReader(qint64 maxMessageBytes);

    // The events the bytes complete, in order. After a protocol error every later call
    // gives nothing: the connection is to be dropped.
    QList<Event> feed(QByteArrayView bytes);
    bool failed() const { return m_failed; }

    // A client's frame (masked with `mask`, as a client must): FIN set, one opcode.
    static QByteArray clientFrame(quint8 opcode, QByteArrayView payload, quint32 mask);

    static constexpr quint8 kText = 0x1;
    static constexpr quint8 kBinary = 0x2;
    static constexpr quint8 kClose = 0x8;
    static constexpr quint8 kPing = 0x9;
    static constexpr quint8 kPong = 0xA;

private:
    void fail(QList<Event> &out, const QString &reason);
    bool readHeader(QList<Event> &out);
    void finishFrame(QList<Event> &out);

    qint64 m_max;
    bool m_failed = false;
    QByteArray m_header;       // bytes of the frame header read so far
    bool m_inFrame = false;    // the header is read; payload bytes follow
    bool m_fin = false;
    quint8 m_opcode = 0;
    quint64 m_remaining = 0;   // payload bytes of the frame still to come
    QByteArray m_control;      // payload of a control frame
    // The data message being assembled over its fragments.
    bool m_inMessage = false;
    quint8 m_messageOpcode = 0;
    QByteArray m_message;
    bool m_skipping = false;   // the message is over the limit: its bytes are dropped
};
