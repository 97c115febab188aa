#pragma once

#include "OlvarUI/Theme/Appearance.h"

#include <QObject>
#include <QVariant>

#include <optional>

class QDBusPendingCallWatcher;
class QDBusVariant;

// The desktop's light/dark preference from the freedesktop settings portal
// ("org.freedesktop.appearance" / "color-scheme"). The first read is asynchronous with a short
// time-out: where nothing owns the portal, a blocking call would wait for bus activation and
// freeze start-up. Desktops without the portal simply never report.
class AppearancePortal : public QObject
{
    Q_OBJECT

public:
    explicit AppearancePortal(QObject *parent = nullptr);

    // Asks once and follows later changes.
    void start();

    // The portal's value (possibly wrapped in variants, as the Read call returns it) as an
    // appearance; nothing for "no preference" or a value the portal does not define.
    static std::optional<Appearance> appearanceFromValue(const QVariant &value);

    static constexpr int readTimeoutMs = 400;

signals:
    // Nothing means the desktop states no preference.
    void preferenceChanged(std::optional<Appearance> appearance);

private slots:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    void onReadFinished(QDBusPendingCallWatcher *watcher);
};
