/*
 * Finds the board of a card, either in the list a store already holds or by reading its row from
 * the backend. In both lookups a missing board is an empty result, not an error.
 */
#include "OlvarData/CardDraft/CardBoardLookup.h"

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "Platform/BackendClient/PostgrestQuery.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCardBoard, "com.olvar.planner.card-board")

namespace CardBoardLookup {

// Returns a copy, so the result stays valid when the store's list changes.
std::optional<PlannerBoard> listed(const BoardsStore *store, const QString &boardID)
{
    if (!store)
        return std::nullopt;
    for (const PlannerBoard &board : store->boards()) {
        if (board.id == boardID)
            return board;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<PlannerBoard>> fetch(std::shared_ptr<OlvarSupabase> supabase, QString boardID)
{
    // Without a client or an id there is nothing to ask for, and no request is made.
    if (!supabase || boardID.isEmpty())
        co_return std::nullopt;
    try {
        PostgrestQuery query(QStringLiteral("planner_boards"), supabase->client());
        query.select().eq(QStringLiteral("id"), boardID).limit(1);
        const RestResponse response = co_await query.execute();
        const QList<PlannerBoard> rows = Json::decodeValue<QList<PlannerBoard>>(response.json());
        if (rows.isEmpty())
            co_return std::nullopt;
        co_return rows.first();
    } catch (const std::exception &e) {
        // A failed read ends here: the caller gets the same empty result as for a missing row, and
        // only the log tells them apart.
        qCWarning(lcCardBoard, "board %s of an opened card could not be read: %s", qPrintable(boardID), e.what());
        co_return std::nullopt;
    }
}

} // namespace CardBoardLookup
