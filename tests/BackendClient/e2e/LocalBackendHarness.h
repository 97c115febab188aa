/*
 * Lets plain test functions use a running local backend. A JSON file named by an environment
 * variable supplies the addresses and the key, from which the settings of each test client are
 * made. Coroutines are bridged by wrapper tasks that store a result or an exception and raise a
 * flag, while the test spins the event loop until the flag is set. Making a signed-in user joins
 * these parts: sign up, find the mail as a file in the sink's folder, fetch its link, sign in.
 */
#pragma once

// Helpers of the end-to-end suites: where the local backend runs, clients over it, waiting for
// coroutines from a test function, and the mail sink.

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"
#include "Platform/BackendClient/InMemorySessionStorage.h"
#include "tests/Support/AwaitTask.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <exception>
#include <optional>

namespace Harness {

struct LocalBackendInfo
{
    QUrl url;
    QString publishableKey;
    QUrl webApiUrl;
    QString mailDir;
    QString databaseUrl;
    QString dataDir;
};

inline const LocalBackendInfo &info()
{
    // Read once, on the first call; a file that changes later is not noticed by the running test
    // program.
    static const LocalBackendInfo value = [] {
        QFile file(qEnvironmentVariable("OLVAR_LOCAL_BACKEND_INFO"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("The local backend is not running: no %s", qPrintable(file.fileName()));
        const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        return LocalBackendInfo{
            QUrl(o.value(QStringLiteral("url")).toString()),       o.value(QStringLiteral("publishableKey")).toString(),
            QUrl(o.value(QStringLiteral("webApiUrl")).toString()), o.value(QStringLiteral("mailDir")).toString(),
            o.value(QStringLiteral("databaseUrl")).toString(),     o.value(QStringLiteral("dataDir")).toString()};
    }();
    return value;
}

// Short intervals, so that nothing in a test waits for the application's real ones.
inline BackendClientSettings settings()
{
    BackendClientSettings s;
    s.url = info().url;
    s.publishableKey = info().publishableKey;
    s.httpTimeout = std::chrono::seconds(20);
    s.realtime.heartbeatInterval = std::chrono::seconds(3);
    s.realtime.reconnectDelay = std::chrono::milliseconds(500);
    s.realtime.requestTimeout = std::chrono::seconds(5);
    s.realtime.disconnectDelay = std::chrono::milliseconds(300);
    s.realtime.maxReconnectAttempts = 20;
    // Off so that no refresh spends a token behind a test's back; the test of the automatic
    // refresh switches it on for itself.
    s.auth.autoRefreshToken = false;
    return s;
}

// The task is taken by value, so the coroutine's frame keeps it alive while suspended. The other
// parameters are references into the caller, which must stay in scope until done is true. The work
// starts at the call, and goes on even when the returned task is dropped.
template<typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error, bool &done)
{
    try {
        result = co_await std::move(task);
    } catch (...) {
        // Kept for the caller instead of thrown, so that done is set on failure too and the wait
        // ends.
        error = std::current_exception();
    }
    done = true;
}

// A variant of its own, since std::optional<void> cannot exist.
inline QCoro::Task<void> runVoidInto(QCoro::Task<void> task, std::exception_ptr &error, bool &done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

inline void spinUntil(const bool &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done) {
        // Ends the program instead of returning: the unfinished coroutine would otherwise go on to
        // write into variables of a caller that has left.
        if (clock.elapsed() > 60'000)
            qFatal("A backend call did not finish within a minute");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
}

// The backend error the task ends with; a task that succeeds fails the test.
template<typename T>
std::optional<BackendError> awaitError(QCoro::Task<T> task)
{
    try {
        // Other exceptions than BackendError pass through to the test.
        await(std::move(task));
    } catch (const BackendError &e) {
        return e;
    }
    // Empty means the task succeeded; the callers' QVERIFY on the result turns that into a
    // failure.
    return std::nullopt;
}

inline QString newEmail(const QString &tag)
{
    return tag + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12)
        + QStringLiteral("@example.test");
}

// The newest message of the kind to the address, waited for up to ten seconds.
inline QJsonObject waitForMail(const QString &to, const QString &type)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10'000) {
        QJsonObject newest;
        const QDir dir(info().mailDir);
        for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // A file caught half-written does not parse and gives an empty object, which matches
            // no address; the next round reads it again.
            const QJsonObject mail = QJsonDocument::fromJson(file.readAll()).object();
            if (mail.value(QStringLiteral("to")).toString().compare(to, Qt::CaseInsensitive) != 0
                || mail.value(QStringLiteral("type")).toString() != type)
                continue;
            // The times are compared as text, which follows their order as long as they share one
            // fixed-width format and time zone.
            if (newest.isEmpty()
                || mail.value(QStringLiteral("created_at")).toString()
                    > newest.value(QStringLiteral("created_at")).toString())
                newest = mail;
        }
        if (!newest.isEmpty())
            return newest;
        QTest::qWait(50);
    }
    qFatal("No %s mail to %s arrived", qPrintable(type), qPrintable(to));
}

struct PlainAnswer
{
    int status = 0;
    QByteArray location;
    QByteArray body;
};

// One request as a browser would make it, redirects not followed.
inline PlainAnswer fetch(QNetworkAccessManager &network, const QUrl &url, const QByteArray &method = "GET",
                         const QByteArray &formBody = {})
{
    QNetworkRequest request(url);
    // The callers read the Location themselves: it can lead to the application's own scheme, which
    // a network request cannot follow.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!formBody.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = network.sendCustomRequest(request, method, formBody);
    bool done = false;
    QObject::connect(reply, &QNetworkReply::finished, [&done] { done = true; });
    spinUntil(done);
    // Without an HTTP answer the attribute is missing and the status is 0, so the callers' status
    // checks fail.
    PlainAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Location"),
                       reply->readAll()};
    reply->deleteLater();
    return answer;
}

// Confirms the address the way the mail's link does.
inline void confirmEmail(const QString &email)
{
    QNetworkAccessManager network;
    const QJsonObject mail = waitForMail(email, QStringLiteral("signup"));
    const PlainAnswer answer = fetch(network, QUrl(mail.value(QStringLiteral("link")).toString()));
    QVERIFY2(answer.status == 303 || answer.status == 302, QByteArray::number(answer.status).constData());
}

// A confirmed, signed-in user on a fresh client.
inline std::unique_ptr<BackendClient> signedInClient(const QString &tag, QString *emailOut = nullptr,
                                                     const QString &password = QStringLiteral("correct horse 1"))
{
    auto client = std::make_unique<BackendClient>(settings());
    const QString email = newEmail(tag);
    const SignUpResult result = await(client->auth()->signUp(email, password));
    // Sign-in is refused until the address is confirmed, so the mail comes first. A sign-up that
    // already brought a session skips both steps.
    if (!result.session) {
        confirmEmail(email);
        await(client->auth()->signInWithPassword(email, password));
    }
    if (emailOut)
        *emailOut = email;
    return client;
}

} // namespace Harness
