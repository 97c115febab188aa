#pragma once

#include "OlvarApp/Ideas/IdeaTransfer.h"
#include "OlvarApp/Services/SidebarItem.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class AuthSession;
class QListWidget;

// Saved ideas dropped on the sidebar's Boards row become cards of the current board. Watches
// the section list's viewport; every other row refuses the drop.
class SidebarIdeaDrop : public QObject
{
    Q_OBJECT

public:
    using Select = std::function<void(SidebarItem)>;
    SidebarIdeaDrop(AuthSession *session, QListWidget *list, Select select);

    // Whether the drop is taken: the first payload, on the Boards row, of an idea the ideas store
    // holds, while a board is current. A taken drop selects Boards at once and promotes after.
    bool handle(const QList<IdeaTransfer> &payloads, SidebarItem row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<SidebarItem> rowAt(const QPoint &pos) const;

    QPointer<AuthSession> m_session;
    QListWidget *m_list;
    Select m_select;
};
