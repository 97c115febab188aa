// One process of subscribers for bench_realtime_processes. Each subscriber holds two sockets: one
// to the server's hub, joined as its user to the new cards of its user's hub board (as a board's
// screen joins), and one to the floor relay (realtime_relay), listening to the new cards of its
// user's floor board. Both read each message as the application does (the whole JSON text).
//
//   realtime_subscriber <hub websocket url> <relay websocket url>
// Standard input: one line per subscriber, "<access token> <hub board> <floor board>", then "go".
// Standard output: "ready" once every socket has joined, then for every card titled "other …" that
// arrives "h <title> <ns>" (through the hub) or "p <title> <ns>" (through the relay), the time
// taken from the monotonic clock that every process on the machine shares.

#include "QuitWhenInputEnds.h"
#include "RealtimeBenchMessages.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebSocket>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

qint64 subscriberNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Lines are gathered and written a few times a second, so that reporting costs little.
QByteArray subscriberOutput;

void subscriberFlush()
{
    if (subscriberOutput.isEmpty())
        return;
    std::fwrite(subscriberOutput.constData(), 1, std::size_t(subscriberOutput.size()), stdout);
    std::fflush(stdout);
    subscriberOutput.clear();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QUrl hubAddress(args.at(1));
    const QUrl relayAddress(args.at(2));

    struct Subscriber
    {
        QByteArray token;
        QByteArray hubBoard;
        QByteArray floorBoard;
    };
    std::vector<Subscriber> subscribers;
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    for (;;) {
        const QByteArray line = input.readLine().trimmed();
        if (line.isEmpty() || line == "go")
            break;
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3)
            subscribers.push_back({parts.at(0), parts.at(1), parts.at(2)});
    }

    QTimer flush;
    QObject::connect(&flush, &QTimer::timeout, &subscriberFlush);
    flush.start(100);

    std::vector<std::unique_ptr<QWebSocket>> sockets;
    std::size_t joined = 0;
    const std::size_t expected = subscribers.size() * 2;
    const auto oneJoined = [&joined, expected] {
        if (++joined == expected) {
            subscriberOutput += "ready\n";
            subscriberFlush();
        }
    };
    const auto read = [&oneJoined](char path) {
        return [&oneJoined, path](const QString &text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString event = message.value("event").toString();
            if (event == QLatin1String("phx_reply") || (message.isEmpty() && text == QLatin1String("joined"))) {
                oneJoined();
                return;
            }
            if (event != QLatin1String("postgres_changes"))
                return;
            const QString title = realtimeCardTitle(message);
            if (!title.startsWith(QLatin1String("other ")))
                return;
            subscriberOutput += path;
            subscriberOutput += ' ' + title.toUtf8() + ' ' + QByteArray::number(subscriberNowNs()) + '\n';
        };
    };
    for (const Subscriber &subscriber : subscribers) {
        auto hub = std::make_unique<QWebSocket>();
        QWebSocket *rawHub = hub.get();
        QObject::connect(rawHub, &QWebSocket::connected, rawHub, [rawHub, subscriber] {
            rawHub->sendTextMessage(realtimeCardsJoin(subscriber.token, subscriber.hubBoard));
        });
        QObject::connect(rawHub, &QWebSocket::textMessageReceived, rawHub, read('h'));
        rawHub->open(hubAddress);
        sockets.push_back(std::move(hub));

        auto relay = std::make_unique<QWebSocket>();
        QWebSocket *rawRelay = relay.get();
        QObject::connect(rawRelay, &QWebSocket::connected, rawRelay, [rawRelay, subscriber] {
            rawRelay->sendTextMessage(QString::fromUtf8(subscriber.floorBoard));
        });
        QObject::connect(rawRelay, &QWebSocket::textMessageReceived, rawRelay, read('p'));
        rawRelay->open(relayAddress);
        sockets.push_back(std::move(relay));
    }

    const auto inputWatch = quitWhenInputEnds(app);
    const int code = app.exec();
    subscriberFlush();
    return code;
}
