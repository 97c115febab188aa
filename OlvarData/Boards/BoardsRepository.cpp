#include "OlvarData/Boards/BoardsRepository.h"

#include "OlvarData/Backend/RestRows.h"
#include "Platform/BackendClient/BackendClient.h"

namespace {
const QString cardsTable = QStringLiteral("planner_cards");
}

QCoro::Task<qint64> BoardsRepository::lowestCardPosition(QString boardID) const
{
    const QString column = QStringLiteral("position");
    PostgrestQuery query(cardsTable, m_client);
    query.select(column).eq(QStringLiteral("board_id"), boardID).order(column, SortDirection::Ascending).limit(1);
    co_return (co_await RestRows::firstInteger(query, column)).value_or(0);
}
