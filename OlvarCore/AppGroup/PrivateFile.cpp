/*
 * Writes, reads and narrows owner-only files, and offers a lock for changing them. Neither read
 * nor write takes the lock itself: a caller that changes a file holds one Lock across both and
 * checks isLocked first.
 */
#include "OlvarCore/AppGroup/PrivateFile.h"

#include "OlvarCore/AppGroup/SharedAppGroup.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>

namespace PrivateFile {
namespace {
constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions ownerOnlyFolder = ownerOnly | QFile::ExeOwner;
// Long enough for a slow disk, short enough that a stuck peer cannot block the caller for long.
constexpr int lockTimeoutMs = 2000;

// One non-recursive mutex serves every path, so a thread that makes a second Lock while holding
// one blocks itself, even for another file.
QMutex &threadsMutex()
{
    static QMutex mutex;
    return mutex;
}
} // namespace

bool write(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    const auto fail = [&] {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    // Narrow the temporary file before any byte lands in it; the rename keeps the mode.
    if (!file.setPermissions(ownerOnly))
        return fail();
    if (file.write(bytes) != bytes.size())
        return fail();
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool prepareFolder(const QString &path)
{
    return SharedAppGroup::ensureDirectory(path) && QFile::setPermissions(path, ownerOnlyFolder);
}

bool narrow(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        if (!SharedAppGroup::ensureDirectory(QFileInfo(path).absolutePath()))
            return false;
        // Append keeps the content should another program create the file just after the check
        // above.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        file.close();
    }
    return file.setPermissions(ownerOnly);
}

std::optional<QByteArray> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Member order matters: the mutex is taken first, without a time limit, then the lock file within
// two seconds. Destruction runs in reverse. The mutex is held even when the lock file was not
// obtained.
Lock::Lock(const QString &path)
    : m_threads(&threadsMutex())
    , m_processes(path + QStringLiteral(".lock"))
{
    m_locked = m_processes.tryLock(lockTimeoutMs);
}

} // namespace PrivateFile
