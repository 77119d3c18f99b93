#pragma once

#include "platform/backend/websocket_frames.h"

#include <QtNetwork/QAbstractSocket>
#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <memory>

class QTcpSocket;
class Timer;

// The client end of the realtime websocket (ws:// or wss://), of our own so that what
// the server sends is held to this client's rules: a message over the size limit or a
// text message that is not UTF-8 is dropped on its own and the connection goes on, where
// a general websocket would close it; a frame no server may send ends the connection.
class RealtimeSocket : public QObject
{
    Q_OBJECT
public:
    explicit RealtimeSocket(qint64 maxMessageBytes, QObject *parent = nullptr);
    ~RealtimeSocket() override;

    void open(const QUrl &url);
    // Sends a close frame and ends the connection once the server answers (or after 5 s).
    void close();
    // Drops the connection at once.
    void abort();
    void sendTextMessage(const QString &text);

    QAbstractSocket::SocketState state() const;
    qint64 maxMessageBytes() const { return m_maxMessageBytes; }

Q_SIGNALS:
    void connected();
    void disconnected();
    void textMessageReceived(const QString &text);
    // The connection never opened (refused, no handshake, wrong answer).
    void openFailed(const QString &reason);

private:
    void onTcpConnected();
    void onReadyRead();
    void onTcpDisconnected();
    bool readHandshake();
    void handleEvents(const QList<WebSocketFrameReader::Event> &events);
    void sendFrame(quint8 opcode, QByteArrayView payload);
    void failOpen(const QString &reason);

    qint64 m_maxMessageBytes;
    std::unique_ptr<QTcpSocket> m_tcp;
    std::unique_ptr<WebSocketFrameReader> m_reader;
    std::unique_ptr<Timer> m_closeWait;
    QUrl m_url;
    QByteArray m_key;
    QByteArray m_handshake;  // the server's answer while it is read
    bool m_open = false;     // the handshake succeeded
    bool m_closeSent = false;
};
