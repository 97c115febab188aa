#include "OlvarData/PendingOps/OfflineIdentity.h"

#include "tests/Support/AwaitTask.h"

#include "Platform/BackendClient/BackendError.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// A write that takes `ms` to answer, notes when it began and ended, and fails when told to.
OfflineIdentity::Write slowWrite(std::shared_ptr<QStringList> log, QString name, int ms, bool fails = false)
{
    return [log, name, ms, fails](QString id) -> QCoro::Task<void> {
        log->append(name + QStringLiteral(" sent to ") + id);
        co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
        log->append(name + QStringLiteral(" answered"));
        if (fails)
            throw std::runtime_error("refused");
    };
}

// Holds back every write that waits on it until it opens; all of them go on in one turn of the
// event loop.
class Gate : public QObject
{
    Q_OBJECT

signals:
    void opened();
};

OfflineIdentity::Write gatedWrite(std::shared_ptr<QStringList> log, QString name, Gate *gate)
{
    return [log, name, gate](QString id) -> QCoro::Task<void> {
        log->append(name + QStringLiteral(" sent to ") + id);
        co_await qCoro(gate, &Gate::opened);
        log->append(name + QStringLiteral(" answered"));
    };
}

// A write that finds no network the first `lost` times it is sent, and is stored after that.
OfflineIdentity::Write flakyWrite(std::shared_ptr<QStringList> log, QString name, int lost)
{
    auto tries = std::make_shared<int>(0);
    return [log, name, lost, tries](QString id) -> QCoro::Task<void> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        if ((*tries)++ < lost) {
            log->append(name + QStringLiteral(" lost on the way to ") + id);
            throw BackendError::transport(QNetworkReply::RemoteHostClosedError, QStringLiteral("/rest/v1/planner_todos"));
        }
        log->append(name + QStringLiteral(" stored at ") + id);
    };
}

QCoro::Task<void> sendIgnoringFailure(QString id, OfflineIdentity::Write write)
{
    const std::function<bool()> requeue = [] { return false; };
    try {
        co_await OfflineIdentity::shared().send(id, requeue, std::move(write));
    } catch (const std::exception &) { }
}

} // namespace

class TestOfflineIdentity : public QObject
{
    Q_OBJECT

private slots:
    // Writes of one stored row go one after another, each once the one before has answered,
    // whether it was stored or refused; writes of other rows do not wait for them.
    void writesOfOneRowTakeTurns_data()
    {
        QTest::addColumn<bool>("firstFails");
        QTest::newRow("stored") << false;
        QTest::newRow("refused") << true;
    }

    void writesOfOneRowTakeTurns()
    {
        QFETCH(bool, firstFails);
        const auto log = std::make_shared<QStringList>();
        QCoro::Task<void> first = sendIgnoringFailure("row-1", slowWrite(log, "first", 150, firstFails));
        QCoro::Task<void> second = sendIgnoringFailure("row-1", slowWrite(log, "second", 0));
        QCoro::Task<void> other = sendIgnoringFailure("row-2", slowWrite(log, "other", 0));
        await(std::move(other));
        await(std::move(second));
        await(std::move(first));
        QCOMPARE(*log, QStringList({"first sent to row-1", "other sent to row-2", "other answered", "first answered",
                                    "second sent to row-1", "second answered"}));

        // The row's turns are over: the next write goes at once.
        log->clear();
        QCoro::Task<void> later = sendIgnoringFailure("row-1", slowWrite(log, "later", 0));
        QCOMPARE(*log, QStringList({"later sent to row-1"}));
        await(std::move(later));
    }

