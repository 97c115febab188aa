/*
 * Holds voice notes in memory per card and brings them in line with the server, mostly by way of
 * load(), which replaces one card's list with the rows just read. attach() uploads the file,
 * inserts a row, reloads and then updates the card's own address; remove() takes the note out at
 * once and puts it back if the server refuses. A coroutine that uses members after an await holds
 * a QPointer to the store and checks it first, since the store can be destroyed while the
 * coroutine is suspended. startRealtime() and watchBoard() may be called in either order, because
 * the chosen board is remembered while realtime is off.
 */
#include "OlvarData/CardVoiceNotes/CardVoiceNotesStore.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/CardVoiceNotes/CardVoiceNotesRepository.h"
#include "OlvarData/CardVoiceNotes/VoiceUpload.h"
#include "OlvarData/CardVoiceNotes/VoiceUploadError.h"
#include "OlvarData/Media/MediaURL.h"
#include "OlvarData/ObservableField.h"
#include "OlvarData/PendingOps/PendingOp.h"
#include "OlvarData/Realtime/RowChangeFeed.h"
#include "OlvarData/Rows/RemovedRows.h"
#include "OlvarData/WebApi/WebApiCall.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/PostgresChange.h"
#include "Platform/BackendClient/PostgrestQuery.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>

// Only declared here: the category is defined in VoiceUpload.cpp, so both sources log under one
// name and have to be linked together.
Q_DECLARE_LOGGING_CATEGORY(lcVoiceNotes)

CardVoiceNotesStore::CardVoiceNotesStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_userID(std::move(userID))
    , m_channelToken(RowChangeFeed::makeChannelToken())
{ }

CardVoiceNotesStore::~CardVoiceNotesStore() = default;

QList<CardVoiceNote> CardVoiceNotesStore::notes(const QString &cardID) const
{
    return m_notesByCard.value(cardID);
}

QString CardVoiceNotesStore::channelName() const
{
    return m_feed ? m_feed->channelName() : QString();
}

void CardVoiceNotesStore::setLastError(std::optional<QString> error)
{
    if (assignIfChanged(m_lastError, std::move(error)))
        emit lastErrorChanged();
}

namespace {
const QString cardVoiceNotesLoadFailure = QStringLiteral("Couldn't load voice notes.");
}

std::optional<QString> CardVoiceNotesStore::loadFailure(const QString &cardID) const
{
    return m_loadFailedCards.contains(cardID) ? std::optional<QString>(cardVoiceNotesLoadFailure) : std::nullopt;
}

void CardVoiceNotesStore::setLoadFailed(const QString &cardID, bool failed)
{
    // Worked out before the set is touched, since afterwards the old state is lost. The signal
    // goes out last, so a slot that calls loadFailure() already reads the new state.
    const bool changed = failed ? !m_loadFailedCards.contains(cardID) : m_loadFailedCards.contains(cardID);
    if (failed)
        m_loadFailedCards.insert(cardID);
    else
        m_loadFailedCards.remove(cardID);
    if (changed)
        emit loadFailureChanged(cardID);
}

void CardVoiceNotesStore::setUploading(bool uploading)
{
    if (assignIfChanged(m_isUploading, uploading))
        emit isUploadingChanged();
}

void CardVoiceNotesStore::setBoardID(std::optional<QString> boardID)
{
    if (assignIfChanged(m_boardID, std::move(boardID)))
        emit boardIDChanged();
}

void CardVoiceNotesStore::setNotes(const QString &cardID, std::optional<QList<CardVoiceNote>> notes)
{
    // No list drops the card's entry, whereas an empty list keeps it. The difference matters: a
    // card with an entry counts as loaded, so reloadLoadedCards() reads it again and attach()
    // trusts its count.
    if (!notes) {
        if (m_notesByCard.remove(cardID))
            emit notesByCardChanged();
        return;
    }
    // A reload that brings the same notes stops here, so listeners are not told of a change that
    // did not happen.
    const auto found = m_notesByCard.constFind(cardID);
    if (found != m_notesByCard.cend() && *found == *notes)
        return;
    m_notesByCard.insert(cardID, *notes);
    emit notesByCardChanged();
}

