#pragma once

// What the realtime benchmarks share: users of their own, each with a board, and cards inserted
// as each user's own request would insert them (the change notice names the writer).

#include "OwnBackendServer.h"

#include <libpq-fe.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <QUuid>

#include <vector>

struct RealtimeUser
{
    QByteArray id;
    QByteArray token;
    QByteArray board;
};

inline PGconn *realtimeConnect(const QByteArray &url)
{
    PGconn *db = PQconnectdb(url.constData());
    if (PQstatus(db) != CONNECTION_OK) {
        PQfinish(db);
        return nullptr;
    }
    return db;
}

// A card inserted as the user's own request would insert it: the trigger names the user as writer.
inline bool realtimeInsertCard(PGconn *db, const RealtimeUser &user, const QByteArray &title)
{
    const char *sql = "WITH who AS (SELECT set_config('request.jwt.claim.sub', $2, true)) "
                      "INSERT INTO public.planner_cards (board_id, user_id, title, position) "
                      "SELECT $1::uuid, $2::uuid, $3, 0 FROM who";
    const char *values[] = {user.board.constData(), user.id.constData(), title.constData()};
    PGresult *result = PQexecParams(db, sql, 3, nullptr, values, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    return ok;
}

// Signs `count` new users up on the server, each with a board; empty with a reason on failure.
inline QString realtimeSignUp(OwnBackendServer &server, int count, std::vector<RealtimeUser> &users)
{
    QNetworkAccessManager network;
    for (int u = 0; u < count; ++u) {
        const QString email
            = QStringLiteral("realtime-%1@example.test").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
        QNetworkRequest request(QUrl(QString::fromUtf8(server.url) + QStringLiteral("/auth/v1/signup")));
        request.setRawHeader("apikey", server.key);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply *reply = network.post(
            request, QJsonDocument(QJsonObject{{"email", email}, {"password", "realtime password"}})
                         .toJson(QJsonDocument::Compact));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject session = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        RealtimeUser user;
        user.id = session.value("user").toObject().value("id").toString().toUtf8();
        user.token = session.value("access_token").toString().toUtf8();
        if (user.id.isEmpty() || user.token.isEmpty())
            return QStringLiteral("sign-up failed");
        user.board = server.value(
            "INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Realtime') RETURNING id", {user.id});
        if (user.board.isEmpty())
            return QStringLiteral("cannot make a board");
        users.push_back(user);
    }
    return {};
}
