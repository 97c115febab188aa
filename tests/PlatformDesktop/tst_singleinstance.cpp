#include "Platform/SingleInstance/SingleInstance.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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
        peer.write(QByteArray(SingleInstance::maxMessageBytes + 10, 'a') + "\nolvarplanner://tasks\n");
        peer.waitForBytesWritten(2000);
        peer.disconnectFromServer();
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
        if (!leftover.exists()) {
            QVERIFY(leftover.open(QIODevice::WriteOnly));
            leftover.close();
        }
        SingleInstance next(QStringLiteral("stale.socket"), m_runtime.path());
        QVERIFY(next.claim({}));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
