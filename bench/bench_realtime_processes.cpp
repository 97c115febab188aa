// Realtime delivery to 20, 200 or 1,000 subscribers in processes of their own (realtime_subscriber,
// 50 subscribers each), as ten users, each subscriber listening to the new cards of its user's
// board, while nine users write a card every 250 ms and, in the bursting runs, a tenth writes 700
// a second. Delivery through the server's hub and through the floor (realtime_relay, a process of
// its own holding the only LISTEN and relaying each card to the sockets of its board, unchecked)
// is measured interleaved in the same run: phases of a few seconds take turns, each writing to the
// boards that its side delivers, so that both sides see the same writers, subscribers and
// machine. A sample is one of the nine users' cards arriving at one of that user's subscribers:
// the time from just before its insert to the subscriber's reading of the message, on the
// monotonic clock that all processes share. Each writer's first inserts, on a fresh connection,
// are made before the phases and left out of both sides.
//
// Counters, "hub_" and "floor_": p50 and p99 of every delivery ("p50_ms", "p99_ms") and of each
// card's last delivery ("last_p50_ms", "last_p99_ms"), cards that never arrived ("missing"), and
// the processor time the server and the relay spent per second of their phases ("cpu"). "ratio"
// and "last_ratio" are the hub's p99s over the floor's. In the bursting runs "burst_pace" is the
// bursting writer's inserts per second through the hub's phases over its pace in a moment before
// the subscribers joined, with nobody listening. "load" is the machine's one-minute load average.
// OLVAR_BENCH_SERVER_PROGRAM may name another build's server, to measure it the same way.

#include "CoreBenchmarkMain.h"
#include "OwnBackendServer.h"
#include "Percentile.h"
#include "ProcessCpu.h"
#include "RealtimeBenchWriting.h"
#include "SharedFixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kUsers = 10;
constexpr int kSubscribersPerProcess = 50;
constexpr int kBurstPerSecond = 700;
constexpr std::chrono::milliseconds kOthersEvery{250};
constexpr std::chrono::seconds kPhase{4};
constexpr int kPhases = 4; // hub, floor, hub, floor
// Between phases nothing is written, so that one side's last cards arrive before the other's begin.
constexpr std::chrono::milliseconds kPhaseGap{1500};
constexpr std::chrono::seconds kPaceProbe{3};

using Clock = std::chrono::steady_clock;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

enum Side { Hub = 0, Floor = 1 };

struct Board
{
    QByteArray hub;
    QByteArray floor;
};

// One subscriber process and the arrivals it reported, by side.
struct SubscriberProcess
{
    QProcess process;
    QByteArray pending;
    bool ready = false;
    std::vector<std::pair<std::string, qint64>> arrivals[2];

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
            arrivals[line.at(0) == 'h' ? Hub : Floor].emplace_back(line.mid(2, last - 2).toStdString(),
                                                                    line.mid(last + 1).toLongLong());
        }
        pending.remove(0, start);
    }
};

struct ProcessesFixture
{
    OwnBackendServer server;
    QProcess relay;
    QByteArray relayUrl;
    std::vector<RealtimeUser> users;
    std::vector<Board> boards;

    static ProcessesFixture *instance(benchmark::State &state) { return sharedFixture<ProcessesFixture>(state); }

    QString setUp()
    {
        if (const QString failure = server.start(); !failure.isEmpty())
            return failure;
        if (const QString failure = realtimeSignUp(server, kUsers, users); !failure.isEmpty())
            return failure;
        for (const RealtimeUser &user : users) {
            const QByteArray floor = server.value(
                "INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Floor') RETURNING id", {user.id});
            if (floor.isEmpty())
                return QStringLiteral("cannot make a board");
            boards.push_back({user.board, floor});
        }
        relay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        relay.start(QStringLiteral(OLVAR_REALTIME_RELAY_PROGRAM), {QString::fromUtf8(server.databaseUrl)});
        if (!relay.waitForStarted() || !relay.waitForReadyRead(30000))
            return QStringLiteral("the relay did not start");
        relayUrl = relay.readLine().trimmed();
        return relayUrl.isEmpty() ? QStringLiteral("the relay named no address") : QString();
    }

    ~ProcessesFixture()
    {
        relay.closeWriteChannel();
        relay.waitForFinished(5000);
    }

