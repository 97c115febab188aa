#pragma once

#include "LocalBackend/PgConnection.h"

#include <QByteArray>

#include <memory>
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

class ConnectionPool
{
public:
    explicit ConnectionPool(QByteArray conninfo, int maxIdle = 4);
    PooledConnection acquire();
    std::unique_ptr<PgConnection> openDedicated() const;

private:
    friend class PooledConnection;
    void giveBack(std::unique_ptr<PgConnection> conn);

    QByteArray m_conninfo;
    int m_maxIdle;
    std::vector<std::unique_ptr<PgConnection>> m_idle;
};

} // namespace LocalBackend
