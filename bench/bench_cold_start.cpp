// Cold start of the application to its first painted main window, from the local cache, against
// the start of an empty Qt window in the same run. Each size is the number of today's tasks the
// signed-in user has; one launch first fills the cache, the measured launches start from it.
// Needs a running local backend (OLVAR_LOCAL_BACKEND_INFO names its info file).

#include "OlvarCore/AppGroup/SharedStore.h"

#include "tests/LocalBackend/BackendFixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

QString self;

// One start of a program to its exit, in milliseconds, as the desktop would start it.
double launch(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The limit: an empty window of the same size, started, painted and closed.
double emptyWindowMs()
{
    return launch(self, {QStringLiteral("--empty-window")}, offscreen());
}

struct SignedInHome
{
    QTemporaryDir home;
    QProcessEnvironment env = offscreen();

    explicit SignedInHome(int tasks)
    {
        const BackendFixture::Info backend = BackendFixture::info();
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("coldstart"));
        QJsonArray rows;
        for (int i = 0; i < tasks; ++i)
            rows.append(QJsonObject{{QStringLiteral("title"), QStringLiteral("Task %1").arg(i)},
                                    {QStringLiteral("sort_order"), i}});
        if (tasks > 0)
            BackendFixture::request("POST", backend.url + QStringLiteral("/rest/v1/planner_todos"),
                                    QJsonDocument(rows).toJson(QJsonDocument::Compact),
                                    BackendFixture::keyHeaders(user.accessToken));
        const QString group = home.filePath(QStringLiteral("group"));
        qputenv("OLVAR_GROUP_DIR", group.toUtf8());
        SharedStore::saveAuth(SharedAuth(backend.url, backend.key, QString::fromUtf8(user.accessToken),
                                         user.refreshToken, double(QDateTime::currentSecsSinceEpoch() + 3600),
                                         user.id));
        for (const char *folder : {"data", "config", "cache", "runtime"})
            QDir().mkpath(home.filePath(QLatin1String(folder)));
        // Qt refuses a runtime folder that others may enter, as the desktop's own never is.
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("OLVAR_GROUP_DIR"), group);
        env.insert(QStringLiteral("OLVAR_BACKEND_URL"), backend.url);
        env.insert(QStringLiteral("OLVAR_PUBLISHABLE_KEY"), backend.key);
        env.insert(QStringLiteral("OLVAR_WEB_API_URL"), backend.url);
        env.insert(QStringLiteral("OLVAR_EXIT_AFTER_FIRST_WINDOW"), QStringLiteral("1"));
    }
};

// Each start of the application is followed by a start of the empty window, so that both see
// the same load on the machine.
void BM_ColdStartToMainWindow(benchmark::State &state)
{
    SignedInHome signedIn(int(state.range(0)));
    // The first start signs in, loads the lists and leaves them in the cache.
    if (launch(QStringLiteral(OLVAR_PLANNER_PROGRAM), {}, signedIn.env) < 0) {
        state.SkipWithError("the application did not reach its main window");
        return;
    }
    std::vector<double> runs;
    std::vector<double> limits;
    for (auto _ : state) {
        const double ms = launch(QStringLiteral(OLVAR_PLANNER_PROGRAM), {}, signedIn.env);
        if (ms < 0) {
            state.SkipWithError("the application did not reach its main window");
            return;
        }
        runs.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        limits.push_back(emptyWindowMs());
        if (limits.back() < 0) {
            state.SkipWithError("the empty window did not start");
            return;
        }
    }
    state.counters["empty_window_ms"] = median(limits);
    state.counters["median_ms"] = median(runs);
    state.counters["ratio_to_empty_window"] = median(runs) / median(limits);
}
BENCHMARK(BM_ColdStartToMainWindow)
    ->Arg(0)
    ->Arg(50)
    ->Arg(500)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int emptyWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1180, 780);
    window.show();
    QTimer::singleShot(0, &app, [&] {
        window.repaint();
        app.quit();
    });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--empty-window") == 0)
        return emptyWindow(argc, argv);
    QCoreApplication app(argc, argv);
    self = QCoreApplication::applicationFilePath();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