qint64 CardVoiceNotesStore::clampedDuration(qint64 seconds)
{
    // For example, 0 becomes 1, 42 stays 42 and 450 becomes 300.
    return std::clamp<qint64>(seconds, 1, 300);
}

// Fills only the fields both kinds of insert share; attach() and backfillFromPromotedIdea() add
// "url", "position" and "duration_seconds" before they send the row.
QJsonObject CardVoiceNotesStore::newRow(const PlannerCard &card) const
{
    // Under an id made here, so that a row sent again after its answer was lost is stored once.
    return {{QStringLiteral("id"), PendingOp::makeRowId()},
            {QStringLiteral("card_id"), card.id},
            {QStringLiteral("board_id"), card.boardId},
            {QStringLiteral("user_id"), m_userID},
            {QStringLiteral("created_by"), m_userID},
            {QStringLiteral("organization_id"),
             card.organizationId ? QJsonValue(*card.organizationId) : QJsonValue(QJsonValue::Null)}};
}

QCoro::Task<void> CardVoiceNotesStore::load(QString cardID)
{
    QPointer<CardVoiceNotesStore> self(this);
    co_await RowChangeFeed::readyToRead(m_feed);
    if (!self)
        co_return;
    const CardVoiceNotesRepository repository(m_supabase->client());
    try {
        QList<CardVoiceNote> answer = co_await repository.list(cardID);
        if (!self)
            co_return;
        // An empty answer without a valid session does not wipe notes.
        if (answer.isEmpty() && !m_notesByCard.value(cardID).isEmpty() && !m_supabase->hasFreshSession())
            co_return;
        // Reached only after a successful read, so a failed one leaves the notes already held in
        // place. An empty list is stored too, which marks the card as loaded.
        setNotes(cardID, std::move(answer));
        setLoadFailed(cardID, false);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qCCritical(lcVoiceNotes).noquote()
            << QStringLiteral("load failed card=%1: %2").arg(cardID, QString::fromUtf8(error.what()));
        // The failure is kept twice: per card, until a read of that card succeeds, and as the
        // general sentence that the screen may clear.
        setLoadFailed(cardID, true);
        setLastError(cardVoiceNotesLoadFailure);
    }
}

QCoro::Task<void> CardVoiceNotesStore::reloadLoadedCards()
{
    QPointer<CardVoiceNotesStore> self(this);
    // The keys are copied because load() can change the hash while this loop is suspended. A card
    // first loaded meanwhile is not part of this round.
    const QStringList cards = m_notesByCard.keys();
    for (const QString &card : cards) {
        // Checked before each card, because the store may have gone during the previous card's
        // load, and load() is a member call.
        if (!self)
            co_return;
        co_await load(card);
    }
}

QCoro::Task<void> CardVoiceNotesStore::syncCardVoiceURL(QString cardID)
{
    // The address is taken from the notes in memory, so callers load the card first. With no notes
    // held, the address is cleared. No member is used after the await, which is why there is no
    // QPointer here.
    const QList<CardVoiceNote> held = m_notesByCard.value(cardID);
    const std::optional<QString> first = held.isEmpty() ? std::nullopt : std::optional<QString>(held.first().url);
    const CardVoiceNotesRepository repository(m_supabase->client());
    try {
        co_await repository.setShootNotesVoiceURL(cardID, first);
    } catch (const std::exception &) { }
}

QCoro::Task<QString> CardVoiceNotesStore::uploadRecording(QString cardID, QString filePath, QString accessToken)
{
    const VoiceUpload::Owner owner = VoiceUpload::Owner::card(cardID);
    const QString url = co_await VoiceUpload::upload(m_supabase, filePath, accessToken, owner);
    co_return url;
}

