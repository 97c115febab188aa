// The boards screens' own rules: columns from pipelines, kanban paging, what a drop takes, the
// archive's months and search, the stage editor's order and the deletion sheet's choices, the
// drag payload and the panel's resize arithmetic.

#include "OlvarApp/Boards/ArchiveSections.h"
#include "OlvarApp/Boards/BoardColumns.h"
#include "OlvarApp/Boards/BoardPrompts.h"
#include "OlvarApp/Boards/CardPanelResizeHandle.h"
#include "OlvarApp/Boards/CardTile.h"
#include "OlvarApp/Boards/CardTransfer.h"
#include "OlvarApp/Boards/StageEditing.h"

#include <QMimeData>
#include <QTest>

namespace {

// Leaving the title out gives the card its id as title, so a test that cares only about identity
// or status still gets a card with some text on it.
PlannerCard card(const QString &id, const QString &status = QStringLiteral("idea"), const QString &title = {})
{
    PlannerCard c;
    c.id = id;
    c.status = CardStatus(status);
    c.title = title.isEmpty() ? id : title;
    return c;
}

// The colour is fixed because no check here depends on it. The label defaults to empty, which
// makes the code under test find a name for the stage by itself, and builtin stays unset unless a
// test passes it.
PipelineStageOverride stage(const QString &key, const QString &label = {}, bool visible = true,
                            std::optional<bool> builtin = std::nullopt)
{
    return PipelineStageOverride(CardStatus(key), label, QStringLiteral("stone"), std::nullopt, builtin, visible);
}

// Leaves settings unset when no pipeline is passed. A board without settings and a board whose
// pipeline hides each of its stages are therefore different inputs, and columnsFromPipelines()
// expects different answers: the five default stages for the first, no columns for the second.
PlannerBoard boardWith(std::optional<QList<PipelineStageOverride>> pipeline,
                       std::optional<QList<QString>> columns = std::nullopt)
{
    PlannerBoard b;
    b.id = QStringLiteral("b1");
    b.title = QStringLiteral("Main");
    b.columnsOrder = std::move(columns);
    if (pipeline) {
        BoardSettings settings;
        settings.pipeline = std::move(pipeline);
        b.settings = settings;
    }
    return b;
}

// Flattens stages to their raw keys, so one QCOMPARE checks membership and order together and
// prints readable lists when it fails.
QStringList keys(const QList<PipelineStage> &stages)
{
    QStringList k;
    for (const PipelineStage &s : stages)
        k << s.key.rawValue;
    return k;
}

// Does for cards what keys() does for stages. Order counts in the comparison, which is how the
// archive tests check sorting.
QStringList ids(const QList<PlannerCard> &cards)
{
    QStringList k;
    for (const PlannerCard &c : cards)
        k << c.id;
    return k;
}

} // namespace

