/*
 * Checks how PlannerTaxonomy cleans saved tag ids, toggles them, resolves them against a catalog
 * and adds board types. Expected lists are spelled out in full, so order and duplicates count as
 * much as content. The two toggle and board type tests are data driven: Qt Test runs the matching
 * _data slot first, then the test once per row.
 */
#include "OlvarCore/Rules/PlannerTaxonomy.h"

#include <QTest>

using Ids = QList<QString>;

namespace {
Ids distinctIds(int count)
{
    Ids ids;
    for (int i = 1; i <= count; ++i)
        ids.append(QStringLiteral("t%1").arg(i));
    return ids;
}

PlannerTag tag(const QString &id, const QString &name)
{
    PlannerTag t;
    t.id = id;
    t.name = name;
    return t;
}
} // namespace

class TestPlannerTaxonomy : public QObject
{
    Q_OBJECT

private slots:
    void normalizedSavedTagIDs()
    {
        // Trims, drops blanks and repeats, then cuts to twelve. The two forms of "a" count once,
        // so a, b and c leave nine places and t1 to t9 fill them.
        Ids input{" a ", "b", "a", "", "  \n", "\u2028c\t"};
        input += distinctIds(15);
        const Ids expected = Ids{"a", "b", "c"} + distinctIds(9);
        QCOMPARE(PlannerTaxonomy::normalizedSavedTagIDs(input), expected);
    }

    void togglingSavedTag_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<Ids>("ids");
        QTest::addColumn<Ids>("expected");
        QTest::newRow("removes a held id") << "b" << Ids{"a", "b", "c"} << Ids{"a", "c"};
        QTest::newRow("appends a new id") << "d" << Ids{"a", "b"} << Ids{"a", "b", "d"};
        QTest::newRow("full list unchanged") << "new" << distinctIds(12) << distinctIds(12);
        // A padded id does not remove the held one, yet adds no duplicate either.
        QTest::newRow("padded copy of a held id") << " a" << Ids{"a", "b"} << Ids{"a", "b"};
        QTest::newRow("new id is trimmed") << " d " << Ids{"a"} << Ids{"a", "d"};
        QTest::newRow("blank id") << "  " << Ids{"a"} << Ids{"a"};
        QTest::newRow("works on the first twelve") << "t13" << distinctIds(15) << distinctIds(12);
        // Cleaning leaves t1 to t12 before t1 goes, so the result has eleven ids and t13 does not
        // move up.
        QTest::newRow("removal from a long messy list")
            << "t1" << (Ids{"t1", " t1", ""} + distinctIds(15)) << distinctIds(12).mid(1);
    }
    void togglingSavedTag()
    {
        QFETCH(QString, id);
        QFETCH(Ids, ids);
        QFETCH(Ids, expected);
        QCOMPARE(PlannerTaxonomy::togglingSavedTag(id, ids), expected);
    }

    void resolveSavedTags()
    {
        // The ids set the order and may repeat. Unknown ones vanish, and the first catalog entry
        // wins for a doubled id.
        const QList<PlannerTag> catalog{tag("a", "A"), tag("b", "B"), tag("c", "C"), tag("a", "second A")};
        const QList<PlannerTag> resolved = PlannerTaxonomy::resolveSavedTags({"c", "a", "x", "c"}, catalog);
        QStringList names;
        for (const PlannerTag &t : resolved)
            names << t.name;
        QCOMPARE(names, QStringList({"C", "A", "C"}));
    }

    void boardTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<Ids>("types");
        QTest::addColumn<Ids>("expected");
        QTest::newRow("new label appended, trimmed and lower-cased")
            << " \nBehind The Scenes\t" << Ids{"vlog"} << Ids{"vlog", "behind the scenes"};
        QTest::newRow("same label in other case") << "VLOG" << Ids{"Vlog"} << Ids{"Vlog"};
        QTest::newRow("same label with spaces") << "  vlog " << Ids{"vlog"} << Ids{"vlog"};
        QTest::newRow("blank label") << " \n " << Ids{"vlog"} << Ids{"vlog"};
        // The new label is trimmed before comparing, the stored entries are not.
        QTest::newRow("padded entry does not match") << "vlog" << Ids{" vlog "} << Ids{" vlog ", "vlog"};
        QTest::newRow("non-ASCII case") << u"\u00C9T\u00C9"_qs << Ids{u"\u00E9t\u00E9"_qs} << Ids{u"\u00E9t\u00E9"_qs};
    }
    void boardTypes()
    {
        QFETCH(QString, type);
        QFETCH(Ids, types);
        QFETCH(Ids, expected);
        QCOMPARE(PlannerTaxonomy::addingBoardType(type, types), expected);
    }

    void normalizedBoardType() { QCOMPARE(PlannerTaxonomy::normalizedBoardType(" \n Reel Ideas\u0085"), "reel ideas"); }
};

QTEST_GUILESS_MAIN(TestPlannerTaxonomy)
#include "tst_plannertaxonomy.moc"
