#pragma once

// A TCP relay in front of the local backend that a test can cut and restore, and that holds every
// answer back by a delay chosen per connection, or drops it: the connection of a user on the move.

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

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
    // The next request to arrive, and every later one on its connection, reaches the backend
    // only after `ms`, or with `untilReleased` once releaseHeld() lets it: a request stuck on the
    // way while the ones after it go through.
    static constexpr int untilReleased = -1;
    void holdNextRequest(int ms) { m_hold = ms; }
    // Requests held until released go on, and their connections hold nothing more.
    void releaseHeld()
    {
        for (const std::weak_ptr<int> &connection : std::exchange(m_heldConnections, {})) {
            if (const std::shared_ptr<int> held = connection.lock())
                *held = 0;
        }
        const QList<std::function<void()>> writes = std::exchange(m_heldWrites, {});
        m_holding -= int(writes.size());
        for (const std::function<void()> &write : writes)
            write();
    }
    // The answer to the next request to arrive, and every later one on its connection, comes
    // back only after `ms`: a write stored while its answer is still on the way.
    void holdNextAnswer(int ms) { m_holdAnswer = ms; }
    // The next request whose first line begins with `start` (a method and a path) goes on to the
    // backend, which stores it; its answer never comes back: the connection breaks the moment the
    // answer reaches the relay.
    void dropAnswerTo(const QByteArray &start) { m_dropAnswerTo = start; }
    // The answer to the next request whose first line begins with `start` comes back only after
    // `ms`: a write stored while its answer is still on the way, past the client's time-out.
    void holdAnswerTo(const QByteArray &start, int ms) { m_holdAnswerTo = {start, ms}; }
    // How many answers were dropped so far.
    int droppedAnswers() const { return m_dropped; }
    // Whether a request is held at the relay right now.
    bool isHolding() const { return m_holding > 0; }
    int heldRequests() const { return m_holding; }
    // How many requests whose first line begins with `start` (a method and a path) and names
    // `row` went on towards the backend: a write that never reached the backend is not counted.
    qsizetype passed(const QByteArray &start, const QByteArray &row) const
    {
        return std::count_if(m_requestLines.cbegin(), m_requestLines.cend(),
                             [&](const QByteArray &line) { return line.startsWith(start) && line.contains(row); });
    }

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
            auto held = std::make_shared<int>(0);
            auto answerDelay = std::make_shared<int>(delay);
            auto dropAnswer = std::make_shared<bool>(false);
            connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream, held, answerDelay, dropAnswer] {
                if (m_hold != 0) {
                    *held = m_hold;
                    m_hold = 0;
                    if (*held == untilReleased)
                        m_heldConnections.append(held);
                }
                if (m_holdAnswer > 0) {
                    *answerDelay = m_holdAnswer;
                    m_holdAnswer = 0;
                }
                const QByteArray bytes = client->readAll();
                if (const qsizetype end = bytes.indexOf("\r\n"); end > 0 && bytes.left(end).endsWith(" HTTP/1.1")) {
                    const QByteArray line = bytes.left(end);
                    m_requestLines.append(line);
                    if (!m_dropAnswerTo.isEmpty() && line.startsWith(m_dropAnswerTo)) {
                        *dropAnswer = true;
                        m_dropAnswerTo.clear();
                    }
                    if (!m_holdAnswerTo.first.isEmpty() && line.startsWith(m_holdAnswerTo.first)) {
                        *answerDelay = m_holdAnswerTo.second;
                        m_holdAnswerTo = {};
                    }
                }
                if (*held == 0) {
                    upstream->write(bytes);
                    return;
                }
                ++m_holding;
                if (*held == untilReleased) {
                    m_heldWrites.append([upstream = QPointer<QTcpSocket>(upstream), bytes] {
                        if (upstream)
                            upstream->write(bytes);
                    });
                    return;
                }
                QTimer::singleShot(*held, upstream, [upstream, bytes] { upstream->write(bytes); });
                QTimer::singleShot(*held, this, [this] { --m_holding; });
            });
            connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream, answerDelay, dropAnswer] {
                if (*dropAnswer) {
                    upstream->readAll();
                    ++m_dropped;
                    client->abort();
                    return;
                }
                const QByteArray bytes = upstream->readAll();
                QTimer::singleShot(*answerDelay, client, [client, bytes] { client->write(bytes); });
            });
            connect(upstream, &QTcpSocket::disconnected, client, [client, answerDelay] {
                QTimer::singleShot(*answerDelay, client, [client] { client->disconnectFromHost(); });
            });
            connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->abort(); });
        }
    }

    QTcpServer m_server;
    quint16 m_target;
    quint16 m_port = 0;
    bool m_up = true;
    std::function<int()> m_delay;
    int m_hold = 0;
    int m_holdAnswer = 0;
    QByteArray m_dropAnswerTo;
    std::pair<QByteArray, int> m_holdAnswerTo;
    int m_dropped = 0;
    int m_holding = 0;
    QList<std::weak_ptr<int>> m_heldConnections;
    QList<std::function<void()>> m_heldWrites;
    QList<QPointer<QTcpSocket>> m_clients;
    QList<QByteArray> m_requestLines;
};
