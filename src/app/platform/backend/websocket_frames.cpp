/*
 * Turns a server's byte stream into websocket events and builds the masked frames a client sends.
 * feed() accepts chunks cut at any point: it collects a header until readHeader() can judge it,
 * routes payload to the control or message buffer, and lets finishFrame() emit an event once a
 * frame or message is complete. Because the state lives in the members between calls, one reader
 * serves one connection and must receive its bytes in order. A protocol error sets m_failed for
 * good.
 */
#include "platform/backend/websocket_frames.h"

#include <QtCore/QStringDecoder>

#include <algorithm>

namespace {

QString strictUtf8(const QByteArray &bytes, bool *ok)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder's result is lazy and decoding runs on conversion to QString, so the type must be
    // spelled out and hasError() asked only afterwards.
    QString text = decoder(bytes);
    *ok = !decoder.hasError();
    return text;
}

} // namespace

// A limit of at least 1 keeps m_max positive for the room calculation in readHeader().
WebSocketFrameReader::WebSocketFrameReader(qint64 maxMessageBytes) : m_max(maxMessageBytes > 0 ? maxMessageBytes : 1) {}

void WebSocketFrameReader::fail(QList<Event> &out, const QString &reason)
{
    m_failed = true;
    Event e{Event::Kind::protocolError, {}, {}, 0, reason};
    out.append(e);
}

// Reads the header from m_header once it is whole; false while bytes are missing.
bool WebSocketFrameReader::readHeader(QList<Event> &out)
{
    if (m_header.size() < 2)
        return false;
    const quint8 b0 = quint8(m_header.at(0));
    const quint8 b1 = quint8(m_header.at(1));
    const quint8 shortLength = b1 & 0x7F;
    // Length codes 126 and 127 announce 2 or 8 further length bytes; smaller values are the length
    // itself. The header is thus 2, 4 or 10 bytes long.
    const qsizetype lengthBytes = shortLength == 126 ? 2 : (shortLength == 127 ? 8 : 0);
    if (m_header.size() < 2 + lengthBytes)
        return false;
    if (b1 & 0x80) {
        fail(out, QStringLiteral("a server frame is masked"));
        return false;
    }
    if (b0 & 0x70) {
        fail(out, QStringLiteral("a frame uses an extension that was not agreed"));
        return false;
    }
    quint64 length = shortLength;
    if (lengthBytes > 0) {
        length = 0;
        for (qsizetype i = 0; i < lengthBytes; ++i)
            length = (length << 8) | quint8(m_header.at(2 + i));
        if (lengthBytes == 8 && (length >> 63))
            return fail(out, QStringLiteral("a frame length is out of range")), false;
        // 100 sent in the two-byte form or 65535 in the eight-byte form is refused, as a shorter
        // form would hold it.
        if ((lengthBytes == 2 && length < 126) || (lengthBytes == 8 && length <= 0xFFFF))
            return fail(out, QStringLiteral("a frame length is not in its shortest form")), false;
    }
    m_fin = (b0 & 0x80) != 0;
    m_opcode = b0 & 0x0F;
    const bool control = (m_opcode & 0x08) != 0;
    if (control) {
        if (m_opcode != kClose && m_opcode != kPing && m_opcode != kPong)
            return fail(out, QStringLiteral("a frame has an unknown control opcode")), false;
        if (!m_fin || length > 125)
            return fail(out, QStringLiteral("a control frame is fragmented or too long")), false;
        // Control payload has its own buffer, because a ping may arrive between two fragments and
        // must not disturb m_message.
        m_control.clear();
    } else if (m_opcode == 0) {
        if (!m_inMessage)
            return fail(out, QStringLiteral("a continuation frame starts no message")), false;
    } else if (m_opcode == kText || m_opcode == kBinary) {
        if (m_inMessage)
            return fail(out, QStringLiteral("a new message starts inside a fragmented one")), false;
        m_inMessage = true;
        m_messageOpcode = m_opcode;
        m_message.clear();
        m_skipping = false;
    } else {
        return fail(out, QStringLiteral("a frame has an unknown opcode")), false;
    }
    // Compares with the room left, before any payload is stored: with a limit of 1000 and 700
    // bytes held, a 400-byte fragment exceeds 300 and starts the skipping. That lasts across later
    // fragments until the final one.
    if (!control && !m_skipping && length > quint64(m_max - m_message.size())) {
        // Over the limit: nothing more of this message is kept.
        m_skipping = true;
        m_message.clear();
        m_message.squeeze();
    }
    m_remaining = length;
    m_inFrame = true;
    m_header.clear();
    return true;
}

