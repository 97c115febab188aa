#pragma once

// A TCP relay in front of the local backend that a test can cut and restore, and that holds every
// answer back by a delay chosen per connection: the connection of a user on the move.

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>

class FlakyLink : public QObject
{
public:
    explicit FlakyLink(quint16 target)
        : m_target(target)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &FlakyLink::accept);
        m_server.listen(QHostAddress::LocalHost);
        m_port = m_server.serverPort();
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    bool isUp() const { return m_up; }
    // How the delay of each new connection is chosen, in milliseconds.
    void setDelay(std::function<int()> delay) { m_delay = std::move(delay); }

    // Down: nothing listens, and every open connection breaks off mid-way.
    void setUp(bool up)
    {
        if (up == m_up)
            return;
        m_up = up;
        if (up) {
            m_server.listen(QHostAddress::LocalHost, m_port);
            return;
        }
        m_server.close();
        const QList<QPointer<QTcpSocket>> open = m_clients;
        m_clients.clear();
        for (const QPointer<QTcpSocket> &client : open) {
            if (client)
                client->abort();
        }
    }

private:
    void accept()
    {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            if (!m_up) {
                client->abort();
                continue;
            }
            m_clients.append(client);
            const int delay = m_delay ? m_delay() : 0;
            auto *upstream = new QTcpSocket(client);
            upstream->connectToHost(QHostAddress::LocalHost, m_target);
            connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
            connect(upstream, &QTcpSocket::readyRead, client, [client, upstream, delay] {
                const QByteArray bytes = upstream->readAll();
                QTimer::singleShot(delay, client, [client, bytes] { client->write(bytes); });
            });
            connect(upstream, &QTcpSocket::disconnected, client, [client, delay] {
                QTimer::singleShot(delay, client, [client] { client->disconnectFromHost(); });
            });
            connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->abort(); });
        }
    }

    QTcpServer m_server;
    quint16 m_target;
    quint16 m_port = 0;
    bool m_up = true;
    std::function<int()> m_delay;
    QList<QPointer<QTcpSocket>> m_clients;
};
