// Reading one board's cards through the backend client and the local backend, at 0 to 5,000 cards,
// against PostgreSQL making the same JSON rows under the same row-level security, fetched over
// libpq in one round trip and joined into the same array (the limit: the same rows, the same JSON,
// only without the HTTP server and the client library). Each repetition reads once each way, one right after the other, so
// both see the same load; "ratio" is the median of those paired ratios, beside the median
// absolute times per read ("read_ms", "limit_ms"). "server_added_ms" is the median of what plain
// HTTP to the server takes over the limit: at 0 cards, the fixed cost the server adds to every
// request (parsing, the hand-offs between its threads, the answer's framing); 50 clients reading at once against 50 libpq connections; and the time
// from a committed change to its delivery at the last of 1 to 200 realtime subscribers, against a
// limit of 25 ms. Needs a running local backend (OLVAR_LOCAL_BACKEND_INFO names its info file).

#include "OlvarCore/Process/AllocatorSettings.h"
#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include "SharedFixture.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QThread>
#include <QUuid>

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The empty board shows the fixed cost of a request: no rows, only the trip through the server.
const QList<int> kBoardSizes = {0, 5, 50, 200, 1000, 5000};
constexpr double kDeliveryLimitMs = 25;

struct Info
{
    QUrl url;
    QString key;
    QString mailDir;
    QByteArray databaseUrl;
};

std::optional<Info> readInfo()
{
    QFile file(qEnvironmentVariable("OLVAR_LOCAL_BACKEND_INFO"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    return Info{QUrl(o.value(QStringLiteral("url")).toString()), o.value(QStringLiteral("publishableKey")).toString(),
                o.value(QStringLiteral("mailDir")).toString(),
                o.value(QStringLiteral("databaseUrl")).toString().toUtf8()};
}

void spinUntil(const bool &done)
{
    // Sleep in the event loop rather than spin, so the client does not take a core from the server.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

template<typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error, bool &done)
{
    try {
        result = co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

template<typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    runInto(std::move(task), result, error, done);
    spinUntil(done);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

QCoro::Task<bool> subscribed(RealtimeChannel *channel)
{
    co_await channel->subscribe();
    co_return true;
}

BackendClientSettings settingsFor(const Info &info)
{
    BackendClientSettings s;
    s.url = info.url;
    s.publishableKey = info.key;
    s.auth.autoRefreshToken = false;
    return s;
}

QString confirmationLink(const Info &info, const QString &email)
{
    for (int tries = 0; tries < 200; ++tries) {
        const QDir dir(info.mailDir);
        for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject mail = QJsonDocument::fromJson(file.readAll()).object();
            if (mail.value(QStringLiteral("to")).toString().compare(email, Qt::CaseInsensitive) == 0)
                return mail.value(QStringLiteral("link")).toString();
        }
        QThread::msleep(50);
    }
    return {};
}

// One confirmed user, one board of 200 cards, shared by every benchmark.
struct Fixture
{
    Info info;
    QString email;
    QString password = QStringLiteral("bench password 1");
    std::unique_ptr<BackendClient> client;
    QString userId;
    QHash<int, QString> boards; // card count → board id
    PGconn *db = nullptr;

    static Fixture *instance(benchmark::State &state) { return sharedFixture<Fixture>(state); }

    QString setUp()
    {
        const std::optional<Info> read = readInfo();
        if (!read)
            return QStringLiteral("no local backend: set OLVAR_LOCAL_BACKEND_INFO");
        info = *read;
        db = PQconnectdb(info.databaseUrl.constData());
        if (PQstatus(db) != CONNECTION_OK)
            return QStringLiteral("libpq: cannot connect");

        client = std::make_unique<BackendClient>(settingsFor(info));
        email = QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::Id128).left(12)
            + QStringLiteral("@example.test");
        const SignUpResult signUp = await(client->auth()->signUp(email, password));
        if (!signUp.session) {
            QNetworkAccessManager browser;
            QNetworkRequest request{QUrl(confirmationLink(info, email))};
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
            QNetworkReply *reply = browser.get(request);
            bool done = false;
            QObject::connect(reply, &QNetworkReply::finished, [&done] { done = true; });
            spinUntil(done);
            reply->deleteLater();
            await(client->auth()->signInWithPassword(email, password));
        }
        userId = client->auth()->currentSession()->user.id;
        for (int size : kBoardSizes) {
            const QString boardId = await(client->from(QStringLiteral("planner_boards"))
                                              .insert(QJsonObject{{QStringLiteral("title"), QStringLiteral("Bench")},
                                                                  {QStringLiteral("user_id"), userId}})
                                              .returning(Returning::Representation)
                                              .select(QStringLiteral("id"))
                                              .single()
                                              .execute())
                                        .json()
                                        .toObject()
                                        .value(QStringLiteral("id"))
                                        .toString();
            QJsonArray cards;
            for (int i = 0; i < size; ++i) {
                cards.append(QJsonObject{
                    {QStringLiteral("board_id"), boardId},
                    {QStringLiteral("user_id"), userId},
                    {QStringLiteral("title"), QStringLiteral("Card %1").arg(i)},
                    {QStringLiteral("script"), QStringLiteral("<p>Some script text for card %1.</p>").arg(i)},
                    {QStringLiteral("position"), i}});
            }
            if (!cards.isEmpty())
                await(client->from(QStringLiteral("planner_cards")).insert(cards).execute());
            boards.insert(size, boardId);
        }
        return {};
    }

    ~Fixture()
    {
        if (db)
            PQfinish(db);
    }
};

QByteArray claimsOf(const Fixture &f)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("sub"), f.userId},
                                     {QStringLiteral("role"), QStringLiteral("authenticated")}})
        .toJson(QJsonDocument::Compact);
}

