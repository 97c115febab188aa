#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

class QDBusPendingCallWatcher;

// Keeps the screen from blanking while wanted, through org.freedesktop.ScreenSaver's Inhibit and
// UnInhibit. Calls are asynchronous with a short time-out: a desktop without the service (or one
// slow to answer) never holds up the caller, and nothing else happens there. At most one inhibit
// is held; an answer that arrives after the wish has gone is released at once. Main thread only.
class ScreenSaverInhibitor : public QObject
{
    Q_OBJECT

public:
    static constexpr int callTimeoutMs = 2000;

    // The session bus by default; tests hand in a private one.
    explicit ScreenSaverInhibitor(const QString &applicationName, QObject *parent = nullptr);
    ScreenSaverInhibitor(QDBusConnection bus, const QString &applicationName, QObject *parent = nullptr);
    ~ScreenSaverInhibitor() override;

    // Wanted: keep the screen awake (giving the reason the desktop may show); not wanted: let it go.
    void setWanted(bool wanted, const QString &reason = QString());
    bool isWanted() const { return m_wanted; }
    // The service's cookie while an inhibit is held.
    std::optional<quint32> cookie() const { return m_cookie; }

signals:
    // The held state changed: an inhibit was granted or released.
    void heldChanged(bool held);

private:
    void requestInhibit();
    void release();
    void onInhibitAnswered(QDBusPendingCallWatcher *watcher);

    QDBusConnection m_bus;
    QString m_application;
    QString m_reason;
    bool m_wanted = false;
    bool m_asking = false;
    std::optional<quint32> m_cookie;
};
