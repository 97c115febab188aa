/*
 * Follows a settings file on disk and copies the appearance mode in it to the Theme. File and
 * folder events start m_debounce; when it runs out, reread() renews the watches, reads the mode
 * and passes it on if it differs. The constructor runs the same step once, without waiting for an
 * event.
 */
#include "OlvarWidgets/ApplicationAppearance.h"

#include "OlvarUI/Theme/Theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

ApplicationAppearance::ApplicationAppearance(QObject *parent)
    : QObject(parent)
{
    m_debounce.setSingleShot(true);
    // Each event restarts the timer: events at 0, 50 and 150 ms lead to one read at 350 ms.
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &ApplicationAppearance::reread);
    // The settings are saved by replacing the file: its folder tells of each save.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_debounce, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_debounce, qOverload<>(&QTimer::start));
    reread();
}

QString ApplicationAppearance::settingsPath()
{
    return QSettings(QCoreApplication::organizationName(), QStringLiteral("olvar-planner")).fileName();
}

void ApplicationAppearance::reread()
{
    // A replaced file drops out of the watcher, so it is added again on each read; doing so before
    // reading means a save in between still brings another read.
    watch();
    const QSettings application(settingsPath(), QSettings::IniFormat);
    const Theme::Mode mode
        = Theme::modeFromSetting(application.value(QLatin1String(Theme::settingsKey)).toString());
    if (mode != Theme::instance().mode())
        Theme::instance().setMode(mode);
}

void ApplicationAppearance::watch()
{
    const QFileInfo file(settingsPath());
    // addPath() needs an existing path, so the folder is made even before the first save.
    QDir().mkpath(file.absolutePath());
    if (!m_watcher.directories().contains(file.absolutePath()))
        m_watcher.addPath(file.absolutePath());
    if (file.exists() && !m_watcher.files().contains(file.absoluteFilePath()))
        m_watcher.addPath(file.absoluteFilePath());
}
