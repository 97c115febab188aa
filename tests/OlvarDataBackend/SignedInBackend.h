#pragma once

// A backend handle signed in as a new user of the fixture's local backend, and one that holds
// the same session but points at a port where nothing listens: the same user, offline.

#include "OlvarData/AuthStorage/InMemoryAuthStorage.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "Platform/BackendClient/BackendClient.h"
#include "tests/LocalBackend/BackendFixture.h"

#include "tests/Support/AwaitTask.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QTcpServer>

#include <exception>
#include <memory>
#include <optional>

// How long a test waits for a change to come back through realtime. Every suite shares one
// backend, and when many run at once its notices queue behind each other's for seconds.
constexpr int kRealtimeWaitMs = 60'000;

struct SignedInBackend
{
    std::shared_ptr<InMemoryAuthStorage> storage = std::make_shared<InMemoryAuthStorage>();
    std::shared_ptr<OlvarSupabase> online;
    BackendFixture::User user;

    static SupabaseConfig fixtureConfig()
    {
        const BackendFixture::Info info = BackendFixture::info();
        return SupabaseConfig{QUrl(info.url), info.key, QUrl(info.url), QUrl(info.mediaUrl).host(), info.mediaCaFile};
    }

    explicit SignedInBackend(const QString &tag)
    {
        user = BackendFixture::signedInUser(tag);
        online = std::make_shared<OlvarSupabase>(fixtureConfig(), storage);
        await(online->client()->auth()->setSession(QString::fromUtf8(user.accessToken), user.refreshToken));
    }

    // Same session, same storage; requests are refused by the operating system.
    std::shared_ptr<OlvarSupabase> offline() const
    {
        SupabaseConfig config = fixtureConfig();
        config.url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        return std::make_shared<OlvarSupabase>(config, storage);
    }

    // Same session, same storage; the backend and the web API are reached through `url` (a relay),
    // and a request is given up after `timeout`.
    std::shared_ptr<OlvarSupabase> through(const QUrl &url,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(60)) const
    {
        SupabaseConfig config = fixtureConfig();
        config.url = url;
        config.apiBaseURL = url;
        config.requestTimeout = timeout;
        return std::make_shared<OlvarSupabase>(config, storage);
    }

    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort(); // closed again when the probe goes
    }

    // A row inserted as this user through the REST interface; returns it as stored.
    QJsonObject insert(const QString &table, const QJsonObject &row) const
    {
        PostgrestQuery query(table, online->client());
        query.insert(row).returning(Returning::Representation).select().single();
        return await(query.execute()).json().toObject();
    }

    QList<QJsonObject> rows(const QString &table, const QString &orderColumn = QStringLiteral("created_at")) const
    {
        PostgrestQuery query(table, online->client());
        query.select().eq(QStringLiteral("user_id"), user.id).order(orderColumn);
        const QJsonArray array = await(query.execute()).json().toArray();
        QList<QJsonObject> result;
        for (const QJsonValue &value : array)
            result.append(value.toObject());
        return result;
    }
};
