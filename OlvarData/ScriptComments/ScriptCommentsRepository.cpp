/*
 * Turns requests about a card's script comments, share and editors into backend calls, and the
 * answers into records. Reading, resolving, deleting and marking editors query the tables
 * directly; posting and share changes go through send(), which adds the session's token and throws
 * APIError when the status is no success. A post has a second way in, insertComment(), for when
 * the web API can't take it. Table updates and deletes ask for the touched rows back, so an empty
 * answer tells the caller that nothing was reached. Errors are passed on, and
 * commentErrorMessage() puts them into words.
 */
#include "OlvarData/ScriptComments/ScriptCommentsRepository.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/WebApi/WebApiCall.h"

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Script/ScriptCommentRules.h"
#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"
#include "Platform/BackendClient/PostgrestQuery.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace {

const QString commentsTable = QStringLiteral("planner_script_comments");
const QString sharesTable = QStringLiteral("planner_script_shares");
const QString editorsTable = QStringLiteral("planner_script_share_editors");

// Table answers are arrays even when one row is meant. An empty array becomes no value, which
// callers read as "no such row" or "the write reached nothing".
template<typename T>
std::optional<T> firstRow(const QJsonValue &answer)
{
    const QList<T> rows = Json::decodeValue<QList<T>>(answer);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// The record under "data" of a web API answer.
template<typename T>
T dataOf(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Bytes that are no JSON give a null document, so they end in the same error as an object
    // without the key. A "data" that is null passes this test and is left to the decoder.
    if (!document.isObject() || !document.object().contains(QStringLiteral("data")))
        throw Json::DecodeError(Json::DecodeError::Kind::KeyNotFound, QStringLiteral("data"),
                                QStringLiteral("The answer holds no \"data\"."));
    return Json::decodeValue<T>(document.object().value(QStringLiteral("data")));
}

// The path has no leading slash and the tail brings its own: card "c1" with "/share" gives
// "api/planner/cards/c1/share".
QString cardPath(const QString &cardID, const char *tail)
{
    return QStringLiteral("api/planner/cards/") + cardID + QLatin1String(tail);
}

} // namespace

// The technical text holds just the status; the sentence for the user comes from
// errorDescription().
ScriptCommentsRepository::APIError::APIError(int status, std::optional<QString> message)
    : m_status(status)
    , m_message(std::move(message))
    , m_what(QStringLiteral("web API answered %1").arg(status).toUtf8())
{ }

QString ScriptCommentsRepository::APIError::errorDescription() const
{
    // A 401 is settled first, so a server message with that status is not shown, apart from the
    // one code that gets its own sentence. For other statuses the server's message wins: a 403
    // with a message shows that message, and a 403 without one shows the fixed sentence.
    if (m_status == 401) {
        if (m_message == QStringLiteral("staging_locked"))
            return QStringLiteral(
                "The test server’s website is password-locked, so this can’t be changed from the app.");
        return QStringLiteral("Your session has expired. Please sign out and sign in again.");
    }
    if (m_message)
        return *m_message;
    if (m_status == 403)
        return QStringLiteral("You can’t do that on this card.");
    return QStringLiteral("Something went wrong. Please try again.");
}

ScriptCommentsRepository::ScriptCommentsRepository(std::shared_ptr<OlvarSupabase> supabase)
    : m_supabase(std::move(supabase))
{ }

QCoro::Task<QByteArray> ScriptCommentsRepository::send(QString path, QByteArray method,
                                                       std::optional<QString> workspaceID,
                                                       std::optional<QJsonObject> body) const
{
    BackendClient *client = m_supabase->client();
    // Asked for on each call instead of being kept, so the repository holds no token that could
    // grow old.
    const QString token = co_await WebApiCall::accessToken(client);
    const QUrl url = WebApiCall::url(m_supabase->config().apiBaseURL, path);
    const HttpAnswer answer = co_await WebApiCall::send(client, url, method, std::move(body), token,
                                                        std::move(workspaceID), std::chrono::seconds(30));
    if (WebApiCall::isSuccess(answer.status)) {
        const QByteArray bytes = answer.body;
        co_return bytes;
    }
    // Carries the status and the server's error text, the two things postComment() needs to decide
    // on its second way.
    throw APIError(answer.status, WebApiCall::errorText(answer.body));
}

