// The backend's own files on disk: its folders and everything in them are its user's alone, and the
// script that runs it says what it stopped.
#include "BackendFixture.h"
#include "WorkspaceCard.h"
#include "tests/Support/RecordedAudio.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// The build folder, which holds the running fixture's state folder.
QString buildFolder()
{
    return QFileInfo(QFileInfo(qEnvironmentVariable("OLVAR_LOCAL_BACKEND_INFO")).absolutePath()).absolutePath();
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The script run as a user would, with a home of its own; its exit code and what it printed.
struct ScriptRun
{
    int exitCode = -1;
    QString output;
};

ScriptRun runScript(const QProcessEnvironment &environment, const QStringList &arguments)
{
    QProcess script;
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(qEnvironmentVariable("OLVAR_SOURCE_DIR") + "/scripts/local-backend.sh", arguments);
    if (!script.waitForFinished(180000))
        script.kill();
    return {script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1,
            QString::fromUtf8(script.readAll())};
}

// The three settings that decide whether a commit survives a crash, as the running cluster has them.
QString durability(const QByteArray &databaseUrl)
{
    PGconn *conn = PQconnectdb(databaseUrl.constData());
    QStringList values;
    for (const char *name : {"fsync", "full_page_writes", "synchronous_commit"}) {
        PGresult *result = PQexec(conn, QByteArray("SHOW ").append(name).constData());
        values.append(PQresultStatus(result) == PGRES_TUPLES_OK ? QString::fromUtf8(PQgetvalue(result, 0, 0))
                                                                : QStringLiteral("?"));
        PQclear(result);
    }
    PQfinish(conn);
    return values.join(u' ');
}

QByteArray databaseUrlIn(const QString &infoFile)
{
    QFile file(infoFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("databaseUrl").toString().toUtf8();
}

// Where a state folder's cluster lives: root's in a folder of the postgres user's, named in the
// state folder; anyone else's inside it.
QString clusterOf(const QString &state)
{
    QFile named(state + "/cluster");
    return named.open(QIODevice::ReadOnly) ? QString::fromUtf8(named.readAll().trimmed()) : state;
}

// Writes the fast settings an earlier version of the script gave every cluster into its file.
bool makeFast(const QString &pgdata)
{
    QFile conf(pgdata + "/postgresql.conf");
    if (!conf.open(QIODevice::ReadOnly))
        return false;
    QByteArrayList lines = conf.readAll().split('\n');
    conf.close();
    lines.removeIf([](const QByteArray &line) {
        return line.startsWith("fsync") || line.startsWith("synchronous_commit") || line.startsWith("full_page_writes");
    });
    lines.append("fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n");
    return conf.open(QIODevice::WriteOnly | QIODevice::Truncate) && conf.write(lines.join('\n')) > 0;
}

} // namespace

class TestBackendFiles : public QObject
{
    Q_OBJECT

private slots:
    void theUsersOwnDatabaseKeepsEveryCommitOnDisk()
    {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.path() + "/data");
        environment.insert("OLVAR_LOCAL_BACKEND_CLUSTERS", home.path() + "/clusters");
        environment.insert("OLVAR_LOCAL_BACKEND_PORT", QString::number(freePort()));
        environment.insert("OLVAR_LOCAL_MEDIA_PORT", QString::number(freePort()));
        const QString state = home.path() + "/data/olvar-planner/local-backend";
        const auto stop = qScopeGuard([&] { runScript(environment, {"stop"}); });

        // A throwaway cluster is for a folder of its own, never the user's data.
        const ScriptRun refused = runScript(environment, {"start", "--throwaway", buildFolder()});
        QVERIFY2(refused.exitCode != 0, qPrintable(refused.output));
        QVERIFY(!QFileInfo::exists(state + "/info.json"));

        const ScriptRun first = runScript(environment, {"start", buildFolder()});
        QVERIFY2(first.exitCode == 0, qPrintable(first.output));
        const QByteArray database = databaseUrlIn(state + "/info.json");
        QCOMPARE(durability(database), QStringLiteral("on on on"));

        // A cluster an earlier version made fast is switched over by the next start: one that runs
        // with the same server, live, and one that was stopped.
        const QString pgdata = clusterOf(state) + "/pgdata";
        QVERIFY(makeFast(pgdata));
        PGconn *owner = PQconnectdb(database.constData());
        PQclear(PQexec(owner, "SELECT pg_reload_conf()"));
        PQfinish(owner);
        QTRY_COMPARE_WITH_TIMEOUT(durability(database), QStringLiteral("off off off"), 30000);
        const ScriptRun live = runScript(environment, {"start", buildFolder()});
        QVERIFY2(live.exitCode == 0, qPrintable(live.output));
        QVERIFY2(live.output.contains("writes every change to disk"), qPrintable(live.output));
        QTRY_COMPARE_WITH_TIMEOUT(durability(database), QStringLiteral("on on on"), 30000);

        QCOMPARE(runScript(environment, {"stop"}).exitCode, 0);
        QVERIFY(makeFast(pgdata));
        const ScriptRun stopped = runScript(environment, {"start", buildFolder()});
        QVERIFY2(stopped.exitCode == 0, qPrintable(stopped.output));
        QCOMPARE(durability(database), QStringLiteral("on on on"));

        // The tests' own cluster is fast only because their fixture asked for it.
        QCOMPARE(durability(BackendFixture::info().databaseUrl), QStringLiteral("off off off"));
    }

    void everyFileAndFolderIsTheUsersAlone()
    {
        // An uploaded recording is among the files.
        const BackendFixture::User user = BackendFixture::signedInUser("files-owner");
        const QString card = BackendFixture::workspaceCard(user, BackendFixture::signedInUser("files-viewer"));
        const BackendFixture::Reply stored = BackendFixture::request(
            "POST", BackendFixture::info().url + "/api/planner/voice/upload?card_id=" + card,
            "--b-1\r\nContent-Disposition: form-data; name=\"file\"; filename=\"voice.m4a\"\r\n"
            "Content-Type: audio/mp4\r\n\r\n"
                + TestAudio::m4a("files")
                + "\r\n--b-1--\r\n",
            {{"Content-Type", "multipart/form-data; boundary=b-1"}, {"Authorization", "Bearer " + user.accessToken}});
        QCOMPARE(stored.status, 200);

        const QString state = QFileInfo(qEnvironmentVariable("OLVAR_LOCAL_BACKEND_INFO")).absolutePath();
        constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QStringList open;
        int files = 0;
        QDirIterator entries(state, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        open.append(QFileInfo(state).permissions() & others ? state : QString());
        while (entries.hasNext()) {
            const QFileInfo entry(entries.next());
            if (entry.isSymLink())
                continue;
            files += entry.isFile();
            if (entry.permissions() & others)
                open.append(entry.filePath());
        }
        open.removeAll(QString());
        QVERIFY(files > 5);
        QVERIFY2(open.isEmpty(), qPrintable(open.join(u'\n')));
    }

    void aStartAsRootReachesItsClusterThroughFoldersItMade()
    {
        // As root the cluster sits in folders the script makes under its own closed umask, and
        // PostgreSQL runs as another user that must still pass through them.
        if (geteuid() != 0)
            QSKIP("only root's clusters live outside the state folder");
        QTemporaryDir machine;
        QVERIFY(QDir(machine.path()).mkdir("var-lib"));
        for (const QString &folder : {machine.path(), machine.path() + "/var-lib"})
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                                      | QFileDevice::ExeOther));
        QTemporaryDir state;
        const QString script = qEnvironmentVariable("OLVAR_SOURCE_DIR") + "/scripts/local-backend.sh";
        // The build folder holds the running fixture's state folder.
        const QString build = QFileInfo(QFileInfo(qEnvironmentVariable("OLVAR_LOCAL_BACKEND_INFO")).absolutePath())
                                  .absolutePath();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("OLVAR_LOCAL_BACKEND_CLUSTERS", machine.path() + "/var-lib/olvar-planner/local-backend");
        QProcess start;
        start.setProcessEnvironment(environment);
        start.start(script, {"start", build, state.path()});
        QVERIFY(start.waitForFinished(120000));
        QProcess stop;
        stop.setProcessEnvironment(environment);
        stop.start(script, {"stop", state.path()});
        QVERIFY(stop.waitForFinished(60000));
        QVERIFY2(start.exitCode() == 0, start.readAllStandardError().constData());
        QVERIFY(QFileInfo::exists(state.path() + "/info.json"));
    }

    void aStartAsRootRemakesItsClusterWhenThatFolderWasRemoved()
    {
        // The state folder names root's cluster elsewhere, and that folder can go on its own (a
        // cleaned /var/lib, a machine restored without it): the next start makes it again, empty.
        if (geteuid() != 0)
            QSKIP("only root's clusters live outside the state folder");
        QTemporaryDir machine;
        QVERIFY(QFile::setPermissions(machine.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                                          | QFileDevice::ExeOther));
        QTemporaryDir state;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("OLVAR_LOCAL_BACKEND_CLUSTERS", machine.path() + "/olvar-planner/local-backend");
        const ScriptRun first = runScript(environment, {"start", buildFolder(), state.path()});
        QVERIFY2(first.exitCode == 0, qPrintable(first.output));
        QVERIFY(runScript(environment, {"stop", state.path()}).exitCode == 0);
        const QString cluster = clusterOf(state.path());
        QVERIFY(cluster != state.path());
        QVERIFY(QDir(cluster).removeRecursively());
        const ScriptRun again = runScript(environment, {"start", buildFolder(), state.path()});
        runScript(environment, {"stop", state.path()});
        QVERIFY2(again.exitCode == 0, qPrintable(again.output));
        QVERIFY(QFileInfo::exists(cluster + "/pgdata/PG_VERSION"));
    }

    void stoppingSaysWhatWasStopped()
    {
        QTemporaryDir empty;
        QProcess script;
        script.start(qEnvironmentVariable("OLVAR_SOURCE_DIR") + "/scripts/local-backend.sh", {"stop", empty.path()});
        QVERIFY(script.waitForFinished(30000));
        QCOMPARE(script.exitCode(), 0);
        const QString said = QString::fromUtf8(script.readAllStandardOutput());
        QVERIFY2(said.contains("no server was running"), qPrintable(said));
        QVERIFY2(said.contains("stopped"), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TestBackendFiles)
#include "tst_backendfiles.moc"
