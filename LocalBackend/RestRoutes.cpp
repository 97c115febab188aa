/*
 * Answers REST requests on tables and functions of the public schema. handle() checks the body's
 * size, calls serve() and turns thrown errors into replies. serve() takes a connection, opens a
 * transaction, identifies the caller and hands over to rows() for a table or procedure() for a
 * function. Both look names up in the catalogue and build their SQL first, then apply the caller's
 * settings, then run the statement. Where nothing can be refused after the statement, the COMMIT
 * travels with it; otherwise it waits until the answer has been accepted.
 */
#include "LocalBackend/RestRoutes.h"

#include "LocalBackend/Caller.h"
#include "LocalBackend/ConnectionPool.h"
#include "LocalBackend/RestError.h"
#include "LocalBackend/RestQuery.h"
#include "LocalBackend/SqlBuilder.h"
#include "LocalBackend/StreamedAnswer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <limits>

namespace LocalBackend {

namespace {

// What the "Prefer" header asks for. The defaults hold without it: a write returns no rows, and a
// duplicate key is an error.
struct Preferences
{
    bool representation = false;
    Conflict conflict = Conflict::Error;
};

// Items are separated by commas; unknown ones are passed over, and a later "resolution" replaces
// an earlier one. A row count is refused instead of passed over, so the client does not wait for a
// number that will not come.
Preferences preferences(const HttpExchange &exchange)
{
    Preferences prefs;
    for (const QByteArray &part : exchange.header("Prefer").split(',')) {
        const QByteArray item = part.trimmed();
        if (item == "return=representation")
            prefs.representation = true;
        else if (item == "resolution=merge-duplicates")
            prefs.conflict = Conflict::Merge;
        else if (item == "resolution=ignore-duplicates")
            prefs.conflict = Conflict::Ignore;
        else if (item.startsWith("count="))
            throw RestError(400, QStringLiteral("PGRST127"), QStringLiteral("Feature not implemented"),
                            QStringLiteral("Counting rows (\"Prefer: %1\") is not supported by the local backend")
                                .arg(QString::fromUtf8(item)));
    }
    return prefs;
}

// Looks for the type anywhere in the header, so it is also found among several types or with
// parameters behind it.
bool wantsObject(const HttpExchange &exchange)
{
    return exchange.header("Accept").contains("application/vnd.pgrst.object+json");
}

RestError invalidBody()
{
    return RestError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
}

// Returns an object or an array; callers that take only one of them check for it. Function calls
// allow an empty body, which then stands for "{}", a call without arguments.
QJsonDocument parseBody(const QByteArray &body, bool allowEmpty)
{
    if (body.trimmed().isEmpty()) {
        if (allowEmpty)
            return QJsonDocument(QJsonObject());
        throw invalidBody();
    }
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull())
        throw invalidBody();
    return doc;
}

// The union of the keys of the objects, in first-seen order.
QStringList keysOf(const QJsonArray &rows)
{
    // Within one object Qt lists keys in sorted order, so [{"b":1,"a":2},{"c":3}] gives a, b, c.
    // The set keeps the duplicate check quick for large inserts.
    QStringList keys;
    QSet<QString> seen;
    for (const auto &row : rows) {
        if (!row.isObject())
            throw RestError(400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match"),
                            QStringLiteral("Every element must be a JSON object"));
        for (const auto &key : row.toObject().keys()) {
            if (!seen.contains(key)) {
                seen.insert(key);
                keys.append(key);
            }
        }
    }
    return keys;
}

// Turns the aggregated (array, count) result into the answer the client asked for.
HttpReply rowsReply(const PgResult &result, bool object, int status)
{
    // Expects one row with the JSON array in column 0 and the number of its elements in column 1.
    const qint64 count = result.text(0, 1).toLongLong();
    QByteArray rows = result.bytes(0, 0);
    if (object) {
        if (count != 1) {
            throw RestError(406, QStringLiteral("PGRST116"),
                            QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                            QStringLiteral("The result contains %1 rows").arg(count));
        }
        // An array of one is "[" + the element + "]": cutting the brackets spares PostgreSQL a
        // second pass over the whole answer to pick the element out.
        rows = rows.sliced(1, rows.size() - 2);
    }
    return HttpReply::jsonText(status, std::move(rows));
}

} // namespace

