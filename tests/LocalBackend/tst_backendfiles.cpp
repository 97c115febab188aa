// The backend's own files on disk: its folders and everything in them are its user's alone, and the
// script that runs it says what it stopped.
#include "BackendFixture.h"
#include "WorkspaceCard.h"
#include "tests/Support/RecordedAudio.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

class TestBackendFiles : public QObject
{
    Q_OBJECT

private slots:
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
