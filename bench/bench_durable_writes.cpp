// What keeping a user's data durably costs: the local backend as users run it (PostgreSQL's durable
// defaults: fsync, full-page writes and synchronous commit on) against the same backend on a
// throwaway cluster with the three off, as the tests run it. Both are started by
// scripts/local-backend.sh from this build, each in a state folder of its own.
//
// BM_CardEdits: a card's title edited N times in a row over REST (one PATCH, one commit each, as
// the application sends an edit), N = 1, 10 and 100. "ms_per_write" and "limit_ms_per_write" are
// the wall time of one edit, durable and throwaway; "ratio" is their quotient.
// BM_Start: the script's start of a stopped backend (database, then server) until it answers,
// durable against throwaway; "start_ms", "limit_start_ms", "ratio".
// Both interleave the two backends in every repetition, so both see the same machine load.

#include "CoreBenchmarkMain.h"
#include "RatioToLimit.h"
#include "SharedFixture.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>
#include <utility>
#include <vector>

namespace {

QString script()
{
    return QStringLiteral(OLVAR_SOURCE_DIR "/scripts/local-backend.sh");
}

// The script's exit code and what it said.
std::pair<int, QByteArray> runScript(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(script(), arguments);
    if (!process.waitForFinished(180000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

// One local backend in a state folder of its own, with a user, a board and a card on it.
struct Backend
{
    bool throwaway = false;
    QTemporaryDir state;
    QString url;
    QByteArray key;
    QByteArray token;
    QString card;

    ~Backend() { runScript({QStringLiteral("stop"), state.path()}); }

    QString start()
    {
        QStringList arguments{QStringLiteral("start")};
        if (throwaway)
            arguments << QStringLiteral("--throwaway");
        arguments << QStringLiteral(OLVAR_BUILD_DIR) << state.path();
        const auto [code, said] = runScript(arguments);
        if (code != 0)
            return QString::fromUtf8(said);
        QFile file(state.filePath(QStringLiteral("info.json")));
        file.open(QIODevice::ReadOnly);
        const QJsonObject info = QJsonDocument::fromJson(file.readAll()).object();
        url = info.value(QStringLiteral("url")).toString();
        key = info.value(QStringLiteral("publishableKey")).toString().toUtf8();
        database = info.value(QStringLiteral("databaseUrl")).toString().toUtf8();
        return url.isEmpty() ? QStringLiteral("no address in info.json") : QString();
    }

    QString stop() { return runScript({QStringLiteral("stop"), state.path()}).first == 0 ? QString() : "stop failed"; }

    QString seed()
    {
        const QByteArray credentials = R"({"email":"durable@olvar.test","password":"a long password"})";
        if (send("POST", "/auth/v1/signup", credentials).first != 200)
            return QStringLiteral("sign-up failed");
        sql("UPDATE auth.users SET email_confirmed_at = now()");
        const auto [status, session] = send("POST", "/auth/v1/token?grant_type=password", credentials);
        if (status != 200)
            return QStringLiteral("sign-in failed");
        const QJsonObject object = QJsonDocument::fromJson(session).object();
        token = object.value(QStringLiteral("access_token")).toString().toUtf8();
        const QByteArray user = object.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString().toUtf8();
        const QByteArray board = sql("INSERT INTO public.planner_boards (user_id, title) VALUES ('" + user
                                     + "', 'Main channel') RETURNING id");
        card = QString::fromUtf8(sql("INSERT INTO public.planner_cards (board_id, user_id, title, position, status) "
                                     "VALUES ('" + board + "', '" + user + "', 'Ten lighting tips', 0, 'idea') RETURNING id"));
        return card.isEmpty() ? QStringLiteral("no card") : QString();
    }

    // One edit of the card's title, as the application sends it; its status.
    int edit(int n)
    {
        const QByteArray body = R"({"title":"Ten lighting tips, take )" + QByteArray::number(n) + R"("})";
        return send("PATCH", "/rest/v1/planner_cards?id=eq." + card.toUtf8() + "&select=id", body).first;
    }

private:
    QByteArray database;

    std::pair<int, QByteArray> send(const QByteArray &method, const QByteArray &path, const QByteArray &body)
    {
        static QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(url + QString::fromUtf8(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("apikey", key);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        request.setRawHeader("Prefer", "return=representation");
        QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const std::pair<int, QByteArray> answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                                reply->readAll()};
        reply->deleteLater();
        return answer;
    }

    QByteArray sql(const QByteArray &statement)
    {
        PGconn *conn = PQconnectdb(database.constData());
        PGresult *result = PQexec(conn, statement.constData());
        const QByteArray value = PQntuples(result) > 0 ? QByteArray(PQgetvalue(result, 0, 0)) : QByteArray();
        PQclear(result);
        PQfinish(conn);
        return value;
    }
};

struct Fixture
{
    // As root the script keeps each cluster in a folder of the postgres user's: this one, gone with
    // the run (declared first, so it goes after the backends have stopped).
    QTemporaryDir clusters;
    Backend durable;
    Backend throwaway;

    QString setUp()
    {
        qputenv("OLVAR_LOCAL_BACKEND_CLUSTERS", clusters.filePath(QStringLiteral("clusters")).toUtf8());
        throwaway.throwaway = true;
        for (Backend *backend : {&durable, &throwaway}) {
            if (QString failure = backend->start(); !failure.isEmpty())
                return failure;
            if (QString failure = backend->seed(); !failure.isEmpty())
                return failure;
        }
        return {};
    }
};

// Wall time of `writes` edits in a row, in ms; negative when one was refused.
double editsMs(Backend &backend, int writes)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < writes; ++i) {
        if (backend.edit(i) != 200)
            return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs `measure` on the durable backend and then on the throwaway one in every repetition; the
// medians of both, in ms, or nothing when one failed (the state says why).
template<typename Measure>
std::optional<std::pair<double, double>> interleaved(benchmark::State &state, Measure &&measure, const char *failure)
{
    Fixture *fixture = sharedFixture<Fixture>(state);
    if (!fixture)
        return std::nullopt;
    std::vector<double> durable;
    std::vector<double> limit;
    for (auto _ : state) {
        const double ms = measure(fixture->durable);
        const double limitMs = measure(fixture->throwaway);
        if (ms < 0 || limitMs < 0) {
            state.SkipWithError(failure);
            return std::nullopt;
        }
        durable.push_back(ms);
        limit.push_back(limitMs);
        state.SetIterationTime(ms / 1e3);
    }
    return std::pair{RatioToLimit::median(durable), RatioToLimit::median(limit)};
}

void BM_CardEdits(benchmark::State &state)
{
    const int writes = int(state.range(0));
    const auto medians = interleaved(state, [writes](Backend &backend) { return editsMs(backend, writes); },
                                     "an edit was refused");
    if (!medians)
        return;
    state.counters["ms_per_write"] = medians->first / writes;
    state.counters["limit_ms_per_write"] = medians->second / writes;
    state.counters["ratio"] = medians->second > 0 ? medians->first / medians->second : 0;
}

// A start of a stopped backend, in ms; negative when it failed.
double startMs(Backend &backend)
{
    if (!backend.stop().isEmpty())
        return -1;
    QElapsedTimer timer;
    timer.start();
    if (!backend.start().isEmpty())
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_Start(benchmark::State &state)
{
    const auto medians = interleaved(state, startMs, "a start failed");
    if (!medians)
        return;
    state.counters["start_ms"] = medians->first;
    state.counters["limit_start_ms"] = medians->second;
    state.counters["ratio"] = medians->second > 0 ? medians->first / medians->second : 0;
}

} // namespace

BENCHMARK(BM_CardEdits)->Arg(1)->Arg(10)->Arg(100)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Start)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

OLVAR_CORE_BENCHMARK_MAIN()
