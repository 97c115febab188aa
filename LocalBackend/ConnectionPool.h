#pragma once

#include "LocalBackend/PgConnection.h"

#include <QByteArray>

#include <memory>
#include <mutex>
#include <vector>

namespace LocalBackend {

class ConnectionPool;

// A connection on loan; it goes back to the pool when this handle ends, unless it broke or was left
// inside a transaction, in which case it is closed.
class PooledConnection
{
public:
    PooledConnection(ConnectionPool &pool, std::unique_ptr<PgConnection> conn);
    PooledConnection(PooledConnection &&) = default;
    ~PooledConnection();
    PgConnection *operator->() const { return m_conn.get(); }
    PgConnection &operator*() const { return *m_conn; }

private:
    ConnectionPool *m_pool;
    std::unique_ptr<PgConnection> m_conn;
};

// Connections for requests, shared by the worker threads. Every loaned connection runs its
// statements under the request time-out, so one runaway query cannot hold a worker for long.
class ConnectionPool
{
public:
    ConnectionPool(QByteArray conninfo, int maxIdle, int statementTimeoutMs);
    PooledConnection acquire();
    // Opens connections up to the idle limit ahead of the first requests, so that no request pays
    // for a connection's start; failures are left for acquire() to meet again.
    void warm();
    // A connection of its own, without the request time-out (schema set-up, listening for changes).
    std::unique_ptr<PgConnection> openDedicated() const;

private:
    friend class PooledConnection;
    void giveBack(std::unique_ptr<PgConnection> conn);

    QByteArray m_conninfo;
    QByteArray m_requestOptions;
    int m_maxIdle;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<PgConnection>> m_idle;
};

} // namespace LocalBackend
