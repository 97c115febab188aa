#pragma once

#include "OlvarCore/Model/TeamInvite.h"
#include "OlvarCore/Model/TeamMember.h"

#include <QAbstractButton>
#include <QWidget>

class HomePressableStyle;
class OAnimatedValue;
class OSymbolButton;

// A row of the team lists that a faint wash marks under the pointer.
class TeamHoverRow : public QWidget
{
    Q_OBJECT

public:
    explicit TeamHoverRow(QWidget *parent = nullptr);
    bool isHovering() const { return m_hovering; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovering = false;
    OAnimatedValue *m_wash;
};

// The capsule that names a role: ink for the owner, a quiet outline for every other role.
QWidget *teamRoleChip(TeamRole role, QWidget *parent);

// The "…" button that opens a row's menu.
OSymbolButton *teamRowMenuButton(const QString &name, QWidget *parent);

// A member: initials on an ink disc, the name (with "You" on one's own row), the e-mail, the role.
class TeamMemberRow : public TeamHoverRow
{
    Q_OBJECT

public:
    TeamMemberRow(const TeamMember &member, bool isSelf, QWidget *parent = nullptr);
    const TeamMember &member() const { return m_member; }
    // Added last, when the signed-in user may do something with this member.
    void addMenuButton(OSymbolButton *button);

private:
    TeamMember m_member;
};

// A pending invitation: an envelope, the address, who sent it, the role.
class TeamInviteRow : public TeamHoverRow
{
    Q_OBJECT

public:
    TeamInviteRow(const TeamInvite &invite, QWidget *parent = nullptr);
    const TeamInvite &invite() const { return m_invite; }
    void addMenuButton(OSymbolButton *button);

private:
    TeamInvite m_invite;
};

// "Invite member" in the members header: ink when the user may invite, a quiet outline when not.
class TeamInviteButton : public QAbstractButton
{
    Q_OBJECT

public:
    TeamInviteButton(bool mayInvite, QWidget *parent = nullptr);
    bool mayInvite() const { return m_mayInvite; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_mayInvite;
    HomePressableStyle *m_press;
};
