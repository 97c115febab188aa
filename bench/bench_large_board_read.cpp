// What one read of a large board costs the server, at 1,000 and 5,000 cards: the server's own CPU
// time per read (the scheduler's count for each of its threads), against the limit of
// taking the same rows in the plain way, a libpq reader in single-row mode running the same
// "row_to_json" query as the same user under the same row-level security in this process (its
// CPU time per read). Each repetition reads once each way, one right after the other; "ratio" is
// the server's CPU per read over the limit's, beside the absolute times ("server_cpu_ms",
// "limit_cpu_ms", "read_ms": the read's wall time as the client sees it) and the answer's size.
// The server is a process of its own over the running local backend's database
// (OLVAR_LOCAL_BACKEND_INFO names its info file).

#include "CoreBenchmarkMain.h"
#include "OwnBackendServer.h"
#include "SharedFixture.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QUuid>

#include <chrono>
#include <ctime>

namespace {

constexpr int kReadsPerRepetition = 20;

// This process's CPU time so far, every thread, in ms.
double ownCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The server process's CPU time so far, every thread, in ms: the scheduler's own count in ns (each
// thread's "schedstat"), not the 10 ms ticks of "stat", which a single read would fall between.
double serverCpuMs(qint64 pid)
{
    double ns = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            ns += schedstat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
}

struct Fixture
{
    OwnBackendServer server;
    PGconn *db = nullptr; // the server's
    QNetworkAccessManager network;
    QByteArray userId;
    QByteArray token;
    QHash<int, QByteArray> boards;

    static Fixture *instance(benchmark::State &state) { return sharedFixture<Fixture>(state); }

    QString setUp()
    {
        if (const QString failure = server.start(); !failure.isEmpty())
            return failure;
        db = server.db;
        const QString email = QStringLiteral("large-read-%1@example.test")
                                  .arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
        QNetworkRequest request(QUrl(QString::fromUtf8(server.url) + QStringLiteral("/auth/v1/signup")));
        request.setRawHeader("apikey", server.key);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QJsonObject session = QJsonDocument::fromJson(
                                        wait(network.post(request, QJsonDocument(QJsonObject{{"email", email},
                                                                                              {"password", "large read"}})
                                                                       .toJson(QJsonDocument::Compact))))
                                        .object();
        userId = session.value("user").toObject().value("id").toString().toUtf8();
        token = session.value("access_token").toString().toUtf8();
        if (userId.isEmpty() || token.isEmpty())
            return QStringLiteral("sign-up failed");
        for (const int cards : {1000, 5000}) {
            const QByteArray board = server.value("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, "
                                           "'Large') RETURNING id",
                                           {userId});
            // Cards as a creator writes them: a title, a short script and a caption.
            server.value("INSERT INTO public.planner_cards (board_id, user_id, title, script, caption, position) "
                  "SELECT $1::uuid, $2::uuid, 'Morning routine vlog: the kitchen scene, take ' || i, "
                  "'<p>Hook: the one habit that changed my mornings.</p><p>Beat one: alarm, window, light.</p>', "
                  "'Shoot the intro by the window, then the coffee close-ups.', i "
                  "FROM generate_series(1, $3::integer) AS i RETURNING 1",
                  {board, userId, QByteArray::number(cards)});
            boards.insert(cards, board);
        }
        // The server hears of every card just written; let it finish with them before anything is
        // measured, so that none of that work is counted against the reads.
        settle();
        return {};
    }

    void settle()
    {
        const qint64 pid = server.process.processId();
        for (int quiet = 0, rounds = 0; quiet < 3 && rounds < 100; ++rounds) {
            const double before = serverCpuMs(pid);
            QThread::msleep(200);
            quiet = serverCpuMs(pid) - before < 1 ? quiet + 1 : 0;
        }
    }

    static QByteArray wait(QNetworkReply *reply)
    {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        return reply->readAll();
    }

    QByteArray read(const QByteArray &board)
    {
        QNetworkRequest request(QUrl(QString::fromUtf8(server.url + "/rest/v1/planner_cards?select=*&board_id=eq."
                                                       + board)));
        request.setRawHeader("apikey", server.key);
        request.setRawHeader("Authorization", "Bearer " + token);
        return wait(network.get(request));
    }

    // The plain way: the same rows' JSON, as the same user, taken row by row.
    qint64 readPlainly(const QByteArray &board)
    {
        PQclear(PQexec(db, "BEGIN"));
        const char *settings[] = {userId.constData()};
        PQclear(PQexecParams(db,
                             "SELECT set_config('role', 'authenticated', true), "
                             "set_config('request.jwt.claim.sub', $1, true)",
                             1, nullptr, settings, nullptr, nullptr, 0));
        const char *params[] = {board.constData()};
        PQsendQueryParams(db,
                          "SELECT row_to_json(_r)::text FROM (SELECT * FROM public.planner_cards "
                          "WHERE board_id = $1::uuid) _r",
                          1, nullptr, params, nullptr, nullptr, 0);
        PQsetSingleRowMode(db);
        qint64 bytes = 0;
        while (PGresult *row = PQgetResult(db)) {
            if (PQresultStatus(row) == PGRES_SINGLE_TUPLE)
                bytes += PQgetlength(row, 0, 0);
            PQclear(row);
        }
        PQclear(PQexec(db, "COMMIT"));
        return bytes;
    }

};

void BM_LargeBoardRead(benchmark::State &state)
{
    Fixture *f = Fixture::instance(state);
    if (!f)
        return;
    const QByteArray board = f->boards.value(int(state.range(0)));
    const qint64 pid = f->server.process.processId();
    std::vector<double> serverMs, limitMs, ratios, wallMs;
    qint64 size = 0;
    for (auto _ : state) {
        const double serverBefore = serverCpuMs(pid);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kReadsPerRepetition; ++i)
            size = f->read(board).size();
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double server = (serverCpuMs(pid) - serverBefore) / kReadsPerRepetition;
        const double limitBefore = ownCpuMs();
        for (int i = 0; i < kReadsPerRepetition; ++i)
            f->readPlainly(board);
        const double limit = (ownCpuMs() - limitBefore) / kReadsPerRepetition;
        serverMs.push_back(server);
        limitMs.push_back(limit);
        ratios.push_back(limit > 0 ? server / limit : 0);
        wallMs.push_back(wall / kReadsPerRepetition);
    }
    const auto median = [](std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    state.counters["ratio"] = median(ratios);
    state.counters["server_cpu_ms"] = median(serverMs);
    state.counters["limit_cpu_ms"] = median(limitMs);
    state.counters["read_ms"] = median(wallMs);
    state.counters["MiB"] = double(size) / (1024 * 1024);
}
BENCHMARK(BM_LargeBoardRead)->Arg(1000)->Arg(5000)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

OLVAR_CORE_BENCHMARK_MAIN()
