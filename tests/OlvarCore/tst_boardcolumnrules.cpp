/*
 * Tests the rules that decide which columns a board shows, how cards are grouped into them, and
 * which positions or stage orders result from a drag. Inputs are built from short text specs, and
 * results are turned back into strings, so a failing row shows the whole order at once. The
 * helpers at the top do both conversions. The data-driven tests pair a table of specs with one
 * body that builds the cards or stages and calls the rule.
 */
#include "OlvarCore/Rules/BoardColumnRules.h"

#include <QTest>

namespace {

PlannerCard card(const QString &id, const QString &status, qint64 position)
{
    PlannerCard c;
    c.id = id;
    c.status = CardStatus(status);
    c.position = position;
    return c;
}

// The label is the key in capitals. The column tests compare keys only, so it plays no part there.
PipelineStageOverride stage(const QString &key, bool visible = true)
{
    return {CardStatus(key), key.toUpper(), QStringLiteral("stone"), std::nullopt, false, visible};
}

QStringList keys(const QList<CardStatus> &statuses)
{
    QStringList result;
    for (const CardStatus &status : statuses)
        result << status.rawValue;
    return result;
}

// Gives "idea:Idea" for a labelled stage and the bare key for one without a label, so tests that
// care only about order can leave labels empty.
QStringList keys(const QList<PipelineStageOverride> &stages)
{
    QStringList result;
    for (const PipelineStageOverride &s : stages)
        result << s.key.rawValue + (s.label.isEmpty() ? QString() : QLatin1Char(':') + s.label);
    return result;
}

// "A:-1" → card A at position -1.
QList<PlannerCard> column(const QStringList &spec, const QString &status = QStringLiteral("idea"))
{
    QList<PlannerCard> cards;
    // The text before the first colon is the id and the rest is the position, which may be
    // negative.
    for (const QString &item : spec)
        cards << card(item.section(u':', 0, 0), status, item.section(u':', 1).toLongLong());
    return cards;
}

// Writes "D 1*" for card D put at position 1, where the star marks the write flagged as the moved
// card and the others are neighbours that had to shift.
QStringList writes(const QList<BoardColumnRules::PositionWrite> &list)
{
    QStringList result;
    for (const auto &w : list)
        result
            << QStringLiteral("%1 %2%3").arg(w.cardID).arg(w.position).arg(w.moved ? QStringLiteral("*") : QString());
    return result;
}

} // namespace

class TestBoardColumnRules : public QObject
{
    Q_OBJECT

private slots:
    void defaultStages()
    {
        const QList<PipelineStageOverride> stages = BoardColumnRules::defaultStageOverrides();
        QCOMPARE(stages.size(), 5);
        QCOMPARE(stages.at(0),
                 PipelineStageOverride(CardStatus::idea(), "Idea", "stone", QStringLiteral("Lightbulb"), true, true));
        QCOMPARE(stages.at(2),
                 PipelineStageOverride(CardStatus::scriptDone(), "Script Done", "amber", QStringLiteral("FileCheck"),
                                       true, true));
        QCOMPARE(stages.at(4),
                 PipelineStageOverride(CardStatus::inEditing(), "In Editing", "rose", QStringLiteral("Scissors"), true,
                                       true));
        // Without a stored pipeline the defaults are used, compared here by key and label in
        // order.
        QCOMPARE(keys(BoardColumnRules::pipeline(std::nullopt)), keys(stages));
    }

    void activeStatuses_data()
    {
        QTest::addColumn<std::optional<QList<PipelineStageOverride>>>("pipeline");
        QTest::addColumn<std::optional<QList<QString>>>("columnsOrder");
        QTest::addColumn<QStringList>("expected");
        const QStringList builtins{"idea", "scripting", "script_done", "in_production", "in_editing"};
        using Stages = QList<PipelineStageOverride>;
        QTest::newRow("neither") << std::optional<Stages>() << std::optional<QList<QString>>() << builtins;
        // A pipeline with usable stages wins over the columns order, so "x" is not seen. The stage
        // "hidden" drops out for its visibility and "archived" for its key, although it is
        // visible; the rest keep their pipeline order.
        QTest::newRow("visible stages, less archived")
            << std::optional<Stages>(Stages{stage("b"), stage("hidden", false), stage("archived"), stage("a")})
            << std::optional<QList<QString>>(QList<QString>{"x"}) << QStringList{"b", "a"};
        // No stage is left after filtering, so the pipeline counts as absent and the columns order
        // takes over, again without "archived".
        QTest::newRow("all hidden falls back to the columns order")
            << std::optional<Stages>(Stages{stage("a", false), stage("archived")})
            << std::optional<QList<QString>>(QList<QString>{"x", "archived", "y"}) << QStringList{"x", "y"};
        // The choice of source comes before the filter: this order is not empty, so it is used,
        // and dropping "archived" leaves no column instead of falling back to the built-ins.
        QTest::newRow("columns order of only archived gives no column")
            << std::optional<Stages>() << std::optional<QList<QString>>(QList<QString>{"archived"}) << QStringList{};
        // Lists that are present but empty are treated like missing ones.
        QTest::newRow("empty columns order gives the built-ins")
            << std::optional<Stages>(Stages{}) << std::optional<QList<QString>>(QList<QString>{}) << builtins;
    }