QCoro::Task<QList<ScriptComment>> ScriptCommentsRepository::listComments(QString cardID) const
{
    PostgrestQuery query(commentsTable, m_supabase->client());
    // Oldest first, the order the store relies on when it appends a new comment. With the limit,
    // the oldest 2000 are what comes back.
    query.select(QLatin1String(ScriptCommentRules::columns))
        .eq(QStringLiteral("card_id"), cardID)
        .order(QStringLiteral("created_at"), SortDirection::Ascending, NullsOrder::Last)
        .limit(2000);
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<QList<ScriptComment>>(response.json());
}

QCoro::Task<std::optional<ScriptShare>> ScriptCommentsRepository::fetchShare(QString cardID, QString columns) const
{
    PostgrestQuery query(sharesTable, m_supabase->client());
    // No value here means that the card has no share row the user can see; a failed read throws
    // instead.
    query.select(columns).eq(QStringLiteral("card_id"), cardID).limit(1);
    const RestResponse response = co_await query.execute();
    co_return firstRow<ScriptShare>(response.json());
}

QCoro::Task<std::optional<ScriptShare>> ScriptCommentsRepository::fetchShare(QString cardID) const
{
    // A column the backend does not know yet: read again without the edit-lock columns (a
    // coroutine cannot wait inside its catch block).
    try {
        std::optional<ScriptShare> share
            = co_await fetchShare(cardID, QLatin1String(ScriptCommentRules::shareColumnsWithEditing));
        co_return share;
    } catch (const BackendError &error) {
        // Both codes report an unknown column, the first from Postgres and the second from
        // PostgREST. Other errors are passed on at once, so being offline doesn't cost a second
        // request.
        if (error.code() != QLatin1String("42703") && error.code() != QLatin1String("PGRST204"))
            throw;
    }
    // Reached only after one of those two codes; a failure of this second read goes to the caller.
    std::optional<ScriptShare> share = co_await fetchShare(cardID, QLatin1String(ScriptCommentRules::shareColumns));
    co_return share;
}

QCoro::Task<QList<ScriptShareEditor>> ScriptCommentsRepository::listEditors(QString cardID) const
{
    PostgrestQuery query(editorsTable, m_supabase->client());
    // Nothing filters on removed_at, so editors whose access was taken away are listed too, and
    // can be given it back.
    query.select(QLatin1String(ScriptCommentRules::editorColumns))
        .eq(QStringLiteral("card_id"), cardID)
        .order(QStringLiteral("joined_at"), SortDirection::Ascending, NullsOrder::Last)
        .limit(200);
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<QList<ScriptShareEditor>>(response.json());
}

QCoro::Task<ScriptComment> ScriptCommentsRepository::insertComment(QString cardID, QString body,
                                                                   std::optional<QString> parentID) const
{
    // The id is written without braces and in lower case, the way Postgres prints a uuid, so that
    // comparing ids as strings works.
    QJsonObject row{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()},
                    {QStringLiteral("card_id"), cardID},
                    {QStringLiteral("body"), body}};
    // Left out for a comment that starts a thread, so the column takes its default.
    if (parentID)
        row.insert(QStringLiteral("parent_id"), *parentID);
    // Under its own id: sent again after its answer was lost, the comment is stored once.
    co_return co_await RestRows::insertOne<ScriptComment>(m_supabase->client(), commentsTable, row,
                                                          QLatin1String(ScriptCommentRules::columns));
}

QCoro::Task<std::optional<ScriptComment>> ScriptCommentsRepository::setResolved(QString id, bool resolved) const
{
    PostgrestQuery query(commentsTable, m_supabase->client());
    // Without asking for the representation, the answer would have no rows, and an update that
    // matched nothing could not be told from one that did.
    query.update({{QStringLiteral("resolved"), resolved}})
        .eq(QStringLiteral("id"), id)
        .returning(Returning::Representation)
        .select(QLatin1String(ScriptCommentRules::columns));
    const RestResponse response = co_await query.execute();
    co_return firstRow<ScriptComment>(response.json());
}

