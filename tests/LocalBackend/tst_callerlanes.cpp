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
    CallerLanes::Admission send(const QByteArray &caller, int number)
    {
        const QString name = QString::fromLatin1(caller) + QString::number(number);
        CallerLanes::Job job = [this, name] { started.append(name); };
        const CallerLanes::Admission admission = lanes.admit(caller, job);
        if (admission == CallerLanes::Admission::Run)
            job();
        return admission;
    }
    // One of the caller's requests ends; whatever the lanes hand out in its place starts.
    void finish(const QByteArray &caller)
    {
        if (const CallerLanes::Job next = lanes.finished(caller))
            next();
    }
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
        for (const QByteArray caller : {"d", "a", "b", "a"})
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
};

QTEST_GUILESS_MAIN(CallerLanesTest)
#include "tst_callerlanes.moc"