    void activeStatuses()
    {
        QFETCH(std::optional<QList<PipelineStageOverride>>, pipeline);
        QFETCH(std::optional<QList<QString>>, columnsOrder);
        QFETCH(QStringList, expected);
        PlannerBoard board;
        board.columnsOrder = columnsOrder;
        // Settings stay untouched when the row has no pipeline, so the rule also meets a board
        // that never had them set.
        if (pipeline)
            board.settings = BoardSettings(std::nullopt, std::nullopt, std::nullopt, std::nullopt, pipeline);
        QCOMPARE(keys(BoardColumnRules::activeStatuses(board)), expected);
        // No board at all also gives the built-in columns.
        QCOMPARE(keys(BoardColumnRules::activeStatuses(std::nullopt)), keys(CardStatus::builtins()));
    }

    void groupingKeepsEqualPositionsInListOrder()
    {
        // Cards a and b share position 1 and must keep their list order, while c comes first in
        // the list but sorts last by its position 2.
        const QList<PlannerCard> cards{card("c", "idea", 2), card("x", "archived", 0), card("a", "idea", 1),
                                       card("b", "idea", 1), card("o", "custom", 0)};
        const auto groups = BoardColumnRules::grouped(cards);
        QStringList ideaIDs;
        for (const PlannerCard &c : groups.value(CardStatus::idea()))
            ideaIDs << c.id;
        QCOMPARE(ideaIDs, (QStringList{"a", "b", "c"}));
        // Only the card with the unknown status counts as other; the archived one is left out. Of
        // the five cards, the four not archived are counted below.
        const QList<PlannerCard> others = BoardColumnRules::otherCards(cards, CardStatus::builtins());
        QCOMPARE(others.size(), 1);
        QCOMPARE(others.first().id, QStringLiteral("o"));
        QCOMPARE(BoardColumnRules::unarchivedCount(cards), 4);
    }

    void reorderWrites_data()
    {
        QTest::addColumn<QStringList>("columnCards");
        QTest::addColumn<QString>("moved");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("expected");
        // D goes in front of B, giving A, D, B, C, and the column is renumbered from 0. As it
        // started at -1, all four positions change.
        QTest::newRow("drop D on B") << QStringList{"A:-1", "B:0", "C:1", "D:2"} << "D"
                                     << "B" << QStringList{"A 0", "D 1*", "B 2", "C 3"};
        // A is already at 0 and so is not written. Only cards whose number changes cause a write.
        QTest::newRow("drop C on B writes only what changes") << QStringList{"A:0", "B:1", "C:2"} << "C"
                                                              << "B" << QStringList{"C 1*", "B 2"};
        // Z is not in the column yet, so it is inserted before A and both cards already there move
        // down by one.
        QTest::newRow("a card from another column") << QStringList{"A:0", "B:1"} << "Z"
                                                    << "A" << QStringList{"Z 0*", "A 1", "B 2"};
        QTest::newRow("dropped on itself") << QStringList{"A:0", "B:1"} << "A"
                                           << "A" << QStringList{};
        // With every position 0 the list order decides: A, B, C becomes A, C, B. A keeps 0 and
        // needs no write.
        QTest::newRow("equal positions keep list order") << QStringList{"A:0", "B:0", "C:0"} << "C"
                                                         << "B" << QStringList{"C 1*", "B 2"};
    }

    void reorderWrites()
    {
        QFETCH(QStringList, columnCards);
        QFETCH(QString, moved);
        QFETCH(QString, target);
        QFETCH(QStringList, expected);
        QList<PlannerCard> cards = column(columnCards);
        // Z sits in another column in every row, so the rows that do not move it also check that
        // foreign cards are never renumbered.
        cards << card("Z", "scripting", 5);
        // The rule takes the moved card by id but the target as a whole card, so the target is
        // looked up first.
        PlannerCard targetCard;
        for (const PlannerCard &c : cards) {
            if (c.id == target)
                targetCard = c;
        }
        QCOMPARE(writes(BoardColumnRules::reorderWrites(cards, moved, targetCard)), expected);
    }

    void reorderedStages_data()
    {
        QTest::addColumn<QStringList>("stageKeys");
        QTest::addColumn<QStringList>("ordered");
        QTest::addColumn<QStringList>("expected");
        // Listed keys come first in the order asked for, and b, which is not listed, follows.
        QTest::newRow("listed first, the rest after")
            << QStringList{"a", "b", "c"} << QStringList{"c", "a"} << QStringList{"c", "a", "b"};
        QTest::newRow("nothing listed") << QStringList{"a", "b"} << QStringList{} << QStringList{"a", "b"};
        QTest::newRow("unknown keys skipped")
            << QStringList{"a", "b"} << QStringList{"zz", "b"} << QStringList{"b", "a"};
        // A listed key uses up its duplicates: the second "a" disappears. Duplicates that are not
        // listed, such as "c", are both kept.
        QTest::newRow("a listed duplicate placed once, unlisted ones stay")
            << QStringList{"a", "b", "a", "c", "c"} << QStringList{"a"} << QStringList{"a", "b", "c", "c"};
    }

    void reorderedStages()
    {
        QFETCH(QStringList, stageKeys);
        QFETCH(QStringList, ordered);
        QFETCH(QStringList, expected);
        QList<PipelineStageOverride> stages;
        // The empty label makes keys() print the key alone, so the expected lists stay short.
        for (const QString &key : stageKeys)
            stages << PipelineStageOverride(CardStatus(key), {}, "stone", std::nullopt, false, true);
        QList<CardStatus> orderedKeys;
        for (const QString &key : ordered)
            orderedKeys << CardStatus(key);
        QCOMPARE(keys(BoardColumnRules::reorderedStages(stages, orderedKeys)), expected);
    }
};

QTEST_GUILESS_MAIN(TestBoardColumnRules)
#include "tst_boardcolumnrules.moc"
