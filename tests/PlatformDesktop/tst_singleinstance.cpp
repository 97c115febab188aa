/*
 * Exercises how launches of one program agree, through a local socket in a runtime folder, on
 * which of them keeps running. A claim that returns true means the caller goes on as the running
 * program; false means its links went to an earlier one, which reports them through linkReceived.
 * The tests share one temporary folder, so they keep apart by socket name or subfolder. The last
 * two need root to act as a second user and are skipped otherwise.
 */
#include "Platform/SingleInstance/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Passed as the group id as well as the user id.
constexpr uid_t singleInstanceTestStranger = 65534; // "nobody"

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;

private slots:
    void laterLaunchHandsItsLinksOver()
    {
        SingleInstance primary(QStringLiteral("app.socket"), m_runtime.path());
        QVERIFY(primary.claim({}));
        QSignalSpy links(&primary, &SingleInstance::linkReceived);

        SingleInstance second(QStringLiteral("app.socket"), m_runtime.path());
        QVERIFY(!second.claim({QStringLiteral("olvarplanner://tasks/new"), QStringLiteral("olvarplanner://saved")}));
        // The links arrive through the event loop, which this retrying check keeps turning; both
        // instances live in this one thread.
        QTRY_COMPARE(links.count(), 2);
        QCOMPARE(links.at(0).first().toString(), QStringLiteral("olvarplanner://tasks/new"));
        QCOMPARE(links.at(1).first().toString(), QStringLiteral("olvarplanner://saved"));
    }

    void socketIsTheOwnersOnly()
    {
        SingleInstance primary(QStringLiteral("private.socket"), m_runtime.path());
        QVERIFY(primary.claim({}));
        const QFileInfo socket(primary.socketPath());
        QVERIFY(socket.exists());
        QCOMPARE(
            socket.permissions()
                & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
            QFileDevice::Permissions());
    }

    void oversizedMessageIsDropped()
    {
        SingleInstance primary(QStringLiteral("big.socket"), m_runtime.path());
        QVERIFY(primary.claim({}));
        QSignalSpy links(&primary, &SingleInstance::linkReceived);
        QLocalSocket peer;
        peer.connectToServer(primary.socketPath());
        QVERIFY(peer.waitForConnected(2000));
        // One write carries a line ten bytes or more over the limit and then a well-formed link.
        // The expected count of 0 covers both, so the link behind the oversized line must not get
        // through either.
        peer.write(QByteArray(SingleInstance::maxMessageBytes + 10, 'a') + "\nolvarplanner://tasks\n");
        peer.waitForBytesWritten(2000);
        peer.disconnectFromServer();
        // An absence gives nothing to wait for, so the loop runs for a fixed time in which a
        // wrongly accepted link would show up.
        QTest::qWait(100);
        QCOMPARE(links.count(), 0);
    }

    void staleSocketIsTakenOver()
    {
        {
            SingleInstance ended(QStringLiteral("stale.socket"), m_runtime.path());
            QVERIFY(ended.claim({}));
        }
        QFile leftover(m_runtime.filePath(QStringLiteral("stale.socket")));
        // Whether or not the ended instance removed its socket, something must occupy the path for
        // the next claim; an empty plain file stands in when nothing is left.
        if (!leftover.exists()) {
            QVERIFY(leftover.open(QIODevice::WriteOnly));
            leftover.close();
        }
        SingleInstance next(QStringLiteral("stale.socket"), m_runtime.path());
        QVERIFY(next.claim({}));
    }

    // A folder others can open is closed before the socket goes in.
    void anOpenFolderIsClosedFirst()
    {
        const QString folder = m_runtime.filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkpath(folder));
        // Set explicitly because the umask trims the mode that mkpath gives.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        SingleInstance primary(QStringLiteral("app.socket"), folder);
        QVERIFY(primary.claim({}));
        QVERIFY(QFileInfo::exists(primary.socketPath()));
        QCOMPARE(
            QFileInfo(folder).permissions()
                & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther | QFileDevice::WriteGroup),
            QFileDevice::Permissions());
    }

    // Another user's folder (taken first in the shared temporary folder) is not used at all.
    void anotherUsersFolderIsNotUsed()
    {
        if (getuid() != 0)
            QSKIP("making a folder of another user needs root");
        const QString folder = m_runtime.filePath(QStringLiteral("taken"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        QVERIFY(::chown(QFile::encodeName(folder).constData(), singleInstanceTestStranger, singleInstanceTestStranger)
                == 0);
        SingleInstance primary(QStringLiteral("app.socket"), folder);
        // The claim still succeeds: the program runs, only without a socket. Root could write here
        // whatever the mode, so it is the folder's owner that matters.
        QVERIFY(primary.claim({}));
        QVERIFY(!QFileInfo::exists(primary.socketPath()));
    }

    // A socket that answers as another user is handed nothing.
    void aPeerOfAnotherUserIsHandedNothing()
    {
        if (getuid() != 0)
            QSKIP("listening as another user needs root");
        const QString path = m_runtime.filePath(QStringLiteral("stranger.socket"));
        QFile::remove(path);
        // The child writes one byte once it listens, so the parent's claim cannot run too early.
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            // Bound here as root, listening as the stranger: the peer is the stranger.
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(path);
            ::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            // The order matters: bind needs root's access to the folder, the group must change
            // while still root, and listen comes last because Linux reports the listener's
            // credentials as they were at that call.
            if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
                || ::setgid(singleInstanceTestStranger) != 0 || ::setuid(singleInstanceTestStranger) != 0
                || ::listen(listener, 4) != 0)
                ::_exit(1);
            (void)::write(ready[1], "r", 1);
            ::sleep(10);
            ::_exit(0);
        }
        char byte = 0;
        QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
        SingleInstance later(QStringLiteral("stranger.socket"), m_runtime.path());
        const bool ranAlone = later.claim({QStringLiteral("olvarplanner://tasks/new")});
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
        // Checked only after the child is killed and reaped, since a failing QVERIFY returns at
        // once.
        QVERIFY(ranAlone);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
