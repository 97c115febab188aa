#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

// Points the group folder, while it lives, at a place no folder can be made (below a plain file),
// as on a machine that grants the programs no shared folder; then back at `restore`.
class UnreachableGroupFolder
{
public:
    explicit UnreachableGroupFolder(QByteArray restore)
        : m_restore(std::move(restore))
    {
        QFile blocker(m_dir.filePath(QStringLiteral("file")));
        if (blocker.open(QIODevice::WriteOnly))
            blocker.close();
        qputenv("OLVAR_GROUP_DIR", blocker.fileName().toUtf8() + "/group");
    }
    ~UnreachableGroupFolder() { qputenv("OLVAR_GROUP_DIR", m_restore); }
    UnreachableGroupFolder(const UnreachableGroupFolder &) = delete;
    UnreachableGroupFolder &operator=(const UnreachableGroupFolder &) = delete;

private:
    QByteArray m_restore;
    QTemporaryDir m_dir;
};
