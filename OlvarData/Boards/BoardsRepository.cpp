#include "OlvarData/Boards/BoardsRepository.h"

#include "Platform/BackendClient/BackendClient.h"

namespace {
const QString cardsTable = QStringLiteral("planner_cards");
}

QCoro::Task<qint64> BoardsRepository::lowestCardPosition(QString boardID) const
{
    PostgrestQuery query(cardsTable, m_client);
    query.select(QStringLiteral("position"))
        .eq(QStringLiteral("board_id"), boardID)
        .order(QStringLiteral("position"), SortDirection::Ascending)
        .limit(1);
    const RestResponse response = co_await query.execute();
    const QList<QJsonObject> rows = Json::decodeValue<QList<QJsonObject>>(response.json());
    if (rows.isEmpty())
        co_return 0;
    co_return Json::decodeValue<qint64>(rows.first().value(QStringLiteral("position")));
}