    std::unique_ptr<SubscriberProcess> startSubscriber(int first, int count)
    {
        auto subscriber = std::make_unique<SubscriberProcess>();
        SubscriberProcess *raw = subscriber.get();
        QObject::connect(&raw->process, &QProcess::readyReadStandardOutput, [raw] { raw->read(); });
        raw->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        raw->process.start(QStringLiteral(OLVAR_REALTIME_SUBSCRIBER_PROGRAM),
                           {QString::fromUtf8(server.url).replace(QStringLiteral("http://"), QStringLiteral("ws://"))
                                + QStringLiteral("/realtime/v1/websocket?vsn=1.0.0&apikey=")
                                + QString::fromUtf8(server.key),
                            QString::fromUtf8(relayUrl)});
        raw->process.waitForStarted();
        QByteArray lines;
        for (int s = first; s < first + count; ++s) {
            const std::size_t user = std::size_t(s % kUsers);
            lines += users[user].token + ' ' + boards[user].hub + ' ' + boards[user].floor + '\n';
        }
        raw->process.write(lines + "go\n");
        return subscriber;
    }

    RealtimeUser onBoard(int user, Side side) const
    {
        RealtimeUser on = users[std::size_t(user)];
        on.board = side == Hub ? boards[std::size_t(user)].hub : boards[std::size_t(user)].floor;
        return on;
    }
};

// Inserts of the bursting writer, paced at kBurstPerSecond from `start` until `end`, onto `user`'s
// board; how many went in.
qint64 burst(PGconn *writer, const RealtimeUser &user, Clock::time_point start, Clock::time_point end,
             const std::atomic<qint64> &serial)
{
    qint64 written = 0;
    for (qint64 n = 0; writer && Clock::now() < end; ++n) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / kBurstPerSecond));
        if (realtimeInsertCard(writer, user, "burst " + QByteArray::number(serial.load()) + ' ' + QByteArray::number(n)))
            ++written;
    }
    return written;
}

// Runs the event loop (the subscribers' reports) until `until`, asleep while nothing comes.
void serveUntil(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(left, &loop, &QEventLoop::quit);
    loop.exec();
}

double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : 0;
}

struct SideResult
{
    std::vector<double> all;
    std::vector<double> last;
    qint64 missing = 0;
    double cpuMs = 0;
    double seconds = 0;
};

