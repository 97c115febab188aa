#pragma once

#include "OlvarCore/Model/CardVoiceNote.h"
#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarData/Rows/WriteOutcome.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class OlvarSupabase;
class RowChangeFeed;

// The voice notes of the cards the user opens, kept per card, and the realtime channel of the
// board whose cards are shown. Starts empty; nothing is read from disk. The only writer of voice
// notes. Main thread only.
class CardVoiceNotesStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isUploading READ isUploading NOTIFY isUploadingChanged)
    Q_PROPERTY(bool realtimeEnabled READ realtimeEnabled NOTIFY realtimeEnabledChanged)
    Q_PROPERTY(QString boardID READ boardIDText NOTIFY boardIDChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    CardVoiceNotesStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, QObject *parent = nullptr);
    ~CardVoiceNotesStore() override;

    const QString &userID() const { return m_userID; }
    const QString &channelToken() const { return m_channelToken; }
    const QHash<QString, QList<CardVoiceNote>> &notesByCard() const { return m_notesByCard; }
    // Empty for a card never loaded.
    QList<CardVoiceNote> notes(const QString &cardID) const;
    bool isUploading() const { return m_isUploading; }
    bool realtimeEnabled() const { return m_realtimeEnabled; }
    const std::optional<QString> &boardID() const { return m_boardID; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    // The sentence for a card whose last read failed; none once a read of it succeeds. Unlike
    // lastError, one card's failure is never another's.
    std::optional<QString> loadFailure(const QString &cardID) const;
    bool hasChannel() const { return m_feed != nullptr; }
    QString channelName() const;
    int channelSeq() const { return m_channelSeq; }

    // The screen clears the sentence once shown.
    void setLastError(std::optional<QString> error);

    QCoro::Task<void> load(QString cardID);
    // Every card held, one after another.
    QCoro::Task<void> reloadLoadedCards();
    // A card made from a saved idea gets the idea's voice note, once, while it holds none.
    QCoro::Task<void> backfillFromPromotedIdea(PlannerCard card);
    // True when the note was stored; false leaves the recording for another try.
    QCoro::Task<bool> attach(PlannerCard card, QString filePath, qint64 durationSeconds);
    // Done when the note is gone from the server; a refusal puts it back and sets lastError too.
    QCoro::Task<WriteOutcome> remove(CardVoiceNote note);

    // The upload of one recording, without a retry; throws VoiceUploadError.
    QCoro::Task<QString> uploadRecording(QString cardID, QString filePath, QString accessToken);
    // True when the web API deleted the note or has none such; never throws.
    QCoro::Task<bool> deleteViaServer(CardVoiceNote note);

    // Turns realtime on once and follows the chosen board, when one is chosen.
    void startRealtime();
    void stopRealtime();
    // Chooses the board whose voice-note changes are followed; none follows no board.
    void watchBoard(const std::optional<QString> &boardID);

    static qint64 clampedDuration(qint64 seconds);

signals:
    void notesByCardChanged();
    void isUploadingChanged();
    void realtimeEnabledChanged();
    void boardIDChanged();
    void lastErrorChanged();
    void loadFailureChanged(const QString &cardID);

private:
    QString boardIDText() const { return m_boardID.value_or(QString()); }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    void subscribe(const std::optional<QString> &boardID);
    void setBoardID(std::optional<QString> boardID);
    void setUploading(bool uploading);
    void setNotes(const QString &cardID, std::optional<QList<CardVoiceNote>> notes);
    void setLoadFailed(const QString &cardID, bool failed);
    // A new voice row of the card, under an id of its own.
    QJsonObject newRow(const PlannerCard &card) const;
    // The card's own voice address follows its first note; failures are of no consequence.
    QCoro::Task<void> syncCardVoiceURL(QString cardID);

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_userID;
    QString m_channelToken;
    QHash<QString, QList<CardVoiceNote>> m_notesByCard;
    bool m_isUploading = false;
    bool m_realtimeEnabled = false;
    std::optional<QString> m_boardID;
    std::optional<QString> m_lastError;
    QSet<QString> m_loadFailedCards;
    RowChangeFeed *m_feed = nullptr;
    int m_channelSeq = 0;
};