// The limit: the server's own work done the plain way. PostgreSQL turns each card into its JSON
// text under the caller's row-level security, as the server's statement does, libpq fetches the
// rows in one round trip (the statements pipelined up to one sync) as one plain result, and the
// rows are joined into the same JSON array the server answers with. (Asking PostgreSQL for the
// whole array with json_agg would be slower than the server's own statement, not the same work.)
qsizetype readBoardAsJson(PGconn *db, const QByteArray &board, const QByteArray &claims, const QByteArray &sub)
{
    PQenterPipelineMode(db);
    const char *claimParams[] = {claims.constData(), sub.constData()};
    const char *boardParams[] = {board.constData()};
    PQsendQueryParams(db, "begin read only", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsendQueryParams(db,
                      "select set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true), "
                      "set_config('request.jwt.claim.sub', $2, true)",
                      2, nullptr, claimParams, nullptr, nullptr, 0);
    PQsendQueryParams(db,
                      "select row_to_json(c)::text from (select * from public.planner_cards "
                      "where board_id = $1 order by position asc nulls last) c",
                      1, nullptr, boardParams, nullptr, nullptr, 0);
    PQsendQueryParams(db, "commit", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQpipelineSync(db);
    QByteArray answer;
    for (int statement = 0; statement < 4; ++statement) {
        while (PGresult *result = PQgetResult(db)) {
            if (statement == 2 && PQresultStatus(result) == PGRES_TUPLES_OK) {
                const int rows = PQntuples(result);
                qsizetype size = 2;
                for (int row = 0; row < rows; ++row)
                    size += PQgetlength(result, row, 0) + 1;
                answer.reserve(size);
                answer.append('[');
                for (int row = 0; row < rows; ++row) {
                    if (row > 0)
                        answer.append(',');
                    answer.append(PQgetvalue(result, row, 0), PQgetlength(result, row, 0));
                }
                answer.append(']');
            }
            PQclear(result);
        }
    }
    PGresult *sync = PQgetResult(db);
    PQclear(sync);
    PQexitPipelineMode(db);
    benchmark::DoNotOptimize(answer.constData());
    return answer.size();
}

qsizetype readBoardThroughClient(Fixture &f, const QString &board)
{
    const RestResponse answer = await(f.client->from(QStringLiteral("planner_cards"))
                                          .select()
                                          .eq(QStringLiteral("board_id"), board)
                                          .order(QStringLiteral("position"), SortDirection::Ascending, NullsOrder::Last)
                                          .execute());
    return answer.json().toArray().size();
}

// The board read's path and query, as the client library sends it.
QString boardReadTarget(const QString &board)
{
    return QStringLiteral("/rest/v1/planner_cards?select=*&board_id=eq.") + board
        + QStringLiteral("&order=position.asc.nullslast");
}

// The same read as one plain HTTP/1.1 request on a kept connection, without the client library:
// the server's own share of a read.
class PlainHttp
{
public:
    PlainHttp(const Info &info, const QString &token, const QString &board)
    {
        m_request = "GET " + boardReadTarget(board).toUtf8() + " HTTP/1.1\r\nHost: " + info.url.authority().toUtf8()
            + "\r\napikey: " + info.key.toUtf8() + "\r\nAuthorization: Bearer " + token.toUtf8()
            + "\r\nAccept: application/json\r\n\r\n";
        m_socket.connectToHost(info.url.host(), quint16(info.url.port()));
        m_socket.waitForConnected(5000);
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    // The answer's body size, or -1 when no whole answer came.
    qsizetype read()
    {
        m_socket.write(m_request);
        QByteArray received;
        qsizetype headerEnd = -1;
        qsizetype length = -1;
        while (headerEnd < 0 || received.size() < headerEnd + 4 + length) {
            if (!m_socket.bytesAvailable() && !m_socket.waitForReadyRead(10000))
                return -1;
            received += m_socket.readAll();
            if (headerEnd < 0 && (headerEnd = received.indexOf("\r\n\r\n")) >= 0) {
                const qsizetype at = received.toLower().indexOf("content-length:");
                if (at < 0 || at > headerEnd)
                    return -1;
                length = received.mid(at + 15, received.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            }
        }
        return length;
    }

private:
    QTcpSocket m_socket;
    QByteArray m_request;
};

// The same read through Qt's network access manager alone, without the client library: what any
// Qt program pays for Qt's HTTP thread.
class QtHttp
{
public:
    QtHttp(const Info &info, const QString &token, const QString &board)
        : m_request(info.url.resolved(QUrl(boardReadTarget(board))))
    {
        m_request.setRawHeader("apikey", info.key.toUtf8());
        m_request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        m_request.setRawHeader("Accept", "application/json");
    }

    qsizetype read()
    {
        QNetworkReply *reply = m_network.get(m_request);
        bool done = false;
        QObject::connect(reply, &QNetworkReply::finished, [&done] { done = true; });
        spinUntil(done);
        const qsizetype size = reply->readAll().size();
        delete reply;
        return size;
    }

private:
    QNetworkAccessManager m_network;
    QNetworkRequest m_request;
};

// Each iteration reads the board once through the client, once over plain HTTP, once through Qt's
// network access manager alone and once as the limit, so all see the same machine load; the
// counters give each one's mean and the ratios to the limit ("ratio" for the client,
// "server_ratio" for plain HTTP, "qt_http_ratio" for Qt's HTTP without the client library).
void BM_BoardRead(benchmark::State &state)
{
    Fixture *f = Fixture::instance(state);
    if (!f)
        return;
    const int size = int(state.range(0));
    const QString board = f->boards.value(size);
    const QByteArray boardText = board.toUtf8();
    const QByteArray claims = claimsOf(*f);
    const QByteArray sub = f->userId.toUtf8();
    // Warm both paths the same way: one untimed read each.
    readBoardThroughClient(*f, board);
    PlainHttp plain(f->info, f->client->auth()->currentSession()->accessToken, board);
    plain.read();
    QtHttp qt(f->info, f->client->auth()->currentSession()->accessToken, board);
    qt.read();
    readBoardAsJson(f->db, boardText, claims, sub);
    std::vector<double> clientMs;
    std::vector<double> plainMs;
    std::vector<double> qtMs;
    std::vector<double> limitMs;
    // One read's time in ms; a read that answers nothing spoils the run.
    const auto timed = [&state](std::vector<double> &times, const char *failure, const auto &read) {
        QElapsedTimer clock;
        clock.start();
        if (!read())
            state.SkipWithError(failure);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    };
    for (auto _ : state) {
        timed(clientMs, "wrong number of cards", [&] { return readBoardThroughClient(*f, board) == size; });
        timed(plainMs, "no answer over plain HTTP", [&] { return plain.read() > 0; });
        timed(qtMs, "no answer through Qt's HTTP", [&] { return qt.read() > 0; });
        timed(limitMs, "no answer from PostgreSQL",
              [&] { return readBoardAsJson(f->db, boardText, claims, sub) > 0; });
    }
    const auto median = [](std::vector<double> values) {
        if (values.empty())
            return 0.0;
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    // Each repetition's own ratio or difference, so a moment of load spoils one pair, not the median.
    const auto paired = [&](const std::vector<double> &a, const auto &combine) {
        std::vector<double> out;
        for (size_t i = 0; i < a.size() && i < limitMs.size(); ++i)
            out.push_back(combine(a[i], limitMs[i]));
        return median(out);
    };
    const auto ratio = [](double a, double limit) { return limit > 0 ? a / limit : 0; };
    state.counters["read_ms"] = median(clientMs);
    state.counters["limit_ms"] = median(limitMs);
    state.counters["ratio"] = paired(clientMs, ratio);
    state.counters["server_ms"] = median(plainMs);
    state.counters["server_ratio"] = paired(plainMs, ratio);
    state.counters["server_added_ms"] = paired(plainMs, [](double a, double limit) { return a - limit; });
    state.counters["qt_http_ratio"] = paired(qtMs, ratio);
}

// 50 clients read the 200-card board at once, each starting its next read when one ends, against
// 50 libpq connections on threads of their own doing the same reads; throughput in reads/s.
void BM_ConcurrentBoardReads(benchmark::State &state)
{
    Fixture *f = Fixture::instance(state);
    if (!f)
        return;
    constexpr int clients = 50;
    constexpr int readsPerClient = 10;
    const QString board = f->boards.value(200);
    std::vector<std::unique_ptr<BackendClient>> readers;
    for (int i = 0; i < clients; ++i) {
        auto client = std::make_unique<BackendClient>(settingsFor(f->info));
        await(client->auth()->signInWithPassword(f->email, f->password));
        readers.push_back(std::move(client));
    }
    std::vector<PGconn *> connections;
    for (int i = 0; i < clients; ++i)
        connections.push_back(PQconnectdb(f->info.databaseUrl.constData()));
    const QByteArray boardText = board.toUtf8();
    const QByteArray claims = claimsOf(*f);
    const QByteArray sub = f->userId.toUtf8();
    double clientRate = 0;
    double limitRate = 0;
    for (auto _ : state) {
        int finished = 0;
        QElapsedTimer clock;
        clock.start();
        for (auto &reader : readers) {
            BackendClient *client = reader.get();
            [](BackendClient *c, QString b, int reads, int &done) -> QCoro::Task<void> {
                for (int i = 0; i < reads; ++i)
                    co_await c->from(QStringLiteral("planner_cards"))
                        .select()
                        .eq(QStringLiteral("board_id"), b)
                        .execute();
                ++done;
            }(client, board, readsPerClient, finished);
        }
        while (finished < clients)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        clientRate = clients * readsPerClient / (double(clock.nsecsElapsed()) / 1e9);
        clock.restart();
        std::vector<std::thread> threads;
        for (PGconn *db : connections) {
            threads.emplace_back([&, db] {
                for (int i = 0; i < readsPerClient; ++i)
                    benchmark::DoNotOptimize(readBoardAsJson(db, boardText, claims, sub));
            });
        }
        for (auto &thread : threads)
            thread.join();
        limitRate = clients * readsPerClient / (double(clock.nsecsElapsed()) / 1e9);
    }
    for (PGconn *db : connections)
        PQfinish(db);
    state.counters["reads_per_s"] = clientRate;
    state.counters["limit_reads_per_s"] = limitRate;
    state.counters["ratio"] = clientRate > 0 ? limitRate / clientRate : 0;
}

// Manual time: from the commit of an inserted card (through libpq, as another writer would) to
// its arrival at the last subscribed client.
void BM_ChangeDelivery(benchmark::State &state)
{
    Fixture *f = Fixture::instance(state);
    if (!f)
        return;
    const int subscriberCount = int(state.range(0));
    const QString boardId = f->boards.value(5);
    std::vector<std::unique_ptr<BackendClient>> subscribers;
    int delivered = 0;
    for (int i = 0; i < subscriberCount; ++i) {
        auto client = std::make_unique<BackendClient>(settingsFor(f->info));
        await(client->auth()->signInWithPassword(f->email, f->password));
        RealtimeChannel *channel = client->realtime()->channel(QStringLiteral("bench-%1").arg(i));
        channel->onPostgresChanges({PostgresChangeEvent::Insert, QStringLiteral("public"),
                                    QStringLiteral("planner_cards"),
                                    PostgresChangeFilter::eqFilter(QStringLiteral("board_id"), boardId)},
                                   [&delivered](const PostgresChange &) { ++delivered; });
        await(subscribed(channel));
        subscribers.push_back(std::move(client));
    }
    const QByteArray board = boardId.toUtf8();
    const QByteArray user = f->userId.toUtf8();
    const char *params[] = {board.constData(), user.constData()};
    double total = 0;
    for (auto _ : state) {
        delivered = 0;
        PGresult *result = PQexecParams(f->db,
                                        "insert into public.planner_cards (board_id, user_id, title, position) "
                                        "values ($1, $2, 'delivered', 1000)",
                                        2, nullptr, params, nullptr, nullptr, 0);
        QElapsedTimer clock;
        clock.start();
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            state.SkipWithError("libpq insert failed");
        PQclear(result);
        // Wait in the event loop: a deadline timer wakes it, so nothing spins while the server works.
        bool late = false;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [&late] { late = true; });
        deadline.start(30'000);
        while (delivered < subscriberCount && !late)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (late)
            state.SkipWithError("not every subscriber got the change");
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["vs_limit"] = total / double(state.iterations()) * 1e3 / kDeliveryLimitMs;
    PQclear(PQexec(f->db, "delete from public.planner_cards where title = 'delivered'"));
}

} // namespace

BENCHMARK(BM_BoardRead)->Arg(0)->Arg(5)->Arg(50)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConcurrentBoardReads)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeDelivery)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The client side runs as it runs in the application.
    AllocatorSettings::apply();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
