/*
 * Plays through quitting and signing out while saves are pending, with both sides of the race
 * under the test's control. A save is registered in PendingSaveRegistry under a key; QuitProtocol
 * and SignOutAfterSaving start the registered saves and wait for them or for a grace period.
 * ManualSave and FakeClock each hold a coroutine on a signal, so a test decides which ends first,
 * then lets the other follow and checks that nothing happens twice. The registry is static and
 * shared, hence the reset before each test.
 */
#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Services/PendingSaveRegistry.h"
#include "OlvarApp/Shell/QuitProtocol.h"
#include "OlvarApp/Shell/SignOutAfterSaving.h"

#include "tests/Support/AwaitTask.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

namespace {
// A clock the test moves by hand: the grace period ends when the test says so.
class FakeClock : public QObject
{
    Q_OBJECT
public:
    QuitProtocol::GracePeriod gracePeriod()
    {
        // A lambda's captures live in the lambda and not in its coroutine, so the body must not
        // read `this` after the wait; it is used once, before suspending.
        return [this]() -> QCoro::Task<void> { co_await qCoro(this, &FakeClock::elapsed); };
    }
    // A signal is not remembered: this ends waits that have already begun and does nothing for one
    // that starts later.
    void pass() { emit elapsed(); }
signals:
    void elapsed();
};

// A save the test finishes by hand, with the outcome it chooses.
class ManualSave : public QObject
{
    Q_OBJECT
public:
    // Counts how often the save was begun, whether or not it has finished.
    int started = 0;
    PendingSaveRegistry::Flush flush()
    {
        return [this]() -> QCoro::Task<bool> {
            ++started;
            // The signal's argument becomes the result of the wait, so finish(false) makes the
            // flush report a failure. `ok` is a local, which stays valid after resuming, unlike a
            // capture.
            const bool ok = co_await qCoro(this, &ManualSave::finished);
            co_return ok;
        };
    }
    void finish(bool ok) { emit finished(ok); }
signals:
    void finished(bool ok);
};

// A save that is over as soon as it is called, for the cases where timing plays no part.
PendingSaveRegistry::Flush immediate(bool ok)
{
    return [ok]() -> QCoro::Task<bool> { co_return ok; };
}
} // namespace

class TestQuitProtocol : public QObject
{
    Q_OBJECT

private slots:
    void init() { PendingSaveRegistry::reset(); }

    // Registering a key again replaces the entry and gives a new token. Unregistering with the old
    // token must leave the new entry alone; without a token the key is removed whoever registered
    // it.
    void registryTokens()
    {
        const QUuid first = PendingSaveRegistry::registerFlush(QStringLiteral("card-1"), immediate(true));
        const QUuid second = PendingSaveRegistry::registerFlush(QStringLiteral("card-1"), immediate(true));
        QVERIFY(first != second);
        PendingSaveRegistry::unregister(QStringLiteral("card-1"), first);
        QVERIFY(PendingSaveRegistry::contains(QStringLiteral("card-1")));
        PendingSaveRegistry::unregister(QStringLiteral("card-1"), second);
        QVERIFY(PendingSaveRegistry::isEmpty());
        PendingSaveRegistry::registerSave(QStringLiteral("todo-1"), []() -> QCoro::Task<void> { co_return; });
        PendingSaveRegistry::unregister(QStringLiteral("todo-1"));
        QVERIFY(PendingSaveRegistry::isEmpty());
    }

    // Three outcomes in one flush: a save that succeeds is removed, one that fails is kept, and
    // one registered again while its earlier save ran is kept as well.
    void flushAllKeepsFailuresAndReRegistrations()
    {
        PendingSaveRegistry::registerFlush(QStringLiteral("card-ok"), immediate(true));
        PendingSaveRegistry::registerFlush(QStringLiteral("note-bad"), immediate(false));
        ManualSave slow;
        PendingSaveRegistry::registerFlush(QStringLiteral("todo-again"), slow.flush());
        // Not awaited yet: the flush runs up to the point where the slow save holds it, which
        // gives the test its moment to register again.
        auto flushing = PendingSaveRegistry::flushAll();
        QCOMPARE(slow.started, 1);
        // The editor registers again while its earlier save runs: the new entry must survive.
        const QUuid again = PendingSaveRegistry::registerFlush(QStringLiteral("todo-again"), immediate(true));
        slow.finish(true);
        // One failed save makes the whole flush report false, although the slow one succeeded.
        QCOMPARE(await(std::move(flushing)), false);
        QVERIFY(!PendingSaveRegistry::contains(QStringLiteral("card-ok")));
        QVERIFY(PendingSaveRegistry::contains(QStringLiteral("note-bad")));
        QVERIFY(PendingSaveRegistry::contains(QStringLiteral("todo-again")));
        // The token of the second registration still works after the flush, so the surviving entry
        // is really the new one.
        PendingSaveRegistry::unregister(QStringLiteral("todo-again"), again);
        QVERIFY(!PendingSaveRegistry::contains(QStringLiteral("todo-again")));
    }

    void nothingPendingQuitsAtOnce()
    {
        int asked = 0;
        FakeClock clock;
        // The comma counts the question and then answers "stay"; with nothing pending it must not
        // be asked.
        QuitProtocol quit(clock.gracePeriod(), [&] { return ++asked, false; });
        QCOMPARE(quit.request(), QuitProtocol::Answer::TerminateNow);
        QCOMPARE(asked, 0);
    }

