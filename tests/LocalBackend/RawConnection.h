#pragma once

#include <QByteArray>
#include <QTcpSocket>
#include <QUrl>

namespace BackendFixture {

// A connection that writes exactly what a test says, for requests no well-behaved client sends.
struct RawConnection
{
    QTcpSocket socket;

    explicit RawConnection(const QUrl &url)
    {
        socket.connectToHost(url.host(), quint16(url.port()));
        if (!socket.waitForConnected(10000))
            qFatal("cannot reach the local backend");
    }

    void write(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.waitForBytesWritten(10000);
    }

    // Everything the server sends until it closes the connection (or goes quiet for `quietMs`).
    QByteArray readToClose(int quietMs = 30000)
    {
        QByteArray answer;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(quietMs))
            answer += socket.readAll();
        return answer + socket.readAll();
    }
};

inline int statusOf(const QByteArray &answer)
{
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

} // namespace BackendFixture