QCoro::Task<bool> CardVoiceNotesStore::deleteViaServer(CardVoiceNote note)
{
    const bool done = co_await VoiceUpload::deleteViaServer(m_supabase, note);
    co_return done;
}

QCoro::Task<bool> CardVoiceNotesStore::attach(PlannerCard card, QString filePath, qint64 durationSeconds)
{
    QPointer<CardVoiceNotesStore> self(this);
    // Raised before the first await and lowered on every way out on which the store still exists,
    // so a new early return has to lower it too.
    setUploading(true);
    QString token;
    try {
        // Fetched before the file is sent, so a signed-out user gets a sentence of their own
        // instead of an upload error. Both tries of the upload use this one token.
        token = co_await WebApiCall::accessToken(m_supabase->client());
    } catch (const std::exception &error) {
        if (!self)
            co_return false;
        qCCritical(lcVoiceNotes).noquote()
            << QStringLiteral("attach: no access token: %1").arg(QString::fromUtf8(error.what()));
        setLastError(
            QStringLiteral("Couldn't save — you appear to be signed out. Sign out and back in, then try again."));
        setUploading(false);
        co_return false;
    }
    QString url;
    // The handlers below only log and note the sentence here. The store may have been destroyed
    // during the upload, so members are left alone until the check that follows.
    std::optional<QString> failure;
    try {
        const VoiceUpload::Owner owner = VoiceUpload::Owner::card(card.id);
        // The upload has to come before the insert, because the row stores the address it returns.
        url = co_await VoiceUpload::uploadWithRetry(m_supabase, filePath, token, owner);
    } catch (const VoiceUploadError &error) {
        qCCritical(lcVoiceNotes).noquote()
            << QStringLiteral("attach: upload failed [%1]: %2").arg(error.stage(), error.detail());
        failure = error.userMessage();
    } catch (const std::exception &error) {
        qCCritical(lcVoiceNotes).noquote()
            << QStringLiteral("attach: upload failed: %1").arg(QString::fromUtf8(error.what()));
        failure = QStringLiteral("Couldn't upload the recording. Check your connection and try again.");
    }
    if (!self)
        co_return false;
    if (failure) {
        setLastError(failure);
        setUploading(false);
        co_return false;
    }

    const CardVoiceNotesRepository repository(m_supabase->client());
    // The new note goes to the end: with three notes at 0, 1 and 2 it gets 3. The count comes from
    // memory when the card is loaded, otherwise from the server. If that read fails the note is
    // still attached, at 0, and the creation time then sorts it behind an older note at 0.
    qint64 position = 0;
    if (m_notesByCard.contains(card.id)) {
        position = m_notesByCard.value(card.id).size();
    } else {
        try {
            const QList<CardVoiceNote> listed = co_await repository.list(card.id);
            position = listed.size();
        } catch (const std::exception &) {
            position = 0;
        }
        if (!self)
            co_return false;
    }
    QJsonObject row = newRow(card);
    row.insert(QStringLiteral("url"), url);
    row.insert(QStringLiteral("duration_seconds"), clampedDuration(durationSeconds));
    row.insert(QStringLiteral("position"), position);
    try {
        co_await repository.insert(row);
    } catch (const std::exception &error) {
        if (!self)
            co_return false;
        qCCritical(lcVoiceNotes).noquote()
            << QStringLiteral("attach: insert failed: %1").arg(QString::fromUtf8(error.what()));
        setLastError(QStringLiteral("Saved the audio, but couldn't add the note. Please try again."));
        setUploading(false);
        co_return false;
    }
    if (!self)
        co_return false;
    // The list is read back rather than extended here, so it shows the row as the server stored
    // it. The address update that follows needs this list.
    co_await load(card.id);
    if (!self)
        co_return false;
    co_await syncCardVoiceURL(card.id);
    if (!self)
        co_return false;
    // The note is stored by now, so a sentence set by a failed reload just above is cleared as
    // well; loadFailure() still reports that failure for the card.
    setLastError(std::nullopt);
    setUploading(false);
    co_return true;
}

