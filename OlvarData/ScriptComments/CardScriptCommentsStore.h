#pragma once

#include "OlvarCore/Script/ScriptComment.h"
#include "OlvarCore/Script/ScriptCommentThread.h"
#include "OlvarCore/Script/ScriptShare.h"
#include "OlvarCore/Script/ScriptShareEditor.h"
#include "OlvarData/Rows/WriteOutcome.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class OlvarSupabase;
class QTimer;
class RealtimeChannel;

// The review comments on one card's script, the script's share link and the people who edited
// through it. Resolving and deleting show at once and come back when refused; posting and link
// changes wait for the answer. New and changed comments of the card reload the list 0.4 seconds
// after the last change. Made per card by the card inspector. Main thread only.
class CardScriptCommentsStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
    Q_PROPERTY(bool isUnavailable READ isUnavailable NOTIFY isUnavailableChanged)
    Q_PROPERTY(bool shareLoaded READ shareLoaded NOTIFY shareLoadedChanged)
    Q_PROPERTY(bool shareLoadFailed READ shareLoadFailed NOTIFY shareLoadFailedChanged)
    Q_PROPERTY(bool isPosting READ isPosting NOTIFY isPostingChanged)
    Q_PROPERTY(bool isSavingShare READ isSavingShare NOTIFY isSavingShareChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    CardScriptCommentsStore(std::shared_ptr<OlvarSupabase> supabase, QString cardID,
                            std::optional<QString> organizationID, std::optional<QString> userID,
                            QObject *parent = nullptr);
    ~CardScriptCommentsStore() override;

    const QString &cardID() const { return m_cardID; }
    const std::optional<QString> &organizationID() const { return m_organizationID; }
    const std::optional<QString> &userID() const { return m_userID; }
    const QList<ScriptComment> &comments() const { return m_comments; }
    bool isLoaded() const { return m_isLoaded; }
    bool isUnavailable() const { return m_isUnavailable; }
    const std::optional<ScriptShare> &share() const { return m_share; }
    const QList<ScriptShareEditor> &editors() const { return m_editors; }
    // True once a read of the share has succeeded; a failed read leaves it as it was.
    bool shareLoaded() const { return m_shareLoaded; }
    // The last read of the share failed. Before any read succeeded, `share` is not what the server
    // holds, and nothing may be offered that would change the link on that belief.
    bool shareLoadFailed() const { return m_shareLoadFailed; }
    bool isPosting() const { return m_isPosting; }
    bool isSavingShare() const { return m_isSavingShare; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    const QString &channelToken() const { return m_channelToken; }
    QString channelName() const;
    bool isRealtimeRunning() const;
    // The server confirmed the channel, so changes will arrive.
    bool isRealtimeSubscribed() const;

    QList<ScriptCommentThread> threads() const;
    QList<ScriptCommentThread> openThreads() const { return threadsResolved(false); }
    QList<ScriptCommentThread> resolvedThreads() const { return threadsResolved(true); }
    qint64 openCount() const;
    // The public address of an active link; none otherwise.
    std::optional<QUrl> shareURL() const;

    // The sheet clears the sentence once it has shown it.
    void setLastError(std::optional<QString> error);

    QCoro::Task<void> load();
    QCoro::Task<void> loadShare();
    // True when the comment was stored.
    QCoro::Task<bool> post(QString text, std::optional<QString> parentID = std::nullopt);
    QCoro::Task<WriteOutcome> setResolved(ScriptComment comment, bool resolved);
    QCoro::Task<WriteOutcome> remove(ScriptComment comment);
    QCoro::Task<void> updateShare(QString access);
    QCoro::Task<void> setEditorRemoved(ScriptShareEditor editor, bool removed);
    QCoro::Task<void> stopSharing();

    void startRealtime();
    void stopRealtime();

signals:
    void commentsChanged();
    void isLoadedChanged();
    void isUnavailableChanged();
    void shareChanged();
    void editorsChanged();
    void shareLoadedChanged();
    void shareLoadFailedChanged();
    void isPostingChanged();
    void isSavingShareChanged();
    void lastErrorChanged();

private:
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    QList<ScriptCommentThread> threadsResolved(bool resolved) const;
    void setComments(QList<ScriptComment> comments);
    void putComment(const ScriptComment &comment);
    void setShare(std::optional<ScriptShare> share);
    void setEditors(QList<ScriptShareEditor> editors);
    void setFlag(bool &field, bool value, void (CardScriptCommentsStore::*signal)());
    void scheduleReload();

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_cardID;
    std::optional<QString> m_organizationID;
    std::optional<QString> m_userID;
    QList<ScriptComment> m_comments;
    QSet<QString> m_deleted; // comments deleted from here: a load read before never brings them back
    bool m_isLoaded = false;
    bool m_isUnavailable = false;
    std::optional<ScriptShare> m_share;
    QList<ScriptShareEditor> m_editors;
    bool m_shareLoaded = false;
    bool m_shareLoadFailed = false;
    bool m_isPosting = false;
    bool m_isSavingShare = false;
    std::optional<QString> m_lastError;
    QString m_channelToken;
    QPointer<RealtimeChannel> m_channel;
    QTimer *m_reloadTimer = nullptr;
};
