#pragma once

#include <QFrame>
#include <QUrl>

#include <functional>

class AuthSession;
class QVBoxLayout;

// Today's tasks at a glance, opened from the tray (or the application menu where the desktop has no
// tray): the day's summary, the tasks, the overdue count, the current board and a way into the app.
class MenuBarPanel : public QFrame
{
    Q_OBJECT

public:
    static constexpr int panelWidth = 320;

    MenuBarPanel(AuthSession *session, std::function<void(const QUrl &)> openLink, QWidget *parent = nullptr);

    // Summary line of the header for the day's counts.
    static QString summary(int todayCount, int openCount, int doneCount);
    static QString cardCount(int count);

    // Refreshes the lists, then shows what the stores hold.
    void refresh();
    void rebuild();

private:
    void watchStores();
    void rebuildSoon();
    void addSignedIn(QVBoxLayout *layout);
    void addSignedOut(QVBoxLayout *layout);

    AuthSession *m_session;
    std::function<void(const QUrl &)> m_openLink;
    QWidget *m_quickRow = nullptr;
    bool m_rebuildPending = false;
};
