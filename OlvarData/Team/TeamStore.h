#pragma once

#include "OlvarCore/Model/TeamInvite.h"
#include "OlvarCore/Model/TeamMember.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class OlvarSupabase;

// The members and pending invitations of the active workspace's team, read from the product's
// web API, which decides the team from the caller's token. Filled from the disk cache when made;
// no realtime. Main thread only.
class TeamStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<TeamMember> members READ members NOTIFY membersChanged)
    Q_PROPERTY(QList<TeamInvite> pendingInvites READ pendingInvites NOTIFY pendingInvitesChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    TeamStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, std::optional<QString> organizationID,
              QObject *parent = nullptr);
    ~TeamStore() override;

    const QString &userID() const { return m_userID; }
    const std::optional<QString> &organizationID() const { return m_organizationID; }
    const QList<TeamMember> &members() const { return m_members; }
    const QList<TeamInvite> &pendingInvites() const { return m_pendingInvites; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &lastError() const { return m_lastError; }

    QString membersCacheKey() const;
    QString invitesCacheKey() const;

    // Fetches members and pending invitations; a failure keeps both lists and sets the server's
    // message or a general sentence.
    QCoro::Task<void> load();

signals:
    void membersChanged();
    void pendingInvitesChanged();
    void isLoadingChanged();
    void lastErrorChanged();

private:
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    void setLoading(bool loading);
    void setLastError(std::optional<QString> error);

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_userID;
    std::optional<QString> m_organizationID;
    QList<TeamMember> m_members;
    QList<TeamInvite> m_pendingInvites;
    bool m_isLoading = false;
    std::optional<QString> m_lastError;
};
