#include "OlvarData/Ideas/IdeasRepository.h"

#include "Platform/BackendClient/BackendClient.h"

QCoro::Task<PlannerIdea> IdeasRepository::create(QString userID, QString title, QString note,
                                                 std::optional<ContentPlatform> platform, QList<QString> tagIDs) const
{
    const QJsonObject row {
        { QStringLiteral("user_id"), userID },
        { QStringLiteral("title"), title },
        { QStringLiteral("note"), note },
        { QStringLiteral("source"), QStringLiteral("web") },
        { QStringLiteral("platform"), platform ? QJsonValue(toRaw(*platform)) : QJsonValue(QJsonValue::Null) },
        { QStringLiteral("tag_ids"), Json::encodeValue(tagIDs) },
    };
    PostgrestQuery query(QStringLiteral("planner_ideas"), m_client);
    query.insert(row).returning(Returning::Representation).select().single();
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<PlannerIdea>(response.json());
}
