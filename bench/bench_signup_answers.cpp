// How long sign-up takes to answer for an address that already has an account and for a new one,
// with confirmations on (the local backend's default), over plain HTTP to a running local backend
// (OLVAR_LOCAL_BACKEND_INFO names its info file). The two should take the same time, so that the
// answer's timing does not tell which addresses have accounts. Every request goes to 127.0.0.1.
//
// `BM_OwnerSignInUnderSignUpFlood`: an account's owner signs in with the right password while 300
// connections sign up naming the owner's address with strangers' passwords, each costing the
// server a password hash; the limit is the same sign-in in the same repetition with nobody else
// asking. "answered_200" counts the owner's sign-ins that were let in under the flood.
//
// Against the sanitizer build's server on a loaded machine (medians of three runs of 40): a taken
// address 74 ms, a new one 95 ms. Before a taken address's password was hashed too, it answered in
// under a tenth of a new one's time; what is left is the new account's rows and its mail.

#include "SharedFixture.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct SignUpBackend
{
    quint16 port = 0;
    QByteArray key;
    QByteArray takenAddress;
    QByteArray ownerAddress; // confirmed, with the password "bench password"

    QString setUp()
    {
        QFile file(qEnvironmentVariable("OLVAR_LOCAL_BACKEND_INFO"));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("set OLVAR_LOCAL_BACKEND_INFO to a running local backend's info file");
        const QJsonObject info = QJsonDocument::fromJson(file.readAll()).object();
        const QUrl url(info.value(QStringLiteral("url")).toString());
        if (url.host() != QLatin1String("127.0.0.1"))
            return QStringLiteral("the local backend is not on 127.0.0.1");
        port = quint16(url.port());
        key = info.value(QStringLiteral("publishableKey")).toString().toUtf8();
        takenAddress = address("taken");
        if (signUp(takenAddress) != 200)
            return QStringLiteral("the first sign-up failed");
        ownerAddress = address("owner");
        if (signUp(ownerAddress) != 200)
            return QStringLiteral("the owner's sign-up failed");
        PGconn *db = PQconnectdb(info.value(QStringLiteral("databaseUrl")).toString().toUtf8().constData());
        const char *values[] = {ownerAddress.constData()};
        PGresult *confirmed = PQexecParams(db, "UPDATE auth.users SET email_confirmed_at = now() WHERE email = $1", 1,
                                           nullptr, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(confirmed) == PGRES_COMMAND_OK;
        PQclear(confirmed);
        PQfinish(db);
        return ok ? QString() : QStringLiteral("the owner's address could not be confirmed");
    }

    static QByteArray address(const char *kind)
    {
        static int counter = 0;
        return "bench-signup-" + QByteArray(kind) + '-' + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '-'
            + QByteArray::number(++counter) + "@olvar.test";
    }

    // The answer's status, or 0 when the exchange failed.
    int signUp(const QByteArray &email, const QByteArray &password = "bench password") const
    {
        return post("/auth/v1/signup", email, password);
    }

    int signIn(const QByteArray &email) const
    {
        return post("/auth/v1/token?grant_type=password", email, "bench password");
    }

    int post(const QByteArray &path, const QByteArray &email, const QByteArray &password) const
    {
        const QByteArray body = R"({"email":")" + email + R"(","password":")" + password + R"("})";
        const QByteArray request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\napikey: "
            + key + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n\r\n" + body;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QByteArray answer;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof(peer)) == 0
            && ::send(fd, request.constData(), size_t(request.size()), 0) == request.size()) {
            char chunk[4096];
            for (ssize_t got; (got = ::recv(fd, chunk, sizeof(chunk), 0)) > 0;)
                answer.append(chunk, got);
        }
        ::close(fd);
        return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
    }
};

void signUpTimed(benchmark::State &state, bool taken)
{
    SignUpBackend *backend = sharedFixture<SignUpBackend>(state);
    if (!backend)
        return;
    for (auto _ : state) {
        const QByteArray email = taken ? backend->takenAddress : SignUpBackend::address("new");
        const auto start = std::chrono::steady_clock::now();
        const int status = backend->signUp(email);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 200) {
            state.SkipWithError("sign-up was refused");
            return;
        }
    }
}

void BM_SignUpTakenAddress(benchmark::State &state)
{
    signUpTimed(state, true);
}

void BM_SignUpNewAddress(benchmark::State &state)
{
    signUpTimed(state, false);
}

double secondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_OwnerSignInUnderSignUpFlood(benchmark::State &state)
{
    SignUpBackend *backend = sharedFixture<SignUpBackend>(state);
    if (!backend)
        return;
    const int crowd = int(state.range(0));
    std::vector<double> calm;
    std::vector<double> flooded;
    int answered = 0;
    int strangersAnswered = 0;
    for (auto _ : state) {
        int calmStatus = 0;
        calm.push_back(secondsOf([&] { calmStatus = backend->signIn(backend->ownerAddress); }));
        if (calmStatus != 200) {
            state.SkipWithError("the owner's calm sign-in was refused");
            return;
        }
        std::atomic<int> started = 0;
        std::atomic<int> done = 0;
        std::vector<std::thread> strangers;
        for (int i = 0; i < crowd; ++i) {
            strangers.emplace_back([&, i] {
                ++started;
                backend->signUp(backend->ownerAddress, "stranger " + QByteArray::number(i));
                ++done;
            });
        }
        while (started < crowd)
            std::this_thread::yield();
        // The owner comes while the strangers' hashes are being made, not after them.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int status = 0;
        flooded.push_back(secondsOf([&] { status = backend->signIn(backend->ownerAddress); }));
        answered += status == 200 ? 1 : 0;
        strangersAnswered += done;
        for (std::thread &stranger : strangers)
            stranger.join();
    }
    state.counters["calm_ms"] = median(calm) * 1000;
    state.counters["flooded_ms"] = median(flooded) * 1000;
    state.counters["ratio"] = median(calm) > 0 ? median(flooded) / median(calm) : 0;
    state.counters["answered_200"] = answered;
    state.counters["tries"] = double(flooded.size());
    // Sign-ups already answered when the owner's was: low means the owner did not wait for them.
    state.counters["strangers_before_owner"] = flooded.empty() ? 0 : double(strangersAnswered) / double(flooded.size());
}

} // namespace

BENCHMARK(BM_OwnerSignInUnderSignUpFlood)->Arg(300)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SignUpTakenAddress)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignUpNewAddress)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
