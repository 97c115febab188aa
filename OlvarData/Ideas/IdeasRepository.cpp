#include "OlvarData/Ideas/IdeasRepository.h"

#include "OlvarData/Backend/RestRows.h"
#include "Platform/BackendClient/BackendClient.h"

QCoro::Task<PlannerIdea> IdeasRepository::create(QString userID, QString title, QString note,
                                                 std::optional<ContentPlatform> platform, QList<QString> tagIDs) const
{
    const QJsonObject row{
        {QStringLiteral("user_id"), userID},
        {QStringLiteral("title"), title},
        {QStringLiteral("note"), note},
        {QStringLiteral("source"), QStringLiteral("web")},
        {QStringLiteral("platform"), platform ? QJsonValue(toRaw(*platform)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("tag_ids"), Json::encodeValue(tagIDs)},
    };
    co_return co_await RestRows::insertOne<PlannerIdea>(m_client, QStringLiteral("planner_ideas"), row);
}
