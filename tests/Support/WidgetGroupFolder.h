#pragma once

#include "OlvarCore/AppGroup/WidgetAuthStore.h"
#include "OlvarCore/AppGroup/WidgetSnapshot.h"
#include "tests/Support/AwaitTask.h"

#include <QStandardPaths>
#include <QTemporaryDir>

// A group folder of the suite's own for the widget files, and the sign-in copy in the keychain's
// owner-only fallback (no session bus), so nothing of the user's is read or written.
class WidgetGroupFolder
{
public:
    // From initTestCase().
    void prepare()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("OLVAR_GROUP_DIR", m_dir.path().toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // From init(): no snapshot, no sign-in copy.
    void empty()
    {
        WidgetSnapshotStore::clear();
        await(WidgetAuthStore::clear());
    }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
