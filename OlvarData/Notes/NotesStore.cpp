#include "OlvarData/Notes/NotesStore.h"

#include "OlvarData/ObservableField.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Realtime/RowChangeFeed.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QPointer>

namespace {

const QString notesTable = QStringLiteral("planner_notes");

} // namespace

NotesStore::NotesStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_userID(std::move(userID))
{
    m_notes = JSONDiskCache::load<PlannerNote>(cacheKey()).value_or(QList<PlannerNote>());
}

NotesStore::~NotesStore() = default;

QString NotesStore::cacheKey() const
{
    return QStringLiteral("notes_") + m_userID;
}

void NotesStore::setNotes(QList<PlannerNote> notes)
{
    if (assignIfChanged(m_notes, std::move(notes)))
        emit notesChanged();
}

void NotesStore::setLoading(bool loading)
{
    if (assignIfChanged(m_isLoading, loading))
        emit isLoadingChanged();
}

void NotesStore::setLastError(std::optional<QString> error)
{
    if (assignIfChanged(m_lastError, std::move(error)))
        emit lastErrorChanged();
}

QCoro::Task<void> NotesStore::load()
{
    QPointer<NotesStore> self(this);
    setLoading(true);
    QList<PlannerNote> answer;
    try {
        const RestResponse response
            = co_await m_supabase->client()
                  ->from(notesTable)
                  .select()
                  .order(QStringLiteral("is_pinned"), SortDirection::Descending, NullsOrder::Last)
                  .order(QStringLiteral("updated_at"), SortDirection::Descending, NullsOrder::Last)
                  .execute();
        for (const PlannerNote &note : Json::decodeValue<QList<PlannerNote>>(response.json()))
            answer.append(note.decodingHTMLEntities());
    } catch (const std::exception &) {
        if (!self)
            co_return;
        setLastError(QStringLiteral("Couldn't load your notes."));
        setLoading(false);
        co_return;
    }
    if (!self)
        co_return;
    if (!answer.isEmpty() || m_notes.isEmpty() || m_supabase->hasFreshSession()) {
        setNotes(answer);
        JSONDiskCache::save(m_notes, cacheKey());
    }
    setLastError(std::nullopt);
    m_lastLoadedAt = QDateTime::currentDateTimeUtc();
    emit lastLoadedAtChanged();
    setLoading(false);
}

void NotesStore::startRealtime()
{
    if (m_feed)
        return;
    QPointer<NotesStore> self(this);
    m_feed = new RowChangeFeed(
        m_supabase->client(), QStringLiteral("planner_notes_") + m_userID, notesTable,
        PostgresChangeFilter::eqFilter(QStringLiteral("user_id"), m_userID),
        [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->load();
        },
        this);
    m_feed->start();
}

void NotesStore::stopRealtime()
{
    delete m_feed;
    m_feed = nullptr;
}
