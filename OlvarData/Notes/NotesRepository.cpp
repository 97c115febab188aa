/*
 * Runs the note queries through PostgREST, keeping no state beyond the client pointer. Each call
 * suspends until the backend answers and lets failures reach the caller as exceptions; NotesStore
 * decides there whether a change was refused or merely waits.
 */
#include "OlvarData/Notes/NotesRepository.h"
#include "OlvarData/Rows/PlannerTables.h"

#include "OlvarData/Backend/RestRows.h"

#include "Platform/BackendClient/BackendClient.h"

namespace {
using PlannerTables::notesTable;
} // namespace

QCoro::Task<QList<PlannerNote>> NotesRepository::list() const
{
    PostgrestQuery query(notesTable, m_client);
    // Descending puts true before false, so pinned notes lead. NotesStore::sorted repeats this
    // order after a pin is toggled, so the two must change together.
    query.select()
        .order(QStringLiteral("is_pinned"), SortDirection::Descending, NullsOrder::Last)
        .order(QStringLiteral("updated_at"), SortDirection::Descending, NullsOrder::Last);
    const RestResponse response = co_await query.execute();
    QList<PlannerNote> notes;
    for (const PlannerNote &note : Json::decodeValue<QList<PlannerNote>>(response.json()))
        notes.append(note.decodingHTMLEntities());
    co_return notes;
}

QCoro::Task<PlannerNote> NotesRepository::create(QString id, QString userID, QString title, QString body) const
{
    const QJsonObject row{{QStringLiteral("id"), id},
                          {QStringLiteral("user_id"), userID},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("body"), body}};
    co_return co_await RestRows::insertOne<PlannerNote>(m_client, notesTable, row);
}

// Arguments come by value so that the coroutine owns them while suspended; a reference to a
// caller's temporary could dangle.
QCoro::Task<void> NotesRepository::update(QString id, QJsonObject patch) const
{
    co_await RestRows::updateById(m_client, notesTable, id, patch);
}

QCoro::Task<void> NotesRepository::remove(QString id) const
{
    PostgrestQuery query(notesTable, m_client);
    // Without this filter the delete would not be limited to one note.
    query.remove().eq(QStringLiteral("id"), id);
    co_await query.execute();
}
