// The local backend under a busy team: 200 clients (or 50) on keep-alive connections, as ten signed-in
// users, each client reading its user's board (four in five requests) or renaming one of its cards,
// for 20 seconds; then the same while one of the ten users also floods the server with slow reads
// from 40 more connections over four sessions of its own. "ratio" is the other nine users' 99th
// percentile with the flood over the same without it, "ratio_p50" their median's (target 2 each: a
// flood can leave the slowest answers alone and still slow every other); the absolute
// percentiles, the request counts ("flood_requests": the flood's answered reads) and the server's
// peak memory stand beside it. The server is a process of its own over the running local backend's
// database (OLVAR_LOCAL_BACKEND_INFO names its info file), so its memory is its own. Every request
// goes to 127.0.0.1; each phase stops after its 20 seconds.

#include "OwnBackendServer.h"
#include "Percentile.h"
#include "SharedFixture.h"
#include "tests/Support/ProcessMemory.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Clients are dealt to users by index modulo this number, so 200 clients make 20 per user. User 0
// is the one that floods, and its clients are not timed, which leaves 180 measured.
constexpr int kUsers = 10;
constexpr int kFloodConnections = 40;
constexpr int kFloodSessions = 4;
constexpr int kCardsPerBoard = 20;
// Passed to the slow procedure as its sleep. A flood connection waits for each answer before
// asking again, so it starts at most 40 full-length calls in a 20-second phase.
constexpr double kFloodSeconds = 0.5;
constexpr std::chrono::seconds kPhase{20};
constexpr double kTargetRatio = 2;

using Clock = std::chrono::steady_clock;

// One keep-alive HTTP/1.1 connection to 127.0.0.1, blocking, for one thread.
class Connection
{
public:
    // Nothing is connected here; the first request opens the socket, and so does the first one
    // after a failure.
    explicit Connection(quint16 port)
        : m_port(port)
    { }
    ~Connection() { close(); }
    // The object owns its descriptor, and a copy would close the same one a second time.
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The status of the answer, or 0 when the connection failed (it is opened again next time).
    int request(const QByteArray &method, const QByteArray &target, const QByteArray &headers,
                const QByteArray &body = {}, QByteArray *answer = nullptr)
    {
        if (m_fd < 0 && !open())
            return 0;
        // `headers` must be empty or end in CRLF, because the next header name follows it
        // directly. Content-Length is sent even for an empty body, as 0.
        const QByteArray message = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers
            + "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        if (!writeAll(message)) {
            close();
            return 0;
        }
        // A status of 0 means the answer was cut short or unreadable. The connection is then
        // dropped, since late bytes of that answer would otherwise be read as the start of the
        // next one.
        const int status = readAnswer(answer);
        if (status == 0)
            close();
        return status;
    }

private:
    bool open()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Sends each small request at once instead of letting the kernel hold it back to merge
        // with later data, which would add delay to the measured times.
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Limits each single wait for data to 30 seconds, not the whole answer. When it runs out,
        // recv fails and the request ends with status 0, so a silent server cannot hold a client
        // thread for good.
        timeval timeout{30, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            close();
            return false;
        }
        // Bytes left from an earlier connection must not be parsed as the first answer on this
        // one.
        m_buffer.clear();
        return true;
    }

    // Setting the descriptor to -1 makes a second call harmless and tells request() to open a new
    // connection.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool writeAll(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // The kernel may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a
            // write to a connection the server has closed into an error return instead of a
            // SIGPIPE that would end the benchmark.
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    bool readMore()
    {
        char chunk[16384];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        // 0 means the server closed the connection, a negative value an error or the receive
        // timeout; callers treat them alike.
        if (n <= 0)
            return false;
        m_buffer.append(chunk, n);
        return true;
    }

    // Reads up to the blank line that ends the headers, then as many body bytes as Content-Length
    // names; without that header the body counts as empty. `answer` is written only once the whole
    // body has arrived.
    int readAnswer(QByteArray *answer)
    {
        qsizetype end;
        while ((end = m_buffer.indexOf("\r\n\r\n")) < 0) {
            if (!readMore())
                return 0;
        }
        const QByteArray head = m_buffer.left(end);
        // In "HTTP/1.1 200 OK" the status takes the three characters from index 9.
        const int status = head.mid(9, 3).toInt();
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // The 4 is the blank line's CRLF CRLF: with headers ending at 120 and a body of 300, the
        // answer is complete at 424 bytes.
        while (m_buffer.size() < end + 4 + length) {
            if (!readMore())
                return 0;
        }
        if (answer)
            *answer = m_buffer.mid(end + 4, length);
        // Removes just this answer, so anything received beyond it stays as the start of the next.
        m_buffer.remove(0, end + 4 + length);
        return status;
    }

    quint16 m_port;
    int m_fd = -1;
    QByteArray m_buffer;
};

