/*
 * Answers are registered by path; each accepted socket then gathers bytes in a buffer of its own
 * until the request head is complete, is sent one reply and is closed. Signals drive all of this,
 * so a request is served only while the event loop of the server's thread runs.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

// A small HTTP server on a free loopback port that answers fixed bodies by path and counts the
// requests it got, for exercising the image loader without leaving the machine.
class LoopbackServer : public QTcpServer
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "image/png";
    };

    LoopbackServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        });
    }

    void answer(const QString &path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    int requests(const QString &path) const { return m_requests.value(path); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // The head can arrive over several readyRead signals; until its closing blank line is
        // there, the bytes stay buffered and nothing is counted or answered.
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        // Ends the life of what `buffer` refers to; the request line was split into copies
        // beforehand.
        m_buffers.remove(socket);
        // "GET /a.png HTTP/1.1" splits into three parts, and part 1 is the path.
        const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
        ++m_requests[path];
        const Answer a = m_answers.value(path, Answer{404, "missing", "text/plain"});
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: " + a.contentType
            + "\r\nContent-Length: " + QByteArray::number(a.body.size())
            + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + a.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QHash<QString, Answer> m_answers;
    QHash<QString, int> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
