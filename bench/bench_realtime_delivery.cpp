// Realtime delivery while one writer bursts: 20 or 200 subscribers (sockets), as ten users, each
// listening to every new card it may read; nine of the users write a card of their own every
// 250 ms, and the time from the write to its arrival at one of that user's sockets is measured.
// Each size runs a calm phase and then a phase in which the tenth user also inserts 700 cards a
// second, 10 seconds each. "ratio" is the others' 99th percentile with the burst over the same
// without it; "plain_ratio" sets it beside the plain way of hearing a change, a LISTEN on the
// hub's own channel in the same phase (no rights check, nothing sent on). The absolute
// percentiles (target: 25 ms with the burst), the changes heard and the server's warnings of
// dropped changes stand beside them. The server is a process of its own over the running local
// backend's database (OLVAR_LOCAL_BACKEND_INFO names its info file).

#include "CoreBenchmarkMain.h"
#include "OwnBackendServer.h"
#include "Percentile.h"
#include "RealtimeBenchMessages.h"
#include "RealtimeBenchWriting.h"
#include "SharedFixture.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <poll.h>

namespace {

constexpr int kUsers = 10;
constexpr int kBurstPerSecond = 700;
constexpr std::chrono::milliseconds kOthersEvery{250};
constexpr std::chrono::seconds kPhase{10};
constexpr double kTargetMs = 25;

using Clock = std::chrono::steady_clock;

// When each marked card was written, and when it was first heard by the hub's subscribers and by
// the plain listener.
struct Timings
{
    std::mutex mutex;
    std::unordered_map<std::string, Clock::time_point> written;
    std::unordered_map<std::string, Clock::time_point> heard;
    std::unordered_map<std::string, Clock::time_point> heardPlainly;

    void clear()
    {
        const std::lock_guard lock(mutex);
        written.clear();
        heard.clear();
        heardPlainly.clear();
    }
    static void mark(std::unordered_map<std::string, Clock::time_point> &times, std::mutex &mutex,
                     const std::string &title)
    {
        const auto now = Clock::now();
        const std::lock_guard lock(mutex);
        times.emplace(title, now);
    }
    std::vector<double> delays(const std::unordered_map<std::string, Clock::time_point> &arrivals)
    {
        const std::lock_guard lock(mutex);
        std::vector<double> ms;
        for (const auto &[title, at] : written) {
            const auto found = arrivals.find(title);
            // A change never heard counts as heard at the end of the phase and a second more.
            const auto end = found != arrivals.end() ? found->second : Clock::now() + std::chrono::seconds(1);
            ms.push_back(std::chrono::duration<double, std::milli>(end - at).count());
        }
        return ms;
    }
};

struct PhaseResult
{
    std::vector<double> othersMs;
    std::vector<double> plainMs;
    qint64 burstWritten = 0;
    qint64 heardMessages = 0;
};

struct Fixture
{
    OwnBackendServer server;
    QByteArray url;
    QByteArray key;
    QByteArray databaseUrl;
    std::vector<RealtimeUser> users;
    QByteArray serverWarnings;

    static Fixture *instance(benchmark::State &state) { return sharedFixture<Fixture>(state); }

    QString setUp()
    {
        if (const QString failure = server.start(); !failure.isEmpty())
            return failure;
        url = server.url;
        key = server.key;
        databaseUrl = server.databaseUrl;
        QObject::connect(&server.process, &QProcess::readyReadStandardError,
                         [this] { serverWarnings += server.process.readAllStandardError(); });
        return realtimeSignUp(server, kUsers, users);
    }

