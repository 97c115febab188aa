#pragma once

#include "OlvarApp/Services/SidebarItem.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AuthSession;
class OAlert;
class PressableRowList;
class QListWidgetItem;
class QToolButton;
class QLabel;

// The main window's left column: the six sections, the workspace switcher and the account menu.
class Sidebar : public QWidget
{
    Q_OBJECT

public:
    Sidebar(AuthSession *session, QWidget *parent = nullptr);

    std::optional<SidebarItem> selection() const { return m_selection; }
    void setSelection(std::optional<SidebarItem> item);

    // The name the switcher shows for the active workspace.
    static QString currentWorkspaceName(const AuthSession &session);
    // The section a row of the section list stands for; none for a row that is no section.
    static std::optional<SidebarItem> itemOf(const QListWidgetItem *row);

signals:
    void selectionChanged(std::optional<SidebarItem> item);
    void openSettings();

private:
    void applyStyle();
    void rebuildRows();
    void updateSwitcher();
    // The switcher's menu, beside it; a screen reader's Press on its row opens it too.
    void openSwitcherMenu();
    void updateAccount();
    void showSwitchError();
    // One line about a workspace the user was taken out of.
    void showWorkspaceNotice();

    AuthSession *m_session;
    PressableRowList *m_list;
    QToolButton *m_switcher;
    QListWidgetItem *m_switcherRow = nullptr;
    QToolButton *m_account;
    QLabel *m_avatar;
    QLabel *m_email;
    std::optional<SidebarItem> m_selection = SidebarItem::Home;
    QPointer<OAlert> m_notice;
};
