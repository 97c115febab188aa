#pragma once

#include "tests/LocalBackend/BackendFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace BackendFixture {

// A second server over the fixture's database, with other settings. Sharing the fixture's keys,
// it accepts the fixture's tokens, as a second instance of one deployment would.
class ExtraServer
{
public:
    enum class Keys { Own, Shared };

    explicit ExtraServer(const QStringList &settings, Keys keys = Keys::Own,
                         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        if (keys == Keys::Shared) {
            for (const QString &name : {QStringLiteral("jwt-secret"), QStringLiteral("publishable-key")})
                QFile::copy(QDir(info().dataDir).filePath(name), m_dir.filePath(name));
        }
        // The fixture's server has set the schema up; an empty folder keeps this one from touching it.
        m_process.setProgram(qEnvironmentVariable("OLVAR_LOCAL_BACKEND_PROGRAM"));
        m_process.setProcessEnvironment(environment);
        m_process.setArguments(QStringList{"--database", QString::fromUtf8(info().databaseUrl), "--port", "0",
                                           "--data-dir", m_dir.path(), "--sql-dir", m_dir.path()}
                               + settings);
        m_process.start();
        m_process.waitForStarted();
        (void)QTest::qWaitFor([this] { return m_process.canReadLine() || m_process.state() != QProcess::Running; },
                              30000);
        const QJsonObject ready = QJsonDocument::fromJson(m_process.readLine()).object();
        url = ready.value("url").toString();
        key = ready.value("publishableKey").toString().toUtf8();
    }
    ~ExtraServer()
    {
        m_process.terminate();
        m_process.waitForFinished();
    }

    qint64 processId() const { return m_process.processId(); }
    // Its own keys live here (Keys::Own): "jwt-secret" and "publishable-key".
    QString dataDir() const { return m_dir.path(); }

    QString url;
    QByteArray key;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace BackendFixture
