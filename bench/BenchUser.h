#pragma once

// A benchmark's user of the running local backend (OLVAR_LOCAL_BACKEND_INFO names its info file):
// a new address, confirmed and signed in, and a database connection of its own to seed rows.

#include "OlvarData/AuthStorage/InMemoryAuthStorage.h"
#include "OlvarData/Backend/OlvarSupabase.h"

#include "Platform/BackendClient/BackendClient.h"

#include "tests/Support/AwaitTask.h"

#include <libpq-fe.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <memory>
#include <vector>

namespace BenchBackend {

// Runs one statement with its parameters; true when it succeeded and, when a row count is
// given, gave at least that many rows.
inline bool exec(PGconn *db, const char *statement, const QList<QByteArray> &params, int atLeastRows = 0)
{
    std::vector<const char *> values;
    for (const QByteArray &param : params)
        values.push_back(param.constData());
    PGresult *result = PQexecParams(db, statement, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const bool ok = (PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK)
        && PQntuples(result) >= atLeastRows;
    PQclear(result);
    return ok;
}

} // namespace BenchBackend

struct BenchUser
{
    std::shared_ptr<OlvarSupabase> supabase;
    QString userId;
    QString email;
    QString password;
    PGconn *db = nullptr;

    // Empty when signed in; otherwise why not.
    QString signIn(const QString &addressPrefix)
    {
        QFile file(qEnvironmentVariable("OLVAR_LOCAL_BACKEND_INFO"));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("no local backend: set OLVAR_LOCAL_BACKEND_INFO");
        const QJsonObject info = QJsonDocument::fromJson(file.readAll()).object();
        const QUrl url(info.value(QStringLiteral("url")).toString());
        db = PQconnectdb(info.value(QStringLiteral("databaseUrl")).toString().toUtf8().constData());
        if (PQstatus(db) != CONNECTION_OK)
            return QStringLiteral("libpq: cannot connect");
        supabase = std::make_shared<OlvarSupabase>(
            SupabaseConfig{url, info.value(QStringLiteral("publishableKey")).toString(), url},
            std::make_shared<InMemoryAuthStorage>());
        email = addressPrefix + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral("@example.test");
        password = QStringLiteral("bench password 1");
        await(supabase->client()->auth()->signUp(email, password));
        BenchBackend::exec(db, "UPDATE auth.users SET email_confirmed_at = now() WHERE email = $1", {email.toUtf8()});
        await(supabase->client()->auth()->signInWithPassword(email, password));
        userId = supabase->client()->auth()->currentSession()->user.id;
        return {};
    }

    ~BenchUser()
    {
        if (db)
            PQfinish(db);
    }
};