RestRoutes::RestRoutes(ConnectionPool &pool, const Jwt &jwt, QString publishableKey, qint64 maxBodyBytes,
                       qint64 maxAnswerBytes, AnswerBudget &budget)
    : m_pool(pool)
    , m_jwt(jwt)
    , m_publishableKey(std::move(publishableKey))
    , m_maxBodyBytes(maxBodyBytes)
    , m_maxAnswerBytes(maxAnswerBytes)
    , m_budget(budget)
{ }

// The limit for one answer goes first, then the limit shared by the answers; zero or less means
// the limit is not set. With neither set, half the range of qint64 stands for "no limit".
qint64 RestRoutes::rowLimit() const
{
    // A row alone past what the answer, or all answers together, may hold is never sent to us.
    if (m_maxAnswerBytes > 0)
        return m_maxAnswerBytes;
    return m_budget.limit() > 0 ? m_budget.limit() : std::numeric_limits<qint64>::max() / 2;
}

HttpReply RestRoutes::handle(const HttpExchange &exchange)
{
    if (exchange.body.size() > m_maxBodyBytes) {
        return RestError(413, QStringLiteral("PGRST413"), QStringLiteral("Payload Too Large"),
                         QStringLiteral("The body is larger than %1 bytes").arg(m_maxBodyBytes))
            .reply();
    }
    // Stays true until serve() has identified the caller, so a permission error before that counts
    // as anonymous and gets 401, not 403.
    bool anonymous = true;
    try {
        // Two layers, because an error thrown by the second attempt leaves the inner handler and
        // has to reach the outer ones. RestErrors pass the inner handler by and are not retried.
        try {
            return serve(exchange, anonymous);
        } catch (const PgError &error) {
            // A connection that died under the request before any of it was sent: nothing ran, so
            // the request goes once more, on a fresh connection.
            if (!error.unsent)
                throw;
            return serve(exchange, anonymous);
        }
    } catch (const RestError &error) {
        return error.reply();
    } catch (const PgError &error) {
        // The session check is sent along with a later statement, so an ended session shows up as
        // a database error instead of a failure from resolveCaller. It gets the same answer as in
        // serve().
        if (error.sqlState == sessionGoneState)
            return RestError(401, QStringLiteral("PGRST301"), QStringLiteral("JWT session has ended")).reply();
        return RestError::fromPg(error, anonymous).reply();
    }
}

HttpReply RestRoutes::serve(const HttpExchange &exchange, bool &anonymous)
{
    // "/rest/v1/cards" leaves "cards", a table; "/rest/v1/rpc/f" leaves "rpc/f", from which the
    // function name f is cut below.
    const QString rest = exchange.path.mid(QStringLiteral("/rest/v1/").size());
    auto conn = m_pool.acquire();
    const bool readOnly = exchange.method == "GET" || exchange.method == "HEAD";
    // Declared after the connection, so it is destroyed first, while the connection is still held.
    // With a read-only transaction, a function called by GET that tries to write fails with
    // SQLSTATE 25006, which RestError::fromPg answers with 405.
    PgTransaction transaction(*conn, readOnly ? PgTransaction::Mode::ReadOnly : PgTransaction::Mode::ReadWrite);
    // The session check, the caller's settings, the statement and the COMMIT make one round trip.
    const CallerResult resolved
        = resolveCaller(m_jwt, m_publishableKey, exchange.bearerToken(), *conn, SessionCheck::WithNextStatement);
    if (!resolved.caller) {
        return RestError(401, QStringLiteral("PGRST301"),
                         resolved.failure == CallerFailure::Expired ? QStringLiteral("JWT expired")
                             : resolved.failure == CallerFailure::SessionGone
                             ? QStringLiteral("JWT session has ended")
                             : QStringLiteral("Invalid JWT"))
            .reply();
    }
    // Must be set before any statement of the caller runs, since handle() uses it to choose
    // between 401 and 403.
    anonymous = !resolved.caller->authenticated;
    // Passed on by reference, so that a reload further down replaces it here as well.
    CatalogueRef catalogue = m_catalogues.current(*conn);
    HttpReply reply;
    if (rest.startsWith(QLatin1String("rpc/"))) {
        if (exchange.method != "POST" && exchange.method != "GET")
            return RestError(405, QStringLiteral("PGRST101"), QStringLiteral("Only GET and POST call functions"))
                .reply();
        reply = procedure(exchange, rest.mid(4), *conn, transaction, *resolved.caller, catalogue);
    } else {
        try {
            reply = rows(exchange, rest, *conn, transaction, *resolved.caller, catalogue);
        } catch (const RestError &error) {
            // Names are checked before anything runs, so a name the catalogue lacks may simply be
            // newer than our last look: look again once.
            if (error.code != QLatin1String("PGRST204") && error.code != QLatin1String("PGRST200"))
                throw;
            // rows() starts over from the table's name, because the table and the SQL builder of
            // the first attempt belong to the catalogue just replaced. A second failure goes to
            // the client.
            catalogue = m_catalogues.reload(*conn);
            reply = rows(exchange, rest, *conn, transaction, *resolved.caller, catalogue);
        }
    }
    // An exception above skips this line, so a refused request is not committed here.
    transaction.commit();
    return reply;
}