QCoro::Task<bool> ScriptCommentsRepository::deleteComment(QString id) const
{
    PostgrestQuery query(commentsTable, m_supabase->client());
    // Just the id of the deleted row is asked back, enough to see whether a row went.
    query.remove().eq(QStringLiteral("id"), id).returning(Returning::Representation).select(QStringLiteral("id"));
    const RestResponse response = co_await query.execute();
    co_return !response.json().toArray().isEmpty();
}

QCoro::Task<std::optional<ScriptShareEditor>> ScriptCommentsRepository::setEditorRemoved(QString id, bool removed) const
{
    // Removing stamps the present time in UTC, taken from this device's clock. Giving access back
    // has to send an explicit null: a key left out of the update would leave the old stamp in
    // place.
    const QJsonValue removedAt
        = removed ? QJsonValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
    PostgrestQuery query(editorsTable, m_supabase->client());
    query.update({{QStringLiteral("removed_at"), removedAt}})
        .eq(QStringLiteral("id"), id)
        .returning(Returning::Representation)
        .select(QLatin1String(ScriptCommentRules::editorColumns));
    const RestResponse response = co_await query.execute();
    co_return firstRow<ScriptShareEditor>(response.json());
}

// Tries the web API first and writes the row directly only when that way is closed. The workspace
// goes with the web request alone; the direct insert has no use for it.
QCoro::Task<ScriptComment> ScriptCommentsRepository::postComment(QString cardID, QString body,
                                                                 std::optional<QString> parentID,
                                                                 std::optional<QString> workspaceID) const
{
    QJsonObject request{{QStringLiteral("body"), body}};
    if (parentID)
        request.insert(QStringLiteral("parentId"), *parentID);
    try {
        const QByteArray answer
            = co_await send(cardPath(cardID, "/comments"), QByteArrayLiteral("POST"), workspaceID, request);
        // A success whose body can't be decoded throws no APIError, so it passes the handler
        // below. That matters: the comment is probably stored already, and a direct insert would
        // store it twice.
        ScriptComment stored = dataOf<ScriptComment>(answer);
        co_return stored;
    } catch (const APIError &error) {
        // A web API that is locked for testing, or does not have the route yet: the row rules
        // take the comment directly.
        const bool locked = error.status() == 401 && error.message() == QStringLiteral("staging_locked");
        // An ordinary expired session (401 without that code), a 403 or a server error is passed
        // on, so the direct insert can't be used to get past a real refusal.
        if (!locked && error.status() != 404)
            throw;
    }
    ScriptComment stored = co_await insertComment(cardID, body, parentID);
    co_return stored;
}

QCoro::Task<ScriptShare> ScriptCommentsRepository::updateShare(QString cardID, QString access,
                                                               std::optional<QString> workspaceID) const
{
    // The link is switched on with each change of access, so choosing an access after
    // stopSharing() makes it active again.
    const QJsonObject request{{QStringLiteral("access"), access}, {QStringLiteral("isActive"), true}};
    const QByteArray answer
        = co_await send(cardPath(cardID, "/share"), QByteArrayLiteral("PUT"), std::move(workspaceID), request);
    co_return dataOf<ScriptShare>(answer);
}

QCoro::Task<void> ScriptCommentsRepository::stopSharing(QString cardID, std::optional<QString> workspaceID) const
{
    // The body of the answer is ignored; a refusal arrives as the exception that send() throws.
    co_await send(cardPath(cardID, "/share"), QByteArrayLiteral("DELETE"), std::move(workspaceID), std::nullopt);
}

QString ScriptCommentsRepository::commentErrorMessage(const std::exception &error)
{
    if (const auto *backend = dynamic_cast<const BackendError *>(&error)) {
        // An answer from the server is worded by its code and message, a lost connection by a
        // fixed sentence. Other kinds of backend error fall through to the general sentence at the
        // end.
        if (backend->kind() == BackendError::Kind::Http)
            return ScriptCommentRules::errorMessage(backend->code(), backend->message());
        if (backend->kind() == BackendError::Kind::Transport)
            return QStringLiteral("You’re offline. Check your connection and try again.");
    }
    if (const auto *api = dynamic_cast<const APIError *>(&error))
        return api->errorDescription();
    return QStringLiteral("Your comment could not be saved. Please try again.");
}
