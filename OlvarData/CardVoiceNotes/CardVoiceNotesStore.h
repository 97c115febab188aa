#pragma once

#include "OlvarCore/Model/CardVoiceNote.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class OlvarSupabase;
class RowChangeFeed;

// The voice notes of the cards the user opens, kept per card, and the realtime channel of the
// board whose cards are shown. Starts empty; nothing is read from disk. Main thread only.
class CardVoiceNotesStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool realtimeEnabled READ realtimeEnabled NOTIFY realtimeEnabledChanged)
    Q_PROPERTY(QString boardID READ boardIDText NOTIFY boardIDChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    CardVoiceNotesStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, QObject *parent = nullptr);
    ~CardVoiceNotesStore() override;

    const QString &userID() const { return m_userID; }
    const QString &channelToken() const { return m_channelToken; }
    const QHash<QString, QList<CardVoiceNote>> &notesByCard() const { return m_notesByCard; }
    bool realtimeEnabled() const { return m_realtimeEnabled; }
    const std::optional<QString> &boardID() const { return m_boardID; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    bool hasChannel() const { return m_feed != nullptr; }

    // Turns realtime on once and follows the chosen board, when one is chosen.
    void startRealtime();
    void stopRealtime();
    // Chooses the board whose voice-note changes are followed.
    void watchBoard(const QString &boardID);

signals:
    void notesByCardChanged();
    void realtimeEnabledChanged();
    void boardIDChanged();
    void lastErrorChanged();

private:
    QString boardIDText() const { return m_boardID.value_or(QString()); }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    void subscribeBoard();

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_userID;
    QString m_channelToken;
    QHash<QString, QList<CardVoiceNote>> m_notesByCard;
    bool m_realtimeEnabled = false;
    std::optional<QString> m_boardID;
    std::optional<QString> m_lastError;
    RowChangeFeed *m_feed = nullptr;
    int m_channelSeq = 0;
};
