/*
 * Builds the error answers of the REST routes. Code that refuses a request throws a RestError, and
 * reply() turns it into JSON; a PostgreSQL error comes in through fromPg, which keeps its SQLSTATE
 * as the code and takes the HTTP status from statusFor.
 */
#include "LocalBackend/RestError.h"

#include "LocalBackend/PgConnection.h"

#include <QJsonObject>

namespace LocalBackend {

namespace {

// Details and hint appear in the answer as JSON null when empty, so the four keys are present
// either way.
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// Exact states must be tested before their two-letter classes: 23505 (a duplicate key) gives 409,
// while 23502, caught by the "23" prefix further down, gives 400.
int statusFor(const QString &state, bool anonymous)
{
    if (state == QLatin1String("23505") || state == QLatin1String("23503"))
        return 409;
    // Without a sign-in, signing in may help, hence 401; a signed-in caller gets 403.
    if (state == QLatin1String("42501"))
        return anonymous ? 401 : 403;
    if (state == QLatin1String("42883") || state == QLatin1String("42P01"))
        return 404;
    if (state == QLatin1String("25006"))
        return 405;
    if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("53"))
        || state.startsWith(QLatin1String("57")))
        return 503;
    // Bad values, broken constraints, exceptions raised by our own functions and statements our
    // functions got wrong are the caller's to fix.
    if (state.startsWith(QLatin1String("22")) || state.startsWith(QLatin1String("23"))
        || state.startsWith(QLatin1String("P0")) || state.startsWith(QLatin1String("42")))
        return 400;
    return 500;
}

} // namespace

// The base class is built first, so it copies the message before the member below moves it away.
RestError::RestError(int st, QString c, QString m, QString d, QString h)
    : std::runtime_error(m.toStdString())
    , status(st)
    , code(std::move(c))
    , message(std::move(m))
    , details(std::move(d))
    , hint(std::move(h))
{ }

HttpReply RestError::reply() const
{
    return HttpReply::json(status,
                           QJsonObject{{QStringLiteral("code"), code},
                                       {QStringLiteral("message"), message},
                                       {QStringLiteral("details"), textOrNull(details)},
                                       {QStringLiteral("hint"), textOrNull(hint)}});
}

RestError RestError::fromPg(const PgError &error, bool anonymous)
{
    return RestError(statusFor(error.sqlState, anonymous), error.sqlState, error.message, error.detail, error.hint);
}

RestError RestError::badQuery(const QString &message, const QString &details)
{
    return RestError(400, QStringLiteral("PGRST100"), message, details);
}

RestError RestError::unknownColumn(const QString &column, const QString &table)
{
    return RestError(400, QStringLiteral("PGRST204"),
                     QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(column, table));
}

} // namespace LocalBackend
