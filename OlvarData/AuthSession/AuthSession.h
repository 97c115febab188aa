#pragma once

#include "OlvarData/AuthSession/AccountError.h"
#include "OlvarData/AuthSession/AuthSessionState.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardSections/CardSectionsStore.h"
#include "OlvarData/CardVoiceNotes/CardVoiceNotesStore.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Notes/NotesStore.h"
#include "OlvarData/Team/TeamStore.h"
#include "OlvarData/Todos/TodosStore.h"

#include "OlvarCore/Model/WorkspaceSummary.h"

#include "Platform/BackendClient/AuthClient.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BoardsStore;
class CardSectionsStore;
class CardVoiceNotesStore;
class IdeasStore;
class NotesStore;
class OlvarSupabase;
class RowChangeFeed;
class TeamStore;
class TaskFlight;
class TodosStore;

// The one session object of the application: the sign-in state, the per-user stores (created
// at sign-in, dropped at sign-out; screens reach them only through here), the user's
// workspaces, and the bookkeeping of the session's background routines.
//
// Main thread only. Routines stay apart through plain flags and handles, never locks: a second
// sign-out returns at once, a full refresh is single-flight, and a workspace load drops answers
// that arrive after the workspace changed.
class AuthSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AuthSessionState state READ state NOTIFY stateChanged)
    Q_PROPERTY(TodosStore *todosStore READ todosStore NOTIFY todosStoreChanged)
    Q_PROPERTY(BoardsStore *boardsStore READ boardsStore NOTIFY boardsStoreChanged)
    Q_PROPERTY(IdeasStore *ideasStore READ ideasStore NOTIFY ideasStoreChanged)
    Q_PROPERTY(NotesStore *notesStore READ notesStore NOTIFY notesStoreChanged)
    Q_PROPERTY(TeamStore *teamStore READ teamStore NOTIFY teamStoreChanged)
    Q_PROPERTY(CardVoiceNotesStore *cardVoiceNotesStore READ cardVoiceNotesStore NOTIFY cardVoiceNotesStoreChanged)
    Q_PROPERTY(CardSectionsStore *cardSections READ cardSections NOTIFY cardSectionsChanged)
    Q_PROPERTY(QString organizationID READ organizationIDText NOTIFY organizationIDChanged)
    Q_PROPERTY(QList<WorkspaceSummary> workspaces READ workspaces NOTIFY workspacesChanged)
    Q_PROPERTY(bool isSwitchingWorkspace READ isSwitchingWorkspace NOTIFY isSwitchingWorkspaceChanged)
    Q_PROPERTY(QString workspaceSwitchError READ workspaceSwitchErrorText NOTIFY workspaceSwitchErrorChanged)
    Q_PROPERTY(QString workspaceNotice READ workspaceNoticeText NOTIFY workspaceNoticeChanged)
    Q_PROPERTY(qint64 workspaceEpoch READ workspaceEpoch NOTIFY workspaceEpochChanged)
    Q_PROPERTY(bool isSigningOut READ isSigningOut NOTIFY isSigningOutChanged)
    Q_PROPERTY(bool isRefreshingAll READ isRefreshingAll NOTIFY refreshAllTaskChanged)
    Q_PROPERTY(QDateTime lastRefreshAllAt READ lastRefreshAllAt NOTIFY lastRefreshAllAtChanged)
    Q_PROPERTY(QDateTime lastLivenessCheck READ lastLivenessCheck NOTIFY lastLivenessCheckChanged)
    Q_PROPERTY(bool isDrainingCaptures READ isDrainingCaptures NOTIFY isDrainingCapturesChanged)
    Q_PROPERTY(bool hasPendingBrowserOAuth READ hasPendingBrowserOAuth NOTIFY pendingBrowserOAuthChanged)
    Q_PROPERTY(QString browserOAuthError READ browserOAuthErrorText NOTIFY browserOAuthErrorChanged)

