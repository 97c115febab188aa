#pragma once

#include "OlvarApp/Services/SidebarItem.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AuthSession;
class DeepLinkRouter;
class RefreshDriver;
class Sidebar;
class UpdaterViewModel;
class QStackedWidget;

// The signed-in window: sidebar and the selected section, the update banner above them. While it
// exists it drives the periodic refreshes and turns the router's destinations into sections.
class MainWindowView : public QWidget
{
    Q_OBJECT

public:
    MainWindowView(AuthSession *session, DeepLinkRouter *router, UpdaterViewModel *updater, QWidget *parent = nullptr);
    ~MainWindowView() override;

    std::optional<SidebarItem> selection() const { return m_selection; }
    void setSelection(std::optional<SidebarItem> item);
    Sidebar *sidebar() const { return m_sidebar; }
    RefreshDriver *refreshDriver() const { return m_refresh; }

signals:
    void openSettings();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void consumePending();
    void rebuildDetail();
    // A store of the session came or went.
    void storesChanged();
    QWidget *screenFor(SidebarItem item);

    AuthSession *m_session;
    QPointer<DeepLinkRouter> m_router;
    Sidebar *m_sidebar;
    QStackedWidget *m_detail;
    RefreshDriver *m_refresh;
    std::optional<SidebarItem> m_selection = SidebarItem::Home;
};
