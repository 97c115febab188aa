/*
 * Checks that rows taken out of a list can be put back when their delete is refused, even though
 * the list has changed since. The table gives the list before, the ids taken, the list when the
 * refusal arrives and the expected merge; the test takes from the first list and puts back into
 * the other. A second test shows that rows forgotten after the take do not return.
 */
#include "OlvarData/Rows/RemovedRows.h"

#include <QStringList>
#include <QTest>

namespace {

// rows() makes the title from the id, so a row whose content does not belong to its id can be
// noticed after the merge.
struct Row
{
    QString id;
    QString title;
};

QList<Row> rows(const QStringList &ids)
{
    QList<Row> out;
    for (const QString &id : ids)
        out.append(Row{id, id.toUpper()});
    return out;
}

QStringList ids(const QList<Row> &list)
{
    QStringList out;
    for (const Row &row : list)
        out << row.id;
    return out;
}

} // namespace

class TestRemovedRows : public QObject
{
    Q_OBJECT

private slots:
    // A refused delete puts back what it took, where it was, around whatever happened meanwhile.
    void aRefusalPutsBackOnlyWhatTheDeleteTook_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QStringList>("meanwhile"); // the list when the refusal arrives
        QTest::addColumn<QStringList>("after");

        QTest::newRow("nothing else changed")
            << QStringList{"a", "b", "c"} << QStringList{"b"} << QStringList{"a", "c"} << QStringList{"a", "b", "c"};
        QTest::newRow("first row") << QStringList{"a", "b"} << QStringList{"a"} << QStringList{"b"}
                                   << QStringList{"a", "b"};
        // The new x shifts the others by one. Putting b back at its old index 1 would give x, b,
        // a, c, so it has to follow its neighbour a instead.
        QTest::newRow("a row added meanwhile stays") << QStringList{"a", "b", "c"} << QStringList{"b"}
                                                     << QStringList{"x", "a", "c"} << QStringList{"x", "a", "b", "c"};
        // With a gone, the old index 1 would place b behind c. It is expected ahead of c, as it
        // was before.
        QTest::newRow("another row deleted meanwhile stays deleted")
            << QStringList{"a", "b", "c"} << QStringList{"b"} << QStringList{"c"} << QStringList{"b", "c"};
        // b is already there, at another position, so the list is left exactly as it stands, order
        // included.
        QTest::newRow("a reload brought it back: not twice")
            << QStringList{"a", "b", "c"} << QStringList{"b"} << QStringList{"a", "c", "b"}
            << QStringList{"a", "c", "b"};
        QTest::newRow("a run of rows keeps its order") << QStringList{"a", "b", "c", "d"} << QStringList{"b", "c"}
                                                       << QStringList{"a", "d"} << QStringList{"a", "b", "c", "d"};
        // Index 2 of x, y, d lies between y and d, so c lands there.
        QTest::newRow("the row before is gone: its old place")
            << QStringList{"a", "b", "c", "d"} << QStringList{"c"} << QStringList{"x", "y", "d"}
            << QStringList{"x", "y", "c", "d"};
        // The old index 1 lies beyond the end of an empty list, yet b must still come back, as the
        // only row.
        QTest::newRow("the list emptied meanwhile")
            << QStringList{"a", "b"} << QStringList{"b"} << QStringList{} << QStringList{"b"};
    }

    void aRefusalPutsBackOnlyWhatTheDeleteTook()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, taken);
        QFETCH(QStringList, meanwhile);
        QFETCH(QStringList, after);

        QList<Row> list = rows(before);
        const RemovedRows<Row> removed
            = RemovedRows<Row>::take(list, [&taken](const Row &row) { return taken.contains(row.id); });
        QStringList left = before;
        for (const QString &id : taken)
            left.removeAll(id);
        // take changes the list it is given: the matching rows are gone from it and the others
        // keep their order.
        QCOMPARE(ids(list), left);

        const QList<Row> restored = removed.putBack(rows(meanwhile));
        QCOMPARE(ids(restored), after);
        // The rows come back as they were taken, not as a copy of someone else's.
        for (const Row &row : restored)
            QCOMPARE(row.title, row.id.toUpper());
    }

    void forgottenRowsStayAway()
    {
        QList<Row> list = rows({"a", "b", "c"});
        // Takes b and c, which leaves only a in the list.
        RemovedRows<Row> removed = RemovedRows<Row>::take(list, [](const Row &row) { return row.id != "a"; });
        QVERIFY(!removed.isEmpty());
        removed.forget([](const Row &row) { return row.id == "b"; });
        // With b forgotten only c comes back, behind a. putBack returns a new list and leaves its
        // argument alone, which is why the last check still finds just a.
        QCOMPARE(ids(removed.putBack(list)), QStringList({"a", "c"}));
        removed.forget([](const Row &) { return true; });
        QVERIFY(removed.isEmpty());
        // An id that is not in the list gives an empty result, not an error, and takes nothing
        // out.
        QVERIFY(RemovedRows<Row>::takeID(list, "missing").isEmpty());
        QCOMPARE(ids(list), QStringList({"a"}));
    }
};

QTEST_GUILESS_MAIN(TestRemovedRows)
#include "tst_removedrows.moc"
