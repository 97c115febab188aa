// Realtime delivery to 20, 200 or 1,000 subscribers in processes of their own (realtime_subscriber,
// 50 sockets each), as ten users, each socket listening to every new card its user may read,
// while one user bursts 700 inserts a second and nine others write a card every 250 ms, for 10
// seconds. A sample is one of the nine users' cards arriving at one of that user's sockets: the
// time from just before its insert to the subscriber's reading of the message, on the monotonic
// clock that all processes share. "p99_ms" and "p50_ms" are over those samples.
//
// The limit, in the same processes at the same moments: the plain way of hearing a change, one
// LISTEN on the hub's own channel per process, each notice handed to that process's listeners of
// the row's owner and read by each (no rights check, nothing sent on): "plain_p99_ms",
// "plain_ratio" (p99 over plain p99). PostgreSQL's connections are too few for one LISTEN per
// subscriber, so the plain way shares one per process, as the hub shares its own.
//
// Where the time goes: a lone probe process with one socket of one of the nine users, idle but for
// those few messages, hears each change about as soon as the server sends it ("server_p99_ms");
// what the loaded subscribers take beyond it is the clients' own ("client_p99_ms", the difference
// of the two p99s). OLVAR_BENCH_SERVER_PROGRAM may name another build's server to measure it with
// the same subscribers and writers; OLVAR_BENCH_NO_BURST set leaves the burst out, for the floor of
// delivery to so many processes with only the nine users writing.

#include "CoreBenchmarkMain.h"
#include "OwnBackendServer.h"
#include "Percentile.h"
#include "ProcessCpu.h"
#include "RealtimeBenchWriting.h"
#include "SharedFixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kProcessUsers = 10;
constexpr int kSocketsPerProcess = 50;
constexpr int kProcessBurstPerSecond = 700;
constexpr std::chrono::milliseconds kProcessOthersEvery{250};
constexpr std::chrono::seconds kProcessPhase{10};

qint64 processesNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One subscriber process and the arrivals it reported.
struct SubscriberProcess
{
    QProcess process;
    QByteArray pending;
    bool ready = false;
    std::vector<std::pair<std::string, qint64>> hub;
    std::vector<std::pair<std::string, qint64>> plain;

    void read()
    {
        pending += process.readAllStandardOutput();
        qsizetype start = 0;
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n', start)) {
            const QByteArray line = pending.mid(start, end - start);
            start = end + 1;
            if (line == "ready") {
                ready = true;
                continue;
            }
            const qsizetype last = line.lastIndexOf(' ');
            if (line.size() < 3 || last < 2)
                continue;
            auto &into = line.at(0) == 'h' ? hub : plain;
            into.emplace_back(line.mid(2, last - 2).toStdString(), line.mid(last + 1).toLongLong());
        }
        pending.remove(0, start);
    }
};

struct ProcessesFixture
{
    OwnBackendServer server;
    std::vector<RealtimeUser> users;

    static ProcessesFixture *instance(benchmark::State &state) { return sharedFixture<ProcessesFixture>(state); }

    QString setUp()
    {
        if (const QString failure = server.start(); !failure.isEmpty())
            return failure;
        return realtimeSignUp(server, kProcessUsers, users);
    }

    std::unique_ptr<SubscriberProcess> startSubscriber(int first, int count, bool hubOnly)
    {
        auto subscriber = std::make_unique<SubscriberProcess>();
        SubscriberProcess *raw = subscriber.get();
        QObject::connect(&raw->process, &QProcess::readyReadStandardOutput, [raw] { raw->read(); });
        raw->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QString::fromUtf8(server.url).replace(QStringLiteral("http://"), QStringLiteral("ws://"))
                             + QStringLiteral("/realtime/v1/websocket?vsn=1.0.0&apikey=") + QString::fromUtf8(server.key),
                         QString::fromUtf8(server.databaseUrl)};
        if (hubOnly)
            args << QStringLiteral("--hub-only");
        raw->process.start(QStringLiteral(OLVAR_REALTIME_SUBSCRIBER_PROGRAM), args);
        raw->process.waitForStarted();
        QByteArray lines;
        for (int s = first; s < first + count; ++s) {
            const RealtimeUser &user = users[std::size_t(s % kProcessUsers)];
            lines += user.id + ' ' + user.token + '\n';
        }
        raw->process.write(lines + "go\n");
        return subscriber;
    }
};

struct ProcessesResult
{
    std::vector<double> hubMs;
    std::vector<double> plainMs;
    std::vector<double> probeMs;
    qint64 burstWritten = 0;
    qint64 othersWritten = 0;
    double serverCpuS = 0;
};

