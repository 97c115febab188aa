#include "LocalBackend/CallerLanes.h"

#include <QTest>

using LocalBackend::CallerLanes;

namespace {

// Jobs that say whose they are and in which order they were sent, by what they write to `started`.
struct Callers
{
    CallerLanes lanes;
    QStringList started;

    // Returns how the request was admitted; one that runs now is recorded as started.
    CallerLanes::Admission send(const CallerLanes::Key &caller, int number)
    {
        const QString name = QString::fromLatin1(caller.lane) + QString::number(number);
        CallerLanes::Job job = [this, name] { started.append(name); };
        const CallerLanes::Admission admission = lanes.admit(caller, job);
        if (admission == CallerLanes::Admission::Run)
            job();
        return admission;
    }
    CallerLanes::Admission send(const char *caller, int number) { return send(CallerLanes::Key(QByteArray(caller)), number); }
    // One of the caller's requests ends; whatever the lanes hand out in its place starts.
    void finish(const CallerLanes::Key &caller)
    {
        if (const CallerLanes::Job next = lanes.finished(caller))
            next();
    }
    void finish(const char *caller) { finish(CallerLanes::Key(QByteArray(caller))); }
};

} // namespace

class CallerLanesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A caller past its own limit waits, and its requests start in the order sent.
    void aCallersRequestsWaitInOrder()
    {
        Callers callers{CallerLanes(2, 2, 100), {}};
        QCOMPARE(callers.send("a", 1), CallerLanes::Admission::Run);
        QCOMPARE(callers.send("a", 2), CallerLanes::Admission::Run);
        QCOMPARE(callers.send("a", 3), CallerLanes::Admission::Waiting);
        QCOMPARE(callers.send("a", 4), CallerLanes::Admission::Waiting);
        QCOMPARE(callers.send("a", 5), CallerLanes::Admission::Refused);
        QCOMPARE(callers.send("b", 1), CallerLanes::Admission::Run);
        callers.finish("a");
        callers.finish("a");
        QCOMPARE(callers.started, QStringList({"a1", "a2", "b1", "a3", "a4"}));
    }

    // Past the shared limit only a caller's first request starts. Further requests of callers
    // under their own limit wait and take turns as room is made.
    void callersAtTheSharedLimitTakeTurns()
    {
        Callers callers{CallerLanes(4, 10, 3), {}};
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(callers.send("d", i), CallerLanes::Admission::Run);
        QCOMPARE(callers.send("a", 1), CallerLanes::Admission::Run);
        QCOMPARE(callers.send("a", 2), CallerLanes::Admission::Waiting);
        QCOMPARE(callers.send("a", 3), CallerLanes::Admission::Waiting);
        QCOMPARE(callers.send("b", 1), CallerLanes::Admission::Run);
        QCOMPARE(callers.send("b", 2), CallerLanes::Admission::Waiting);
        QCOMPARE(callers.send("b", 3), CallerLanes::Admission::Waiting);
        // Five run; room is made only once fewer than three do.
        callers.finish("d");
        callers.finish("d");
        QCOMPARE(callers.started.size(), 5);
        for (const char *caller : {"d", "a", "b", "a"})
            callers.finish(caller);
        QCOMPARE(callers.started, QStringList({"d1", "d2", "d3", "a1", "b1", "a2", "b2", "a3", "b3"}));
    }

    // A caller whose last running request ends goes on with its own next one at once.
    void aCallerKeepsItsFirstRequestRunning()
    {
        Callers callers{CallerLanes(1, 10, 1), {}};
        callers.send("a", 1);
        callers.send("a", 2);
        callers.send("b", 1);
        callers.send("b", 2);
        callers.finish("a");
        callers.finish("b");
        QCOMPARE(callers.started, QStringList({"a1", "b1", "a2", "b2"}));
    }

    // One user signed in many times: past the shared limit, a session of a user who already runs
    // a request waits like any further request, however late it arrives; another user still starts.
    void aUsersLateSessionsWaitPastTheSharedLimit()
    {
        Callers callers{CallerLanes(2, 10, 3), {}};
        const CallerLanes::Key first("s1", "u"), second("s2", "u"), third("s3", "u");
        QCOMPARE(callers.send(first, 1), CallerLanes::Admission::Run);
        QCOMPARE(callers.send(first, 2), CallerLanes::Admission::Run);
        QCOMPARE(callers.send(second, 1), CallerLanes::Admission::Run);
        QCOMPARE(callers.send(third, 1), CallerLanes::Admission::Waiting);
        QCOMPARE(callers.send(CallerLanes::Key("t1", "v"), 1), CallerLanes::Admission::Run);
        // Room is made below the shared limit only when two requests end; the held-back session goes first.
        callers.finish(first);
        QCOMPARE(callers.started.size(), 4);
        callers.finish(first);
        QCOMPARE(callers.started, QStringList({"s11", "s12", "s21", "t11", "s31"}));
        // Once the user runs nothing, its next session starts at once again.
        callers.finish(second);
        callers.finish(third);
        QCOMPARE(callers.send(CallerLanes::Key("s4", "u"), 1), CallerLanes::Admission::Run);
    }

    // A user is one caller however many sessions it has: together they run at most the caller's
    // limit, and the rest wait in their sessions' lanes while another user still starts.
    void aUsersSessionsShareOneLimit()
    {
        Callers callers{CallerLanes(2, 10, 100), {}};
        const CallerLanes::Key first("s1", "u", true), second("s2", "u", true), third("s3", "u", true),
            fourth("s4", "u", true);
        QCOMPARE(callers.send(first, 1), CallerLanes::Admission::Run);
        QCOMPARE(callers.send(second, 1), CallerLanes::Admission::Run);
        QCOMPARE(callers.send(third, 1), CallerLanes::Admission::Waiting);
        QCOMPARE(callers.send(fourth, 1), CallerLanes::Admission::Waiting);
        QCOMPARE(callers.send(CallerLanes::Key("t1", "v", true), 1), CallerLanes::Admission::Run);
        callers.finish(first);
        callers.finish(second);
        QCOMPARE(callers.started, QStringList({"s11", "s21", "t11", "s31", "s41"}));
    }

    // Held-back requests take turns by owner, not by lane: a user flooding from four sessions gets
    // one turn in each round, as does a user with one.
    void ownersTakeTurnsNotLanes()
    {
        Callers callers{CallerLanes(4, 10, 3), {}};
        for (int i = 1; i <= 3; ++i)
            callers.send("d", i);
        const QList<CallerLanes::Key> sessions{{"s1", "u", true}, {"s2", "u", true}, {"s3", "u", true}, {"s4", "u", true}};
        for (const CallerLanes::Key &session : sessions)
            callers.send(session, 1);
        const CallerLanes::Key other("t", "v", true);
        for (int i = 1; i <= 3; ++i)
            callers.send(other, i);
        for (int i = 0; i < 3; ++i)
            callers.finish("d");
        for (const CallerLanes::Key &session : sessions.first(3))
            callers.finish(session);
        QCOMPARE(callers.started, QStringList({"d1", "d2", "d3", "s11", "t1", "s21", "t2", "s31", "t3"}));
    }
};

QTEST_GUILESS_MAIN(CallerLanesTest)
#include "tst_callerlanes.moc"
