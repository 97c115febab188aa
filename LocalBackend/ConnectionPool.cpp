#include "LocalBackend/ConnectionPool.h"

namespace LocalBackend {

PooledConnection::PooledConnection(ConnectionPool &pool, std::unique_ptr<PgConnection> conn)
    : m_pool(&pool)
    , m_conn(std::move(conn))
{ }

PooledConnection::~PooledConnection()
{
    if (m_conn)
        m_pool->giveBack(std::move(m_conn));
}

ConnectionPool::ConnectionPool(QByteArray conninfo, int maxIdle, int statementTimeoutMs)
    : m_conninfo(std::move(conninfo))
    , m_requestOptions(statementTimeoutMs > 0 ? "-c statement_timeout=" + QByteArray::number(statementTimeoutMs)
                                              : QByteArray())
    , m_maxIdle(maxIdle)
{ }

PooledConnection ConnectionPool::acquire()
{
    for (;;) {
        std::unique_ptr<PgConnection> conn;
        {
            const std::lock_guard lock(m_mutex);
            if (m_idle.empty())
                break;
            conn = std::move(m_idle.back());
            m_idle.pop_back();
        }
        if (conn->isAlive())
            return PooledConnection(*this, std::move(conn));
    }
    return PooledConnection(*this, PgConnection::open(m_conninfo, m_requestOptions));
}

void ConnectionPool::warm()
{
    std::vector<std::unique_ptr<PgConnection>> fresh;
    try {
        for (int i = 0; i < m_maxIdle; ++i) {
            fresh.push_back(PgConnection::open(m_conninfo, m_requestOptions));
            fresh.back()->exec("SELECT 1");
        }
    } catch (const PgError &) { }
    const std::lock_guard lock(m_mutex);
    for (auto &conn : fresh) {
        if (int(m_idle.size()) < m_maxIdle)
            m_idle.push_back(std::move(conn));
    }
}

std::unique_ptr<PgConnection> ConnectionPool::openDedicated() const
{
    return PgConnection::open(m_conninfo);
}

void ConnectionPool::giveBack(std::unique_ptr<PgConnection> conn)
{
    if (!conn->isHealthy() || !conn->isIdle())
        return;
    // A role or setting left over from the last caller must never leak into the next one. The
    // reset goes ahead of whatever the next borrower runs first, in the same round trip; should
    // it fail, nothing of the borrower's runs.
    conn->discardDeferred();
    conn->defer("RESET ALL");
    const std::lock_guard lock(m_mutex);
    if (int(m_idle.size()) < m_maxIdle)
        m_idle.push_back(std::move(conn));
}

} // namespace LocalBackend
