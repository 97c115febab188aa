#pragma once

#include "tests/LocalBackend/BackendFixture.h"

#include <libpq-fe.h>

namespace BackendFixture {

// Holds an advisory lock, until it goes out of scope, that a test table's reading waits for
// (its policy takes the same lock, shared), so that the hub's check of a change is held.
class HeldReading
{
public:
    explicit HeldReading(qint64 lock)
        : m_conn(PQconnectdb(info().databaseUrl.constData()))
    {
        PQclear(PQexec(m_conn, ("SELECT pg_advisory_lock(" + QByteArray::number(lock) + ")").constData()));
    }
    ~HeldReading() { PQfinish(m_conn); }
    HeldReading(const HeldReading &) = delete;
    HeldReading &operator=(const HeldReading &) = delete;

    // Readings that wait for the lock now.
    static int waiting(qint64 lock)
    {
        return sql("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = $1 AND NOT granted",
                   {QByteArray::number(lock)})
            .first()
            .first()
            .toInt();
    }

private:
    PGconn *m_conn;
};

} // namespace BackendFixture