void BM_DeliveryToSubscriberProcesses(benchmark::State &state)
{
    ProcessesFixture *f = ProcessesFixture::instance(state);
    if (!f)
        return;
    const int subscribers = int(state.range(0));
    const bool bursting = state.range(1) != 0;
    SideResult sides[2];
    double pace = 0;
    double paceAlone = 0;
    std::atomic<qint64> serial = 0;
    for (auto _ : state) {
        ++serial;
        if (bursting) {
            // The bursting writer's own pace, with nobody listening to its cards.
            PGconn *writer = realtimeConnect(f->server.databaseUrl);
            realtimeInsertCard(writer, f->onBoard(0, Floor), "warm");
            const auto start = Clock::now();
            const qint64 written = burst(writer, f->onBoard(0, Floor), start, start + kPaceProbe, serial);
            paceAlone = double(written) / double(std::chrono::seconds(kPaceProbe).count());
            PQfinish(writer);
        }

        std::vector<std::unique_ptr<SubscriberProcess>> processes;
        for (int first = 0; first < subscribers; first += kSubscribersPerProcess)
            processes.push_back(f->startSubscriber(first, std::min(kSubscribersPerProcess, subscribers - first)));
        const auto joinDeadline = Clock::now() + std::chrono::seconds(120);
        const auto allReady = [&] {
            return std::all_of(processes.begin(), processes.end(), [](const auto &p) { return p->ready; });
        };
        while (!allReady() && Clock::now() < joinDeadline)
            serveUntil(Clock::now() + std::chrono::milliseconds(50));
        if (!allReady()) {
            state.SkipWithError("the subscribers did not all join");
            return;
        }

        // Every writer connects and inserts once on each side before the phases: a fresh
        // connection's first insert is the connection's cost, not delivery's.
        std::vector<PGconn *> writers;
        for (int u = 0; u < kUsers; ++u) {
            writers.push_back(realtimeConnect(f->server.databaseUrl));
            for (const Side side : {Hub, Floor})
                realtimeInsertCard(writers.back(), f->onBoard(u, side), "warm");
        }
        std::mutex writtenMutex;
        // Each of the nine users' cards: when written, and on which side.
        std::map<std::string, std::pair<qint64, Side>> written;
        std::atomic<qint64> burstWritten = 0;
        double burstSeconds = 0;
        double cpuBefore[2] = {0, 0};
        const qint64 server = f->server.process.processId();
        const qint64 relay = f->relay.processId();
        const auto phasesStart = Clock::now() + std::chrono::milliseconds(500);
        std::vector<std::thread> threads;
        for (int u = 1; u < kUsers; ++u) {
            threads.emplace_back([&, u] {
                for (int phase = 0; phase < kPhases; ++phase) {
                    const Side side = Side(phase % 2);
                    const auto start = phasesStart + (kPhase + kPhaseGap) * phase;
                    // Each user starts at its own moment in the interval, so that they do not write together.
                    auto next = start + kOthersEvery * u / kUsers;
                    for (int n = 0; writers[std::size_t(u)] && next < start + kPhase; ++n) {
                        std::this_thread::sleep_until(next);
                        next += kOthersEvery;
                        const std::string title = "other " + std::to_string(serial) + ' ' + std::to_string(u) + ' '
                                                  + std::to_string(phase) + ' ' + std::to_string(n);
                        {
                            const std::lock_guard lock(writtenMutex);
                            written.emplace(title, std::make_pair(nowNs(), side));
                        }
                        realtimeInsertCard(writers[std::size_t(u)], f->onBoard(u, side),
                                           QByteArray::fromStdString(title));
                    }
                }
            });
        }
        if (bursting) {
            threads.emplace_back([&] {
                // On both sides, so that each relays the burst to its subscribers; its pace is
                // taken through the hub's phases.
                for (int phase = 0; phase < kPhases; ++phase) {
                    const Side side = Side(phase % 2);
                    const auto start = phasesStart + (kPhase + kPhaseGap) * phase;
                    const qint64 inserted = burst(writers[0], f->onBoard(0, side), start, start + kPhase, serial);
                    if (side == Hub) {
                        burstWritten += inserted;
                        burstSeconds += double(std::chrono::seconds(kPhase).count());
                    }
                }
            });
        }
        // The server's and the relay's processor time over each side's phases and the gap after.
        for (int phase = 0; phase < kPhases; ++phase) {
            const Side side = Side(phase % 2);
            const auto start = phasesStart + (kPhase + kPhaseGap) * phase;
            serveUntil(start);
            cpuBefore[Hub] = cpuMsOfProcess(server);
            cpuBefore[Floor] = cpuMsOfProcess(relay);
            serveUntil(start + kPhase + kPhaseGap);
            sides[side].cpuMs += cpuMsOfProcess(side == Hub ? server : relay) - cpuBefore[side];
            sides[side].seconds += std::chrono::duration<double>(kPhase + kPhaseGap).count();
        }
        for (auto &thread : threads)
            thread.join();
        for (PGconn *writer : writers)
            PQfinish(writer);
        for (auto &p : processes)
            p->process.closeWriteChannel();
        for (auto &p : processes) {
            p->process.waitForFinished(10000);
            p->read();
        }

        // A card that never arrived counts as arriving a second after the phases.
        const qint64 never = nowNs() + 1000000000;
        const int perUser = subscribers / kUsers;
        for (const Side side : {Hub, Floor}) {
            std::map<std::string, std::vector<qint64>> heard;
            for (const auto &p : processes) {
                for (const auto &[title, at] : p->arrivals[side])
                    heard[title].push_back(at);
            }
            for (const auto &[title, when] : written) {
                if (when.second != side)
                    continue;
                std::vector<qint64> &at = heard[title];
                sides[side].missing += std::max<qint64>(0, perUser - qint64(at.size()));
                while (qint64(at.size()) < perUser)
                    at.push_back(never);
                for (const qint64 arrival : at)
                    sides[side].all.push_back(double(arrival - when.first) / 1e6);
                if (!at.empty())
                    sides[side].last.push_back(double(*std::max_element(at.begin(), at.end()) - when.first) / 1e6);
            }
        }
        pace = burstSeconds > 0 ? double(burstWritten) / burstSeconds : 0;
    }
    for (const Side side : {Hub, Floor}) {
        const std::string name = side == Hub ? "hub_" : "floor_";
        state.counters[name + "p50_ms"] = percentile(sides[side].all, 0.5);
        state.counters[name + "p99_ms"] = percentile(sides[side].all, 0.99);
        state.counters[name + "last_p50_ms"] = percentile(sides[side].last, 0.5);
        state.counters[name + "last_p99_ms"] = percentile(sides[side].last, 0.99);
        state.counters[name + "missing"] = double(sides[side].missing);
        state.counters[name + "cpu"] = sides[side].seconds > 0 ? sides[side].cpuMs / 1000.0 / sides[side].seconds : 0;
    }
    const double floorP99 = percentile(sides[Floor].all, 0.99);
    const double floorLastP99 = percentile(sides[Floor].last, 0.99);
    state.counters["ratio"] = floorP99 > 0 ? percentile(sides[Hub].all, 0.99) / floorP99 : 0;
    state.counters["last_ratio"] = floorLastP99 > 0 ? percentile(sides[Hub].last, 0.99) / floorLastP99 : 0;
    state.counters["samples"] = double(sides[Hub].all.size());
    if (bursting)
        state.counters["burst_pace"] = paceAlone > 0 ? pace / paceAlone : 0;
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_DeliveryToSubscriberProcesses)
    ->ArgNames({"subscribers", "burst"})
    ->ArgsProduct({{20, 200, 1000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

OLVAR_CORE_BENCHMARK_MAIN()
