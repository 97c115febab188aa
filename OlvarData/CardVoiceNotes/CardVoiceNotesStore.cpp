#include "OlvarData/CardVoiceNotes/CardVoiceNotesStore.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Realtime/RowChangeFeed.h"

#include "Platform/BackendClient/PostgresChange.h"

#include <QPointer>

CardVoiceNotesStore::CardVoiceNotesStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_userID(std::move(userID))
    , m_channelToken(RowChangeFeed::makeChannelToken())
{ }

CardVoiceNotesStore::~CardVoiceNotesStore() = default;

void CardVoiceNotesStore::startRealtime()
{
    if (m_realtimeEnabled)
        return;
    m_realtimeEnabled = true;
    emit realtimeEnabledChanged();
    subscribeBoard();
}

void CardVoiceNotesStore::stopRealtime()
{
    delete m_feed;
    m_feed = nullptr;
}

void CardVoiceNotesStore::watchBoard(const QString &boardID)
{
    if (m_boardID == boardID)
        return;
    m_boardID = boardID;
    emit boardIDChanged();
    stopRealtime();
    subscribeBoard();
}

void CardVoiceNotesStore::subscribeBoard()
{
    if (!m_realtimeEnabled || !m_boardID || m_feed)
        return;
    ++m_channelSeq;
    // Voice notes are read per card when a card opens; a change on the board tells the open
    // cards' owners to read again.
    m_feed = new RowChangeFeed(
        m_supabase->client(),
        QStringLiteral("planner_card_voice_notes_") + *m_boardID + QLatin1Char('_') + m_channelToken + QLatin1Char('_')
            + QString::number(m_channelSeq),
        QStringLiteral("planner_card_voice_notes"),
        PostgresChangeFilter::eqFilter(QStringLiteral("board_id"), *m_boardID),
        [self = QPointer<CardVoiceNotesStore>(this)]() -> QCoro::Task<void> {
            if (self)
                emit self->notesByCardChanged();
            co_return;
        },
        this);
    m_feed->start();
}
