// How long sign-up takes to answer for an address that already has an account and for a new one,
// with confirmations on (the local backend's default), over plain HTTP to a running local backend
// (OLVAR_LOCAL_BACKEND_INFO names its info file). The two should take the same time, so that the
// answer's timing does not tell which addresses have accounts. Every request goes to 127.0.0.1.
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

#include <chrono>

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
        return signUp(takenAddress) == 200 ? QString() : QStringLiteral("the first sign-up failed");
    }

    static QByteArray address(const char *kind)
    {
        static int counter = 0;
        return "bench-signup-" + QByteArray(kind) + '-' + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '-'
            + QByteArray::number(++counter) + "@olvar.test";
    }

    // The answer's status, or 0 when the exchange failed.
    int signUp(const QByteArray &email) const
    {
        const QByteArray body = R"({"email":")" + email + R"(","password":"bench password"})";
        const QByteArray request = "POST /auth/v1/signup HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\napikey: "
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

} // namespace

BENCHMARK(BM_SignUpTakenAddress)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignUpNewAddress)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