    // The user is asked once in each case except a save that finishes in time. In the slow rows
    // the save succeeds in the end, but after the question.
    void outcomes_data()
    {
        QTest::addColumn<bool>("saveSucceeds");
        QTest::addColumn<bool>("graceRunsOutFirst");
        QTest::addColumn<bool>("userQuitsAnyway");
        QTest::addColumn<bool>("terminate");
        QTest::addColumn<int>("asked");
        QTest::newRow("saved in time") << true << false << false << true << 0;
        QTest::newRow("save failed, user stays") << false << false << false << false << 1;
        QTest::newRow("save failed, user quits anyway") << false << false << true << true << 1;
        QTest::newRow("too slow, user stays") << true << true << false << false << 1;
        QTest::newRow("too slow, user quits anyway") << true << true << true << true << 1;
    }
    void outcomes()
    {
        QFETCH(bool, saveSucceeds);
        QFETCH(bool, graceRunsOutFirst);
        QFETCH(bool, userQuitsAnyway);
        QFETCH(bool, terminate);
        QFETCH(int, asked);
        FakeClock clock;
        ManualSave save;
        int askedCount = 0;
        QuitProtocol quit(clock.gracePeriod(), [&] { return ++askedCount, userQuitsAnyway; });
        // The spy has to be connected before request(), or an answer given early would be missed.
        QSignalSpy answers(&quit, &QuitProtocol::answered);
        PendingSaveRegistry::registerFlush(QStringLiteral("card-1"), save.flush());

        // A pending save turns the answer into a promise: the decision comes later through
        // answered().
        QCOMPARE(quit.request(), QuitProtocol::Answer::Later);
        if (graceRunsOutFirst) {
            clock.pass();
            // Runs the event loop until the answer is there; only then is the losing side let go,
            // which fixes the order of the two.
            QTRY_COMPARE(answers.count(), 1);
            save.finish(saveSucceeds);
        } else {
            save.finish(saveSucceeds);
            QTRY_COMPARE(answers.count(), 1);
            clock.pass();
        }
        // Gives a second answer the chance to arrive before the count is checked again.
        QCoreApplication::processEvents();
        QCOMPARE(answers.count(), 1); // answered exactly once, whichever path came second
        QCOMPARE(answers.first().first().toBool(), terminate);
        QCOMPARE(askedCount, asked);
        // A slow save that succeeds later still removes its entry: the next quit is immediate.
        QCOMPARE(PendingSaveRegistry::isEmpty(), saveSucceeds);
    }

    // A sign-out takes the script's pause of typing into its draft at once, then waits for the
    // saves or the grace period, whichever ends first, and goes exactly once.
    void signOutSavesFirst_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("graceRunsOutFirst");
        QTest::newRow("nothing typed goes at once") << false << false;
        QTest::newRow("saved in time") << true << false;
        QTest::newRow("too slow") << true << true;
    }
    // The path starts one step earlier than a quit: the typed text is not yet registered as a
    // save, so it must first be committed by the controller, which calls onHTMLChange, which
    // registers the flush.
    void signOutSavesFirst()
    {
        QFETCH(bool, typed);
        QFETCH(bool, graceRunsOutFirst);
        FakeClock clock;
        ManualSave save;
        ScriptEditorController controller;
        controller.setHTML(QStringLiteral("<p>a</p>"));
        QString committed;
        // As the card's draft does: an edit not yet on the server registers its save.
        controller.onHTMLChange = [&](const QString &html) {
            committed = html;
            PendingSaveRegistry::registerFlush(QStringLiteral("card-1"), save.flush());
        };
        if (typed) {
            QTextCursor cursor = controller.cursor();
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QStringLiteral("b"));
            // Hands the edited cursor back to the controller. The commit is still waiting at this
            // point, so the registry is empty and a sign-out that skipped the commit would lose
            // the "b".
            controller.setCursor(cursor);
            QVERIFY(controller.hasPendingCommit());
        }

        int signedOut = 0;
        QObject context;
        SignOutAfterSaving::run([&] { ++signedOut; }, &context, clock.gracePeriod());
        // Nothing is registered, so the sign-out happens inside run() and doesn't wait for the
        // clock.
        if (!typed) {
            QCOMPARE(signedOut, 1);
            QCOMPARE(save.started, 0);
            return;
        }
        // All three hold right after run() returns: the text was committed, its save begun, and
        // the sign-out held back until the save or the clock ends.
        QCOMPARE(committed, QStringLiteral("<p>ab</p>"));
        QCOMPARE(save.started, 1);
        QCOMPARE(signedOut, 0);
        if (graceRunsOutFirst) {
            clock.pass();
            QTRY_COMPARE(signedOut, 1);
            save.finish(true);
        } else {
            save.finish(true);
            QTRY_COMPARE(signedOut, 1);
            clock.pass();
        }
        QCoreApplication::processEvents();
        // Both sides have ended by now, and the sign-out must still have happened once.
        QCOMPARE(signedOut, 1);
        QVERIFY(!controller.hasPendingCommit());
    }
};

// The script's editor works with a QTextCursor from QtGui, so this test runs with a GUI
// application and not just a core one.
QTEST_MAIN(TestQuitProtocol)
#include "tst_quitprotocol.moc"
