#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QVariantMap>

#include <functional>

// Shows a notification on the desktop: through the freedesktop notification service on the
// session bus when one runs, else through a fallback (the tray's message). Reports clicks.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    using Fallback = std::function<bool(const QString &title, const QString &body)>;

    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    void setFallback(Fallback fallback) { m_fallback = std::move(fallback); }
    // False when neither the service nor a fallback could take it; a failure the service reports
    // later goes to the fallback.
    bool show(const QString &title, const QString &body, const QVariantMap &userInfo);
    void closeAll();
    bool hasService() const;
    // The fallback's message was clicked: the last one it showed counts.
    void fallbackClicked();

    static QString serviceName() { return QStringLiteral("org.freedesktop.Notifications"); }

signals:
    void activated(const QVariantMap &userInfo);

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    bool showFallback(const QString &title, const QString &body, const QVariantMap &userInfo);

    QDBusConnection m_bus;
    Fallback m_fallback;
    QHash<uint, QVariantMap> m_shown;
    QVariantMap m_lastFallback;
};
