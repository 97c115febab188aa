// The desktop widget's answer to a new snapshot, as the widgets program runs it: the file is
// replaced in the group folder, the folder watcher notices, the provider reads the snapshot and
// the sign-in copy and builds the timeline, and the widget repaints (the 100 ms pause that gathers
// a burst of writes is left out). Reported at 12 tasks, a 100 KiB file and a 1 MiB file against
// the plain path measured right after it in every repetition: reading the file with QFile,
// parsing it with QJsonDocument and painting one label. Both start once the file has been replaced
// and the watcher has seen the folder change, which they share and which is left out of both, so
// the times are what differs: "work_ms" and "plain_ms" (medians), "ratio" (the median of the
// repetitions' ratios). The repaint must follow within one 16 ms frame of the plain path at every
// size ("excess_ms" against "target_ms").
#include "OlvarWidgets/TodayTasksView.h"

#include "OlvarCore/AppGroup/OlvarProvider.h"
#include "OlvarCore/AppGroup/PrivateFile.h"
#include "OlvarCore/AppGroup/WidgetAuthStore.h"
#include "OlvarCore/Rules/DateKey.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "RatioToLimit.h"

namespace {

constexpr double frameMs = 16.0;

QTemporaryDir &group()
{
    static QTemporaryDir dir;
    return dir;
}

QString snapshotPath()
{
    return group().filePath(QStringLiteral("widget-snapshot.json"));
}

// Today's twelve tasks, padded with a key the reader skips to the file size asked for.
QByteArray snapshotBytes(qsizetype size, int generation)
{
    WidgetSnapshot s;
    for (int i = 0; i < 12; ++i)
        s.todayTodos.append({QStringLiteral("task-%1").arg(i), QStringLiteral("Film, edit and post short %1").arg(i),
                             i % 4 == 0, i % 4});
    s.openCount = 9 + generation % 2;
    s.doneCount = 3;
    s.userID = QStringLiteral("bench-user");
    s.todayKey = DateKey::format(QDateTime::currentDateTime(), DateKey::gregorianLocal());
    QJsonObject root = QJsonDocument::fromJson(s.toJson()).object();
    const qsizetype base = s.toJson().size() + 14;
    if (size > base)
        root.insert(QStringLiteral("padding"), QString(size - base, QLatin1Char('x')));
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Replaces the file and waits until the watcher has seen the folder change.
void replaceAndWait(QFileSystemWatcher &watcher, const QByteArray &bytes)
{
    QEventLoop loop;
    const auto seen = QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    PrivateFile::write(snapshotPath(), bytes);
    loop.exec();
    QObject::disconnect(seen);
}

void widgetReload(benchmark::State &state)
{
    const qsizetype size = state.range(0);
    const QByteArray variants[] = {snapshotBytes(size, 0), snapshotBytes(size, 1)};
    QFileSystemWatcher watcher({group().path()});
    TodayTasksView view(WidgetFamily::Large);
    QPixmap canvas(view.size());
    int generation = 0;

    const auto work = [&] {
        bool done = false;
        QEventLoop loop;
        auto read = [&]() -> QCoro::Task<void> {
            const WidgetTimeline timeline = co_await OlvarProvider::timeline();
            view.setEntry(timeline.entries.constFirst());
            view.render(&canvas);
            done = true;
            loop.quit();
        };
        QCoro::Task<void> running = read();
        if (!done)
            loop.exec();
        if (!view.entry().snapshot)
            state.SkipWithError("the snapshot was not read");
    };
    const auto plain = [&] {
        QFile file(snapshotPath());
        file.open(QIODevice::ReadOnly);
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        QPainter painter(&canvas);
        painter.drawText(QRectF(14, 14, 300, 20), QString::number(document.object().value(QStringLiteral("openCount")).toInt()));
    };

    const auto timed = [](auto &&run) {
        const auto start = std::chrono::steady_clock::now();
        run();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> workMs;
    std::vector<double> plainMs;
    std::vector<double> ratios;
    for (auto _ : state) {
        state.PauseTiming();
        replaceAndWait(watcher, variants[++generation % 2]);
        state.ResumeTiming();
        workMs.push_back(timed(work));
        state.PauseTiming();
        replaceAndWait(watcher, variants[++generation % 2]);
        plainMs.push_back(timed(plain));
        ratios.push_back(workMs.back() / plainMs.back());
        state.ResumeTiming();
    }
    const double medianWork = RatioToLimit::median(workMs);
    const double medianPlain = RatioToLimit::median(plainMs);
    state.counters["work_ms"] = medianWork;
    state.counters["plain_ms"] = medianPlain;
    state.counters["ratio"] = RatioToLimit::median(ratios);
    state.counters["excess_ms"] = medianWork - medianPlain;
    state.counters["target_ms"] = frameMs;
    state.counters["file_bytes"] = double(variants[0].size());
}

} // namespace

BENCHMARK(widgetReload)->Arg(0)->Arg(100 * 1024)->Arg(1000 * 1024)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char **argv)
{
    AllocatorSettings::apply();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QStandardPaths::setTestModeEnabled(true);
    qputenv("OLVAR_GROUP_DIR", group().path().toUtf8());
    QApplication app(argc, argv);
    QEventLoop saving;
    bool saved = false;
    const SharedAuth auth(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("key"), QStringLiteral("token"),
                          QStringLiteral("refresh"), 0, QStringLiteral("bench-user"));
    auto save = [&]() -> QCoro::Task<void> {
        co_await WidgetAuthStore::save(auth);
        saved = true;
        saving.quit();
    };
    QCoro::Task<void> saving_ = save();
    if (!saved)
        saving.exec();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
