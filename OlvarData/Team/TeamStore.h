#pragma once

#include "OlvarCore/Model/TeamInvite.h"
#include "OlvarCore/Model/TeamMember.h"
#include "OlvarData/Rows/SharedLoad.h"
#include "OlvarData/Rows/WriteOutcome.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class OlvarSupabase;
class QTimer;
class RowChangeFeed;

// What the web API answers to an invitation; any field may be missing.
struct InviteResult
{
    std::optional<QString> inviteLink;
    std::optional<bool> emailSent;
    std::optional<QString> emailError;

    friend bool operator==(const InviteResult &, const InviteResult &) = default;
};

// The members and pending invitations of the active workspace's team, read from the product's
// web API, which decides the team from the caller's token. Filled from the disk cache when made;
// removals and role changes show at once and come back if the web API refuses them. In a
// workspace, a change of its member entries (someone joined, left or got another role) reloads
// the lists, and an invitation leaves the pending list when it expires. Main thread only.
class TeamStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<TeamMember> members READ members NOTIFY membersChanged)
    Q_PROPERTY(QList<TeamInvite> pendingInvites READ pendingInvites NOTIFY pendingInvitesChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool didLoadOnce READ didLoadOnce NOTIFY didLoadOnceChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    // A web API answer the store refuses, with the sentence to show.
    struct TeamError : std::exception
    {
        explicit TeamError(QString message)
            : message(std::move(message))
            , bytes(this->message.toUtf8())
        { }
        const char *what() const noexcept override { return bytes.constData(); }
        QString message;
        QByteArray bytes;
    };

    TeamStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, std::optional<QString> organizationID,
              QObject *parent = nullptr);
    ~TeamStore() override;

    const QString &userID() const { return m_userID; }
    const std::optional<QString> &organizationID() const { return m_organizationID; }
    const QList<TeamMember> &members() const { return m_members; }
    const QList<TeamInvite> &pendingInvites() const { return m_pendingInvites; }
    bool isLoading() const { return m_isLoading; }
    bool didLoadOnce() const { return m_didLoadOnce; }
    const std::optional<QString> &lastError() const { return m_lastError; }

    QString membersCacheKey() const;
    QString invitesCacheKey() const;

    // The signed-in user's role, when they are among the members.
    std::optional<TeamRole> currentRole() const;
    bool canManageTeam() const;
    bool canManage(const TeamMember &member) const;

    // Fetches members and pending invitations; a failure keeps both lists and sets the server's
    // message or a general sentence. Asked for while one is under way, it joins that one.
    QCoro::Task<void> load();
    // Sends the address trimmed and lower-cased, then reloads; nothing on failure.
    QCoro::Task<std::optional<InviteResult>> invite(QString email, TeamRole role);
    // Each answers its own outcome, shows at once and puts back only its own change if refused.
    QCoro::Task<WriteOutcome> revokeInvite(TeamInvite invite);
    QCoro::Task<WriteOutcome> updateRole(TeamMember member, TeamRole role);
    QCoro::Task<WriteOutcome> removeMember(TeamMember member);

    // The sentence for any failure of a request.
    static QString failureText(const std::exception &error);

    // Listens to the workspace's member entries; nothing in the personal space.
    void startRealtime();
    void stopRealtime();
    bool realtimeStarted() const { return !m_feed.isNull(); }

signals:
    void membersChanged();
    void pendingInvitesChanged();
    void isLoadingChanged();
    void didLoadOnceChanged();
    void lastErrorChanged();

private:
    QCoro::Task<void> loadMembers();
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    void setMembers(QList<TeamMember> members);
    void setPendingInvites(QList<TeamInvite> invites);
    void setLoading(bool loading);
    void setLastError(std::optional<QString> error);
    void writeCache() const;
    // One web API request; the answer body of a success, else a TeamError or the transport's error.
    QCoro::Task<QByteArray> request(QString path, QByteArray method, std::optional<QJsonObject> body) const;
    // A request whose answer is not read, as a write's way to the web API: a refusal leaves its
    // sentence in `refusal` before it is thrown on.
    std::function<QCoro::Task<void>()> sender(QString path, QByteArray method, std::optional<QJsonObject> body,
                                              std::shared_ptr<QString> refusal) const;
    // What a write of the lists leaves behind: the cache written, or the refusal shown.
    void settle(const WriteOutcome &outcome);
    static QString memberPath(const QString &userID);
    // Takes expired invitations off the list and waits for the next one to expire.
    void dropExpiredInvites();

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_userID;
    std::optional<QString> m_organizationID;
    QList<TeamMember> m_members;
    QList<TeamInvite> m_pendingInvites;
    bool m_isLoading = false;
    bool m_didLoadOnce = false;
    SharedLoad m_membersLoad;
    std::optional<QString> m_lastError;
    QPointer<RowChangeFeed> m_feed;
    QTimer *m_expiry = nullptr;
};
