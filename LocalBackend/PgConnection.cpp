#include "LocalBackend/PgConnection.h"

#include <libpq-fe.h>

#include <vector>

namespace LocalBackend {

namespace {

QString field(const PGresult *result, int code)
{
    const char *value = PQresultErrorField(result, code);
    return value ? QString::fromUtf8(value) : QString();
}

PgError errorOf(PGconn *conn, const PGresult *result)
{
    if (result) {
        QString state = field(result, PG_DIAG_SQLSTATE);
        QString message = field(result, PG_DIAG_MESSAGE_PRIMARY);
        if (!state.isEmpty() || !message.isEmpty()) {
            return PgError(state.isEmpty() ? QStringLiteral("XX000") : state, message,
                           field(result, PG_DIAG_MESSAGE_DETAIL), field(result, PG_DIAG_MESSAGE_HINT));
        }
    }
    return PgError(QStringLiteral("08006"), QString::fromUtf8(PQerrorMessage(conn)).trimmed());
}

} // namespace

PgError::PgError(QString state, QString msg, QString det, QString hnt)
    : std::runtime_error(msg.toStdString())
    , sqlState(std::move(state))
    , message(std::move(msg))
    , detail(std::move(det))
    , hint(std::move(hnt))
{ }

PgResult::PgResult(pg_result *result)
    : m_result(result)
{ }

PgResult::PgResult(PgResult &&other) noexcept
    : m_result(std::exchange(other.m_result, nullptr))
{ }

PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    if (this != &other) {
        if (m_result)
            PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}

int PgResult::rows() const
{
    return m_result ? PQntuples(m_result) : 0;
}
int PgResult::columns() const
{
    return m_result ? PQnfields(m_result) : 0;
}
bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

QByteArray PgResult::bytes(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

std::optional<QString> PgResult::optionalText(int row, int column) const
{
    if (row >= rows() || isNull(row, column))
        return std::nullopt;
    return text(row, column);
}

std::unique_ptr<PgConnection> PgConnection::open(const QByteArray &conninfo)
{
    PGconn *conn = PQconnectdb(conninfo.constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        PgError error = errorOf(conn, nullptr);
        PQfinish(conn);
        throw error;
    }
    PQsetClientEncoding(conn, "UTF8");
    return std::unique_ptr<PgConnection>(new PgConnection(conn));
}

PgConnection::PgConnection(pg_conn *conn)
    : m_conn(conn)
{ }

PgConnection::~PgConnection()
{
    PQfinish(m_conn);
}

PgResult PgConnection::exec(const QByteArray &sql, const PgParams &params)
{
    std::vector<const char *> values;
    std::vector<int> lengths;
    values.reserve(params.size());
    lengths.reserve(params.size());
    for (const auto &param : params) {
        values.push_back(param ? param->constData() : nullptr);
        lengths.push_back(param ? int(param->size()) : 0);
    }
    PGresult *result
        = PQexecParams(m_conn, sql.constData(), int(params.size()), nullptr, values.data(), lengths.data(), nullptr, 0);
    const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        PgError error = errorOf(m_conn, result);
        PQclear(result);
        throw error;
    }
    return PgResult(result);
}

void PgConnection::execScript(const QByteArray &sql)
{
    PGresult *result = PQexec(m_conn, sql.constData());
    const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
        PgError error = errorOf(m_conn, result);
        PQclear(result);
        throw error;
    }
    PQclear(result);
}

bool PgConnection::isHealthy() const
{
    return PQstatus(m_conn) == CONNECTION_OK;
}
bool PgConnection::isIdle() const
{
    return PQtransactionStatus(m_conn) == PQTRANS_IDLE;
}

PgTransaction::PgTransaction(PgConnection &conn, Mode mode)
    : m_conn(conn)
{
    m_conn.exec(mode == Mode::ReadOnly ? "BEGIN READ ONLY" : "BEGIN");
}

PgTransaction::~PgTransaction()
{
    if (m_open && m_conn.isHealthy()) {
        try {
            m_conn.exec("ROLLBACK");
        } catch (const PgError &) {
            // The pool drops a connection that is not idle, so nothing more to do here.
        }
    }
}

void PgTransaction::commit()
{
    m_conn.exec("COMMIT");
    m_open = false;
}

} // namespace LocalBackend
