#include "LocalBackend/ChangeBacklog.h"

#include <QTest>

using LocalBackend::ChangeBacklog;

namespace {

ChangeBacklog::Change change(const char *writer, const char *row, const char *name, bool update = true)
{
    const QString table = QString::fromLatin1(row).section(u'/', 0, 0);
    return {writer, row, update,
            QJsonObject{{QStringLiteral("name"), QLatin1String(name)}, {QStringLiteral("table"), table}}};
}

QStringList drain(ChangeBacklog &backlog)
{
    QStringList names;
    while (const auto notice = backlog.take())
        names.append(notice->value(QLatin1String("name")).toString());
    return names;
}

} // namespace

// The order in which the realtime hub delivers the changes it has heard.
class ChangeBacklogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writersTakeTurns()
    {
        ChangeBacklog backlog(100, 100);
        for (const char *name : {"a1", "a2", "a3"})
            backlog.add(change("a", "", name, false));
        backlog.add(change("b", "", "b1", false));
        QCOMPARE(drain(backlog), QStringList({"a1", "b1", "a2", "a3"}));
        QVERIFY(backlog.isEmpty());
    }

    // A row's changes never pass each other, even when another writer, whose turn comes first,
    // makes the later one; a burst's updates of one row merge into the last, once the burst is deep.
    void aRowsChangesKeepTheirOrder()
    {
        ChangeBacklog backlog(4, 100);
        backlog.add(change("a", "", "a-other", false));
        backlog.add(change("a", "t/1", "a-insert", false));
        backlog.add(change("b", "t/1", "b-update"));
        backlog.add(change("b", "t/1", "b-update-again"));
        backlog.add(change("b", "t/1", "b-update-last"));
        backlog.add(change("b", "t/2", "b-own"));
        QCOMPARE(drain(backlog), QStringList({"a-other", "b-own", "a-insert", "b-update", "b-update-last"}));
    }

    // While a writer's changes or a row's change are on their way, the others go first and the
    // held ones keep their places and their order.
    void changesOnTheirWayHoldBackTheirQueueAndRow()
    {
        ChangeBacklog backlog(100, 100);
        backlog.add(change("burst", "t/1", "burst1", false));
        backlog.add(change("burst", "t/2", "burst2", false));
        backlog.add(change("quiet", "t/3", "quiet-own", false));
        backlog.add(change("other", "t/4", "other-first", false));
        backlog.add(change("other", "t/5", "other-second", false));
        const auto admissible = [](const QByteArray &queue, const QByteArray &row) {
            return queue != "burst" && row != "t/4";
        };
        const auto taken = backlog.take(admissible);
        QVERIFY(taken);
        QCOMPARE(taken->queue, QByteArray("quiet"));
        QCOMPARE(taken->row, QByteArray("t/3"));
        QVERIFY(!backlog.take(admissible));
        QCOMPARE(backlog.nextInTurn([](const QByteArray &queue, const QByteArray &) { return queue != "burst"; }),
                 QByteArray("other"));
        QCOMPARE(backlog.waiting("burst"), std::size_t(2));
        QCOMPARE(backlog.waiting("quiet"), std::size_t(0));
        QCOMPARE(drain(backlog), QStringList({"burst1", "other-first", "burst2", "other-second"}));
    }

    // A runaway writer loses its oldest changes, and the tables they were of are told once; the
    // others' changes stay.
    void aFullQueueDropsItsOldest()
    {
        ChangeBacklog backlog(100, 2);
        for (const char *row : {"notes/1", "cards/2", "notes/3"})
            backlog.add(change("a", row, row, false));
        backlog.add(change("b", "tasks/1", "tasks/1", false));
        QCOMPARE(backlog.shed(), 1);
        QCOMPARE(backlog.takeShedTables(), QSet<QString>{QStringLiteral("notes")});
        QVERIFY(backlog.takeShedTables().isEmpty());
        QCOMPARE(drain(backlog), QStringList({"cards/2", "tasks/1", "notes/3"}));
    }

    // A change taken while a later change of its row still waits says so: its row is not the
    // row as it now stands.
    void aTakenChangeSaysWhetherItsRowChangesAgain()
    {
        ChangeBacklog backlog(100, 100);
        backlog.add(change("a", "t/1", "first", false));
        backlog.add(change("b", "t/1", "second"));
        backlog.add(change("b", "t/2", "alone", false));
        const auto all = [](const QByteArray &, const QByteArray &) { return true; };
        QList<QPair<QString, bool>> taken;
        while (const auto next = backlog.take(all))
            taken.append({next->notice.value(QLatin1String("name")).toString(), next->rowChangesAgain});
        const QList<QPair<QString, bool>> expected{{"first", true}, {"alone", false}, {"second", false}};
        QCOMPARE(taken, expected);
    }
};

QTEST_GUILESS_MAIN(ChangeBacklogTest)
#include "tst_changebacklog.moc"
