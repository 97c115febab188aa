#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace LocalBackend {

// Everything the server is told at start. Secrets come from the environment only, never from the
// command line, where other local users could read them.
struct Config
{
    QByteArray databaseUrl;
    quint16 port = 0;
    quint16 mediaPort = 0; // the https media host
    QString dataDir;
    QString mailDir;
    QString mediaDir;
    QString sqlDir;
    QString siteUrl; // empty: the server's own address
    QString infoFile; // written once listening: where and how to reach us
    // The product's web API alone, in front of a hosted deployment's database and auth service: no
    // schema, REST, auth or realtime of its own. Its callers' tokens are checked with the secret in
    // jwtSecretFile; uploads are answered with addresses under publicUrl, where a front serves the
    // media folder.
    bool webApiOnly = false;
    QString jwtSecretFile;
    QString publicUrl;
    bool confirmEmail = true;
    bool requireCaptcha = false;
    // Failed sign-ins an account may have before its sign-ins ask for the human check (0: never).
    int signInFailuresAllowed = 5;
    // Bodies are refused past these, before they are read: rows and procedures, sign-in and account
    // requests, and the web API (which takes uploads).
    qint64 maxBodyBytes = 1024 * 1024;
    qint64 maxAuthBodyBytes = 64 * 1024;
    // Uploads have limits of their own (a recording, a picture); other web API calls send forms.
    qint64 maxWebApiBodyBytes = 1024 * 1024;
    // A read whose answer would be larger is refused, so that one request cannot make the server
    // hold and send an unbounded answer (0: no limit).
    qint64 maxAnswerBytes = 64 * 1024 * 1024;
    // What all answers being built or sent may hold together; past it a large read is refused with
    // 503 until others are sent (0: no limit).
    qint64 answerMemoryBytes = 256 * 1024 * 1024;
    // What the bodies of requests being read or waiting to be served may hold together; past it a
    // body over 64 KiB is refused with 503 from its header (0: no limit).
    qint64 bodyMemoryBytes = 256 * 1024 * 1024;
    // Requests one caller (a session, or an address without one) runs at once; the rest wait.
    int requestsPerCaller = 4;
    // Every statement of a request is cancelled past this (0: never).
    int statementTimeoutMs = 10000;
    int workers = 16;
    // Workers a caller's second and later requests at once may not take, kept for callers that
    // come later (unset: a quarter of the workers).
    std::optional<int> reservedWorkers;
    qint64 accessTokenSeconds = 3600;
    std::optional<QByteArray> jwtSecret;
    std::optional<QString> publishableKey;
    // One table, view or procedure left out of what requests can reach, as on a backend that
    // does not have it yet.
    std::optional<QString> hiddenObject;

    // Reads the command line; returns an error text for a bad or missing setting.
    static std::optional<QString> parse(const QStringList &arguments, Config &config);
    static QString usage();
    // reservedWorkers as it applies: always leaving at least one worker to share.
    int workersKeptFree() const;
};

} // namespace LocalBackend
