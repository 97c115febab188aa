#include "OlvarData/PendingOps/OfflineIdentity.h"

#include "tests/Support/AwaitTask.h"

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
};

QTEST_GUILESS_MAIN(TestOfflineIdentity)
#include "tst_offlineidentity.moc"