void WebSocketFrameReader::finishFrame(QList<Event> &out)
{
    m_inFrame = false;
    const bool control = (m_opcode & 0x08) != 0;
    if (control) {
        Event e{Event::Kind::pong, m_control, {}, 0, {}};
        if (m_opcode == kPing) {
            e.kind = Event::Kind::ping;
        } else if (m_opcode == kClose) {
            e.kind = Event::Kind::close;
            // Stands for a close frame without a code; a body of two or more bytes replaces it.
            e.closeCode = 1005;
            if (m_control.size() == 1)
                return fail(out, QStringLiteral("a close frame is one byte long"));
            if (m_control.size() >= 2) {
                // The code is big-endian: bytes 0x03 0xE8 give 1000.
                e.closeCode = quint16((quint8(m_control.at(0)) << 8) | quint8(m_control.at(1)));
                bool ok = false;
                e.reason = strictUtf8(m_control.mid(2), &ok);
                // An undecodable reason is dropped, but the close event and its code still go out.
                if (!ok)
                    e.reason.clear();
            }
        }
        out.append(e);
        return;
    }
    // After a non-final fragment m_inMessage and m_message stay set, so that a continuation can
    // add to them.
    if (!m_fin)
        return;
    m_inMessage = false;
    // Reported at the last fragment rather than when the limit was passed, which gives one event
    // per message.
    if (m_skipping) {
        m_skipping = false;
        out.append(Event{Event::Kind::tooLarge, {}, {}, 0, {}});
        return;
    }
    if (m_messageOpcode == kBinary) {
        out.append(Event{Event::Kind::binary, m_message, {}, 0, {}});
    } else {
        bool ok = false;
        const QString text = strictUtf8(m_message, &ok);
        out.append(ok ? Event{Event::Kind::text, {}, text, 0, {}} : Event{Event::Kind::invalidText, {}, {}, 0, {}});
    }
    m_message.clear();
}

QList<WebSocketFrameReader::Event> WebSocketFrameReader::feed(QByteArrayView bytes)
{
    QList<Event> out;
    qsizetype at = 0;
    while (!m_failed) {
        if (!m_inFrame) {
            // A header is at most 10 bytes: taken one byte at a time until it is whole.
            while (!m_inFrame && !m_failed && at < bytes.size()) {
                m_header.append(bytes.at(at++));
                readHeader(out);
            }
            if (!m_inFrame)
                break;
        }
        const qsizetype available = bytes.size() - at;
        // The minimum is taken in 64 bits so a huge announced length is not narrowed first; the
        // result never exceeds what is available. It may be 0, and an empty frame still has to
        // reach finishFrame().
        const qsizetype take = qsizetype(std::min<quint64>(m_remaining, quint64(available)));
        if (take > 0) {
            const QByteArrayView part = bytes.sliced(at, take);
            if (m_opcode & 0x08)
                m_control.append(part);
            else if (!m_skipping)
                m_message.append(part);
            at += take;
            m_remaining -= quint64(take);
        }
        // The chunk ran out in mid-payload; the next feed() resumes from m_remaining.
        if (m_remaining > 0)
            break;
        finishFrame(out);
    }
    return out;
}

QByteArray WebSocketFrameReader::clientFrame(quint8 opcode, QByteArrayView payload, quint32 mask)
{
    QByteArray frame;
    // 14 is the longest overhead: 2 fixed bytes, 8 of length and 4 of mask.
    frame.reserve(payload.size() + 14);
    frame.append(char(0x80 | (opcode & 0x0F)));
    const quint64 n = quint64(payload.size());
    // The shortest length form is chosen: 5 fits the second byte, while 300 becomes code 126
    // followed by 0x01 0x2C. The high bit marks the frame as masked.
    if (n < 126) {
        frame.append(char(0x80 | n));
    } else if (n <= 0xFFFF) {
        frame.append(char(0x80 | 126));
        frame.append(char((n >> 8) & 0xFF));
        frame.append(char(n & 0xFF));
    } else {
        frame.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((n >> shift) & 0xFF));
    }
    const char key[4] = {char((mask >> 24) & 0xFF), char((mask >> 16) & 0xFF), char((mask >> 8) & 0xFF), char(mask & 0xFF)};
    frame.append(key, 4);
    const qsizetype start = frame.size();
    frame.append(payload.data(), payload.size());
    // The key index counts from the start of the payload, not of the frame.
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame[start + i] = char(frame.at(start + i) ^ key[i % 4]);
    return frame;
}