    // Opens `count` sockets, user by user in turn, each subscribed to every new card it may read.
    std::vector<std::unique_ptr<QWebSocket>> subscribe(int count, Timings &timings, std::atomic<qint64> &heard)
    {
        std::vector<std::unique_ptr<QWebSocket>> sockets;
        QUrl address(QString::fromUtf8(url).replace(QStringLiteral("http://"), QStringLiteral("ws://"))
                     + QStringLiteral("/realtime/v1/websocket?vsn=1.0.0&apikey=") + QString::fromUtf8(key));
        int joined = 0;
        for (int s = 0; s < count; ++s) {
            const RealtimeUser &user = users[std::size_t(s % kUsers)];
            auto socket = std::make_unique<QWebSocket>();
            QWebSocket *raw = socket.get();
            QObject::connect(raw, &QWebSocket::connected, raw, [raw, &user, &joined] {
                raw->sendTextMessage(realtimeCardsJoin(user.token));
            });
            QObject::connect(raw, &QWebSocket::textMessageReceived, raw,
                             [&timings, &heard, &joined](const QString &text) {
                                 const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
                                 const QString event = message.value("event").toString();
                                 if (event == QLatin1String("phx_reply")) {
                                     ++joined;
                                     return;
                                 }
                                 if (event != QLatin1String("postgres_changes"))
                                     return;
                                 ++heard;
                                 const QString title = realtimeCardTitle(message);
                                 if (title.startsWith(QLatin1String("other ")))
                                     Timings::mark(timings.heard, timings.mutex, title.toStdString());
                             });
            raw->open(address);
            sockets.push_back(std::move(socket));
        }
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (joined < count && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return sockets;
    }

    PhaseResult runPhase(int subscribers, bool burst)
    {
        Timings timings;
        std::atomic<qint64> heard = 0;
        auto sockets = subscribe(subscribers, timings, heard);
        heard = 0;
        PhaseResult result;
        std::atomic<bool> running = true;
        std::atomic<qint64> burstWritten = 0;
        std::vector<std::thread> threads;

        // The plain way: the hub's own channel, heard directly.
        threads.emplace_back([&] {
            PGconn *listener = realtimeConnect(databaseUrl);
            if (!listener)
                return;
            PQclear(PQexec(listener, "LISTEN olvar_realtime"));
            while (running) {
                pollfd watched{PQsocket(listener), POLLIN, 0};
                if (::poll(&watched, 1, 100) <= 0)
                    continue;
                PQconsumeInput(listener);
                while (PGnotify *note = PQnotifies(listener)) {
                    const QJsonObject notice = QJsonDocument::fromJson(note->extra).object();
                    const QString title = notice.value("row").toObject().value("title").toString();
                    if (title.startsWith(QLatin1String("other ")))
                        Timings::mark(timings.heardPlainly, timings.mutex, title.toStdString());
                    PQfreemem(note);
                }
            }
            PQfinish(listener);
        });
        for (int u = 1; u < kUsers; ++u) {
            threads.emplace_back([&, u] {
                PGconn *writer = realtimeConnect(databaseUrl);
                const auto end = Clock::now() + kPhase;
                // Each user starts at its own moment in the interval, so that they do not write together.
                auto next = Clock::now() + kOthersEvery * u / kUsers;
                for (int n = 0; writer && Clock::now() < end; ++n) {
                    std::this_thread::sleep_until(next);
                    next += kOthersEvery;
                    const std::string title = "other " + std::to_string(u) + ' ' + std::to_string(n);
                    Timings::mark(timings.written, timings.mutex, title);
                    realtimeInsertCard(writer, users[std::size_t(u)], QByteArray::fromStdString(title));
                }
                PQfinish(writer);
            });
        }
        if (burst) {
            threads.emplace_back([&] {
                PGconn *writer = realtimeConnect(databaseUrl);
                const auto start = Clock::now();
                const auto end = start + kPhase;
                for (qint64 n = 0; writer && Clock::now() < end; ++n) {
                    std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / kBurstPerSecond));
                    if (realtimeInsertCard(writer, users[0], "burst " + QByteArray::number(n)))
                        ++burstWritten;
                }
                PQfinish(writer);
            });
        }
        const auto end = Clock::now() + kPhase + std::chrono::seconds(2);
        while (Clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        running = false;
        for (auto &thread : threads)
            thread.join();
        result.othersMs = timings.delays(timings.heard);
        result.plainMs = timings.delays(timings.heardPlainly);
        result.burstWritten = burstWritten;
        result.heardMessages = heard;
        for (auto &socket : sockets)
            socket->close();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        return result;
    }

};

void BM_OthersChangesDuringABurst(benchmark::State &state)
{
    Fixture *f = Fixture::instance(state);
    if (!f)
        return;
    PhaseResult calm;
    PhaseResult bursting;
    for (auto _ : state) {
        calm = f->runPhase(int(state.range(0)), false);
        bursting = f->runPhase(int(state.range(0)), true);
    }
    const double calmP99 = percentile(calm.othersMs, 0.99);
    const double burstP99 = percentile(bursting.othersMs, 0.99);
    const double plainP99 = percentile(bursting.plainMs, 0.99);
    state.counters["ratio"] = calmP99 > 0 ? burstP99 / calmP99 : 0;
    state.counters["plain_ratio"] = plainP99 > 0 ? burstP99 / plainP99 : 0;
    state.counters["p99_calm_ms"] = calmP99;
    state.counters["p99_burst_ms"] = burstP99;
    state.counters["p50_burst_ms"] = percentile(bursting.othersMs, 0.5);
    state.counters["p99_plain_ms"] = plainP99;
    state.counters["target_ms"] = kTargetMs;
    state.counters["others_written"] = double(bursting.othersMs.size());
    state.counters["burst_written"] = double(bursting.burstWritten);
    state.counters["messages_heard"] = double(bursting.heardMessages);
    state.counters["dropped_warnings"] = double(f->serverWarnings.count("changes dropped"));
}
BENCHMARK(BM_OthersChangesDuringABurst)->Arg(20)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

OLVAR_CORE_BENCHMARK_MAIN()