// The reference returned points into the catalogue as it stands after a possible reload, so
// references taken from it earlier must not be used afterwards.
const Table &RestRoutes::tableNamed(const QString &name, PgConnection &conn, CatalogueRef &catalogue)
{
    // A name we do not know may be a table created since the last look: look once more.
    if (!catalogue->table(name))
        catalogue = m_catalogues.reload(conn);
    const Table *table = catalogue->table(name);
    if (!table) {
        throw RestError(404, QStringLiteral("PGRST205"),
                        QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(name));
    }
    return *table;
}

// Turns the method into SQL: GET and HEAD read, POST inserts or upserts, PATCH updates, DELETE
// removes. Names and body are checked while the SQL is built, before it runs, which is what lets
// serve() call this method a second time.
HttpReply RestRoutes::rows(const HttpExchange &exchange, const QString &tableName, PgConnection &conn,
                           PgTransaction &transaction, const Caller &caller, CatalogueRef &catalogue)
{
    // Comes before the builder is made, as it may swap the catalogue the builder works from.
    const Table &table = tableNamed(tableName, conn, catalogue);
    const RestQuery query = RestQuery::parse(exchange.query);
    const Preferences prefs = preferences(exchange);
    const bool object = wantsObject(exchange);
    SqlBuilder builder(*catalogue);
    builder.streamRows(rowLimit());
    Sql sql;
    int status = 200;
    bool returnRows = true;
    if (exchange.method == "GET" || exchange.method == "HEAD") {
        sql = builder.read(table, query);
    } else if (exchange.method == "POST") {
        const QJsonDocument doc = parseBody(exchange.body, false);
        QJsonArray rowsArray;
        // The builder gets the text as it was sent; the parsed document only checks it and
        // supplies the keys. Writing the document out again would pass fractions through a double,
        // and 0.12345678901234567890 would lose digits.
        QByteArray rowsJson = exchange.body;
        if (doc.isObject()) {
            rowsArray.append(doc.object());
            // A single object becomes an array of one, so the insert deals with one shape: {"a":1}
            // is sent as [{"a":1}].
            rowsJson = "[" + exchange.body + "]";
        } else {
            rowsArray = doc.array();
        }
        // The hosted client names the columns of every array insert; keys outside them are left out.
        const QStringList keys = keysOf(rowsArray);
        const QStringList columns = query.columns.isEmpty() ? keys : query.columns;
        // Three cases have no columns: "{}" or "[{}]" goes on as one row without named columns,
        // "[]" has nothing to insert and succeeds without a statement, and "[{},{}]" is refused.
        if (columns.isEmpty() && rowsArray.size() != 1) {
            if (rowsArray.isEmpty())
                return prefs.representation ? HttpReply::jsonText(201, "[]") : HttpReply::empty(201);
            throw RestError::badQuery(QStringLiteral("rows without columns can only be inserted one at a time"));
        }
        returnRows = prefs.representation;
        sql = builder.insert(table, columns, rowsJson, query, prefs.conflict, returnRows);
        status = 201;
    } else if (exchange.method == "PATCH") {
        const QJsonDocument doc = parseBody(exchange.body, false);
        if (!doc.isObject())
            throw invalidBody();
        const QStringList columns = doc.object().keys();
        returnRows = prefs.representation;
        // An empty object changes nothing, so no statement runs. The answer looks like that of an
        // update that matched no row.
        if (columns.isEmpty())
            return returnRows ? HttpReply::jsonText(200, "[]") : HttpReply::empty(204);
        sql = builder.update(table, columns, exchange.body, query, returnRows);
        status = returnRows ? 200 : 204;
    } else if (exchange.method == "DELETE") {
        returnRows = prefs.representation;
        sql = builder.remove(table, query, returnRows);
        status = returnRows ? 200 : 204;
    } else {
        throw RestError(405, QStringLiteral("PGRST101"), QStringLiteral("Unsupported method"));
    }
    // Comes after the catalogue lookups and right before the statement, which is the part that has
    // to run with the caller's settings.
    caller.applyTo(conn);
    const bool read = exchange.method == "GET" || exchange.method == "HEAD";
    if (!returnRows) {
        // When a single object was asked for, the COMMIT is left to serve().
        if (!object)
            transaction.commitWithNextStatement();
        conn.exec(sql.text, sql.params);
        return HttpReply::empty(status);
    }
    // The rows come one at a time and the answer stops at its limits, cancelling the statement. A
    // write commits only once its whole answer is in hand, so a refused one leaves nothing written.
    if (read)
        transaction.commitWithNextStatement();
    // Lives on this stack frame and is filled through the sink below by reference, so it has to
    // outlast the streaming call.
    StreamedAnswer answer(m_budget, m_maxAnswerBytes);
    const auto sink = [&answer](const PgResult &row) { return answer.take(row); };
    try {
        // A read always answers (text, bigint) rows, whatever the tables become, so its plan can be kept.
        conn.execStreamed(sql.text, sql.params, sink, read ? PgConnection::Plans::Kept : PgConnection::Plans::Fresh);
    } catch (const PgError &) {
        // Cancelling the statement can itself surface as a database error. The client should learn
        // of the limit behind it, not of the cancellation.
        if (answer.stopped())
            throw answer.refusal(!read);
        throw;
    }
    // The statement may also end without an error although the answer stopped, so this is checked
    // again before the rows are used.
    if (answer.stopped())
        throw answer.refusal(!read);
    // For a write the COMMIT is still to come: serve() sends it after this reply has been built.
    return answer.reply(status, object);
}

