#pragma once

#include "tests/LocalBackend/BackendFixture.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <unistd.h>

// The real program's environment for a run against the fixture's backend: a home, data, settings,
// cache and runtime folders of its own under `home`, no session bus, the display left to Xvfb.
inline QProcessEnvironment programEnvironment(const QString &home, const QString &group,
                                              const BackendFixture::Info &backend)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const QDir dir(home);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("OLVAR_GROUP_DIR"), group);
    env.insert(QStringLiteral("OLVAR_BACKEND_URL"), backend.url);
    env.insert(QStringLiteral("OLVAR_PUBLISHABLE_KEY"), backend.key);
    env.insert(QStringLiteral("OLVAR_WEB_API_URL"), backend.url);
    return env;
}

// A run that signs in through the window: the human check's web engine may start (as root without
// its sandbox), and the script that drives the program finds it and the credentials in PROGRAM,
// EMAIL and PASSWORD.
inline QProcessEnvironment signInEnvironment(const QString &home, const BackendFixture::Info &backend,
                                             const QString &email, const QString &password)
{
    QProcessEnvironment env = programEnvironment(home, QDir(home).filePath(QStringLiteral("group")), backend);
    if (geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // A sanitized build: the web engine's own code frees with sizes the sanitizer disagrees with.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:new_delete_type_mismatch=0"));
    env.insert(QStringLiteral("PROGRAM"), qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"));
    env.insert(QStringLiteral("EMAIL"), email);
    env.insert(QStringLiteral("PASSWORD"), password);
    return env;
}
