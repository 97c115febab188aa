/*
 * Runs the server program as a child process for as long as the object lives and sends HTTP
 * requests to it. The constructor blocks until the server prints its first line and takes the
 * address from that JSON, which call() then puts before each path. A start that failed shows only
 * as an empty url, so check it before the first call. stop() ends the process and returns its
 * output; the destructor calls it too.
 */
#pragma once

#include "tests/LocalBackend/BackendFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

// The web API on its own (olvar-local-backend --web-api-only), started as a deployment starts it.
class StandaloneWebApi
{
public:
    struct Settings
    {
        QByteArray databaseUrl;
        QString secretFile; // the auth issuer's signing secret
        QString mediaDir; // shared with whatever serves it at publicUrl
        QString mailDir;
        QString publicUrl;
    };

    explicit StandaloneWebApi(const Settings &settings)
    {
        m_process.setProgram(qEnvironmentVariable("OLVAR_LOCAL_BACKEND_PROGRAM"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("OLVAR_LOCAL_BACKEND_DATABASE", QString::fromUtf8(settings.databaseUrl));
        m_process.setProcessEnvironment(environment);
        m_process.setArguments({"--web-api-only", "--jwt-secret-file", settings.secretFile, "--media-dir",
                                settings.mediaDir, "--mail-dir", settings.mailDir, "--public-url", settings.publicUrl,
                                "--port", "0"});
        m_process.start();
        m_process.waitForStarted();
        (void)QTest::qWaitFor([this] { return m_process.canReadLine() || m_process.state() != QProcess::Running; },
                              30000);
        // If the process ended early or 30 seconds passed without a line, there is nothing to
        // parse, and ready and url stay empty.
        ready = QJsonDocument::fromJson(m_process.readLine()).object();
        url = ready.value("webApiUrl").toString();
    }
    ~StandaloneWebApi() { stop(); }
    StandaloneWebApi(const StandaloneWebApi &) = delete;
    StandaloneWebApi &operator=(const StandaloneWebApi &) = delete;

    // Everything the server wrote, once it has ended.
    QByteArray stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished();
        }
        // Added to what earlier calls collected, so stopping twice returns the same text. The
        // ready line is missing from it because the constructor has read it.
        return m_output += m_process.readAllStandardOutput() + m_process.readAllStandardError();
    }

    BackendFixture::Reply call(const QByteArray &method, const QString &path, const QByteArray &token,
                               const QByteArray &body = {}, QList<QPair<QByteArray, QByteArray>> headers = {}) const
    {
        // An empty token sends no Authorization header at all.
        if (!token.isEmpty())
            headers.append({"Authorization", "Bearer " + token});
        return BackendFixture::request(method, url + path, body, headers);
    }

    QJsonObject ready; // the line it prints once listening
    QString url;

private:
    QProcess m_process;
    QByteArray m_output;
};
