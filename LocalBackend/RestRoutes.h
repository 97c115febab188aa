#pragma once

#include "LocalBackend/Catalogue.h"
#include "LocalBackend/HttpExchange.h"

namespace LocalBackend {

class AnswerBudget;
class ConnectionPool;
class Jwt;
struct Caller;
class PgConnection;
class PgTransaction;

// Rows and remote procedures under /rest/v1: each request runs in one transaction as its caller.
class RestRoutes
{
public:
    RestRoutes(ConnectionPool &pool, const Jwt &jwt, QString publishableKey, qint64 maxBodyBytes,
               qint64 maxAnswerBytes, AnswerBudget &budget);
    HttpReply handle(const HttpExchange &exchange);

private:
    using CatalogueRef = std::shared_ptr<const Catalogue>;
    // One attempt at the request; errors are thrown for handle() to answer.
    HttpReply serve(const HttpExchange &exchange, bool &anonymous);
    // Both send the request's statement with its transaction's COMMIT, in one round trip.
    HttpReply rows(const HttpExchange &exchange, const QString &tableName, PgConnection &conn,
                   PgTransaction &transaction, const Caller &caller, CatalogueRef &catalogue);
    HttpReply procedure(const HttpExchange &exchange, const QString &name, PgConnection &conn,
                        PgTransaction &transaction, const Caller &caller, CatalogueRef &catalogue);
    qint64 rowLimit() const;
    const Table &tableNamed(const QString &name, PgConnection &conn, CatalogueRef &catalogue);

    ConnectionPool &m_pool;
    const Jwt &m_jwt;
    QString m_publishableKey;
    qint64 m_maxBodyBytes;
    qint64 m_maxAnswerBytes;
    AnswerBudget &m_budget;
    CatalogueCache m_catalogues;
};

} // namespace LocalBackend
