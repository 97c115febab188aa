// Cold start of the real application on an X display (Xvfb), from exec to the first painted frame
// of its main window: signed out (the sign-in screen), and signed in with the Boards section open
// on a board of N cards that an earlier launch left in the cache.
//
// The limit is `bench_plain_window`, a plain QWidget window of the application's size started on
// the same display, launched right after each start of the application so that both see the same
// load. Both programs say when their first frame is painted the same way (a repaint once the
// display shows the window, then one line on standard error), and both are timed from exec to that line,
// so process start, connecting to the display, showing and painting a window are in both; what
// the ratio shows is what the application adds. Absolute times are given beside the ratio.
//
// Needs a running local backend (OLVAR_LOCAL_BACKEND_INFO names its info file) and Xvfb.
// OLVAR_BENCH_HEALTH=1 runs each case once, at its smallest size and signed in on a board of 10,000
// cards, as the test suite does to keep the measurement working.

#include "OlvarCore/AppGroup/SharedStore.h"
#include "OlvarCore/Process/AllocatorSettings.h"

#include "ProcessCpu.h"
#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramEnvironment.h"
#include "tests/ShellBackend/VirtualDisplay.h"
#include "tests/Support/AwaitTask.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

VirtualDisplay *display = nullptr;

const QByteArray painted = "first main window painted after";

// One start of a program: milliseconds from exec to its first painted frame (-1 when it never said
// so), the processor time it had spent by then (every thread), and the application's own start-up
// marks, each as the time since the mark before it (the first since main()). The program is then
// left to quit by itself, outside the time.
struct Start
{
    double ms = -1;
    double cpuMs = 0;
    std::vector<std::pair<QByteArray, double>> steps;
    // Watched until settled (signed in on a board): from exec until the program's processor use
    // went quiet after the first frame (the board's own read from the server taken in and shown),
    // the processor time by then, the memory it held then and at its peak, and the longest the
    // event loop was held at once after the window was shown (while it is, the window is not
    // painted: black at first).
    double settledMs = -1;
    double settledCpuMs = 0;
    double rssMb = 0;
    double peakRssMb = 0;
    double longestStallMs = 0;
};

// "<step> at <ms> ms" lines of the start-up marks' category, in order, as the time each step took after the one before.
std::vector<std::pair<QByteArray, double>> coldStartSteps(const QByteArray &output)
{
    std::vector<std::pair<QByteArray, double>> steps;
    static const QRegularExpression line(QStringLiteral("com\\.olvar\\.planner\\.startup: (.+) at (\\d+) ms"));
    double before = 0;
    for (const QByteArray &text : output.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(text));
        if (!match.hasMatch())
            continue;
        const double at = match.captured(2).toDouble();
        steps.emplace_back(match.captured(1).replace(QLatin1Char(' '), QLatin1Char('_')).toUtf8(), at - before);
        before = at;
    }
    return steps;
}

// The longest "stall: <ms> ms" the start-up marks logged, 0 when none.
double longestStall(const QByteArray &output)
{
    static const QRegularExpression line(QStringLiteral("com\\.olvar\\.planner\\.startup: stall: (\\d+) ms"));
    double longest = 0;
    for (QRegularExpressionMatchIterator it = line.globalMatch(QString::fromUtf8(output)); it.hasNext();)
        longest = std::max(longest, it.next().captured(1).toDouble());
    return longest;
}

// A line of /proc/<pid>/status in megabytes ("VmRSS", "VmHWM"), 0 once the process has gone.
double statusMb(qint64 pid, const QByteArray &field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &text : file.readAll().split('\n'))
        if (text.startsWith(field + ':'))
            return text.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// After the first frame, until the process's processor use has stayed under 5 % for a second:
// the moment that quiet began, and what the process had spent and held by then.
void watchUntilSettled(QProcess &process, const QElapsedTimer &sinceExec, QByteArray &output, Start &start)
{
    constexpr int quietWindowMs = 1000;
    constexpr double quietCpuMs = 50;
    struct Sample
    {
        double at;
        double cpu;
    };
    std::vector<Sample> samples{{start.ms, start.cpuMs}};
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(50);
        output += process.readAll();
        const Sample now{double(sinceExec.nsecsElapsed()) / 1e6, cpuMsOfProcess(process.processId())};
        samples.push_back(now);
        // The earliest sample a whole quiet window ago or more.
        auto from = std::find_if(samples.rbegin(), samples.rend(),
                                 [&](const Sample &s) { return now.at - s.at >= quietWindowMs; });
        if (from == samples.rend())
            continue;
        if (now.cpu - from->cpu < quietCpuMs) {
            start.settledMs = from->at;
            start.settledCpuMs = from->cpu;
            start.rssMb = statusMb(process.processId(), "VmRSS");
            start.peakRssMb = statusMb(process.processId(), "VmHWM");
            return;
        }
    }
    if (samples.size() > 1)
        qWarning("the program never went quiet: %.0f ms of processor time over %.0f ms to the end",
                 samples.back().cpu - samples.front().cpu, samples.back().at - samples.front().at);
}

