#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QMutexLocker>
#include <QString>

#include <optional>

// Files of the group folder that only their owner may read.
namespace PrivateFile {

// Replaces the file whole, atomically, with mode 0600 from the first byte on. On failure the old
// file stays as it was and `error`, when given, receives the system's description.
bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);
// Makes the folder and any missing parents owner-only (0700), and narrows the folder itself also
// when it already existed: the folder, not only its files, keeps others out.
bool prepareFolder(const QString &path);
// Makes the file (empty, when missing) owner-only, as a settings file the program keeps should be.
// A settings file rewritten through a save file keeps the mode it finds.
bool narrow(const QString &path);
// Nothing when the file is missing or unreadable.
std::optional<QByteArray> read(const QString &path);

// Serialises read-modify-write of one file among the threads of this process and the other
// programs of the group, through a lock file beside it.
class Lock
{
public:
    explicit Lock(const QString &path);
    bool isLocked() const { return m_locked; }

private:
    QMutexLocker<QMutex> m_threads;
    QLockFile m_processes;
    bool m_locked = false;
};

} // namespace PrivateFile
