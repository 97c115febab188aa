#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct pg_conn;
struct pg_result;

namespace LocalBackend {

// A failed statement, with the fields PostgreSQL reported so that callers can keep the SQLSTATE.
struct PgError : std::runtime_error
{
    PgError(QString state, QString msg, QString det = {}, QString hnt = {});
    QString sqlState;
    QString message;
    QString detail;
    QString hint;
    // Nothing of the statement reached the server: the connection was found dead while sending.
    bool unsent = false;
};

using PgParams = QList<std::optional<QByteArray>>;

class PgResult;
// Takes one row of a streamed result; answers false to stop the statement.
using PgRowSink = std::function<bool(const PgResult &row)>;

class PgResult
{
public:
    explicit PgResult(pg_result *result);
    PgResult(PgResult &&other) noexcept;
    PgResult &operator=(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;
    ~PgResult();

    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    QByteArrayView view(int row, int column) const;
    qsizetype length(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(bytes(row, column)); }
    std::optional<QString> optionalText(int row, int column) const;

private:
    pg_result *m_result = nullptr;
};

// One libpq connection. Every value travels as a bound parameter of unknown type so that PostgreSQL
// infers it from the statement; nothing from outside is ever spliced into statement text.
class PgConnection
{
public:
    // `options` are server settings for the whole session ("-c name=value …"); RESET ALL returns to them.
    static std::unique_ptr<PgConnection> open(const QByteArray &conninfo, const QByteArray &options = {});
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // Runs a statement and waits for its result; statements queued with defer() go first, in the
    // same round trip. A failure of any of them is thrown, and nothing after it runs.
    PgResult exec(const QByteArray &sql, const PgParams &params = {});
    // Like exec(), for a statement that comes back often with other values: the connection keeps it
    // parsed and planned. Only for statements whose result columns never change with the schema.
    PgResult execCached(const QByteArray &sql, const PgParams &params);
    // Like execCached(), but hands the rows to `sink` one at a time as they arrive, so that no more
    // than one row is ever held here. When the sink stops, the statement is cancelled and the
    // connection is not lent again (a late cancel must never reach another borrower's statement);
    // whether the cancelled statement then fails is the caller's to judge.
    // Only statements whose result columns never change with the schema keep their plans.
    enum class Plans { Fresh, Kept };
    PgResult execStreamed(const QByteArray &sql, const PgParams &params, PgRowSink sink, Plans plans);
    // execAll() with Plans::Kept keeps the statements of a batch parsed and planned, as execCached() does.
    // Runs the statements in one round trip, after any deferred ones and before any following ones,
    // and returns each of its own statements' results. A failure is thrown; nothing after the
    // failed statement runs.
    std::vector<PgResult> execAll(const QList<QPair<QByteArray, PgParams>> &statements, Plans plans = Plans::Fresh);
    // Queues a statement to run right after the next one that is waited for, in the same round trip
    // (COMMIT after a request's statement); its failure is thrown like the statement's own.
    void follow(QByteArray sql);
    bool hasFollowing() const { return !m_following.isEmpty(); }
    void discardFollowing();
    // Queues a statement whose only answer of interest is success (BEGIN, settings): it travels
    // with the next statement that is waited for, so that it costs no round trip of its own.
    void defer(QByteArray sql, PgParams params = {});
    // Forgets queued statements that never ran.
    void discardDeferred();
    // Runs statement text that may hold several statements (the schema files); no parameters.
    void execScript(const QByteArray &sql);

    bool isHealthy() const;
    bool isIdle() const;
    // Reads what the server sent while the connection lay idle: a server that ended the session
    // (a restart, a terminated backend) is found out here, before a request is sent on it.
    bool isAlive();
    pg_conn *raw() const { return m_conn; }

private:
    struct Statement
    {
        enum class Kind { Run, Prepare, RunPrepared };
        QByteArray sql;
        PgParams params;
        Kind kind = Kind::Run;
        QByteArray name; // of the prepared statement
        PgRowSink sink; // set: the rows come one at a time
    };

    explicit PgConnection(pg_conn *conn);
    bool send(const Statement &statement);
    PgResult execPipelined(Statement last);
    // Reads a streamed statement's rows into its sink, up to its final result, which it returns.
    pg_result *streamRows(const Statement &statement, bool &cancelled);
    // Appends the statement to the batch to run from its kept plan, preceded by its preparation
    // the first time.
    void planOnce(QList<Statement> &batch, Statement statement);
    std::vector<PgResult> runPipeline(QList<Statement> batch, qsizetype firstKept);

    pg_conn *m_conn;
    QList<Statement> m_deferred;
    QList<Statement> m_following;
    QHash<QByteArray, QByteArray> m_prepared; // statement text → name
    QHash<QByteArray, QByteArray> m_preparing; // prepared in the batch on its way, not yet confirmed
    int m_preparedNames = 0;
    bool m_broken = false;
};

// Rolls back unless committed, so an exception anywhere in a request leaves nothing behind.
class PgTransaction
{
public:
    enum class Mode { ReadWrite, ReadOnly };
    PgTransaction(PgConnection &conn, Mode mode = Mode::ReadWrite);
    ~PgTransaction();
    PgTransaction(const PgTransaction &) = delete;
    PgTransaction &operator=(const PgTransaction &) = delete;
    void commit();
    // The COMMIT goes with the next statement the connection waits for, in its round trip; commit()
    // after that statement succeeded has nothing left to do.
    void commitWithNextStatement();
    // Likewise for a transaction that must leave nothing behind: the ROLLBACK goes with the next
    // statement, and the transaction ends there.
    void rollBackWithNextStatement();

private:
    PgConnection &m_conn;
    bool m_open = true;
    bool m_endQueued = false;
};

} // namespace LocalBackend