public:
    using State = AuthSessionState;

    // A browser sign-in waiting for its callback.
    struct PendingBrowserOAuth
    {
        QString provider;
        QDateTime started;
    };

    // What the boards and archive screens show where deleting is refused.
    struct DeletePermissionCopy
    {
        static QString cards() { return QStringLiteral("You don\u2019t have permission to delete cards"); }
        static QString boards() { return QStringLiteral("You don\u2019t have permission to delete boards"); }
        static QString explanation()
        {
            return QStringLiteral(
                "Deleting is limited to the workspace owner, admins and managers. You can still create "
                "and edit everything here. Ask the owner or an admin to delete it, or ask the owner to "
                "make you a manager.");
        }
    };

    // Opens a URL in the user's default browser; false when it could not be opened.
    using BrowserOpener = std::function<bool(const QUrl &)>;
    using Clock = std::function<QDateTime()>;

    static QString urlScheme() { return QStringLiteral("olvarplanner"); }
    static constexpr bool sharesSessionWithAppGroup = true;
    // How long a browser sign-in waits for its callback.
    static constexpr qint64 browserOAuthWindowSeconds = 900;
    static constexpr qint64 livenessIntervalSeconds = 600;

    // Starts nothing: no task, no request, no store.
    explicit AuthSession(std::shared_ptr<OlvarSupabase> supabase, QObject *parent = nullptr);
    ~AuthSession() override;

    // Where the browser sign-in opens its URL and what "now" is; the defaults are the desktop's
    // browser and the system clock.
    void setBrowserOpener(BrowserOpener opener);
    void setClock(Clock clock);

    const std::shared_ptr<OlvarSupabase> &supabase() const { return m_supabase; }
    const State &state() const { return m_state; }
    TodosStore *todosStore() const { return m_todosStore; }
    BoardsStore *boardsStore() const { return m_boardsStore; }
    IdeasStore *ideasStore() const { return m_ideasStore; }
    NotesStore *notesStore() const { return m_notesStore; }
    TeamStore *teamStore() const { return m_teamStore; }
    CardVoiceNotesStore *cardVoiceNotesStore() const { return m_cardVoiceNotesStore; }
    CardSectionsStore *cardSections() const { return m_cardSections; }
    const std::optional<QString> &organizationID() const { return m_organizationID; }
    const QList<WorkspaceSummary> &workspaces() const { return m_workspaces; }
    bool isSwitchingWorkspace() const { return m_isSwitchingWorkspace; }
    const std::optional<QString> &workspaceSwitchError() const { return m_workspaceSwitchError; }
    // Screens clear the message when the user dismisses it.
    void setWorkspaceSwitchError(std::optional<QString> error);
    // One line for the user about a workspace left without being asked ("You were removed from
    // Studio"); screens clear it once shown.
    const std::optional<QString> &workspaceNotice() const { return m_workspaceNotice; }
    void setWorkspaceNotice(std::optional<QString> notice);
    qint64 workspaceEpoch() const { return m_workspaceEpoch; }
    bool isSigningOut() const { return m_isSigningOut; }
    bool isRefreshingAll() const { return m_refreshAllFlight != nullptr; }
    QDateTime lastRefreshAllAt() const { return m_lastRefreshAllAt; }
    QDateTime lastLivenessCheck() const { return m_lastLivenessCheck; }
    bool isDrainingCaptures() const { return m_isDrainingCaptures; }
    const std::optional<PendingBrowserOAuth> &pendingBrowserOAuth() const { return m_pendingBrowserOAuth; }
    bool hasPendingBrowserOAuth() const { return m_pendingBrowserOAuth.has_value(); }
    const std::optional<QString> &browserOAuthError() const { return m_browserOAuthError; }
    bool isSessionMirrorStarted() const { return m_sessionMirrorStarted; }

    // Signing a user in.
    void applySignedInUser(const OlvarUser &user);
    QCoro::Task<void> loadWorkspaces();
    QCoro::Task<void> drainPendingOps();

    // Realtime and sign-out.
    void startRealtime();
    QCoro::Task<void> signOut();

    // The copy of the session in the application group, and the capture drain.
    void startSessionMirror();
    void mirrorCurrentSession();
    void mirrorSession(const BackendSession &session);
    QCoro::Task<void> drainCaptures();

    // Refresh and liveness.
    QCoro::Task<void> refreshAll();
    QCoro::Task<void> refreshAllIfStale(double minimumIntervalSeconds);
    QCoro::Task<void> resync();
    QCoro::Task<void> checkLiveness();
    std::optional<QString> userID() const;

    // Workspaces and access. No workspace is the personal space.
    void applyOrganization(const std::optional<QString> &organizationID);
    void rememberActiveOrganization(const std::optional<QString> &organizationID);
    QCoro::Task<void> switchWorkspace(QString organizationID);
    QCoro::Task<void> postWorkspaceSwitch(QString organizationID);
    bool canEdit() const;
    bool canDeleteInApp() const;
    bool canManageTags() const;
    std::optional<QString> userEmail() const;

    // Bootstrap and password sign-in.
    QCoro::Task<void> bootstrap();
    QCoro::Task<void> signIn(QString email, QString password, std::optional<QString> captchaToken);
    QCoro::Task<void> signUp(QString email, QString password, std::optional<QString> captchaToken);

    // Browser sign-in, reset links, new password and account deletion.
    QCoro::Task<void> signInWithGoogle();
    QCoro::Task<void> signInWithApple();
    QCoro::Task<void> startBrowserOAuth(QString provider);
    // Both checks judge the link as it was received: a QUrl has already lower-cased the scheme,
    // which must match exactly, so it cannot be asked.
    static bool isOAuthCallback(const QUrl &url) = delete;
    static bool isOAuthCallback(const QString &urlText);
    QCoro::Task<void> handleOAuthCallback(QUrl url);
    QCoro::Task<void> sendPasswordReset(QString email, std::optional<QString> captchaToken);
    static bool isPasswordResetLink(const QUrl &url) = delete;
    static bool isPasswordResetLink(const QString &urlText);
    QCoro::Task<bool> handlePasswordResetLink(QUrl url);
    QCoro::Task<void> updatePassword(QString newPassword);
    QCoro::Task<void> deleteAccount();

    // Identity operations that no screen calls.
    QCoro::Task<void> signInWithAppleIDToken(QString idToken, QString nonce);
    QCoro::Task<void> linkAppleIDToken(QString idToken, QString nonce);
    QCoro::Task<QUrl> googleLinkURL();
    QCoro::Task<QSet<QString>> linkedProviders();
    QCoro::Task<void> exchangeCallbackURL(QUrl url);
    QCoro::Task<void> endSession();

