#pragma once

// A local backend server of the benchmark's own over the running local backend's database
// (OLVAR_LOCAL_BACKEND_INFO names its info file), so that what the server spends is measured alone.
// It takes the running backend's keys, so tokens of either are good for both, and an empty schema
// folder, so that it leaves the schema as it is.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <vector>

struct OwnBackendServer
{
    QTemporaryDir dataDir;
    QProcess process;
    QByteArray url;
    QByteArray key;
    QByteArray databaseUrl;
    PGconn *db = nullptr;

    // An empty text once it listens, else why not.
    QString start()
    {
        QFile infoFile(qEnvironmentVariable("OLVAR_LOCAL_BACKEND_INFO"));
        if (!infoFile.open(QIODevice::ReadOnly))
            return QStringLiteral("no local backend: set OLVAR_LOCAL_BACKEND_INFO");
        const QJsonObject info = QJsonDocument::fromJson(infoFile.readAll()).object();
        databaseUrl = info.value(QStringLiteral("databaseUrl")).toString().toUtf8();
        db = PQconnectdb(databaseUrl.constData());
        if (PQstatus(db) != CONNECTION_OK)
            return QStringLiteral("libpq: cannot connect");
        const QString sourceData = info.value(QStringLiteral("dataDir")).toString();
        for (const QString &name : {QStringLiteral("jwt-secret"), QStringLiteral("publishable-key")})
            QFile::copy(QDir(sourceData).filePath(name), dataDir.filePath(name));
        // Another build's server may stand in, to measure two versions with one benchmark.
        process.setProgram(qEnvironmentVariable("OLVAR_BENCH_SERVER_PROGRAM", QStringLiteral(OLVAR_LOCAL_BACKEND_PROGRAM)));
        process.setArguments({"--database", QString::fromUtf8(databaseUrl), "--port", "0", "--media-port", "0",
                              "--data-dir", dataDir.path(), "--sql-dir", dataDir.path(), "--confirm-email", "off"});
        process.start();
        if (!process.waitForStarted() || !process.waitForReadyRead(30000))
            return QStringLiteral("the server did not start");
        const QJsonObject ready = QJsonDocument::fromJson(process.readLine()).object();
        url = ready.value(QStringLiteral("url")).toString().toUtf8();
        key = ready.value(QStringLiteral("publishableKey")).toString().toUtf8();
        return url.isEmpty() ? QStringLiteral("the server named no address") : QString();
    }

    // The first value of a statement's answer on `db`; empty when there is none.
    QByteArray value(const char *sql, const QList<QByteArray> &params = {})
    {
        std::vector<const char *> values;
        for (const QByteArray &param : params)
            values.push_back(param.constData());
        PGresult *result = PQexecParams(db, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        const QByteArray out = PQntuples(result) > 0 ? QByteArray(PQgetvalue(result, 0, 0)) : QByteArray();
        PQclear(result);
        return out;
    }

    ~OwnBackendServer()
    {
        process.terminate();
        process.waitForFinished();
        if (db)
            PQfinish(db);
    }
};
