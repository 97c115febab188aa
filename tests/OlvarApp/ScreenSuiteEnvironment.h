#pragma once

#include "OlvarApp/Shell/ShellLook.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

// What an offscreen suite of the application's screens sets up once, before its first test: its
// own settings and application-group folder, so that nothing of the user's is read or written; no
// session bus, so that the appearance is not asked of a desktop portal that may be slow or absent;
// and the product's theme on the whole application, as the program installs it.
//
// Hold one as a member of the suite and call prepare() from initTestCase().
class ScreenSuiteEnvironment
{
public:
    void prepare()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("OLVAR_GROUP_DIR", m_home.filePath(QStringLiteral("group")).toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QSettings().clear();
        ShellLook::applyAppearance(*qApp);
    }

    // A folder that lives as long as the suite, for the suite's own files.
    QString filePath(const QString &name) const { return m_home.filePath(name); }

private:
    QTemporaryDir m_home;
};