    // A write made while a create was on its way runs against the real row once it answers, and
    // a write sent after the answer waits for it. When the
    // follow-ups of two rows end in the same turn of the event loop, the waiting write goes on
    // once and nothing else wakes it.
    void followUpsGoFirstEvenWhenTwoRowsEndAtOnce()
    {
        OfflineIdentity &identity = OfflineIdentity::shared();
        Gate gate;
        const auto log = std::make_shared<QStringList>();
        identity.beginCreate("temp-a");
        identity.beginCreate("temp-b");
        QCoro::Task<void> titled = sendIgnoringFailure("temp-a", gatedWrite(log, "title", &gate));
        QCoro::Task<void> other = sendIgnoringFailure("temp-b", gatedWrite(log, "other", &gate));
        QVERIFY(log->isEmpty());

        identity.finishCreate("temp-a", "row-a");
        identity.finishCreate("temp-b", "row-b");
        QCOMPARE(identity.resolve("temp-a"), "row-a");
        QCoro::Task<void> later = sendIgnoringFailure("temp-a", slowWrite(log, "later", 0));
        QCoro::Task<void> laterOfB = sendIgnoringFailure("row-b", slowWrite(log, "later of b", 0));
        QCOMPARE(*log, QStringList({"title sent to row-a", "other sent to row-b"}));

        emit gate.opened();
        await(std::move(laterOfB));
        await(std::move(later));
        await(std::move(titled));
        await(std::move(other));
        QCOMPARE(log->filter("row-a"), QStringList({"title sent to row-a", "later sent to row-a"}));
        QCOMPARE(log->filter("row-b"), QStringList({"other sent to row-b", "later of b sent to row-b"}));
        QVERIFY(log->indexOf("title answered") < log->indexOf("later sent to row-a"));
        QVERIFY(log->indexOf("other answered") < log->indexOf("later of b sent to row-b"));
        QTest::qWait(50);
        QCOMPARE(log->count("later sent to row-a"), 1);
        identity.reset();
    }

    // One write of several rows (a batch delete) goes once the writes of each row sent before it
    // have answered, and a later write of any of them waits for it.
    void aWriteOfSeveralRowsTakesTheTurnOfEach()
    {
        OfflineIdentity &identity = OfflineIdentity::shared();
        const auto log = std::make_shared<QStringList>();
        QCoro::Task<void> first = sendIgnoringFailure("row-1", slowWrite(log, "rename", 150));
        QCoro::Task<void> second = sendIgnoringFailure("row-2", slowWrite(log, "tick", 50));
        const OfflineIdentity::WriteOfRows batch = [log](QList<QString> ids) -> QCoro::Task<void> {
            log->append(QStringLiteral("delete sent to ") + ids.join(QLatin1Char(',')));
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            log->append(QStringLiteral("delete answered"));
        };
        QCoro::Task<void> together = identity.sendTogether({"row-2", "row-1", "row-3"}, batch);
        QCoro::Task<void> later = sendIgnoringFailure("row-2", slowWrite(log, "later", 0));
        await(std::move(later));
        await(std::move(together));
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(*log, QStringList({"rename sent to row-1", "tick sent to row-2", "tick answered", "rename answered",
                                    "delete sent to row-2,row-1,row-3", "delete answered", "later sent to row-2",
                                    "later answered"}));
    }

    // A change made while a create was on its way, that found no network once the create had
    // answered, is not lost: it goes again with the next drain of the offline queue, or before the
    // next write of its row, whichever comes first, and lands once.
    void aFollowUpThatFoundNoNetworkGoesAgain_data()
    {
        QTest::addColumn<bool>("byNextWrite");
        QTest::newRow("with the next drain") << false;
        QTest::newRow("before the next write of the row") << true;
    }
    void aFollowUpThatFoundNoNetworkGoesAgain()
    {
        QFETCH(bool, byNextWrite);
        OfflineIdentity &identity = OfflineIdentity::shared();
        const auto log = std::make_shared<QStringList>();
        identity.beginCreate("temp-c");
        await(sendIgnoringFailure("temp-c", flakyWrite(log, "delete", 1)));
        identity.finishCreate("temp-c", "row-c");
        QTRY_COMPARE(*log, QStringList{"delete lost on the way to row-c"});

        if (byNextWrite)
            await(sendIgnoringFailure("row-c", slowWrite(log, "later", 0)));
        else
            await(identity.sendStranded());
        await(identity.sendStranded());
        QStringList expected{"delete lost on the way to row-c", "delete stored at row-c"};
        if (byNextWrite)
            expected << "later sent to row-c" << "later answered";
        QCOMPARE(*log, expected);
        identity.reset();
    }
};

QTEST_GUILESS_MAIN(TestOfflineIdentity)
#include "tst_offlineidentity.moc"