QCoro::Task<WriteOutcome> CardVoiceNotesStore::remove(CardVoiceNote note)
{
    QPointer<CardVoiceNotesStore> self(this);
    const QString cardID = note.cardId;
    // Stays empty when the card is not loaded, and then there is nothing to put back after a
    // refusal.
    std::optional<RemovedRows<CardVoiceNote>> taken;
    if (m_notesByCard.contains(cardID)) {
        // takeID() works on a copy, so that setNotes() can compare it with the list still held and
        // signal the change. This happens before the first await, which makes the note vanish at
        // once.
        QList<CardVoiceNote> next = m_notesByCard.value(cardID);
        taken = RemovedRows<CardVoiceNote>::takeID(next, note.id);
        setNotes(cardID, std::move(next));
    }
    const QString refusal = QStringLiteral("Couldn't delete the voice note.");
    const bool serverDeleted = co_await VoiceUpload::deleteViaServer(m_supabase, note);
    // The direct delete below needs the store's connection, so with the store gone the web API's
    // answer is final.
    if (!self)
        co_return serverDeleted ? WriteOutcome::done() : WriteOutcome::refused(refusal);
    if (serverDeleted) {
        co_await load(cardID);
        co_return WriteOutcome::done();
    }
    bool deleted = false;
    const CardVoiceNotesRepository repository(m_supabase->client());
    try {
        // Second way, taken when the web API did not confirm the delete. The repository throws if
        // the row is still there, so getting past this line means the note is gone.
        co_await repository.remove(note.id);
        deleted = true;
    } catch (const std::exception &) {
        deleted = false;
    }
    if (!deleted) {
        if (self) {
            // Only the note this delete took away comes back; notes loaded meanwhile stay.
            if (taken)
                setNotes(cardID, taken->putBack(m_notesByCard.value(cardID)));
            setLastError(refusal);
        }
        co_return WriteOutcome::refused(refusal);
    }
    // The row is deleted whether or not the store still exists, so the outcome is the same; only
    // the refresh is skipped.
    if (!self)
        co_return WriteOutcome::done();
    co_await load(cardID);
    // The deleted note may have been the first one, whose address the card carries, so the address
    // is set again from the reloaded list.
    if (self)
        co_await syncCardVoiceURL(cardID);
    co_return WriteOutcome::done();
}

