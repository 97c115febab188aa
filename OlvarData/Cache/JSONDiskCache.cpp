#include "OlvarData/Cache/JSONDiskCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include "OlvarCore/AppGroup/PrivateFile.h"

#include <QStandardPaths>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <cstring>

namespace JSONDiskCache {
namespace {

const QString folderName = QStringLiteral("OlvarCache");

void copyIfAbsent(const QString &from, const QString &to)
{
    if (QFileInfo::exists(to))
        return;
    if (QFileInfo(from).isDir())
        QDir().rename(from, to);
    else
        QFile::copy(from, to);
}

// Earlier versions kept the caches in the user's cache folder.
void moveEarlierCaches(const QString &folder)
{
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (caches.isEmpty())
        return;
    QDir oldFolder(caches + u'/' + folderName);
    if (oldFolder.exists()) {
        const QStringList entries = oldFolder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString &entry : entries)
            copyIfAbsent(oldFolder.filePath(entry), folder + u'/' + entry);
        oldFolder.removeRecursively();
    }
    QDir cachesDir(caches);
    const QStringList snapshots = cachesDir.entryList({QStringLiteral("olvar_todos_*")}, QDir::Files | QDir::Hidden);
    for (const QString &entry : snapshots) {
        copyIfAbsent(cachesDir.filePath(entry), folder + u'/' + entry);
        cachesDir.remove(entry);
    }
}

// One writer thread: writes of a key are applied in the order they were queued.
class SerialWriter
{
public:
    SerialWriter() { m_pool.setMaxThreadCount(1); }
    ~SerialWriter() { m_pool.waitForDone(); }

    void enqueue(std::function<void()> work)
    {
        {
            QMutexLocker lock(&m_mutex);
            ++m_pending;
        }
        m_pool.start([this, work = std::move(work)] {
            work();
            QMutexLocker lock(&m_mutex);
            if (--m_pending == 0)
                m_idle.wakeAll();
        });
    }

    void waitUntilIdle()
    {
        QMutexLocker lock(&m_mutex);
        while (m_pending > 0)
            m_idle.wait(&m_mutex);
    }

private:
    QThreadPool m_pool;
    QMutex m_mutex;
    QWaitCondition m_idle;
    int m_pending = 0;
};

SerialWriter &writer()
{
    static SerialWriter w;
    return w;
}

QString pathOf(const QString &folder, const QString &key)
{
    return folder + u'/' + fileName(key);
}

// True when the file holds these bytes already. Most saves write back what was just loaded or
// fetched again unchanged, at start-up above all; comparing costs a read from the page cache,
// rewriting costs a write and a wait for the disk.
bool holdsAlready(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    if (bytes.isEmpty())
        return true;
    if (const uchar *mapped = file.map(0, file.size())) {
        const bool same = std::memcmp(mapped, bytes.constData(), size_t(bytes.size())) == 0;
        file.unmap(const_cast<uchar *>(mapped));
        return same;
    }
    return file.readAll() == bytes;
}

void writeIfChanged(const QString &path, const QByteArray &bytes)
{
    if (holdsAlready(path, bytes))
        return;
    // The caches hold the user's boards and cards: theirs alone to read.
    PrivateFile::write(path, bytes);
}

} // namespace

std::optional<QString> directory()
{
    static const std::optional<QString> folder = []() -> std::optional<QString> {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (base.isEmpty())
            return std::nullopt;
        const QString path = base + u'/' + folderName;
        PrivateFile::prepareFolder(path);
        moveEarlierCaches(path);
        return path;
    }();
    return folder;
}

QString fileName(const QString &key)
{
    QString name = key;
    name.replace(u'/', u'_');
    return name + QStringLiteral(".json");
}

std::optional<QByteArray> loadBytes(const QString &key)
{
    const std::optional<QString> folder = directory();
    if (!folder)
        return std::nullopt;
    waitForPendingWrites();
    QFile file(pathOf(*folder, key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read in one go into a buffer with the JSON reader's padding to spare, so that the text is
    // parsed where it lies instead of being copied first.
    QByteArray bytes;
    bytes.reserve(file.size() + Json::TextDocument::padding());
    bytes.resize(file.size());
    const qint64 read = file.read(bytes.data(), bytes.size());
    bytes.resize(std::max<qint64>(read, 0));
    return bytes;
}

qint64 byteSize(const QString &key)
{
    const std::optional<QString> folder = directory();
    return folder ? QFileInfo(pathOf(*folder, key)).size() : 0;
}

void saveBytes(const QString &key, QByteArray bytes)
{
    const std::optional<QString> folder = directory();
    if (!folder)
        return;
    writer().enqueue([path = pathOf(*folder, key), bytes = std::move(bytes)] { writeIfChanged(path, bytes); });
}

void saveEncoded(const QString &key, std::function<std::optional<QByteArray>()> encode)
{
    const std::optional<QString> folder = directory();
    if (!folder)
        return;
    writer().enqueue([path = pathOf(*folder, key), encode = std::move(encode)] {
        if (const std::optional<QByteArray> bytes = encode())
            writeIfChanged(path, *bytes);
    });
}

void remove(const QString &key)
{
    const std::optional<QString> folder = directory();
    if (!folder)
        return;
    // A write still queued for the key must not bring the file back afterwards.
    waitForPendingWrites();
    QFile::remove(pathOf(*folder, key));
}

void waitForPendingWrites()
{
    writer().waitUntilIdle();
}

} // namespace JSONDiskCache