struct User
{
    QByteArray headers; // apikey and the user's bearer token
    QByteArray board;
    QList<QByteArray> cards;
    // The first entry is the user's own session; only user 0 gets further ones.
    QList<QByteArray> floodHeaders; // one per session the flood comes from
};

struct PhaseResult
{
    // In seconds, one entry per request, failed ones included.
    std::vector<double> othersSeconds; // the nine users' requests
    qint64 floodRequests = 0;
    // Client requests without a 2xx status, those of user 0's ordinary clients included; the
    // flood's calls are not counted here.
    qint64 failures = 0;
};

// The running backend's database and keys, and a server of our own over them.
struct Fixture
{
    OwnBackendServer backend;
    quint16 port = 0;
    QByteArray key;
    PGconn *db = nullptr; // the backend's
    std::vector<User> users;

    static Fixture *instance(benchmark::State &state) { return sharedFixture<Fixture>(state); }

    // Starts the server first, as the database handle, port and key all come from it. Users then
    // sign up over HTTP, while boards and cards are inserted directly through the database
    // connection.
    QString setUp()
    {
        if (const QString failure = backend.start(); !failure.isEmpty())
            return failure;
        db = backend.db;
        // Wrapping pg_sleep in a public function lets the flood reach it through the REST rpc
        // path. CREATE OR REPLACE allows repeated runs on the same database, and PQexec accepts
        // both statements in one string.
        if (!exec("CREATE OR REPLACE FUNCTION public.bench_pressure_sleep(seconds double precision) RETURNS integer "
                  "LANGUAGE sql AS $$ SELECT 1 FROM pg_sleep(seconds) $$; "
                  "GRANT EXECUTE ON FUNCTION public.bench_pressure_sleep(double precision) TO authenticated"))
            return QStringLiteral("cannot make the slow procedure");
        port = quint16(QUrl(QString::fromUtf8(backend.url)).port());
        key = backend.key;

        Connection connection(port);
        for (int u = 0; u < kUsers; ++u) {
            // Sixteen random hex digits keep addresses from clashing with users that earlier runs
            // left in the database.
            const QString email = QStringLiteral("pressure-%1@example.test")
                                      .arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
            QByteArray answer;
            const QByteArray credentials
                = QJsonDocument(QJsonObject{{"email", email}, {"password", "pressure password"}}).toJson(
                    QJsonDocument::Compact);
            if (connection.request("POST", "/auth/v1/signup", "apikey: " + key + "\r\n", credentials, &answer) != 200)
                return QStringLiteral("sign-up failed: %1").arg(QString::fromUtf8(answer));
            const QJsonObject session = QJsonDocument::fromJson(answer).object();
            const QByteArray userId
                = session.value("user").toObject().value("id").toString().toUtf8();
            User user;
            user.headers = "apikey: " + key + "\r\nAuthorization: Bearer "
                + session.value("access_token").toString().toUtf8() + "\r\n";
            user.floodHeaders.append(user.headers);
            // Runs for user 0 only: the sign-up session is already in the list, so three password
            // sign-ins bring it to four, each with a token of its own.
            while (u == 0 && user.floodHeaders.size() < kFloodSessions) {
                if (connection.request("POST", "/auth/v1/token?grant_type=password", "apikey: " + key + "\r\n",
                                       credentials, &answer)
                    != 200)
                    return QStringLiteral("sign-in failed: %1").arg(QString::fromUtf8(answer));
                user.floodHeaders.append("apikey: " + key + "\r\nAuthorization: Bearer "
                                         + QJsonDocument::fromJson(answer)
                                               .object()
                                               .value("access_token")
                                               .toString()
                                               .toUtf8()
                                         + "\r\n");
            }
            user.board = value("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Pressure') "
                               "RETURNING id",
                               {userId});
            for (int c = 0; c < kCardsPerBoard; ++c)
                user.cards.append(value("INSERT INTO public.planner_cards (board_id, user_id, title, position) "
                                        "VALUES ($1::uuid, $2::uuid, $3, $4::integer) RETURNING id",
                                        {user.board, userId, "Card " + QByteArray::number(c), QByteArray::number(c)}));
            users.push_back(user);
        }
        return {};
    }

    bool exec(const char *sql)
    {
        PGresult *result = PQexec(db, sql);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
        return ok;
    }

    QByteArray value(const char *sql, const QList<QByteArray> &params) { return backend.value(sql, params); }

