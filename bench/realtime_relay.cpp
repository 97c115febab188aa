// The floor for bench_realtime_processes: a process of its own that holds the only LISTEN on the
// realtime notices and relays each new card, over a WebSocket, to the sockets of the card's board,
// as the server's hub does but without judging anyone's right to read it. It writes each change
// once, in the message the hub sends, and hands that one text to every socket listening.
//
//   realtime_relay <database-url>
// Standard output: "ws://127.0.0.1:<port>" once it listens. A socket's first text message names
// the board it listens to; the relay answers "joined". It ends when its standard input closes.

#include "QuitWhenInputEnds.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSocketNotifier>
#include <QWebSocket>
#include <QWebSocketServer>

#include <libpq-fe.h>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() < 2)
        return 2;
    PGconn *listener = PQconnectdb(app.arguments().at(1).toUtf8().constData());
    if (PQstatus(listener) != CONNECTION_OK)
        return 3;
    PQclear(PQexec(listener, "LISTEN olvar_realtime"));

    QWebSocketServer server(QStringLiteral("relay"), QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress::LocalHost))
        return 4;
    QHash<QString, QList<QWebSocket *>> byBoard;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        while (QWebSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [&byBoard, socket](const QString &board) {
                byBoard[board].append(socket);
                socket->sendTextMessage(QStringLiteral("joined"));
            });
        }
    });

    QSocketNotifier notices(PQsocket(listener), QSocketNotifier::Read);
    QObject::connect(&notices, &QSocketNotifier::activated, [&] {
        PQconsumeInput(listener);
        while (PGnotify *note = PQnotifies(listener)) {
            const QJsonObject notice = QJsonDocument::fromJson(note->extra).object();
            PQfreemem(note);
            const QJsonObject row = notice.value("row").toObject();
            const auto listening = byBoard.constFind(row.value("board_id").toString());
            if (notice.value("type").toString() != QLatin1String("INSERT") || listening == byBoard.cend())
                continue;
            QJsonArray columns;
            for (auto it = row.begin(); it != row.end(); ++it)
                columns.append(QJsonObject{{"name", it.key()}, {"type", "text"}});
            const QJsonObject data{{"schema", notice.value("schema")},
                                   {"table", notice.value("table")},
                                   {"commit_timestamp", notice.value("commit_timestamp")},
                                   {"type", notice.value("type")},
                                   {"record", row},
                                   {"old_record", QJsonObject()},
                                   {"columns", columns},
                                   {"errors", QJsonValue()}};
            const QJsonObject message{{"event", "postgres_changes"},
                                      {"join_ref", "1"},
                                      {"payload", QJsonObject{{"data", data}, {"ids", QJsonArray{1}}}},
                                      {"ref", QJsonValue()},
                                      {"topic", "realtime:cards"}};
            const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
            for (QWebSocket *socket : *listening)
                socket->sendTextMessage(text);
        }
    });

    std::printf("ws://127.0.0.1:%d\n", int(server.serverPort()));
    std::fflush(stdout);
    const auto inputWatch = quitWhenInputEnds(app);
    const int code = app.exec();
    PQfinish(listener);
    return code;
}
