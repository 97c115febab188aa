// What keeping an offline edit on disk costs before the edit answers: one edit as the application
// keeps it (the user's list of kept changes encoded and appended to its journal, waiting for the
// disk) against a plain write of the same bytes that also waits for the disk (append, fdatasync),
// the least any write that survives a crash can cost.
//
// BM_KeptEdit/N: the list holds N kept changes of cards (a title and a short script each) when the
// next one is kept, N = 1, 10 and 100; every repetition keeps a new change, so the journal grows
// and is compacted as it does in use. "ms" and "limit_ms" are the wall time of one edit and of the
// plain write, "ratio" their quotient, "bytes" the size of one record's payload.
//
// The journal lives in a folder under the working directory (or OLVAR_BENCH_DIR): a folder in
// memory (/tmp on many systems) would make the disk's wait free and the figures meaningless.

#include "RatioToLimit.h"

#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/PendingOps/KeptFollowUps.h"
#include "OlvarData/PendingOps/OfflineJournal.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

QTemporaryDir &benchFolder()
{
    static QTemporaryDir folder(qEnvironmentVariable("OLVAR_BENCH_DIR", QDir::currentPath())
                                + QStringLiteral("/offline-journal-XXXXXX"));
    return folder;
}

KeptFollowUp keptEdit(int serial)
{
    const QString id = QStringLiteral("6f1c2a4e-0000-4000-8000-%1").arg(serial, 12, 10, QLatin1Char('0'));
    const QJsonObject columns{{QStringLiteral("title"), QStringLiteral("Desk tour, take %1").arg(serial)},
                              {QStringLiteral("script"), QStringLiteral("Open cold on the finished desk. ").repeated(4)}};
    return KeptFollowUp{QStringLiteral("key-%1").arg(serial), id, id,
                        RowWrite::update(QStringLiteral("planner_cards"), columns).about(QStringLiteral("Desk tour"))};
}

// Appends the bytes to a plain file and waits for the disk, as the journal's own append does.
void plainDurableWrite(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            break;
        done += written;
    }
    ::fdatasync(fd);
    ::close(fd);
}

void BM_KeptEdit(benchmark::State &state)
{
    const int held = int(state.range(0));
    const QString user = QStringLiteral("bench-%1").arg(held);
    QList<KeptFollowUp> kept;
    for (int i = 0; i < held - 1; ++i)
        kept.append(keptEdit(i));
    const QByteArray plainPath = QFile::encodeName(benchFolder().filePath(QStringLiteral("plain-%1").arg(held)));
    int serial = held;
    QByteArray lastPayload;
    const auto keep = [&] {
        // The newest change of the same row takes the place of the oldest: the list stays at N.
        QList<KeptFollowUp> next = kept;
        next.append(keptEdit(serial++));
        // What `KeptFollowUps::save` does: the list encoded, appended, synced.
        lastPayload = Json::encode(next);
        OfflineJournal::write(KeptFollowUps::cacheKey(user), lastPayload);
        kept = next.mid(next.size() - (held - 1));
    };
    const auto plain = [&] { plainDurableWrite(plainPath, lastPayload); };
    keep();
    RatioToLimit::measureInterleaved(state, keep, plain);
    state.counters["bytes"] = double(lastPayload.size());
}

BENCHMARK(BM_KeptEdit)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!benchFolder().isValid())
        return 1;
    qputenv("XDG_DATA_HOME", benchFolder().path().toUtf8());
    if (!JSONDiskCache::directory())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
