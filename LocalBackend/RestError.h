#pragma once

#include "LocalBackend/HttpExchange.h"

#include <QString>

#include <stdexcept>

namespace LocalBackend {

struct PgError;

// A refused REST request, answered as {"code","message","details","hint"}.
struct RestError : std::runtime_error
{
    RestError(int status, QString code, QString message, QString details = {}, QString hint = {});
    int status;
    QString code;
    QString message;
    QString details;
    QString hint;

    HttpReply reply() const;
    // Keeps PostgreSQL's SQLSTATE and picks the status the client expects for it.
    static RestError fromPg(const PgError &error, bool anonymous);
    static RestError badQuery(const QString &message, const QString &details = {});
    static RestError unknownColumn(const QString &column, const QString &table);
};

} // namespace LocalBackend
