/*
 * Declares the tabbed settings window, which borrows the session and keeps a pointer to its
 * notification page so that page can be refilled separately.
 */
#pragma once

#include <QTabWidget>

class AuthSession;

// The settings window: Account, Notifications, Widgets and About.
class SettingsWindow : public QTabWidget
{
    Q_OBJECT

public:
    SettingsWindow(AuthSession *session, QWidget *parent = nullptr);

private:
    void rebuild();
    QWidget *accountTab();
    QWidget *notificationsTab();
    QWidget *widgetsTab();
    QWidget *aboutTab();
    void refreshNotifications();

    AuthSession *m_session;
    QWidget *m_notifications = nullptr;
};
