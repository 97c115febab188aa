/*
 * Wraps a libpq connection, its results and its errors, and saves round trips by sending
 * statements in pipelined batches. Statements queued by defer() go out ahead of the next one
 * executed and those queued by follow() right behind it, through runPipeline(), which reads the
 * answers back in order. PgTransaction builds on this: its BEGIN waits for the first statement,
 * and its COMMIT can travel with the last. When the stream of answers can no longer be relied on,
 * m_broken is set, after which isHealthy() stays false.
 */
#include "LocalBackend/PgConnection.h"

#include <QScopeGuard>

#include <algorithm>

#include <libpq-fe.h>

#include <utility>
#include <vector>

namespace LocalBackend {

namespace {

QString field(const PGresult *result, int code)
{
    const char *value = PQresultErrorField(result, code);
    return value ? QString::fromUtf8(value) : QString();
}

// Copies everything out of the result and connection, so both may be freed afterwards. A result
// without details, or none at all, is reported as 08006, connection failure, with libpq's own
// message; a message without a state gets XX000, internal error.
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

// The parameters as libpq takes them; the pointers stay valid as long as the parameters do.
struct ParamArrays
{
    explicit ParamArrays(const PgParams &params)
    {
        values.reserve(params.size());
        lengths.reserve(params.size());
        for (const auto &param : params) {
            // A null pointer is how libpq takes SQL NULL; an empty value still has a pointer and
            // arrives as an empty string.
            values.push_back(param ? param->constData() : nullptr);
            lengths.push_back(param ? int(param->size()) : 0);
        }
    }
    std::vector<const char *> values;
    std::vector<int> lengths;
};

} // namespace

// The base class is initialised before the members, so msg is still whole when it is read for
// what().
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

// Points into the result's own memory, so the view ends with that result, where bytes() makes a
// copy.
QByteArrayView PgResult::view(int row, int column) const
{
    return QByteArrayView(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

qsizetype PgResult::length(int row, int column) const
{
    return PQgetlength(m_result, row, column);
}

std::optional<QString> PgResult::optionalText(int row, int column) const
{
    if (row >= rows() || isNull(row, column))
        return std::nullopt;
    return text(row, column);
}

std::unique_ptr<PgConnection> PgConnection::open(const QByteArray &conninfo, const QByteArray &options)
{
    // Later keywords win over what the connection string says, so ours are applied last.
    const char *keywords[] = {"dbname", options.isEmpty() ? nullptr : "options", nullptr};
    const char *values[] = {conninfo.constData(), options.constData(), nullptr};
    // The 1 lets libpq expand the whole connection string given as dbname. The keyword list ends
    // at its first null, so with empty options the string's own options stand.
    PGconn *conn = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message lives in the connection and must be copied before PQfinish, which is needed
        // even after a failed connect.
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
    // Anything queued has to keep its place around this statement, so the plain one-statement call
    // serves only when both queues are empty.
    if (!m_deferred.isEmpty() || !m_following.isEmpty())
        return execPipelined({sql, params, Statement::Kind::Run, {}, {}});
    const ParamArrays arrays(params);
    PGresult *result = PQexecParams(m_conn, sql.constData(), int(params.size()), nullptr, arrays.values.data(),
                                    arrays.lengths.data(), nullptr, 0);
    const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        PgError error = errorOf(m_conn, result);
        PQclear(result);
        throw error;
    }
    return PgResult(result);
}

// The first run of a text normally yields two entries, a Prepare and a run by name. The Prepare
// joins the deferred queue and so leaves in the same batch, just ahead of the run; a later call
// yields the run alone.
PgResult PgConnection::execCached(const QByteArray &sql, const PgParams &params)
{
    QList<Statement> batch;
    planOnce(batch, {sql, params, Statement::Kind::Run, {}, {}});
    Statement last = batch.takeLast();
    m_deferred.append(std::move(batch));
    return execPipelined(std::move(last));
}

PgResult PgConnection::execStreamed(const QByteArray &sql, const PgParams &params, PgRowSink sink, Plans plans)
{
    QList<Statement> batch;
    if (plans == Plans::Kept)
        planOnce(batch, {sql, params, Statement::Kind::Run, {}, {}});
    else
        batch.append({sql, params, Statement::Kind::Run, {}, {}});
    Statement last = batch.takeLast();
    last.sink = std::move(sink);
    m_deferred.append(std::move(batch));
    return execPipelined(std::move(last));
}

// Returns the result that ends the rows, or an error in its place, for runPipeline() to judge.
// Once the sink says stop, rows already on their way are still read and dropped, since the answers
// behind them cannot be reached otherwise.
pg_result *PgConnection::streamRows(const Statement &statement, bool &cancelled)
{
    PGresult *result = PQgetResult(m_conn);
    while (result && PQresultStatus(result) == PGRES_SINGLE_TUPLE) {
        if (cancelled) {
            PQclear(result);
        } else if (!statement.sink(PgResult(std::exchange(result, nullptr)))) {
            cancelled = true;
            char reason[256];
            PGcancel *cancel = PQgetCancel(m_conn);
            if (cancel) {
                PQcancel(cancel, reason, int(sizeof reason));
                PQfreeCancel(cancel);
            }
        }
        result = PQgetResult(m_conn);
    }
    return result;
}

// Appends the statement, with a Prepare before it when its text is new. m_preparing holds names
// whose Prepare is queued but unanswered, so the same text twice in one batch is prepared once.
// With 256 texts known or pending, a new one runs unprepared.
void PgConnection::planOnce(QList<Statement> &batch, Statement statement)
{
    // Enough for every shape of query the client sends; past it, statements are planned each time.
    constexpr qsizetype kMaxPrepared = 256;
    const auto known = m_prepared.constFind(statement.sql);
    if (known != m_prepared.constEnd()) {
        statement.kind = Statement::Kind::RunPrepared;
        statement.name = *known;
    } else if (const auto pending = m_preparing.constFind(statement.sql); pending != m_preparing.constEnd()) {
        statement.kind = Statement::Kind::RunPrepared;
        statement.name = *pending;
    } else if (m_prepared.size() + m_preparing.size() < kMaxPrepared) {
        // Names are never reused, so a statement whose preparation failed cannot collide later.
        statement.kind = Statement::Kind::RunPrepared;
        statement.name = "olvar_" + QByteArray::number(m_preparedNames++);
        m_preparing.insert(statement.sql, statement.name);
        batch.append({statement.sql, statement.params, Statement::Kind::Prepare, statement.name, {}});
    }
    batch.append(std::move(statement));
}

// Nothing is sent yet, so an error in this statement surfaces from whichever call sends the batch.
void PgConnection::defer(QByteArray sql, PgParams params)
{
    m_deferred.append({std::move(sql), std::move(params), Statement::Kind::Run, {}, {}});
}

void PgConnection::discardDeferred()
{
    m_deferred.clear();
    // Their Prepare statements were in the queue just dropped; a name left here would be run
    // without existing on the server.
    m_preparing.clear();
    m_following.clear();
}

void PgConnection::discardFollowing()
{
    m_following.clear();
}

void PgConnection::follow(QByteArray sql)
{
    m_following.append({std::move(sql), {}, Statement::Kind::Run, {}, {}});
}

bool PgConnection::send(const Statement &statement)
{
    const int count = int(statement.params.size());
    if (statement.kind == Statement::Kind::Prepare)
        return PQsendPrepare(m_conn, statement.name.constData(), statement.sql.constData(), count, nullptr) == 1;
    const ParamArrays arrays(statement.params);
    if (statement.kind == Statement::Kind::RunPrepared)
        return PQsendQueryPrepared(m_conn, statement.name.constData(), count, arrays.values.data(),
                                   arrays.lengths.data(), nullptr, 0)
            == 1;
    return PQsendQueryParams(m_conn, statement.sql.constData(), count, nullptr, arrays.values.data(),
                             arrays.lengths.data(), nullptr, 0)
        == 1;
}

PgResult PgConnection::execPipelined(Statement last)
{
    QList<Statement> batch = std::exchange(m_deferred, {});
    batch.append(std::move(last));
    // With BEGIN deferred and COMMIT following, a SELECT sits at index 1 of 3; results are kept
    // from there on, so results[0] is the SELECT's.
    const qsizetype lastIndex = batch.size() - 1;
    batch.append(std::exchange(m_following, {}));
    std::vector<PgResult> results = runPipeline(std::move(batch), lastIndex);
    return std::move(results[0]);
}

std::vector<PgResult> PgConnection::execAll(const QList<QPair<QByteArray, PgParams>> &statements, Plans plans)
{
    if (statements.isEmpty())
        return {};
    QList<Statement> batch = std::exchange(m_deferred, {});
    const qsizetype first = batch.size();
    for (const auto &[sql, params] : statements) {
        if (plans == Plans::Kept)
            planOnce(batch, {sql, params, Statement::Kind::Run, {}, {}});
        else
            batch.append({sql, params, Statement::Kind::Run, {}, {}});
    }
    const qsizetype following = m_following.size();
    batch.append(std::exchange(m_following, {}));
    std::vector<PgResult> results = runPipeline(std::move(batch), first);
    // Two statements with a COMMIT following keep three results; the last is dropped and the
    // caller gets two.
    results.erase(results.end() - following, results.end());
    return results;
}

std::vector<PgResult> PgConnection::runPipeline(QList<Statement> batch, qsizetype firstKept)
{
    // A preparation that did not answer success leaves no statement behind.
    const auto forgetPreparing = qScopeGuard([this] { m_preparing.clear(); });
    if (PQenterPipelineMode(m_conn) != 1) {
        m_broken = true;
        throw errorOf(m_conn, nullptr);
    }
    bool sent = true;
    for (const auto &statement : batch)
        sent = sent && send(statement);
    if (!sent || PQpipelineSync(m_conn) != 1) {
        // Half a batch may have gone out: the connection is in no state to go on with. When a send
        // failed, nothing after it went, the request's COMMIT included: the connection's end rolls
        // back whatever the batch began.
        m_broken = true;
        PgError error = errorOf(m_conn, nullptr);
        error.unsent = !sent;
        throw error;
    }
    // Each statement answers with its result and then a null; once one fails, the server skips the
    // rest up to the sync point and each of them answers "aborted".
    std::optional<PgError> failure;
    std::vector<PgResult> kept;
    kept.reserve(std::size_t(batch.size() - firstKept));
    bool cancelled = false;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        // Single-row mode is chosen per statement, before its first result is asked for.
        if (batch[i].sink)
            PQsetSingleRowMode(m_conn);
        PGresult *result = batch[i].sink ? streamRows(batch[i], cancelled) : PQgetResult(m_conn);
        if (!result) {
            m_broken = true;
            break;
        }
        const auto status = PQresultStatus(result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            // Recorded only on success, and good for the rest of the connection, since a prepared
            // statement outlives a rollback.
            if (batch[i].kind == Statement::Kind::Prepare)
                m_prepared.insert(batch[i].sql, batch[i].name);
            if (i >= firstKept && batch[i].kind != Statement::Kind::Prepare)
                kept.emplace_back(std::exchange(result, nullptr));
        } else if (status != PGRES_PIPELINE_ABORTED && !failure) {
            // The first real error is kept; the aborted answers behind it only say that they were
            // skipped.
            failure = errorOf(m_conn, result);
        }
        PQclear(result);
        if (PQstatus(m_conn) != CONNECTION_OK) {
            m_broken = true;
            break;
        }
        // Reads up to the null that closes this statement, or the next one would take it for its
        // own answer.
        while (PGresult *extra = PQgetResult(m_conn))
            PQclear(extra);
    }
    if (!m_broken) {
        // The sync point answers once, with no null after it. Pipeline mode can be left only when
        // everything has been read.
        PGresult *sync = PQgetResult(m_conn);
        m_broken = !sync || PQresultStatus(sync) != PGRES_PIPELINE_SYNC;
        PQclear(sync);
        m_broken = m_broken || PQexitPipelineMode(m_conn) != 1;
    }
    // A cancel request travels apart from the batch and may land late on some other statement, so
    // the connection is marked as not to be used again.
    if (cancelled)
        m_broken = true;
    // Thrown only now, with the answers drained, so an ordinary SQL error leaves the connection
    // usable.
    if (failure)
        throw *failure;
    const auto preparations = std::count_if(batch.cbegin() + firstKept, batch.cend(), [](const Statement &statement) {
        return statement.kind == Statement::Kind::Prepare;
    });
    // Prepare answers are not kept. From firstKept on, Prepare, run, Prepare, run, COMMIT make 5
    // entries less 2, so 3 results are due; fewer means the connection failed midway.
    if (qsizetype(kept.size()) != batch.size() - firstKept - preparations)
        throw errorOf(m_conn, nullptr);
    return kept;
}

void PgConnection::execScript(const QByteArray &sql)
{
    if (!m_deferred.isEmpty()) {
        Statement last = m_deferred.takeLast();
        // The simple query below cannot join a pipeline, so the queue is sent first, its last
        // entry acting as the main statement.
        execPipelined(std::move(last));
    }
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
    return !m_broken && PQstatus(m_conn) == CONNECTION_OK;
}
bool PgConnection::isAlive()
{
    if (!isHealthy())
        return false;
    // Nothing is expected on an idle connection but notices; an ended session reads as an error
    // followed by the end of the stream, which one read may take in two steps.
    if (PQconsumeInput(m_conn) != 1 || PQconsumeInput(m_conn) != 1 || PQstatus(m_conn) != CONNECTION_OK) {
        m_broken = true;
        return false;
    }
    return true;
}

// True only outside a transaction block with no command running, which is how PgTransaction sees
// that its COMMIT took effect.
bool PgConnection::isIdle() const
{
    return PQtransactionStatus(m_conn) == PQTRANS_IDLE;
}

PgTransaction::PgTransaction(PgConnection &conn, Mode mode)
    : m_conn(conn)
{
    m_conn.defer(mode == Mode::ReadOnly ? "BEGIN READ ONLY" : "BEGIN");
}

PgTransaction::~PgTransaction()
{
    // A COMMIT that went out with its statement and succeeded leaves nothing to undo.
    if (m_open && m_endQueued && !m_conn.hasFollowing() && m_conn.isIdle())
        return;
    // An end still waiting in the queue would otherwise be sent right behind the ROLLBACK.
    if (m_open && m_endQueued)
        m_conn.discardFollowing();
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
    // When the queued end has already left with a statement, nothing more is sent; a waiting one
    // is dropped, so that COMMIT does not go out twice.
    const bool sentWithStatement = m_endQueued && !m_conn.hasFollowing();
    if (!sentWithStatement) {
        m_conn.discardFollowing();
        m_conn.exec("COMMIT");
    }
    m_open = false;
}

void PgTransaction::commitWithNextStatement()
{
    m_conn.follow("COMMIT");
    m_endQueued = true;
}

// The next statement's result is still returned, since the ROLLBACK runs after it; a later
// commit() then sends nothing.
void PgTransaction::rollBackWithNextStatement()
{
    m_conn.follow("ROLLBACK");
    m_endQueued = true;
}

} // namespace LocalBackend
