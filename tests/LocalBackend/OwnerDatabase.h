#pragma once

// One connection to the fixture's database as its owner, kept for a whole suite, for statements
// that must share a transaction (SET LOCAL, savepoints) or that no request could make.

#include "tests/LocalBackend/BackendFixture.h"

#include <libpq-fe.h>

class OwnerDatabase
{
public:
    struct Result
    {
        bool ok = false;
        QByteArray sqlState;
        QByteArray message;
        int rows = 0; // rows returned
        int affected = 0; // rows inserted, changed or deleted
        QStringList first;
    };

    OwnerDatabase()
        : m_conn(PQconnectdb(BackendFixture::info().databaseUrl.constData()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK)
            qFatal("cannot reach the fixture's database");
    }
    ~OwnerDatabase() { PQfinish(m_conn); }
    OwnerDatabase(const OwnerDatabase &) = delete;
    OwnerDatabase &operator=(const OwnerDatabase &) = delete;

    Result run(const QByteArray &statement)
    {
        PGresult *result = PQexec(m_conn, statement.constData());
        Result out;
        const auto status = PQresultStatus(result);
        out.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!out.ok) {
            out.sqlState = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            out.message = PQresultErrorMessage(result);
        }
        out.rows = PQntuples(result);
        out.affected = QByteArray(PQcmdTuples(result)).toInt();
        for (int c = 0; out.rows > 0 && c < PQnfields(result); ++c)
            out.first.append(QString::fromUtf8(PQgetvalue(result, 0, c)));
        PQclear(result);
        return out;
    }

    // Fails the whole run: the fixture itself could not be set up.
    QString must(const QByteArray &statement)
    {
        const Result result = run(statement);
        if (!result.ok)
            qFatal("fixture SQL failed: %s\n%s", result.message.constData(), statement.constData());
        return result.first.value(0);
    }

private:
    PGconn *m_conn;
};