signals:
    void stateChanged();
    void todosStoreChanged();
    void boardsStoreChanged();
    void ideasStoreChanged();
    void notesStoreChanged();
    void teamStoreChanged();
    void cardVoiceNotesStoreChanged();
    void cardSectionsChanged();
    void organizationIDChanged();
    void workspacesChanged();
    void isSwitchingWorkspaceChanged();
    void workspaceSwitchErrorChanged();
    void workspaceNoticeChanged();
    void workspaceEpochChanged();
    void isSigningOutChanged();
    void refreshAllTaskChanged();
    void lastRefreshAllAtChanged();
    void lastLivenessCheckChanged();
    void isDrainingCapturesChanged();
    void pendingBrowserOAuthChanged();
    void browserOAuthErrorChanged();
    // A password-reset link's exchange has ended, whatever its outcome.
    void resetLinkSettled();

private:
    QString organizationIDText() const { return m_organizationID.value_or(QString()); }
    QString workspaceSwitchErrorText() const { return m_workspaceSwitchError.value_or(QString()); }
    QString workspaceNoticeText() const { return m_workspaceNotice.value_or(QString()); }
    QString browserOAuthErrorText() const { return m_browserOAuthError.value_or(QString()); }
    QDateTime now() const { return m_clock(); }
    QString todayKey() const;
    static QString activeOrgDefaultsKey(const QString &userID);
    static QString activeOrgNameDefaultsKey(const QString &userID);

    void setState(State state);
    void setOrganizationID(std::optional<QString> id);
    void setWorkspaces(QList<WorkspaceSummary> workspaces);
    void setSwitchingWorkspace(bool switching);
    void raiseWorkspaceEpoch();
    void setSigningOut(bool signingOut);
    void setDrainingCaptures(bool draining);
    void setPendingBrowserOAuth(std::optional<PendingBrowserOAuth> pending);
    void setBrowserOAuthError(std::optional<QString> error);
    void setLastLivenessCheck(QDateTime at);

    void setTodosStore(TodosStore *store);
    void setBoardsStore(BoardsStore *store);
    void setIdeasStore(IdeasStore *store);
    void setNotesStore(NotesStore *store);
    void setTeamStore(TeamStore *store);
    void setCardVoiceNotesStore(CardVoiceNotesStore *store);
    void setCardSections(CardSectionsStore *store);

    // Runs the task from the event loop, after the current routine has returned.
    void startTask(std::function<QCoro::Task<void>()> task);
    void onAuthStateChanged(AuthChangeEvent event, const std::optional<BackendSession> &session);
    void checkDeadSession();
    void applySignedInSession(const BackendSession &session);
    // Reads the lists of the workspace just turned to; `flight` ends with the reading.
    static QCoro::Task<void> reloadWorkspaceStores(QPointer<AuthSession> self, std::shared_ptr<TaskFlight> flight);
    // Reads the user's memberships and the server's choice of workspace and acts on them: a role
    // that changed shows at once, and a workspace the user no longer belongs to is left.
    QCoro::Task<void> followMemberships();
    // The name to tell the user of a workspace that is gone from the list.
    QString leftWorkspaceName(const QString &organizationID, const QList<WorkspaceSummary> &known) const;
    // The server refused a write for want of rights: the membership may have ended or changed.
    void onPermissionRefused();
    // Channels on the user's memberships and on the active workspace, which tell of removals,
    // role changes and renames as they happen.
    void startMembershipFeeds();
    void stopMembershipFeeds();
    static QCoro::Task<void> runRefreshAll(QPointer<AuthSession> self);
    // Starts the loads of the lists that belong to the workspace: tasks, boards and saved ideas.
    void loadWorkspaceLists(std::vector<QCoro::Task<void>> &loads);
    // The text form of a URL's scheme and host, as the URL was written.
    static bool hasSchemeAndHost(const QString &urlText, const QString &host);

    std::shared_ptr<OlvarSupabase> m_supabase;
    State m_state = State::loading();
    QPointer<TodosStore> m_todosStore;
    QPointer<BoardsStore> m_boardsStore;
    QPointer<IdeasStore> m_ideasStore;
    QPointer<NotesStore> m_notesStore;
    QPointer<TeamStore> m_teamStore;
    QPointer<CardVoiceNotesStore> m_cardVoiceNotesStore;
    QPointer<CardSectionsStore> m_cardSections;
    std::optional<QString> m_organizationID;
    QList<WorkspaceSummary> m_workspaces;
    bool m_isSwitchingWorkspace = false;
    std::optional<QString> m_workspaceSwitchError;
    std::optional<QString> m_workspaceNotice;
    bool m_membershipCheckQueued = false;
    QPointer<RowChangeFeed> m_membershipFeed;
    QPointer<RowChangeFeed> m_workspaceFeed;
    QString m_workspaceFeedScope;
    qint64 m_workspaceEpoch = 0;
    bool m_sessionMirrorStarted = false;
    bool m_isSigningOut = false;
    std::shared_ptr<TaskFlight> m_refreshAllFlight;
    // The reading of the lists of the workspace last turned to.
    std::shared_ptr<TaskFlight> m_workspaceReload;
    QDateTime m_lastRefreshAllAt;
    QDateTime m_lastLivenessCheck;
    bool m_isDrainingCaptures = false;
    std::optional<PendingBrowserOAuth> m_pendingBrowserOAuth;
    std::optional<QString> m_browserOAuthError;
    int m_resetLinksInFlight = 0;
    BrowserOpener m_openBrowser;
    Clock m_clock;
};
