// One process of subscribers for bench_realtime_processes: it holds many realtime sockets, each
// joined as one user to every new card that user may read, as the application joins, and reads
// each message as the application does (the whole JSON text). Beside them, unless started with
// "--hub-only", it listens the plain way: one LISTEN on the hub's own channel, each notice handed
// to this process's listeners of the row's owner and read by each, as a socket's message is.
//
//   realtime_subscriber <websocket-url> <database-url> [--hub-only]
// Standard input: one line per socket, "<user id> <access token>", then a line "go".
// Standard output: "ready" once every socket has joined, then for every card titled "other …" that
// arrives "h <title> <ns>" (through the hub) or "p <title> <ns>" (the plain way), the time taken
// from the monotonic clock that every process on the machine shares.

#include "RealtimeBenchMessages.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebSocket>

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct SubscriberSocket
{
    QByteArray user;
    QByteArray token;
    std::unique_ptr<QWebSocket> socket;
};

qint64 subscriberNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Lines are gathered and written a few times a second, so that reporting costs little.
QByteArray subscriberOutput;

void subscriberReport(char path, const QString &title, qint64 ns)
{
    subscriberOutput += path;
    subscriberOutput += ' ';
    subscriberOutput += title.toUtf8();
    subscriberOutput += ' ';
    subscriberOutput += QByteArray::number(ns);
    subscriberOutput += '\n';
}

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
    const QUrl address(args.at(1));
    const QByteArray databaseUrl = args.at(2).toUtf8();
    const bool hubOnly = args.contains(QStringLiteral("--hub-only"));

    std::vector<SubscriberSocket> sockets;
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    for (;;) {
        const QByteArray line = input.readLine().trimmed();
        if (line.isEmpty() || line == "go")
            break;
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            sockets.push_back({parts.at(0), parts.at(1), std::make_unique<QWebSocket>()});
    }

    QTimer flush;
    QObject::connect(&flush, &QTimer::timeout, &subscriberFlush);
    flush.start(100);

    std::size_t joined = 0;
    for (SubscriberSocket &entry : sockets) {
        QWebSocket *raw = entry.socket.get();
        const QByteArray token = entry.token;
        QObject::connect(raw, &QWebSocket::connected, raw, [raw, token] {
            raw->sendTextMessage(realtimeCardsJoin(token));
        });
        QObject::connect(raw, &QWebSocket::textMessageReceived, raw, [&joined, &sockets](const QString &text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString event = message.value("event").toString();
            if (event == QLatin1String("phx_reply")) {
                if (++joined == sockets.size()) {
                    subscriberOutput += "ready\n";
                    subscriberFlush();
                }
                return;
            }
            if (event != QLatin1String("postgres_changes"))
                return;
            const QString title = realtimeCardTitle(message);
            if (title.startsWith(QLatin1String("other ")))
                subscriberReport('h', title, subscriberNowNs());
        });
        raw->open(address);
    }

    // The plain way: every notice once from PostgreSQL, then to each listener of the row's owner.
    PGconn *listener = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    if (!hubOnly) {
        listener = PQconnectdb(databaseUrl.constData());
        if (PQstatus(listener) != CONNECTION_OK)
            return 3;
        PQclear(PQexec(listener, "LISTEN olvar_realtime"));
        notifier = std::make_unique<QSocketNotifier>(PQsocket(listener), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [listener, &sockets] {
            PQconsumeInput(listener);
            while (PGnotify *note = PQnotifies(listener)) {
                const QByteArray payload(note->extra);
                PQfreemem(note);
                const QString owner
                    = QJsonDocument::fromJson(payload).object().value("row").toObject().value("user_id").toString();
                for (const SubscriberSocket &entry : sockets) {
                    if (QString::fromUtf8(entry.user) != owner)
                        continue;
                    const QString title
                        = QJsonDocument::fromJson(payload).object().value("row").toObject().value("title").toString();
                    if (title.startsWith(QLatin1String("other ")))
                        subscriberReport('p', title, subscriberNowNs());
                }
            }
        });
    }
    if (sockets.empty()) {
        subscriberOutput += "ready\n";
        subscriberFlush();
    }

    // Ends when the bench closes its standard input.
    QSocketNotifier closed(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&closed, &QSocketNotifier::activated, &app, [&] {
        char byte;
        if (::fread(&byte, 1, 1, stdin) == 0)
            app.quit();
    });
    const int code = app.exec();
    subscriberFlush();
    if (listener)
        PQfinish(listener);
    return code;
}
