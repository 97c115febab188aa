#pragma once

#include "LocalBackendHarness.h"

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

namespace Harness {

// A server program of the test's own over the fixture's database: it can be stopped and started
// again on the same port and with the same keys, or run with other settings, without disturbing
// the suites that share the fixture's server.
class PrivateServer
{
public:
    explicit PrivateServer(QStringList extraArguments = {})
        : m_extraArguments(std::move(extraArguments))
    { }
    ~PrivateServer()
    {
        thaw();
        stop();
    }

    // Starts on the given port (0: any free one); false when the program did not come up.
    bool start(quint16 port = 0)
    {
        const QString infoFile = m_dir.filePath(QStringLiteral("info.json"));
        QFile::remove(infoFile);
        QStringList arguments{QStringLiteral("--database"),  info().databaseUrl,
                              QStringLiteral("--port"),      QString::number(port),
                              QStringLiteral("--data-dir"),  m_dir.filePath(QStringLiteral("data")),
                              QStringLiteral("--info-file"), infoFile};
        // The fixture's server has set the database up; running the schema again would take
        // locks that the other suites' requests then deadlock against.
        QDir(m_dir.path()).mkpath(QStringLiteral("no-sql"));
        arguments << QStringLiteral("--sql-dir") << m_dir.filePath(QStringLiteral("no-sql"));
        arguments += m_extraArguments;
        m_process.setProgram(qEnvironmentVariable("OLVAR_LOCAL_BACKEND_PROGRAM"));
        m_process.setArguments(arguments);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
        m_process.start();
        if (!m_process.waitForStarted(10'000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30'000 && m_process.state() == QProcess::Running) {
            QFile file(infoFile);
            if (file.open(QIODevice::ReadOnly)) {
                const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
                if (!o.isEmpty()) {
                    url = QUrl(o.value(QStringLiteral("url")).toString());
                    publishableKey = o.value(QStringLiteral("publishableKey")).toString();
                    return true;
                }
            }
            QTest::qWait(50);
        }
        QFile log(m_dir.filePath(QStringLiteral("server.log")));
        if (log.open(QIODevice::ReadOnly))
            qWarning("The private server did not start: %s", log.readAll().right(2000).constData());
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10'000)) {
            m_process.kill();
            m_process.waitForFinished(5'000);
        }
    }

    // Stops or resumes the program without closing its sockets: connections stay open and go
    // silent, as with a server that hangs.
    void freeze() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
    void thaw() { ::kill(pid_t(m_process.processId()), SIGCONT); }

    BackendClientSettings clientSettings() const
    {
        BackendClientSettings s = settings();
        s.url = url;
        s.publishableKey = publishableKey;
        return s;
    }

    QUrl url;
    QString publishableKey;

private:
    QStringList m_extraArguments;
    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace Harness
