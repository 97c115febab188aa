// Reading one board's 200 cards through the backend client and the local backend, against the
// same SELECT over libpq; and the time from a committed change to its delivery at 50 realtime
// subscribers. Needs a running local backend (OLVAR_LOCAL_BACKEND_INFO names its info file).

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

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

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace {

constexpr int kCards = 200;
constexpr int kSubscribers = 50;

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
    QString boardId;
    PGconn *db = nullptr;

    static Fixture *instance(benchmark::State &state)
    {
        static std::unique_ptr<Fixture> fixture;
        static QString failure;
        if (!fixture && failure.isEmpty()) {
            try {
                fixture = std::make_unique<Fixture>();
                failure = fixture->setUp();
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            if (!failure.isEmpty())
                fixture.reset();
        }
        if (!fixture)
            state.SkipWithError(failure.toUtf8().constData());
        return fixture.get();
    }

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
        boardId = await(client->from(QStringLiteral("planner_boards"))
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
        for (int i = 0; i < kCards; ++i) {
            cards.append(
                QJsonObject{{QStringLiteral("board_id"), boardId},
                            {QStringLiteral("user_id"), userId},
                            {QStringLiteral("title"), QStringLiteral("Card %1").arg(i)},
                            {QStringLiteral("script"), QStringLiteral("<p>Some script text for card %1.</p>").arg(i)},
                            {QStringLiteral("position"), i}});
        }
        await(client->from(QStringLiteral("planner_cards")).insert(cards).execute());
        return {};
    }

    ~Fixture()
    {
        if (db)
            PQfinish(db);
    }
};

// The board's cards, every field read once, as a caller of libpq would.
void readBoard(benchmark::State &state, PGconn *db, const QByteArray &board)
{
    const char *params[] = {board.constData()};
    PGresult *result = PQexecParams(db,
                                    "select * from public.planner_cards where board_id = $1 "
                                    "order by position asc nulls last",
                                    1, nullptr, params, nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != kCards)
        state.SkipWithError("libpq read failed");
    qsizetype bytes = 0;
    for (int r = 0; r < PQntuples(result); ++r) {
        for (int c = 0; c < PQnfields(result); ++c)
            bytes += PQgetlength(result, r, c);
    }
    benchmark::DoNotOptimize(bytes);
    PQclear(result);
}

void BM_BoardReadThroughClient(benchmark::State &state)
{
    Fixture *f = Fixture::instance(state);
    if (!f)
        return;
    for (auto _ : state) {
        const RestResponse answer
            = await(f->client->from(QStringLiteral("planner_cards"))
                        .select()
                        .eq(QStringLiteral("board_id"), f->boardId)
                        .order(QStringLiteral("position"), SortDirection::Ascending, NullsOrder::Last)
                        .execute());
        const QJsonArray rows = answer.json().toArray();
        if (rows.size() != kCards)
            state.SkipWithError("wrong number of cards");
        benchmark::DoNotOptimize(rows);
    }
}

void BM_BoardReadThroughLibpq(benchmark::State &state)
{
    Fixture *f = Fixture::instance(state);
    if (!f)
        return;
    const QByteArray board = f->boardId.toUtf8();
    for (auto _ : state) {
        readBoard(state, f->db, board);
    }
}

// The same SELECT as the backend runs it for a user: in a transaction, as the request role,
// with the caller's claims, so that row-level security filters every row.
void BM_BoardReadThroughLibpqUnderRowSecurity(benchmark::State &state)
{
    Fixture *f = Fixture::instance(state);
    if (!f)
        return;
    const QByteArray board = f->boardId.toUtf8();
    const QByteArray claims = QJsonDocument(QJsonObject{{QStringLiteral("sub"), f->userId},
                                                        {QStringLiteral("role"), QStringLiteral("authenticated")}})
                                  .toJson(QJsonDocument::Compact);
    const char *claimParams[] = {claims.constData()};
    for (auto _ : state) {
        PQclear(PQexec(f->db, "begin; set local role authenticated"));
        PQclear(PQexecParams(f->db, "select set_config('request.jwt.claims', $1, true)", 1, nullptr, claimParams,
                             nullptr, nullptr, 0));
        readBoard(state, f->db, board);
        PQclear(PQexec(f->db, "commit"));
    }
}

// Manual time: from the commit of an inserted card (through libpq, as another writer would) to
// its arrival at the last of 50 subscribed clients.
void BM_ChangeDeliveryTo50Subscribers(benchmark::State &state)
{
    Fixture *f = Fixture::instance(state);
    if (!f)
        return;
    std::vector<std::unique_ptr<BackendClient>> subscribers;
    int delivered = 0;
    for (int i = 0; i < kSubscribers; ++i) {
        auto client = std::make_unique<BackendClient>(settingsFor(f->info));
        await(client->auth()->signInWithPassword(f->email, f->password));
        RealtimeChannel *channel = client->realtime()->channel(QStringLiteral("bench-%1").arg(i));
        channel->onPostgresChanges({PostgresChangeEvent::Insert, QStringLiteral("public"),
                                    QStringLiteral("planner_cards"),
                                    PostgresChangeFilter::eqFilter(QStringLiteral("board_id"), f->boardId)},
                                   [&delivered](const PostgresChange &) { ++delivered; });
        await(subscribed(channel));
        subscribers.push_back(std::move(client));
    }
    const QByteArray board = f->boardId.toUtf8();
    const QByteArray user = f->userId.toUtf8();
    const char *params[] = {board.constData(), user.constData()};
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
        while (delivered < kSubscribers) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
            if (clock.elapsed() > 30'000) {
                state.SkipWithError("not every subscriber got the change");
                break;
            }
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    PQclear(PQexec(f->db, "delete from public.planner_cards where title = 'delivered'"));
}

} // namespace

BENCHMARK(BM_BoardReadThroughClient)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardReadThroughLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardReadThroughLibpqUnderRowSecurity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeDeliveryTo50Subscribers)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