// Calls a function with named arguments: it picks the overload by the names sent, has PostgreSQL
// cut each argument out of one JSON parameter and cast it to the declared type, and shapes the
// answer by what the function returns.
HttpReply RestRoutes::procedure(const HttpExchange &exchange, const QString &name, PgConnection &conn,
                                PgTransaction &transaction, const Caller &caller, CatalogueRef &catalogue)
{
    // Looks again only when the name is unknown altogether, not when known overloads do not fit
    // the arguments.
    if (catalogue->functions(name).isEmpty())
        catalogue = m_catalogues.reload(conn);
    QJsonObject args;
    if (exchange.method == "POST") {
        const QJsonDocument doc = parseBody(exchange.body, true);
        if (!doc.isObject())
            throw invalidBody();
        args = doc.object();
    } else {
        // Query values arrive as JSON strings, and the casts below give them their types. Of a
        // repeated key the last value stays.
        for (const auto &[key, value] : exchange.query)
            args.insert(key, value);
    }
    const QStringList given = args.keys();
    const Function *chosen = nullptr;
    // The chosen overload is a pointer into this list, so the list has to live until the end of
    // the method.
    const QList<Function> overloads = catalogue->functions(name);
    // An overload fits if it knows every name sent and its required arguments are all there. The
    // one with the fewest arguments wins, the first on a tie: for a call with only a, f(a) is
    // taken before f(a, b) with a default for b.
    for (const auto &candidate : overloads) {
        bool fits = true;
        for (const auto &key : given)
            fits = fits && candidate.argNames.contains(key);
        // Checking the first requiredArgs names is enough, as PostgreSQL lets defaults stand only
        // at the end of the inputs.
        for (int i = 0; i < candidate.requiredArgs && fits; ++i)
            fits = given.contains(candidate.argNames.value(i));
        if (fits && (!chosen || candidate.argNames.size() < chosen->argNames.size()))
            chosen = &candidate;
    }
    if (!chosen) {
        throw RestError(404, QStringLiteral("PGRST202"),
                        QStringLiteral("Could not find the function public.%1(%2) in the schema cache")
                            .arg(name, given.join(QStringLiteral(", "))));
    }
    // The arguments are taken out of the body by PostgreSQL itself, so numbers keep every digit.
    Sql sql;
    // A POST passes its own text on, while the arguments of a GET are written out as JSON first,
    // so the expressions below work for both.
    const bool sentBody = exchange.method == "POST" && !exchange.body.trimmed().isEmpty();
    // A call without arguments must not bind the body: a parameter the statement never uses is refused.
    const QByteArray body = given.isEmpty()
        ? QByteArray()
        : sql.bind(QString::fromUtf8(sentBody ? exchange.body : QJsonDocument(args).toJson(QJsonDocument::Compact)))
            + "::jsonb";
    // Arguments that were not sent are left out of the call and take their defaults; naming each
    // one makes that possible at any position.
    QByteArrayList passed;
    for (qsizetype i = 0; i < chosen->argNames.size(); ++i) {
        const QString &argName = chosen->argNames[i];
        if (!args.contains(argName))
            continue;
        const QByteArray type = chosen->argTypes[i].toUtf8();
        const QByteArray key = sql.bind(argName);
        // JSON types take the value as it is with "->", so a JSON null stays one. Other types go
        // through text with "->>", where a JSON null becomes SQL NULL. Arrays are rebuilt from
        // their elements: [1,2] for integer[] becomes an array of '1' and '2', then is cast. Their
        // null needs its own case because jsonb_array_elements_text fails on anything but an
        // array.
        QByteArray expr;
        if (type == "json" || type == "jsonb")
            expr = "(" + body + " -> " + key + ")::" + type;
        else if (type.endsWith("[]"))
            expr = "(CASE WHEN jsonb_typeof(" + body + " -> " + key + ") = 'null' THEN NULL ELSE ARRAY(SELECT "
                + "jsonb_array_elements_text(" + body + " -> " + key + ")) END)::" + type;
        else
            expr = "(" + body + " ->> " + key + ")::" + type;
        passed.append(quoteIdent(argName) + " => " + expr);
    }
    const QByteArray call = "\"public\"." + quoteIdent(name) + "(" + passed.join(", ") + ")";
    caller.applyTo(conn);
    // With an object asked for, rowsReply may still refuse the result with 406 after the function
    // has run, so the COMMIT must not go along with the call. A void function has no rows to
    // refuse.
    const bool object = wantsObject(exchange);
    if (!object || chosen->returnsVoid)
        transaction.commitWithNextStatement();
    if (chosen->returnsVoid) {
        conn.exec("SELECT " + call, sql.params);
        return HttpReply::empty(204);
    }
    // Column 0 is the array of rows, column 1 their number, column 2 the first row alone. Over no
    // rows json_agg gives NULL, hence the fallback to "[]" for a set; a single row then has NULL
    // in column 2, answered as "null".
    if (chosen->returnsSet || chosen->returnsRow) {
        const PgResult result = conn.exec("SELECT coalesce(json_agg(_r), '[]'::json)::text, count(*), "
                                          "(json_agg(_r) -> 0)::text FROM "
                                              + call + " _r",
                                          sql.params);
        if (chosen->returnsSet)
            return rowsReply(result, object, 200);
        return HttpReply::jsonText(200, result.isNull(0, 2) ? QByteArray("null") : result.bytes(0, 2));
    }
    // A scalar is answered as bare JSON, such as 5 or "x". to_json of NULL is SQL NULL, not the
    // JSON word, so "null" is written here.
    const PgResult result = conn.exec("SELECT to_json(" + call + ")::text", sql.params);
    return HttpReply::jsonText(200, result.isNull(0, 0) ? QByteArray("null") : result.bytes(0, 0));
}

} // namespace LocalBackend