Start launch(const QString &program, const QStringList &arguments, QProcessEnvironment env, bool settle = false)
{
    env.insert(QStringLiteral("DISPLAY"), display->name());
    env.insert(settle ? QStringLiteral("OLVAR_REPORT_FIRST_WINDOW") : QStringLiteral("OLVAR_EXIT_AFTER_FIRST_WINDOW"),
               QStringLiteral("1"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("com.olvar.planner.shell.info=true\ncom.olvar.planner.startup.info=true"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    QByteArray output;
    Start start;
    const QDeadlineTimer deadline(120000);
    while (process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
        output += process.readAll();
        if (output.contains(painted)) {
            start.ms = double(timer.nsecsElapsed()) / 1e6;
            start.cpuMs = cpuMsOfProcess(process.processId());
            break;
        }
    }
    if (settle && start.ms >= 0) {
        watchUntilSettled(process, timer, output, start);
        process.terminate();
    }
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    output += process.readAll();
    if (start.ms < 0)
        qWarning("%s never painted its window:\n%s", qPrintable(program), output.constData());
    start.steps = coldStartSteps(output);
    start.longestStallMs = longestStall(output);
    return start;
}

// Starts the application and leaves it running until the board's cards are in its disk cache
// (cards_<board>.json under its data folder, holding the board's last card), so that the measured
// starts begin from that cache as a returning user's does. False when they never arrived.
bool fillCache(const QString &program, const QStringList &arguments, QProcessEnvironment env, const QString &dataDir,
               const QString &board, int cards)
{
    env.insert(QStringLiteral("DISPLAY"), display->name());
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const QByteArray last = cards > 0 ? QStringLiteral("Card %1:").arg(cards - 1).toUtf8() : QByteArray("[");
    bool cached = false;
    const QDeadlineTimer deadline(120000);
    while (!cached && !deadline.hasExpired() && !process.waitForFinished(200)) {
        process.readAll();
        QDirIterator files(dataDir, {QStringLiteral("cards_") + board + QStringLiteral(".json")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (!cached && files.hasNext()) {
            QFile file(files.next());
            cached = file.open(QIODevice::ReadOnly) && file.readAll().contains(last);
        }
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return cached;
}

Start plainWindow()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // on the display, as the application
    return launch(QStringLiteral(OLVAR_PLAIN_WINDOW_PROGRAM), {}, env);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A home of its own for the application, signed in or not, on a board of `cards` cards.
struct Home
{
    QTemporaryDir dir;
    QProcessEnvironment env;
    QStringList arguments;
    QString board; // signed in: the board the Boards section opens on
    int cards = 0;

    Home(bool signedIn, int cards)
    {
        const BackendFixture::Info backend = BackendFixture::info();
        const QString group = dir.filePath(QStringLiteral("group"));
        qputenv("OLVAR_GROUP_DIR", group.toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        for (const char *folder : {"data", "config", "cache"})
            QDir().mkpath(dir.filePath(QLatin1String(folder)));
        env = programEnvironment(dir.path(), group, backend);
        if (!signedIn)
            return;
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("coldstart"));
        board = seedBoard(user, cards);
        this->cards = cards;
        await(SharedStore::saveAuth(SharedAuth(backend.url, backend.key, QString::fromUtf8(user.accessToken),
                                               user.refreshToken, double(QDateTime::currentSecsSinceEpoch() + 3600),
                                               user.id)));
        arguments = {QStringLiteral("olvarplanner://boards")};
    }

    // One board with cards spread over the stages, with scripts, due dates and tags now and then.
    static QString seedBoard(const BackendFixture::User &user, int cards)
    {
        const QString board = BackendFixture::sql("INSERT INTO public.planner_boards (user_id, title) "
                                                  "VALUES ($1::uuid, 'Main channel') RETURNING id",
                                                  {user.id.toUtf8()})
                                  .value(0)
                                  .value(0);
        BackendFixture::sql(
            "INSERT INTO public.planner_cards (board_id, user_id, title, position, status, priority, platform, "
            "script, due_date, tags) "
            "SELECT $1::uuid, $2::uuid, 'Card ' || i || ': a title long enough to wrap now and then', i, "
            "(ARRAY['idea','scripting','script_done','in_production','in_editing'])[1 + i % 5], "
            "(ARRAY['low','normal','high','urgent'])[1 + i % 4], "
            "(ARRAY['youtube','instagram','tiktok','podcast','twitter','linkedin'])[1 + i % 6], "
            "CASE WHEN i % 3 = 0 THEN '<p>Open on the desk, then the <b>reveal</b>.</p>' ELSE '' END, "
            "CASE WHEN i % 4 = 0 THEN date '2026-12-01' + i % 28 END, "
            "CASE WHEN i % 6 = 0 THEN '{Tutorial,Short}'::text[] ELSE '{}'::text[] END "
            "FROM generate_series(0, $3::int - 1) AS i",
            {board.toUtf8(), user.id.toUtf8(), QByteArray::number(cards)});
        return board;
    }
};

// The measured starts of the application, optionally under a profiler or tracer named in
// OLVAR_BENCH_WRAP (a command line that ends where the program's begins, e.g.
// "perf record -g -o /tmp/start.perf --"): each start then leaves its trace, the last one kept.
Start launchMeasured(const Home &home)
{
    // Signed in on a board, the start is watched on until it has settled.
    const bool settle = !home.board.isEmpty();
    QStringList wrap = QProcess::splitCommand(qEnvironmentVariable("OLVAR_BENCH_WRAP"));
    if (wrap.isEmpty())
        return launch(QStringLiteral(OLVAR_PLANNER_PROGRAM), home.arguments, home.env, settle);
    const QString tool = wrap.takeFirst();
    return launch(tool, wrap + QStringList{QStringLiteral(OLVAR_PLANNER_PROGRAM)} + home.arguments, home.env, settle);
}

// Each start of the application is followed by a start of the plain window.
void measure(benchmark::State &state, Home &home)
{
    const QString program = QStringLiteral(OLVAR_PLANNER_PROGRAM);
    // Signed in, a first start loads the board and leaves it in the cache; signed out, a first
    // start of each program warms the system's own caches for both alike.
    if (!home.board.isEmpty()) {
        if (!fillCache(program, home.arguments, home.env, home.dir.filePath(QStringLiteral("data")), home.board,
                       home.cards)) {
            state.SkipWithError("the board never reached the application's cache");
            return;
        }
    } else if (launch(program, home.arguments, home.env).ms < 0 || plainWindow().ms < 0) {
        state.SkipWithError("a program did not paint its window");
        return;
    }
    std::vector<double> runs;
    std::vector<double> limits;
    std::vector<double> cpu;
    std::vector<double> limitCpu;
    std::vector<double> beforeMain;
    std::vector<double> settled;
    std::vector<double> settledCpu;
    std::vector<double> rss;
    std::vector<double> peakRss;
    std::vector<double> stalls;
    std::map<QByteArray, std::vector<double>> steps;
    for (auto _ : state) {
        const Start start = launchMeasured(home);
        const Start limit = plainWindow();
        if (start.ms < 0 || limit.ms < 0) {
            state.SkipWithError("a program did not paint its window");
            return;
        }
        runs.push_back(start.ms);
        limits.push_back(limit.ms);
        cpu.push_back(start.cpuMs);
        limitCpu.push_back(limit.cpuMs);
        double sinceMain = 0;
        for (const auto &[step, ms] : start.steps) {
            steps[step].push_back(ms);
            sinceMain += ms;
        }
        beforeMain.push_back(start.ms - sinceMain);
        stalls.push_back(start.longestStallMs);
        if (!home.board.isEmpty()) {
            if (start.settledMs < 0) {
                state.SkipWithError("the start never settled");
                return;
            }
            settled.push_back(start.settledMs);
            settledCpu.push_back(start.settledCpuMs);
            rss.push_back(start.rssMb);
            peakRss.push_back(start.peakRssMb);
        }
        state.SetIterationTime(start.ms / 1000.0);
    }
    state.counters["ms"] = median(runs);
    state.counters["worst_ms"] = *std::max_element(runs.begin(), runs.end());
    state.counters["plain_ms"] = median(limits);
    state.counters["plain_ratio"] = median(runs) / median(limits);
    state.counters["cpu_ms"] = median(cpu);
    state.counters["plain_cpu_ms"] = median(limitCpu);
    state.counters["target"] = 3;
    // The event loop's longest hold after the window was shown: the worst of the starts, and
    // their median.
    state.counters["stall_ms"] = median(stalls);
    state.counters["worst_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    if (!settled.empty()) {
        state.counters["settled_ms"] = median(settled);
        state.counters["settled_cpu_ms"] = median(settledCpu);
        state.counters["rss_mb"] = median(rss);
        state.counters["peak_rss_mb"] = median(peakRss);
    }
    // Where the application's time goes: exec to main() (loading libraries, static set-up, and
    // the line's way through the pipe), then each start-up mark's step, medians of each.
    state.counters["split_before_main_ms"] = median(beforeMain);
    for (const auto &[step, ms] : steps)
        state.counters["split_" + step.toStdString() + "_ms"] = median(ms);
}

void BM_ColdStartSignedOut(benchmark::State &state)
{
    Home home(false, 0);
    measure(state, home);
}

void BM_ColdStartSignedInBoard(benchmark::State &state)
{
    Home home(true, int(state.range(0)));
    measure(state, home);
}

} // namespace

int main(int argc, char **argv)
{
    AllocatorSettings::apply();
    QCoreApplication app(argc, argv);
    VirtualDisplay screen(QSize(1400, 1000));
    if (!screen.start())
        qFatal("Xvfb did not start");
    display = &screen;
    const bool health = qEnvironmentVariableIntValue("OLVAR_BENCH_HEALTH") == 1;
    const int iterations = health ? 1 : 9;
    benchmark::RegisterBenchmark("BM_ColdStartSignedOut", BM_ColdStartSignedOut)
        ->Iterations(iterations)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    auto *signedIn = benchmark::RegisterBenchmark("BM_ColdStartSignedInBoard", BM_ColdStartSignedInBoard);
    signedIn->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
    // The health check starts a big board once as well, so that the path its first screen takes
    // stays measured.
    for (const int cards : health ? std::vector<int>{20, 10000} : std::vector<int>{0, 100, 1000, 10000})
        signedIn->Arg(cards);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
