#pragma once

#include "OlvarUI/Components/OAlert.h"
#include "OlvarCore/Model/TeamInvite.h"
#include "OlvarCore/Model/TeamMember.h"
#include "OlvarData/Team/TeamStore.h"
#include "OlvarApp/Team/InviteTeammateSheet.h"

#include <QPointer>
#include <QWidget>

class QMenu;
class QScrollArea;
class QVBoxLayout;
class TeamInviteButton;
class TeamInviteRow;
class TeamMemberRow;

// The Team section: the active workspace's members and pending invitations, with what the
// signed-in user's role allows on each row (change a role, remove, revoke) and the invite sheet.
// It keeps nothing of the store's: every change of the store draws the lists again.
class TeamView : public QWidget
{
    Q_OBJECT

public:
    enum class State { Loading, Error, Lists };
    static constexpr int maxWidth = 720;

    explicit TeamView(TeamStore *store, QWidget *parent = nullptr);

    // The state the store's fields call for: the spinner only while there are no members, a load
    // runs and none has ended yet; the error only while there are no members.
    static State stateFor(const TeamStore &store);
    State state() const { return m_state; }

    // What is shown, for tests and the accessibility tree.
    TeamStore *store() const { return m_store; }
    QScrollArea *scrollArea() const { return m_scroll; }
    TeamInviteButton *inviteButton() const { return m_inviteButton; }
    QList<TeamMemberRow *> memberRows() const;
    QList<TeamInviteRow *> inviteRows() const;
    QString errorText() const;
    // The menu of a row as the user would get it; empty when the row has none.
    QMenu *memberMenu(const TeamMember &member);
    QMenu *inviteMenu(const TeamInvite &invite);
    // The open confirmation, alert or sheet, if any.
    OAlert *openDialog() const { return m_dialog; }
    InviteTeammateSheet *inviteSheet() const { return m_sheet; }

    void inviteClicked();
    void retry();
    void askToRemove(const TeamMember &member);
    void askToRevoke(const TeamInvite &invite);
    void changeRole(const TeamMember &member, TeamRole role);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QWidget *buildLoading();
    QWidget *buildError();
    QWidget *buildLists();
    // Holds the alert as this screen's one open dialog until it closes.
    void holdDialog(OAlert *alert);

    QPointer<TeamStore> m_store;
    State m_state = State::Lists;
    QScrollArea *m_scroll;
    QWidget *m_page = nullptr;
    TeamInviteButton *m_inviteButton = nullptr;
    QPointer<OAlert> m_dialog;
    QPointer<InviteTeammateSheet> m_sheet;
};