void BM_DeliveryToSubscriberProcesses(benchmark::State &state)
{
    ProcessesFixture *f = ProcessesFixture::instance(state);
    if (!f)
        return;
    const int subscribers = int(state.range(0));
    ProcessesResult result;
    for (auto _ : state) {
        std::vector<std::unique_ptr<SubscriberProcess>> processes;
        for (int first = 0; first < subscribers; first += kSocketsPerProcess)
            processes.push_back(f->startSubscriber(first, std::min(kSocketsPerProcess, subscribers - first), false));
        // The probe: one socket of the second user, alone in its process.
        std::unique_ptr<SubscriberProcess> probe = f->startSubscriber(1, 1, true);
        const auto joinDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto allReady = [&] {
            for (const auto &p : processes) {
                if (!p->ready)
                    return false;
            }
            return probe->ready;
        };
        while (!allReady() && std::chrono::steady_clock::now() < joinDeadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!allReady()) {
            state.SkipWithError("the subscribers did not all join");
            return;
        }

        std::mutex writtenMutex;
        std::map<std::string, qint64> written;
        std::atomic<qint64> burstWritten = 0;
        std::vector<std::thread> threads;
        const double cpuBefore = cpuMsOfProcess(f->server.process.processId());
        for (int u = 1; u < kProcessUsers; ++u) {
            threads.emplace_back([&, u] {
                PGconn *writer = realtimeConnect(f->server.databaseUrl);
                const auto end = std::chrono::steady_clock::now() + kProcessPhase;
                // Each user starts at its own moment in the interval, so that they do not write together.
                auto next = std::chrono::steady_clock::now() + kProcessOthersEvery * u / kProcessUsers;
                for (int n = 0; writer && std::chrono::steady_clock::now() < end; ++n) {
                    std::this_thread::sleep_until(next);
                    next += kProcessOthersEvery;
                    const std::string title = "other " + std::to_string(u) + ' ' + std::to_string(n);
                    {
                        const std::lock_guard lock(writtenMutex);
                        written.emplace(title, processesNowNs());
                    }
                    realtimeInsertCard(writer, f->users[std::size_t(u)], QByteArray::fromStdString(title));
                }
                PQfinish(writer);
            });
        }
        const bool bursting = !qEnvironmentVariableIsSet("OLVAR_BENCH_NO_BURST");
        threads.emplace_back([&] {
            PGconn *writer = bursting ? realtimeConnect(f->server.databaseUrl) : nullptr;
            const auto start = std::chrono::steady_clock::now();
            for (qint64 n = 0; writer && std::chrono::steady_clock::now() < start + kProcessPhase; ++n) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / kProcessBurstPerSecond));
                if (realtimeInsertCard(writer, f->users[0], "burst " + QByteArray::number(n)))
                    ++burstWritten;
            }
            PQfinish(writer);
        });
        const auto end = std::chrono::steady_clock::now() + kProcessPhase + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (auto &thread : threads)
            thread.join();
        result.serverCpuS = (cpuMsOfProcess(f->server.process.processId()) - cpuBefore) / 1000.0;
        for (auto &p : processes)
            p->process.closeWriteChannel();
        probe->process.closeWriteChannel();
        for (auto &p : processes) {
            p->process.waitForFinished(10000);
            p->read();
        }
        probe->process.waitForFinished(10000);
        probe->read();

        // A change that never arrived counts as arriving at the end of the phase and a second more.
        const qint64 never = processesNowNs() + 1000000000;
        const auto delays = [&](const std::vector<std::pair<std::string, qint64>> &arrivals, int listenersPerUser,
                                std::vector<double> &into) {
            std::map<std::string, int> heard;
            for (const auto &[title, at] : arrivals) {
                const auto found = written.find(title);
                if (found == written.end())
                    continue;
                ++heard[title];
                into.push_back(double(at - found->second) / 1e6);
            }
            for (const auto &[title, at] : written) {
                for (int missing = listenersPerUser - heard[title]; missing > 0; --missing)
                    into.push_back(double(never - at) / 1e6);
            }
        };
        std::vector<std::pair<std::string, qint64>> hub;
        std::vector<std::pair<std::string, qint64>> plain;
        for (const auto &p : processes) {
            hub.insert(hub.end(), p->hub.begin(), p->hub.end());
            plain.insert(plain.end(), p->plain.begin(), p->plain.end());
        }
        // Every one of the nine users' sockets is owed each of that user's cards; the probe only its user's.
        const int perUser = subscribers / kProcessUsers;
        delays(hub, perUser, result.hubMs);
        delays(plain, perUser, result.plainMs);
        std::map<std::string, qint64> all = std::move(written);
        for (const auto &[title, at] : all) {
            if (title.rfind("other 1 ", 0) == 0)
                written.emplace(title, at);
        }
        delays(probe->hub, 1, result.probeMs);
        result.othersWritten = qint64(all.size());
        result.burstWritten = burstWritten;
    }
    const double p99 = percentile(result.hubMs, 0.99);
    const double plainP99 = percentile(result.plainMs, 0.99);
    const double probeP99 = percentile(result.probeMs, 0.99);
    state.counters["p99_ms"] = p99;
    state.counters["p50_ms"] = percentile(result.hubMs, 0.5);
    state.counters["plain_p99_ms"] = plainP99;
    state.counters["plain_p50_ms"] = percentile(result.plainMs, 0.5);
    state.counters["plain_ratio"] = plainP99 > 0 ? p99 / plainP99 : 0;
    state.counters["server_p99_ms"] = probeP99;
    state.counters["server_p50_ms"] = percentile(result.probeMs, 0.5);
    state.counters["client_p99_ms"] = p99 - probeP99;
    state.counters["server_cpu_s"] = result.serverCpuS;
    state.counters["samples"] = double(result.hubMs.size());
    state.counters["others_written"] = double(result.othersWritten);
    state.counters["burst_written"] = double(result.burstWritten);
}
BENCHMARK(BM_DeliveryToSubscriberProcesses)
    ->Arg(20)
    ->Arg(200)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

OLVAR_CORE_BENCHMARK_MAIN()
