// Delivering ideas captured by another program: each capture's id is the idempotency key of its
// row, so a delivery repeated after a lost answer finds the row instead of adding a second one.
#include "OlvarData/Ideas/IdeasRepository.h"

#include "OlvarCore/Rules/PlannerTaxonomy.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QJsonArray>
#include <QJsonDocument>

// The query matches the user as well as the key, so the same key stored under another user does
// not count. One id is enough for the answer, hence the limit of 1. A failed request throws to the
// caller and is not answered as "not there".
QCoro::Task<bool> IdeasRepository::captureExists(QString userID, QString idempotencyKey) const
{
    if (!m_client)
        throw BackendError::client(QStringLiteral("client_gone"),
                                   QStringLiteral("The backend client no longer exists."));
    const RestResponse response = co_await m_client->from(QStringLiteral("planner_ideas"))
                                      .select(QStringLiteral("id"))
                                      .eq(QStringLiteral("user_id"), userID)
                                      .eq(QStringLiteral("idempotency_key"), idempotencyKey)
                                      .limit(1)
                                      .execute();
    const QJsonDocument answer = QJsonDocument::fromJson(response.body);
    // A body that does not parse gives a null document, which is no array, so it answers false
    // just like an empty list.
    co_return answer.isArray() && !answer.array().isEmpty();
}

QCoro::Task<void> IdeasRepository::insertCapture(PendingCapture capture, QString userID) const
{
    if (!m_client)
        throw BackendError::client(QStringLiteral("client_gone"),
                                   QStringLiteral("The backend client no longer exists."));
    // The capture's own time is kept, written in UTC: a capture made at 14:30 in a zone two hours
    // ahead is stored as 12:30 with a trailing Z.
    QJsonObject row{{QStringLiteral("user_id"), userID},
                    {QStringLiteral("title"), capture.title},
                    {QStringLiteral("note"), capture.note},
                    {QStringLiteral("source"), QStringLiteral("extension")},
                    {QStringLiteral("idempotency_key"), capture.id},
                    {QStringLiteral("created_at"), capture.createdAt.toUTC().toString(Qt::ISODate)}};
    // An absent link, platform or tag list leaves its key out of the row altogether, instead of
    // sending null or an empty array.
    if (capture.sourceURL)
        row.insert(QStringLiteral("source_url"), *capture.sourceURL);
    if (capture.platform)
        row.insert(QStringLiteral("platform"), *capture.platform);
    const QList<QString> tagIDs = PlannerTaxonomy::normalizedSavedTagIDs(capture.tagIDs);
    if (!tagIDs.isEmpty())
        row.insert(QStringLiteral("tag_ids"), QJsonArray::fromStringList(tagIDs));
    co_await m_client->from(QStringLiteral("planner_ideas")).insert(row).execute();
}