// Checks the rules as plain function calls, without showing a window. A slot whose name ends in
// _data fills a table, and QTest runs the slot of the same name once per row, reading the columns
// back with QFETCH under the same names and types. The slots share no fixture: each builds its own
// cards, stages and boards through the helpers above, so they can run alone or in any order.
class TestBoardsRules : public QObject
{
    Q_OBJECT

private slots:
    // The expected keys and labels stand in two parallel lists, so a row fixes which columns
    // appear, in what order, and what each one is called.
    void columnsFromPipelines_data()
    {
        QTest::addColumn<std::optional<PlannerBoard>>("board");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("labels");
        // Without a board the five stages of the pipeline: never "archived".
        QTest::newRow("no board") << std::optional<PlannerBoard>()
                                  << QStringList{"idea", "scripting", "script_done", "in_production", "in_editing"}
                                  << QStringList{"Idea", "Scripting", "Script done", "In production", "In editing"};
        // A board that says nothing about its stages must give the same columns as no board at
        // all.
        QTest::newRow("no pipeline")
            << std::optional(boardWith(std::nullopt))
            << QStringList{"idea", "scripting", "script_done", "in_production", "in_editing"}
            << QStringList{"Idea", "Scripting", "Script done", "In production", "In editing"};
        // The order list also selects: the stages it doesn't name, such as scripting, are not
        // appended after the named ones.
        QTest::newRow("column order, archived left out")
            << std::optional(boardWith(std::nullopt, QList<QString>{"in_editing", "archived", "idea"}))
            << QStringList{"in_editing", "idea"} << QStringList{"In editing", "Idea"};
        // One row for several label rules. An empty label falls back to a name made from the key
        // ("idea" to "Idea", "thumbs" to "Thumbs"), a given label is trimmed ("  B-roll  " to
        // "B-roll"), and archived is dropped even though it is visible and has a label of its own.
        QTest::newRow("custom and hidden stages")
            << std::optional(boardWith(QList<PipelineStageOverride>{
                   stage("idea"), stage("b_roll", "  B-roll  "), stage("scripting", "Writing", false),
                   stage("archived", "Done"), stage("thumbs", "")}))
            << QStringList{"idea", "b_roll", "thumbs"} << QStringList{"Idea", "B-roll", "Thumbs"};
        // An empty result is a valid answer here. Falling back to the default five would bring
        // back stages the board has hidden.
        QTest::newRow("every stage hidden") << std::optional(boardWith(QList<PipelineStageOverride>{
                                                   stage("idea", "", false), stage("custom", "Custom", false)}))
                                            << QStringList{} << QStringList{};
    }
    void columnsFromPipelines()
    {
        QFETCH(std::optional<PlannerBoard>, board);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, labels);
        // The call is made once and its result checked twice, keys first, so a wrong set of
        // columns is reported before a wrong label.
        const QList<PipelineStage> stages = BoardColumns::boardStages(board);
        QCOMPARE(keys(stages), columns);
        QStringList shown;
        for (const PipelineStage &s : stages)
            shown << s.label;
        QCOMPARE(shown, labels);
    }

    void otherColumnAndPopulatedStages()
    {
        // With no board the stages are the default five, and the column numbers below rest on
        // that: indexes 0 to 4 are stages and index 5 is one past the last of them.
        const QList<PipelineStage> stages = BoardColumns::boardStages(std::nullopt);
        const QList<PlannerCard> cards{card("a", "scripting"), card("b", "in_editing"), card("c", "archived")};
        // The archived card adds nothing, because its status matches no stage in the list handed
        // in.
        QCOMPARE(keys(BoardColumns::populatedStages(stages, cards)), (QStringList{"scripting", "in_editing"}));
        // The flag adds the extra column for cards whose status matches no stage: five stages give
        // 5 without it and 6 with it.
        QCOMPARE(BoardColumns::kanbanColumnCount(int(stages.size()), false), 5);
        QCOMPARE(BoardColumns::kanbanColumnCount(int(stages.size()), true), 6);
        QCOMPARE(BoardColumns::scrollTarget(stages, 4).rawValue, QStringLiteral("in_editing"));
        // An index just past the stages stands for that extra column, which has a reserved key
        // instead of a stage key.
        QCOMPARE(BoardColumns::scrollTarget(stages, 5).rawValue, QStringLiteral("__other__"));
    }

    // In these rows the last index is the number of columns less the number visible, with zero as
    // its floor: 8 - 3 = 5, while 1 - 3 gives 0. The floor is what keeps the arrows still when
    // everything fits.
    void paging_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("visible");
        QTest::addColumn<int>("maxIndex");
        QTest::newRow("1000 wide, 8 columns") << 8 << 1000.0 << 3 << 5;
        QTest::newRow("no columns") << 0 << 1000.0 << 3 << 0;
        QTest::newRow("one column") << 1 << 1000.0 << 3 << 0;
        QTest::newRow("all fit") << 5 << 1600.0 << 5 << 0;
        // This row and the next differ by one pixel and hold the boundary in place: 635 shows one
        // column and leaves five steps, 636 shows two and leaves four. A change to column width,
        // gap or margin that moves the boundary fails one of them.
        QTest::newRow("just under two") << 6 << 635.0 << 1 << 5;
        QTest::newRow("exactly two") << 6 << 636.0 << 2 << 4;
        QTest::newRow("one from 334") << 6 << 334.0 << 1 << 5;
        // However little room there is, one column counts as visible. A count of zero would make
        // the last index 6 for six columns, one past the end.
        QTest::newRow("narrower than one") << 6 << 200.0 << 1 << 5;
        QTest::newRow("negative room") << 6 << 10.0 << 1 << 5;
    }
    void paging()
    {
        QFETCH(int, columns);
        QFETCH(qreal, width);
        QFETCH(int, visible);
        QFETCH(int, maxIndex);
        QCOMPARE(BoardColumns::visibleColumns(width), visible);
        QCOMPARE(BoardColumns::maxKanbanIndex(columns, width), maxIndex);
        // Arrow steps stay between 0 and the last page.
        int index = 0;
        // Takes more steps than there are columns, so the index must run into its upper limit.
        // With 8 columns that is 11 steps ending at 5; with none it is three steps that must stay
        // at 0.
        for (int i = 0; i < columns + 3; ++i)
            index = BoardColumns::steppedIndex(index, true, columns, width);
        QCOMPARE(index, maxIndex);
        // Stepping back from the first column must not give a negative index.
        QCOMPARE(BoardColumns::steppedIndex(0, false, columns, width), 0);
    }

    // The outcome travels as an int, so the table needs no registered type for the enum and
    // drops() casts back when it compares.
    void drops_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QString>("target"); // empty: the column
        QTest::addColumn<int>("outcome");
        QTest::newRow("nothing dropped") << QStringList{} << QString() << int(CardDrop::Outcome::Refused);
        QTest::newRow("a card of another board") << QStringList{"z"} << QString() << int(CardDrop::Outcome::Refused);
        QTest::newRow("onto a column") << QStringList{"a"} << QString() << int(CardDrop::Outcome::Move);
        // The ids are not searched for one that fits. "a" is on the board, but "z" comes first and
        // is not, so the whole drop is refused.
        QTest::newRow("only the first counts") << QStringList{"z", "a"} << QString() << int(CardDrop::Outcome::Refused);
        QTest::newRow("onto another card") << QStringList{"a"} << "b" << int(CardDrop::Outcome::Reorder);
        // A card dropped on itself would be a reorder with nothing to change, so it is refused,
        // unlike a drop on its neighbour.
        QTest::newRow("onto itself") << QStringList{"a"} << "a" << int(CardDrop::Outcome::Refused);
        QTest::newRow("other board onto a card") << QStringList{"z"} << "b" << int(CardDrop::Outcome::Refused);
    }
    void drops()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QString, target);
        QFETCH(int, outcome);
        // The two cards stand in different stages, so the row that drops "a" on "b" also crosses
        // from one column to another and must still count as a reorder.
        const QList<PlannerCard> board{card("a"), card("b", "scripting")};
        const CardDrop::Decision decision = target.isEmpty()
                                                ? CardDrop::onColumn(dropped, board)
                                                : CardDrop::onCard(dropped, board, card(target));
        QCOMPARE(int(decision.outcome), outcome);
        // The decision carries the dragged card exactly when the drop is taken. Callers can rely
        // on that and read the card after checking the outcome.
        QCOMPARE(decision.dragged.has_value(), outcome != int(CardDrop::Outcome::Refused));
    }

    // The payload is a small JSON object, and a round trip must give the id back. Reading is
    // lenient about extra keys and strict about shape: text that is no JSON, an id that is a
    // number and a bare array all give an empty optional instead of a card with an odd id.
    void cardTransfer()
    {
        const QByteArray json = CardTransfer{QStringLiteral("abc")}.toJson();
        QCOMPARE(json, QByteArray(R"({"id":"abc"})"));
        QCOMPARE(CardTransfer::fromJson(json)->id, QStringLiteral("abc"));
        QCOMPARE(CardTransfer::fromJson(R"({"id":"abc","extra":1})")->id, QStringLiteral("abc"));
        QVERIFY(!CardTransfer::fromJson("abc"));
        QVERIFY(!CardTransfer::fromJson(R"({"id":42})"));
        QVERIFY(!CardTransfer::fromJson(R"(["abc"])"));
        // The caller owns the QMimeData it gets here, since no QDrag takes it over, hence the
        // unique_ptr. The angle brackets in the id must come through the text form unescaped.
        std::unique_ptr<QMimeData> mime(CardTransfer{QStringLiteral("x<y>")}.toMimeData());
        QCOMPARE(mime->text(), QStringLiteral(R"({"id":"x<y>"})"));
        QCOMPARE(CardTransfer::fromMimeData(mime.get())->id, QStringLiteral("x<y>"));
    }

    // The new width is the anchor width minus the travel, so dragging left widens the panel, and
    // the result is held between 360 and 900. change() takes its anchor from the first call of a
    // gesture and end() lets go of it, which is why each case below closes with end() before the
    // next one begins.
    void panelResize()
    {
        PanelResizeDrag drag;
        QCOMPARE(drag.change(460, -100), 560.0);
        // The shown width is already 560 here, yet the answer is 560 and not 660: the travel is
        // counted from the 460 at which the gesture began.
        QCOMPARE(drag.end(560, -100), 560.0);
        // Clamped at both ends; a width given from outside the range comes back inside it.
        QCOMPARE(drag.change(460, 200), 360.0);
        // Unclamped, 460 - 200 would be 260 and, in the next case, 460 + 500 would be 960. Ending
        // must clamp just as changing does, since this is the width that is kept.
        QCOMPARE(drag.end(360, 200), 360.0);
        QCOMPARE(drag.change(460, -500), 900.0);
        QCOMPARE(drag.end(900, -500), 900.0);
        QCOMPARE(drag.change(1000, 0), 900.0);
        // Closes the gesture that started at 1000. Without it the loop below would still be
        // anchored there and its first width would not be 470.
        drag.end(900, 0);
        // Reported widths fed back as the shown width do not compound.
        qreal shown = 460;
        QList<qreal> reported;
        for (qreal travel : {-10.0, -20.0, -30.0}) {
            // Each travel is the total since the press, not the step since the last move. From the
            // anchor 460 that gives 470, 480 and 490; adding each travel to the width shown last
            // would give 470, 490 and 520.
            shown = drag.change(shown, travel);
            reported << shown;
        }
        QCOMPARE(reported, (QList<qreal>{470, 480, 490}));
        QCOMPARE(drag.end(shown, -30), 490.0);
        // The next drag anchors on the width it starts from.
        QCOMPARE(drag.change(600, -10), 610.0);
    }

    void archive()
    {
        // The cards are chosen to set cases against each other: two in one month, the same month a
        // year apart, one without dates, one with an unreadable publishing date, one whose status
        // differs only in its capital letter, and one that is not archived.
        PlannerCard march2 = card("m2", "archived", "March second");
        march2.archivedAt = QStringLiteral("2025-03-02T10:00:00Z");
        march2.publishedAt = QStringLiteral("2025-03-05T10:00:00Z");
        PlannerCard march20 = card("m20", "archived", "March twentieth");
        march20.archivedAt = QStringLiteral("2025-03-20T09:00:00Z");
        PlannerCard january = card("j", "archived", "January");
        january.archivedAt = QStringLiteral("2025-01-15T08:00:00Z");
        january.publishedAt = QStringLiteral("not a date");
        PlannerCard undated = card("u", "archived", "Undated");
        PlannerCard capital = card("cap", "Archived", "Capital");
        PlannerCard open = card("o", "idea", "Open");
        PlannerCard lastYear = card("y", "archived", "Last year");
        lastYear.archivedAt = QStringLiteral("2024-03-10T10:00:00Z");
        // Shuffled on purpose, so the order checked below can only come from the sorting.
        const QList<PlannerCard> all{undated, march2, open, january, capital, march20, lastYear};

        const QList<PlannerCard> archived = ArchiveSections::archivedCards(all, QString());
        // Newest archiving date first and undated last. "cap" is missing because the status is
        // matched with its case, and "o" because it is still an idea.
        QCOMPARE(ids(archived), (QStringList{"m20", "m2", "j", "y", "u"}));
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        // Time zone and locale are passed in, so month names and boundaries don't depend on the
        // machine the test runs on.
        const QList<ArchiveSections::Section> utc = ArchiveSections::sections(archived, QTimeZone::utc(), english);
        QStringList titles;
        for (const auto &s : utc)
            titles << s.title + QLatin1Char(':') + ids(s.cards).join(u',');
        // A heading carries its year, which keeps March 2025 and March 2024 apart. A card without
        // a date goes under "Earlier".
        QCOMPARE(titles,
                 (QStringList{"March 2025:m20,m2", "January 2025:j", "March 2024:y", "Earlier:u"}));
        QCOMPARE(ArchiveSections::badge(march2, QTimeZone::utc(), english), QStringLiteral("Published Mar 5"));
        // A publishing date that can't be read counts the same as none: the card is badged as
        // discarded and no broken date is shown.
        QCOMPARE(ArchiveSections::badge(january, QTimeZone::utc(), english), QStringLiteral("Discarded"));
        QCOMPARE(ArchiveSections::badge(undated, QTimeZone::utc(), english), QStringLiteral("Discarded"));

        // Late on the last day of a month in UTC is the next month further east.
        PlannerCard late = card("late", "archived");
        // 23:30 UTC on 31 January is 08:30 on 1 February in Tokyo and 18:30 on 31 January in New
        // York, so the same card belongs to two different months.
        late.archivedAt = QStringLiteral("2025-01-31T23:30:00Z");
        QCOMPARE(ArchiveSections::sections({late}, QTimeZone("Asia/Tokyo"), english).first().title,
                 QStringLiteral("February 2025"));
        QCOMPARE(ArchiveSections::sections({late}, QTimeZone("America/New_York"), english).first().title,
                 QStringLiteral("January 2025"));

        // An unreadable date that sorts above the ISO dates opens with "Earlier".
        PlannerCard word = card("w", "archived");
        word.archivedAt = QStringLiteral("yesterday");
        const QList<ArchiveSections::Section> withWord
            = ArchiveSections::sections(ArchiveSections::archivedCards({march2, undated, word}, {}), QTimeZone::utc(),
                                        english);
        QCOMPARE(withWord.first().title, QStringLiteral("Earlier"));
        // The dates are sorted as text, where "yesterday" comes above "2025-03-02..." because a
        // letter sorts after a digit, and the undated card comes last. March stands between the
        // two in that order, yet both must end up in a single "Earlier" section.
        QCOMPARE(ids(withWord.first().cards), (QStringList{"w", "u"}));
    }

    // Without a search the archived cards come back in the order given, since none of them has a
    // date to sort by. The row with the trailing space shows that the search text is not trimmed:
    // "plan " is found in "Plan A" but not in "planB".
    void archiveSearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("empty") << QString() << QStringList{"a", "b", "c"};
        QTest::newRow("case ignored") << "PLAN" << QStringList{"a", "b"};
        QTest::newRow("trailing space kept") << "plan " << QStringList{"a"};
        QTest::newRow("accents count") << "cafe" << QStringList{};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    void archiveSearch()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, found);
        // "d" would match "plan" as well but is not archived, so a search that skipped the status
        // check would find one card too many.
        const QList<PlannerCard> cards{card("a", "archived", "Plan A"), card("b", "archived", "planB"),
                                       card("c", "archived", QStringLiteral("Caf\u00E9 vlog")),
                                       card("d", "idea", "Plan D")};
        QCOMPARE(ids(ArchiveSections::archivedCards(cards, search)), found);
    }

    // The destination is a gap in the list as it stood before the move, so 5 means after the last
    // of five. Items taken from in front of the gap shift it: moving 0 and 2 to gap 4 leaves b, d,
    // e, the gap becomes 4 - 2 = 2, and the result is b, d, a, c, e.
    void stageReorder_data()
    {
        QTest::addColumn<QList<int>>("offsets");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("fifth to the top") << QList<int>{4} << 0 << QStringList{"e", "a", "b", "c", "d"};
        QTest::newRow("first to the end") << QList<int>{0} << 5 << QStringList{"b", "c", "d", "e", "a"};
        QTest::newRow("two down") << QList<int>{0, 2} << 4 << QStringList{"b", "d", "a", "c", "e"};
        QTest::newRow("onto itself") << QList<int>{1} << 1 << QStringList{"a", "b", "c", "d", "e"};
    }
    void stageReorder()
    {
        QFETCH(QList<int>, offsets);
        QFETCH(int, destination);
        QFETCH(QStringList, order);
        QList<CardStatus> keysIn;
        for (const char *k : {"a", "b", "c", "d", "e"})
            keysIn << CardStatus(QString::fromLatin1(k));
        QStringList result;
        // The offsets go in as a set, which has no order. The moved items must therefore keep the
        // order they had in the list, as a before c in the row with two.
        for (const CardStatus &k : StageEditing::moved(keysIn, QSet<int>(offsets.begin(), offsets.end()), destination))
            result << k.rawValue;
        QCOMPARE(result, order);
    }

    void stageDeletionChoices()
    {
        const QList<PipelineStageOverride> pipeline{stage("idea"), stage("custom", "B-roll"),
                                                    stage("scripting", "", false), stage("archived"),
                                                    stage("edit", "Edit")};
        // The candidates leave out the stage being deleted, the hidden one and archived, because
        // cards moved to any of those would drop out of sight or stay where they are.
        const QList<PipelineStageOverride> others = StageEditing::otherStages(pipeline, pipeline.at(1));
        QStringList k;
        for (const auto &s : others)
            k << s.key.rawValue;
        QCOMPARE(k, (QStringList{"idea", "edit"}));
        QCOMPARE(StageEditing::countSentence(3), QStringLiteral("3 cards will move to another stage."));
        QCOMPARE(StageEditing::countSentence(1), QStringLiteral("1 card will move to another stage."));
        // An empty stage can go without a destination. With two cards in it a destination has to
        // be chosen first, or they would be left in a stage that no longer exists.
        QVERIFY(StageEditing::canDelete(0, std::nullopt));
        QVERIFY(!StageEditing::canDelete(2, std::nullopt));
        QVERIFY(StageEditing::canDelete(2, CardStatus::idea()));
        // Without a choice the first candidate is proposed, an existing choice that is still a
        // candidate is kept, and with no candidates there is nothing to propose.
        QCOMPARE(StageEditing::fallbackFor(std::nullopt, others)->rawValue, QStringLiteral("idea"));
        QCOMPARE(StageEditing::fallbackFor(CardStatus(QStringLiteral("edit")), others)->rawValue, QStringLiteral("edit"));
        QVERIFY(!StageEditing::fallbackFor(std::nullopt, {}));
        QCOMPARE(StageEditing::deleteTitle(stage("custom", "  B-roll ")), QStringLiteral("Delete \u201CB-roll\u201D?"));
        // A label of nothing but spaces is treated like an empty one, so the title falls back to
        // the name made from the key.
        QCOMPARE(StageEditing::deleteTitle(stage("scripting", "   ")), QStringLiteral("Delete \u201CScripting\u201D?"));
        QVERIFY(!StageEditing::isUsableName(QStringLiteral(" \n\t ")));
        QVERIFY(StageEditing::isUsableName(QStringLiteral("  Shoot ")));
    }

    void promptTexts()
    {
        // Only one takes the singular, so zero reads "0 cards".
        QCOMPARE(BoardPrompts::deleteBoardMessage(1), QStringLiteral("This permanently deletes the board and its 1 card."));
        QCOMPARE(BoardPrompts::deleteBoardMessage(0), QStringLiteral("This permanently deletes the board and its 0 cards."));
        QCOMPARE(BoardPrompts::deleteCard(true, QStringLiteral("Vlog")).message,
                 QStringLiteral("\u201CVlog\u201D will be permanently deleted. This can't be undone."));
        // A refusal uses the same structure as a question. The empty confirm text is what marks it
        // as having nothing to confirm, leaving a single button that reads OK.
        const BoardPrompts::Confirmation refused = BoardPrompts::deleteBoard(false, QStringLiteral("Main"), 3);
        QCOMPARE(refused.title, QStringLiteral("You don\u2019t have permission to delete boards"));
        QVERIFY(refused.confirmText.isEmpty());
        QCOMPARE(refused.cancelText, QStringLiteral("OK"));
        // With no stages to choose from, the label in the add sheet and the status given to a new
        // card must agree, and both fall back to idea.
        QCOMPARE(BoardColumns::addSheetStageLabel({}, std::nullopt), QStringLiteral("Idea"));
        QCOMPARE(BoardColumns::newCardStatus({}).rawValue, QStringLiteral("idea"));
    }

    void tileRules()
    {
        // One card is changed step by step through this test, so each block builds on the status
        // and date left by the one before it.
        PlannerCard c = card("a", "in_editing");
        QVERIFY(CardTile::showsPublish(c, true));
        QVERIFY(!CardTile::showsPublish(c, false));
        c.status = CardStatus::scripting();
        QVERIFY(!CardTile::showsPublish(c, true));
        // The everyday priorities give no chip, which leaves chips for the two that should stand
        // out.
        QVERIFY(!CardTile::priorityChip(CardPriority::Low));
        QVERIFY(!CardTile::priorityChip(CardPriority::Normal));
        QCOMPARE(CardTile::priorityChip(CardPriority::High)->text, QStringLiteral("High"));
        QCOMPARE(CardTile::priorityChip(CardPriority::Urgent)->text, QStringLiteral("Urgent"));

        c.dueDate = QStringLiteral("2025-03-04");
        // The second argument is the current day. A card due on that day still has the neutral
        // look; one day later the chip's colour changes.
        QVERIFY(CardTile::dueDateChip(c, QStringLiteral("2025-03-04")));
        QVERIFY(!CardTile::dueDateChip(c, QStringLiteral("2025-03-04"))->overBorder);
        const auto overdue = CardTile::dueDateChip(c, QStringLiteral("2025-03-05"));
        const auto neutral = CardTile::dueDateChip(c, QStringLiteral("2025-03-04"));
        QVERIFY(!(overdue->foreground == neutral->foreground));
        c.status = CardStatus::archived();
        // The same past date on an archived card keeps the neutral colour, since work that is
        // finished can't be late.
        QVERIFY(CardTile::dueDateChip(c, QStringLiteral("2025-03-05"))->foreground == neutral->foreground);
        c.dueDate = QStringLiteral("soon");
        // A date that can't be read gives no chip at all.
        QVERIFY(!CardTile::dueDateChip(c, QStringLiteral("2025-03-05")));

        // Markup without visible text must count as no script, so that the tile doesn't keep an
        // empty line for it.
        c.script = QStringLiteral("<p> </p><p></p>");
        QVERIFY(CardTile::excerpt(c).isEmpty());

        // Tags of the card's own scope only.
        PlannerTag mine{QStringLiteral("t1"), QStringLiteral("u1"), std::nullopt, QStringLiteral("mine"), {}, {}, {}};
        PlannerTag theirs{QStringLiteral("t2"), QStringLiteral("u2"), std::nullopt, QStringLiteral("theirs"), {}, {}, {}};
        PlannerTag team{QStringLiteral("t3"), QStringLiteral("u2"), QStringLiteral("org"), QStringLiteral("team"), {}, {}, {}};
        PlannerCard personal = card("p");
        personal.userId = QStringLiteral("u1");
        // Copied before the organization is set, so the two cards have the same user and differ in
        // nothing but the organization.
        PlannerCard shared = personal;
        shared.organizationId = QStringLiteral("org");
        // The personal card gets one of the three tags and the organization's card two. A tag that
        // belongs to another user and to no organization has no place in either catalog.
        QCOMPARE(CardTile::tagCatalog(personal, {mine, theirs, team}).size(), 1);
        QCOMPARE(CardTile::tagCatalog(shared, {mine, theirs, team}).size(), 2);
    }
};

QTEST_MAIN(TestBoardsRules)
#include "tst_boardsrules.moc"