QCoro::Task<void> CardVoiceNotesStore::backfillFromPromotedIdea(PlannerCard card)
{
    // A card never loaded gives an empty list here too, so this check tells something about the
    // server's notes only after load() has run for the card.
    if (!m_notesByCard.value(card.id).isEmpty())
        co_return;
    QPointer<CardVoiceNotesStore> self(this);
    QJsonObject idea;
    try {
        PostgrestQuery query(QStringLiteral("planner_ideas"), m_supabase->client());
        query.select(QStringLiteral("voice_url,voice_duration_seconds"))
            .eq(QStringLiteral("promoted_card_id"), card.id)
            .limit(1);
        const RestResponse response = co_await query.execute();
        const QJsonArray rows = response.json().toArray();
        if (rows.isEmpty() || !response.json().isArray())
            co_return;
        idea = rows.first().toObject();
    } catch (const std::exception &) {
        co_return;
    }
    if (!self)
        co_return;
    const QString voiceURL = idea.value(QStringLiteral("voice_url")).toString();
    // Only a recording on the media host becomes a note of the card.
    if (voiceURL.isEmpty() || !MediaURL::isTrusted(voiceURL))
        co_return;
    // A duration that is not a number is stored as null. Passed through the clamp it would read as
    // 0 and turn into a false length of 1 second.
    const QJsonValue duration = idea.value(QStringLiteral("voice_duration_seconds"));
    QJsonObject row = newRow(card);
    row.insert(QStringLiteral("url"), voiceURL);
    row.insert(QStringLiteral("position"), 0);
    row.insert(QStringLiteral("duration_seconds"),
               duration.isDouble() ? QJsonValue(clampedDuration(duration.toInteger())) : QJsonValue(QJsonValue::Null));
    const CardVoiceNotesRepository repository(m_supabase->client());
    try {
        co_await repository.insert(row);
    } catch (const std::exception &error) {
        // Also the way a note the user deleted stays deleted: the backend refuses to bring back a
        // recording that was removed from this card.
        qCCritical(lcVoiceNotes).noquote()
            << QStringLiteral("backfill from idea failed card=%1: %2").arg(card.id, QString::fromUtf8(error.what()));
        co_return;
    }
    if (!self)
        co_return;
    co_await load(card.id);
    if (!self)
        co_return;
    try {
        // Uses the idea's address directly instead of syncCardVoiceURL(), so it does not depend on
        // the reload above having succeeded.
        co_await repository.setShootNotesVoiceURL(card.id, voiceURL);
    } catch (const std::exception &) { }
    qCInfo(lcVoiceNotes).noquote()
        << QStringLiteral("backfilled voice note from promoted idea for card=%1").arg(card.id);
}

void CardVoiceNotesStore::startRealtime()
{
    if (m_realtimeEnabled)
        return;
    m_realtimeEnabled = true;
    emit realtimeEnabledChanged();
    // A board chosen while realtime was off is followed now. It has to be reset first, because
    // subscribe() returns early when the board equals the current one; the local copy keeps the id
    // for the call.
    if (const std::optional<QString> board = m_boardID) {
        m_boardID.reset();
        subscribe(board);
    }
}

void CardVoiceNotesStore::stopRealtime()
{
    if (assignIfChanged(m_realtimeEnabled, false))
        emit realtimeEnabledChanged();
    delete m_feed; // removes its channel from the client
    m_feed = nullptr;
    // The board is forgotten as well, so a later startRealtime() follows nothing until
    // watchBoard() names one again.
    setBoardID(std::nullopt);
}

void CardVoiceNotesStore::watchBoard(const std::optional<QString> &boardID)
{
    // With realtime off the board is only remembered, and startRealtime() picks it up later.
    if (m_realtimeEnabled)
        subscribe(boardID);
    else
        setBoardID(boardID);
}

void CardVoiceNotesStore::subscribe(const std::optional<QString> &boardID)
{
    // Choosing the same board again keeps the running feed and its channel name.
    if (boardID == m_boardID)
        return;
    // The old feed goes before a new one is made, so the store holds one channel at most. Deleting
    // a null feed does nothing.
    delete m_feed;
    m_feed = nullptr;
    setBoardID(boardID);
    if (!boardID)
        return;
    // Gives each subscription a channel name of its own: the first ends in _1 and the next in _2,
    // even when the user returns to the same board.
    ++m_channelSeq;
    // Any change on the board reloads every card held; the change itself is not read.
    m_feed = new RowChangeFeed(
        m_supabase->client(),
        QStringLiteral("planner_card_voice_notes_") + *boardID + QLatin1Char('_') + m_channelToken + QLatin1Char('_')
            + QString::number(m_channelSeq),
        QStringLiteral("planner_card_voice_notes"),
        PostgresChangeFilter::eqFilter(QStringLiteral("board_id"), *boardID),
        [self = QPointer<CardVoiceNotesStore>(this)]() -> QCoro::Task<void> {
            if (self)
                co_await self->reloadLoadedCards();
        },
        this);
    // Cards read before the board's channel joined are read again once it has.
    m_feed->start(!m_notesByCard.isEmpty());
}