    // `clients` clients for one phase, the first user's flood beside them when asked.
    PhaseResult runPhase(int clients, bool flood)
    {
        PhaseResult result;
        std::mutex mutex;
        // One deadline shared by all threads. It is checked before each request, so one begun just
        // in time still finishes and is counted after it.
        const Clock::time_point end = Clock::now() + kPhase;
        std::atomic<qint64> floodRequests = 0;
        std::atomic<qint64> failures = 0;
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            // `c` is captured by value because the loop changes it while the thread runs. The
            // other captures are references to locals, which stay valid because every thread is
            // joined before the function returns.
            threads.emplace_back([&, c] {
                const User &user = users[std::size_t(c % kUsers)];
                const bool measured = c % kUsers != 0;
                Connection connection(port);
                // Kept per thread so that no lock is taken between requests; the mutex below is
                // needed only for the merge at the end.
                std::vector<double> seconds;
                for (int n = 0; Clock::now() < end; ++n) {
                    const auto start = Clock::now();
                    int status;
                    // Every fifth request is a rename: n = 4, 9, 14 and so on.
                    if (n % 5 == 4) {
                        // With 20 cards and n rising by 5 between renames, a client cycles through
                        // four cards: client 3 takes 7, 12, 17 and 2.
                        const QByteArray &card = user.cards[(c + n) % user.cards.size()];
                        status = connection.request("PATCH", "/rest/v1/planner_cards?id=eq." + card, user.headers,
                                                    R"({"title":"Renamed )" + QByteArray::number(n) + "\"}");
                    } else {
                        status = connection.request("GET",
                                                    "/rest/v1/planner_cards?select=id,title,position&board_id=eq."
                                                        + user.board,
                                                    user.headers);
                    }
                    // This also catches status 0, a connection that failed.
                    if (status < 200 || status >= 300)
                        ++failures;
                    if (measured)
                        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                }
                const std::lock_guard lock(mutex);
                result.othersSeconds.insert(result.othersSeconds.end(), seconds.begin(), seconds.end());
            });
        }
        for (int f = 0; flood && f < kFloodConnections; ++f) {
            threads.emplace_back([&, f] {
                Connection connection(port);
                const QByteArray body = R"({"seconds":)" + QByteArray::number(kFloodSeconds) + "}";
                // Deals the connections out evenly, ten to each of the four sessions.
                const QByteArray &headers = users[0].floodHeaders[f % users[0].floodHeaders.size()];
                while (Clock::now() < end) {
                    connection.request("POST", "/rest/v1/rpc/bench_pressure_sleep", headers, body);
                    ++floodRequests;
                }
            });
        }
        // The results may be read only after this; until then threads still append to them and
        // raise the counters.
        for (auto &thread : threads)
            thread.join();
        result.floodRequests = floodRequests;
        result.failures = failures;
        return result;
    }

};

void BM_OtherUsersUnderAFlood(benchmark::State &state)
{
    // The fixture is shared, so the runs with 50 and 200 clients use the same server, users and
    // cards.
    Fixture *f = Fixture::instance(state);
    if (!f)
        return;
    PhaseResult calm;
    PhaseResult flooded;
    for (auto _ : state) {
        // The calm phase joins all its threads before the flooded one starts, so the two never
        // overlap. Each pass overwrites the results, and the registration below asks for a single
        // iteration.
        calm = f->runPhase(int(state.range(0)), false);
        flooded = f->runPhase(int(state.range(0)), true);
    }
    const double calmP99 = percentile(calm.othersSeconds, 0.99);
    const double floodedP99 = percentile(flooded.othersSeconds, 0.99);
    const double calmP50 = percentile(calm.othersSeconds, 0.5);
    const double floodedP50 = percentile(flooded.othersSeconds, 0.5);
    // percentile() gives 0 when nothing was measured, hence the guard. A calm 8 ms against a
    // flooded 12 ms reports 1.5.
    state.counters["ratio"] = calmP99 > 0 ? floodedP99 / calmP99 : 0;
    state.counters["ratio_p50"] = calmP50 > 0 ? floodedP50 / calmP50 : 0;
    // Only reported beside the ratios; nothing here fails the run when they exceed it.
    state.counters["target"] = kTargetRatio;
    state.counters["p99_calm_ms"] = calmP99 * 1000;
    state.counters["p99_flooded_ms"] = floodedP99 * 1000;
    state.counters["p50_calm_ms"] = calmP50 * 1000;
    state.counters["p50_flooded_ms"] = floodedP50 * 1000;
    state.counters["requests_calm"] = double(calm.othersSeconds.size());
    state.counters["requests_flooded"] = double(flooded.othersSeconds.size());
    state.counters["flood_requests"] = double(flooded.floodRequests);
    state.counters["failures"] = double(calm.failures + flooded.failures);
    state.counters["server_peak_MiB"] = double(ProcessMemory::peak(f->backend.process.processId())) / (1024 * 1024);
}
// 200 clients are a busy team; 50 are the same ten users lighter, which a shared machine can also carry.
BENCHMARK(BM_OtherUsersUnderAFlood)->Arg(50)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

// The library's plain entry: this client process runs without the allocator settings that
// OLVAR_BENCHMARK_MAIN applies.
BENCHMARK_MAIN();
