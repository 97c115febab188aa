/*
 * Answers three requests about a card's script: post a comment, set its share link, stop sharing.
 * handle() checks path, method and card id before it borrows a connection, then opens a
 * transaction, identifies the caller and passes both to one handler. The handlers apply the caller
 * to the connection before their own statements, so the database decides what is allowed, and they
 * turn its refusals into replies. Only a successful reply is committed.
 */
#include "LocalBackend/CommentRoutes.h"

#include "LocalBackend/ConnectionPool.h"
#include "LocalBackend/PgConnection.h"
#include "LocalBackend/WebApiCaller.h"

#include <QJsonDocument>
#include <QTextBoundaryFinder>

namespace LocalBackend {

namespace {

using WebApiCaller::error;

// Counted in graphemes, not in QChar units or bytes; the number is repeated in the message
// postComment() sends.
constexpr qsizetype bodyMaxCharacters = 2000;

// The columns a reply may carry. A column added to the table stays out of the replies until it is
// named here. The spaces after the commas are trimmed where the list is split.
const QByteArray commentColumns
    = "id, card_id, share_id, author_user_id, author_kind, author_name, author_email, author_avatar_url, quoted_text, "
      "anchor, body, parent_id, resolved, resolved_by, resolved_by_name, resolved_at, created_at, updated_at";
const QByteArray shareColumns
    = "id, card_id, token, access, is_active, is_password_protected, view_count, last_viewed_at, edit_lock_name, "
      "edit_lock_until, link_edited_at, link_edited_by_name";

// Counts what a reader sees as characters: an "e" followed by a combining accent is two QChars but
// one grapheme. Empty text gives 0, as the finder has no boundary after the start.
qsizetype graphemes(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

// The NUL-free text trimmed of white space and line breaks.
QString tidy(QString text)
{
    // PostgreSQL text cannot hold a NUL. Removing it before the trim also lets white space that
    // stood behind a NUL at either end go.
    text.remove(QChar(u'\0'));
    return text.trimmed();
}

// One row of a statement that ends in "RETURNING to_jsonb(…)".
QJsonObject rowObject(const PgResult &result)
{
    // Reads the first field of the first row, so the statement must have returned a row.
    return QJsonDocument::fromJson(result.bytes(0, 0)).object();
}

// What the user reads when the database refuses a comment.
HttpReply commentRefusal(const PgError &refusal)
{
    // The message texts are matched as substrings and must stay in step with what the database
    // raises. They are tested before the general codes, so a specific reason wins over 42501,
    // insufficient privilege.
    const QString &message = refusal.message;
    if (message.contains(QLatin1String("too many replies")))
        return error(422, QStringLiteral("This thread has reached its reply limit."));
    if (message.contains(QLatin1String("too many comments")))
        return error(422, QStringLiteral("This script has reached its comment limit."));
    if (message.contains(QLatin1String("one level deep")))
        return error(422, QStringLiteral("You can only reply to a comment, not to a reply."));
    // 23503 is a foreign key violation.
    if (message.contains(QLatin1String("another card")) || refusal.sqlState == QLatin1String("23503"))
        return error(422, QStringLiteral("That comment no longer exists."));
    if (refusal.sqlState == QLatin1String("42501"))
        return error(403, QStringLiteral("You can’t comment on this card."));
    // Anything unrecognised travels on to handle(), which answers 500.
    throw refusal;
}

HttpReply postComment(const Caller &caller, const QString &card, const HttpExchange &exchange, PgConnection &conn)
{
    const std::optional<QJsonObject> body = WebApiCaller::jsonObject(exchange.body);
    if (!body || !body->value(QStringLiteral("body")).isString())
        return error(400, QStringLiteral("Send the comment as {\"body\": text}."));
    // The checks below judge the tidied text, which is also what is stored: a comment of spaces
    // alone counts as empty.
    const QString text = tidy(body->value(QStringLiteral("body")).toString());
    if (text.isEmpty())
        return error(400, QStringLiteral("Write something first."));
    if (graphemes(text) > bodyMaxCharacters)
        return error(400, QStringLiteral("A comment can be up to 2000 characters."));
    std::optional<QByteArray> parent;
    const QJsonValue parentValue = body->value(QStringLiteral("parentId"));
    // A missing parentId and an explicit null both mean a comment that starts a thread, so parent
    // stays unset.
    if (!parentValue.isUndefined() && !parentValue.isNull()) {
        const std::optional<QString> parentID = WebApiCaller::uuid(parentValue.toString());
        if (!parentID)
            return error(400, QStringLiteral("That comment no longer exists."));
        parent = parentID->toUtf8();
    }
    // Must come before the insert, so that the row rules judge it as this caller's.
    caller.applyTo(conn);
    try {
        // The author, the timestamps and the resolved state are the database's to set.
        const PgResult inserted
            = conn.exec("INSERT INTO public.planner_script_comments (card_id, body, parent_id) "
                        "VALUES ($1::uuid, $2, $3::uuid) RETURNING to_jsonb(planner_script_comments)",
                        {card.toUtf8(), text.toUtf8(), parent});
        QJsonObject row = rowObject(inserted);
        QJsonObject answer;
        // Copies the listed columns only. One the row lacks gives an undefined value, which
        // QJsonObject::insert() leaves out of the answer.
        for (const QByteArray &column : commentColumns.split(','))
            answer.insert(QString::fromUtf8(column.trimmed()), row.value(QString::fromUtf8(column.trimmed())));
        return WebApiCaller::data(answer);
    } catch (const PgError &refusal) {
        return commentRefusal(refusal);
    }
}

// Creates the card's share or changes the one it has: the conflict on card_id turns a second
// insert into an update, so repeating the request leaves one row.
HttpReply putShare(const Caller &caller, const QString &card, const HttpExchange &exchange, PgConnection &conn)
{
    const std::optional<QJsonObject> body = WebApiCaller::jsonObject(exchange.body);
    // A body that is no JSON object leaves access empty and is refused below, so body holds a
    // value when isActive is read.
    const QString access = body ? body->value(QStringLiteral("access")).toString() : QString();
    if (access != QLatin1String("view") && access != QLatin1String("comment") && access != QLatin1String("edit"))
        return error(400, QStringLiteral("Choose who can open the link: view, comment or edit."));
    const QJsonValue activeValue = body->value(QStringLiteral("isActive"));
    // Only a JSON false switches the link off. {"access": "view"} alone makes it active, and so
    // does an isActive that is not a boolean.
    const bool active = activeValue.isBool() ? activeValue.toBool() : true;
    caller.applyTo(conn);
    try {
        // The link's settings only: "link_edited_*" tell of edits made through the link itself.
        const PgResult stored
            = conn.exec("INSERT INTO public.planner_script_shares AS s (card_id, access, is_active) "
                        "VALUES ($1::uuid, $2, $3::boolean) "
                        "ON CONFLICT (card_id) DO UPDATE SET access = excluded.access, is_active = excluded.is_active "
                        "RETURNING to_jsonb(s)",
                        {card.toUtf8(), access.toUtf8(), QByteArray(active ? "true" : "false")});
        QJsonObject row = rowObject(stored);
        // The token is kept apart from the row its readers share; the caller, who just changed the
        // link, may read it.
        const PgResult link = conn.exec("SELECT token FROM public.planner_script_share_links WHERE share_id = $1::uuid",
                                        {row.value(QLatin1String("id")).toString().toUtf8()});
        // When no link row comes back, the token is an empty string rather than a missing key.
        row.insert(QStringLiteral("token"), link.rows() > 0 ? link.text(0, 0) : QString());
        QJsonObject answer;
        for (const QByteArray &column : shareColumns.split(','))
            answer.insert(QString::fromUtf8(column.trimmed()), row.value(QString::fromUtf8(column.trimmed())));
        return WebApiCaller::data(answer);
    } catch (const PgError &refusal) {
        if (refusal.sqlState == QLatin1String("42501"))
            return error(403, QStringLiteral("Only teammates who can edit this card can share its script."));
        if (refusal.sqlState == QLatin1String("23503"))
            return error(404, QStringLiteral("That card no longer exists."));
        throw;
    }
}

// Switches the share off without deleting its row, so a later PUT finds it and can turn it on
// again. A share already off still matches the update, which makes a repeated DELETE succeed too.
HttpReply deleteShare(const Caller &caller, const QString &card, PgConnection &conn)
{
    caller.applyTo(conn);
    const PgResult ended
        = conn.exec("UPDATE public.planner_script_shares SET is_active = false WHERE card_id = $1::uuid "
                    "RETURNING id",
                    {card.toUtf8()});
    if (ended.rows() > 0)
        return WebApiCaller::data(QJsonObject{{QStringLiteral("stopped"), true}});
    // No row reached: no link at all is no failure; a link the caller may not change is.
    const PgResult visible
        = conn.exec("SELECT 1 FROM public.planner_script_shares WHERE card_id = $1::uuid", {card.toUtf8()});
    // The share can be read but the update did not reach it, which is how row rules refuse: they
    // filter rows out and raise no error.
    if (visible.rows() > 0)
        return error(403, QStringLiteral("Only teammates who can edit this card can stop sharing its script."));
    return WebApiCaller::data(QJsonObject{{QStringLiteral("stopped"), true}});
}

} // namespace

CommentRoutes::CommentRoutes(ConnectionPool &pool, const Jwt &jwt)
    : m_pool(pool)
    , m_jwt(jwt)
{ }

std::optional<HttpReply> CommentRoutes::handle(const HttpExchange &exchange)
{
    const QStringList parts = WebApiCaller::plannerPath(exchange.path);
    // Returning none, not an error, lets the path be tried elsewhere.
    if (parts.size() != 3 || parts[0] != QLatin1String("cards")
        || (parts[2] != QLatin1String("comments") && parts[2] != QLatin1String("share")))
        return std::nullopt;
    const bool comments = parts[2] == QLatin1String("comments");
    const QByteArray &method = exchange.method;
    // Comments take POST only and shares take PUT or DELETE only, so a PUT on comments or a POST
    // on a share gets 405.
    if (comments ? method != "POST" : (method != "PUT" && method != "DELETE"))
        return error(405, QStringLiteral("Method not allowed."));
    const std::optional<QString> card = WebApiCaller::uuid(parts[1]);
    if (!card)
        return error(400, QStringLiteral("That is not a card."));
    try {
        auto conn = m_pool.acquire();
        // Declared after the connection, so it is destroyed first, while the connection is still
        // held.
        PgTransaction transaction(*conn);
        const std::optional<Caller> caller = WebApiCaller::signedIn(m_jwt, exchange, *conn);
        if (!caller)
            return error(401, QStringLiteral("Unauthorized"));
        if (std::optional<HttpReply> refused = WebApiCaller::refuseForeignWorkspace(*caller, exchange, *conn))
            return *refused;
        HttpReply reply;
        if (comments)
            reply = postComment(*caller, *card, exchange, *conn);
        else if (method == "PUT")
            reply = putShare(*caller, *card, exchange, *conn);
        else
            reply = deleteShare(*caller, *card, *conn);
        // An error reply leaves without a commit. The commit comes before the return, so if it
        // throws a PgError the caller gets the 500 below and not a success.
        if (reply.status >= 200 && reply.status <= 299)
            transaction.commit();
        return reply;
    } catch (const PgError &failure) {
        // Only the SQLSTATE is logged, and the caller gets a general sentence, so database details
        // reach neither.
        qWarning("api: database error %s", qPrintable(failure.sqlState));
        return error(500, QStringLiteral("Something went wrong on the server."));
    }
}

} // namespace LocalBackend
