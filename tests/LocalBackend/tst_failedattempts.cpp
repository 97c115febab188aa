#include "LocalBackend/FailedAttempts.h"

#include <QTest>

using LocalBackend::FailedAttempts;

class FailedAttemptsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The human check is asked for from the `allowed`-th failure on, until a success or an hour of quiet.
    void failuresAskForTheHumanCheck()
    {
        FailedAttempts failures(3);
        const QString account = QStringLiteral("someone@olvar.test");
        for (int i = 0; i < 2; ++i)
            failures.record(account, 1000 + i);
        QVERIFY(!failures.asksForHumanCheck(account, 1002));
        failures.record(account, 1002);
        QVERIFY(failures.asksForHumanCheck(account, 1003));
        QVERIFY(!failures.asksForHumanCheck(QStringLiteral("other@olvar.test"), 1003));
        QVERIFY(!failures.asksForHumanCheck(account, 1002 + FailedAttempts::quietSeconds));
        failures.forget(account);
        QCOMPARE(failures.count(account, 1003), 0);

        FailedAttempts never(0);
        for (int i = 0; i < 10; ++i)
            never.record(account, 1000);
        QVERIFY(!never.asksForHumanCheck(account, 1000));
    }

    // However many keys fail, the table keeps its size: a key that finds its slots taken replaces
    // the one that failed longest ago, and the others keep their counts.
    void aFullTableForgetsTheOldestFailure()
    {
        FailedAttempts failures(5, 8); // one set of eight slots
        for (int i = 0; i < 8; ++i)
            failures.record(QStringLiteral("key-%1").arg(i), 100 + i);
        failures.record(QStringLiteral("key-3"), 200); // no longer the oldest but one
        failures.record(QStringLiteral("newcomer"), 300);
        QCOMPARE(failures.count(QStringLiteral("key-0"), 400), 0);
        QCOMPARE(failures.count(QStringLiteral("key-3"), 400), 2);
        QCOMPARE(failures.count(QStringLiteral("newcomer"), 400), 1);
        for (int i = 1; i < 8; ++i)
            QVERIFY(failures.count(QStringLiteral("key-%1").arg(i), 400) > 0);
    }

    // In a table of the default size, a crowd of other keys leaves an account's count alone.
    void aCrowdOfOtherKeysKeepsAnAccountsCount()
    {
        FailedAttempts failures(5);
        const QString account = QStringLiteral("victim@olvar.test");
        for (int i = 0; i < 5; ++i)
            failures.record(account, 1000);
        for (int i = 0; i < 2000; ++i)
            failures.record(QStringLiteral("guess-%1@olvar.test").arg(i), 1001);
        QVERIFY(failures.asksForHumanCheck(account, 1002));
    }
};

QTEST_GUILESS_MAIN(FailedAttemptsTest)
#include "tst_failedattempts.moc"
