/*
 * Reads and writes voice-note rows with PostgREST queries, each method building its own and
 * awaiting it on the one client. Nothing is caught here, so whatever a request throws reaches the
 * awaiting caller.
 */
#include "OlvarData/CardVoiceNotes/CardVoiceNotesRepository.h"

#include "OlvarData/Backend/RestRows.h"
#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"
#include "Platform/BackendClient/PostgrestQuery.h"

#include <QJsonArray>

namespace {
const QString voiceNotesTable = QStringLiteral("planner_card_voice_notes");
} // namespace

CardVoiceNotesRepository::CardVoiceNotesRepository(BackendClient *client)
    : m_client(client)
{ }

QCoro::Task<QList<CardVoiceNote>> CardVoiceNotesRepository::list(QString cardID) const
{
    PostgrestQuery query(voiceNotesTable, m_client);
    // The second sort key settles equal positions, which can occur because attach() numbers a note
    // by count: if the first of 0, 1, 2 is deleted, the next note gets 2 as well.
    query.select()
        .eq(QStringLiteral("card_id"), cardID)
        .order(QStringLiteral("position"), SortDirection::Ascending, NullsOrder::Last)
        .order(QStringLiteral("created_at"), SortDirection::Ascending, NullsOrder::Last);
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<QList<CardVoiceNote>>(response.json());
}

QCoro::Task<CardVoiceNote> CardVoiceNotesRepository::insert(QJsonObject row) const
{
    co_return co_await RestRows::insertOne<CardVoiceNote>(m_client, voiceNotesTable, row);
}

QCoro::Task<void> CardVoiceNotesRepository::remove(QString id) const
{
    PostgrestQuery deletion(voiceNotesTable, m_client);
    // PostgREST reports success for a delete that matches no row, so the ids of the deleted rows
    // are requested to tell the two outcomes apart.
    deletion.remove().eq(QStringLiteral("id"), id).returning(Returning::Representation).select(QStringLiteral("id"));
    const RestResponse deleted = co_await deletion.execute();
    if (!deleted.json().toArray().isEmpty())
        co_return;
    // No row came back: either it was gone already, or the row rules kept it from this user.
    PostgrestQuery lookup(voiceNotesTable, m_client);
    lookup.select(QStringLiteral("id")).eq(QStringLiteral("id"), id).limit(1);
    const RestResponse still = co_await lookup.execute();
    if (!still.json().toArray().isEmpty())
        throw BackendError::http(403, QStringLiteral("42501"),
                                 QStringLiteral("The voice note was not deleted: this account may not delete it."));
}

QCoro::Task<void> CardVoiceNotesRepository::setShootNotesVoiceURL(QString cardID, std::optional<QString> url) const
{
    // Clearing takes an explicit null, because PostgREST leaves a column alone when the body does
    // not name it.
    const QJsonValue value = url ? QJsonValue(*url) : QJsonValue(QJsonValue::Null);
    PostgrestQuery query(QStringLiteral("planner_cards"), m_client);
    query.update({{QStringLiteral("shoot_notes_voice_url"), value}}).eq(QStringLiteral("id"), cardID);
    co_await query.execute();
}
