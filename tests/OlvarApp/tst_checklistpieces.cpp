// The checklist screens' pieces that need no backend: what the section shows, which drops it
// takes, the typed confirmation, lines given back to a field, the fold list, the template draft,
// and a row's edit, which commits once and only for a real change.

#include "OlvarApp/Checklist/ChecklistRow.h"
#include "OlvarApp/Checklist/ChecklistSectionRules.h"
#include "OlvarApp/Checklist/ChecklistTemplateDraft.h"
#include "OlvarApp/Checklist/ChecklistTemplateEditor.h"
#include "OlvarUI/Components/GrowingTextEdit.h"
#include "OlvarCore/Rules/ChecklistRules.h"
#include "OlvarUI/Accessibility/UnnamedControls.h"
#include "tests/OlvarUI/Pictures.h"

#include "ScreenSuiteEnvironment.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>

using SectionDisplay = ChecklistSectionRules::Display;

namespace {

// Every item gets the same card id, the same 0 and empty optionals, so two items differ in id,
// title and done alone. A test that needs doneBy or doneAt sets it on the returned copy.
ChecklistItem item(const QString &id, const QString &title, bool done = false)
{
    return ChecklistItem(id, QStringLiteral("card"), title, done, 0, std::nullopt, std::nullopt, std::nullopt,
                         QString(), QString());
}

// The list that drops() checks payloads against: "a" is one of its ids, "Buy milk" is not. One
// item, c, is ticked.
QList<ChecklistItem> fourItems()
{
    return {item("a", "A"), item("b", "B"), item("c", "C", true), item("d", "D")};
}

// With no workspace this is a personal template of `owner`; passing one makes it a workspace
// template, which changes who may edit it. Only Script carries an extra, so a test that reorders
// the items can tell whether the extra moved with its title or stayed at its index.
ChecklistTemplate storedTemplate(const QString &owner, std::optional<QString> workspace = std::nullopt)
{
    ChecklistTemplate t;
    t.id = QStringLiteral("t1");
    t.userId = owner;
    t.organizationId = std::move(workspace);
    t.name = QStringLiteral("Reel");
    JSONValue::Object extra;
    extra.insert(QStringLiteral("note"), JSONValue::fromString(QStringLiteral("kept")));
    t.items = {ChecklistTemplateItem(QStringLiteral("Script"), extra), ChecklistTemplateItem(QStringLiteral("Film"), {})};
    return t;
}

// A drop of `text` on `line`, as the grip of another row sends it; whether the line took it.
bool dropOn(QWidget *line, const QString &text)
{
    // An event keeps a pointer to its mime data and does not own it, so this object has to outlive
    // both sendEvent calls.
    QMimeData mime;
    mime.setText(text);
    const QPointF at(line->width() / 2.0, line->height() / 2.0);
    // The enter has to come before the drop: Qt delivers a drop to the widget that accepted the
    // drag, so without an accepted enter the drop never reaches the line.
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(line, &enter);
    QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(line, &drop);
    // A QDropEvent starts out ignored, so this is true only when a widget received the drop and
    // accepted it. A line that refused the enter therefore gives false as well.
    return drop.isAccepted();
}

// Reads what the fields on screen show, not the draft behind them, so a test can compare the two
// and notice when one has moved without the other.
QStringList fieldTexts(const ChecklistTemplateEditor &editor)
{
    QStringList out;
    for (GrowingTextEdit *field : editor.rowFields())
        out << field->toPlainText();
    return out;
}

// Puts order, wording and enabled state into one list, so a single comparison covers all three: a
// disabled action reads "Move up (off)". Separators are skipped, so grouping is not checked.
QStringList menuTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            out << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
    return out;
}

} // namespace

// Qt Test runs each private slot as a test. Where a slot has a partner ending in _data, the
// partner fills a table first and the slot then runs once for each of its rows, reading the
// columns by name with QFETCH. A column's name and type must therefore match in both.
class TestChecklistPieces : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the first test, so the environment is ready before any
    // widget is built.
    void initTestCase() { m_environment.prepare(); }

    // The order of precedence: unavailable beats the rest, a section with items is shown in full
    // even to a viewer, and only an empty one depends on the right to edit and on having been
    // opened.
    void display_data()
    {
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("openedEmpty");
        QTest::addColumn<SectionDisplay>("expected");
        QTest::newRow("unavailable wins") << true << true << false << false << SectionDisplay::Unavailable;
        // openedEmpty is true here on purpose: for someone who cannot edit, it does not bring an
        // empty section back.
        QTest::newRow("viewer, empty") << false << false << true << true << SectionDisplay::Hidden;
        QTest::newRow("editor, empty") << false << true << true << false << SectionDisplay::Compact;
        QTest::newRow("editor, opened empty") << false << true << true << true << SectionDisplay::Full;
        QTest::newRow("viewer with items") << false << false << false << false << SectionDisplay::Full;
    }
    void display()
    {
        QFETCH(bool, unavailable);
        QFETCH(bool, canEdit);
        QFETCH(bool, empty);
        QFETCH(bool, openedEmpty);
        QFETCH(SectionDisplay, expected);
        QCOMPARE(ChecklistSectionRules::display(unavailable, canEdit, empty, openedEmpty), expected);
    }

    void theFoldListKeepsTheNewest300()
    {
        QStringList full;
        for (int i = 0; i < 300; ++i)
            full << QStringLiteral("card-%1").arg(i);
        // The list is already at its limit of 300, so adding "new" pushes out the oldest, which
        // sits at the front: card-0 goes, card-1 becomes first and "new" is last.
        const QStringList folded = ChecklistSectionRules::rememberFold(full, "new", true);
        QCOMPARE(folded.size(), 300);
        QCOMPARE(folded.first(), QStringLiteral("card-1"));
        QCOMPARE(folded.last(), QStringLiteral("new"));
        // Folding again moves the card to the newest end; unfolding drops it.
        QCOMPARE(ChecklistSectionRules::rememberFold({"a", "b"}, "a", true), QStringList({"b", "a"}));
        QCOMPARE(ChecklistSectionRules::rememberFold({"a", "b"}, "a", false), QStringList({"b"}));
        // Unfolding a card that was never folded is harmless and leaves the list as it was.
        QCOMPARE(ChecklistSectionRules::rememberFold({}, "a", false), QStringList());
    }

    // The first row is the one accepted drop; each later row changes one thing about it, so a
    // failure points at the condition that broke.
    void drops_data()
    {
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("hideDone");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("an item on another") << true << false << "a" << "c" << true;
        QTest::newRow("onto itself") << true << false << "a" << "a" << false;
        // Any text can be dragged onto a row, even from another program, so the payload must be
        // the id of an item in the list and not merely be present.
        QTest::newRow("text that is no item") << true << false << "Buy milk" << "c" << false;
        QTest::newRow("ticked items hidden") << true << true << "a" << "c" << false;
        QTest::newRow("a viewer") << false << false << "a" << "c" << false;
    }
    void drops()
    {
        QFETCH(bool, canEdit);
        QFETCH(bool, hideDone);
        QFETCH(QString, payload);
        QFETCH(QString, target);
        QFETCH(bool, accepted);
        QCOMPARE(ChecklistSectionRules::acceptsDrop(canEdit, hideDone, 1, payload, target, fourItems()), accepted);
        // Repeated for each row: an editor with nothing hidden still gets a refusal when the third
        // argument is 0 and there is no payload.
        QVERIFY(!ChecklistSectionRules::acceptsDrop(true, false, 0, std::nullopt, target, fourItems()));
    }

    // Case is ignored and blanks and tabs around the word are dropped, but nothing else is
    // forgiven. QString::trimmed() would not do for this rule: it also strips line breaks, and
    // "delete\n" has to be refused.
    void theTypedWord_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("delete") << "delete" << true;
        QTest::newRow("capital, blank and tab around") << " Delete\t" << true;
        QTest::newRow("all capitals") << "DELETE" << true;
        QTest::newRow("with a full stop") << "delete." << false;
        QTest::newRow("deleted") << "deleted" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("a line break is not a blank") << "delete\n" << false;
    }
    void theTypedWord()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QCOMPARE(ChecklistSectionRules::isConfirmWord(typed), accepted);
    }

    // Each break becomes one blank, so words from different lines do not run together. CR LF
    // counts as a single break; treating its two characters separately would give two blanks. A
    // ChecklistRow edit follows a different rule and joins its lines with nothing between them.
    void linesGivenBackStayApart_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("joined");
        QTest::newRow("LF") << "Buy milk\nCall mom" << "Buy milk Call mom";
        QTest::newRow("CR LF is one break") << "Buy milk\r\nCall mom" << "Buy milk Call mom";
        QTest::newRow("line separator") << QStringLiteral(u"A\u2028B") << "A B";
        QTest::newRow("no break") << "One" << "One";
    }
    void linesGivenBackStayApart()
    {
        QFETCH(QString, text);
        QFETCH(QString, joined);
        QCOMPARE(ChecklistSectionRules::joinLines(text), joined);
        // The expected answer needs no column of its own: joining alters a text exactly when there
        // is a break in it, so in these rows "text differs from joined" means "has a line break".
        QCOMPARE(ChecklistSectionRules::hasLineBreak(text), text != joined);
    }

    // Only changes in place and new lines are refreshed row by row; anything else rebuilds.
    void inPlaceChanges_data()
    {
        // Each row's `now` is compared with the shown list a, b, c. Both index columns count
        // positions in `now`, not in the shown list.
        QTest::addColumn<QList<ChecklistItem>>("now");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<QList<qsizetype>>("changed");
        QTest::addColumn<QList<qsizetype>>("added");
        const ChecklistItem a = item("a", "A"), b = item("b", "B"), c = item("c", "C");
        QTest::newRow("the same") << QList<ChecklistItem>{a, b, c} << true << QList<qsizetype>{} << QList<qsizetype>{};
        QTest::newRow("ticked") << QList<ChecklistItem>{a, item("b", "B", true), c} << true << QList<qsizetype>{1}
                                << QList<qsizetype>{};
        QTest::newRow("added in front and at the end")
            << QList<ChecklistItem>{item("x", "X"), a, b, c, item("y", "Y")} << true << QList<qsizetype>{}
            << QList<qsizetype>{0, 4};
        // b was at index 1 when shown, but x now sits before it, so the renamed b is reported as
        // changed at 2 and x as added at 1. Using the old index for b would refresh the wrong row.
        QTest::newRow("renamed beside an added one")
            << QList<ChecklistItem>{a, item("x", "X"), item("b", "Bee"), c} << true << QList<qsizetype>{2}
            << QList<qsizetype>{1};
        // When an item is gone or the order differs there is no result at all, so the two empty
        // lists here and in the next row are placeholders that inPlaceChanges() does not compare.
        QTest::newRow("removed") << QList<ChecklistItem>{a, c} << false << QList<qsizetype>{} << QList<qsizetype>{};
        QTest::newRow("moved") << QList<ChecklistItem>{b, a, c} << false << QList<qsizetype>{} << QList<qsizetype>{};
    }
    void inPlaceChanges()
    {
        QFETCH(QList<ChecklistItem>, now);
        QFETCH(bool, inPlace);
        const QList<ChecklistItem> shown{item("a", "A"), item("b", "B"), item("c", "C")};
        const auto changes = ChecklistSectionRules::inPlaceChanges(shown, now);
        QCOMPARE(changes.has_value(), inPlace);
        // The index lists exist only for an in-place result; reading them from an empty optional
        // would be undefined behaviour. QTEST compares each with the table column of the given
        // name.
        if (changes) {
            QTEST(changes->changed, "changed");
            QTEST(changes->added, "added");
        }
        QVERIFY(!ChecklistSectionRules::inPlaceChanges({}, shown)); // nothing shown: the section changes shape
    }

    void sentences()
    {
        // The count decides between "item" and "items", so both 1 and 2 are checked.
        QCOMPARE(ChecklistSectionRules::hiddenTicked(1), QStringLiteral(u"1 ticked item hidden · Show"));
        QCOMPARE(ChecklistSectionRules::hiddenTicked(2), QStringLiteral(u"2 ticked items hidden · Show"));
        QCOMPARE(ChecklistSectionRules::removeTickedTitle(1), QStringLiteral("Remove 1 ticked item?"));
        QCOMPARE(ChecklistSectionRules::removedTicked(3), QStringLiteral("Removed 3 ticked items."));
        ChecklistItem ticked = item("a", "A", true);
        // Ticked by u2 while u1 is looking, with nothing passed that could name u2: the sentence
        // falls back to "a teammate". No doneAt is set yet, so no time follows.
        ticked.doneBy = QStringLiteral("u2");
        QCOMPARE(ChecklistSectionRules::doneByName(ticked, QStringLiteral("u1"), {}), QStringLiteral("Ticked by a teammate"));
        ticked.doneBy = QStringLiteral("u1");
        ticked.doneAt = QStringLiteral("2026-03-03T14:05:00.123Z");
        // Only the start is compared, which leaves the wording of the time after the dot open.
        QVERIFY(ChecklistSectionRules::doneByName(ticked, QStringLiteral("u1"), {})->startsWith(QStringLiteral(u"Ticked by you · ")));
        // An item that is not ticked has no sentence at all, rather than an empty one.
        QCOMPARE(ChecklistSectionRules::doneByName(item("a", "A"), QStringLiteral("u1"), {}), std::nullopt);
    }

    // Only a full timestamp, with its time and its offset, is shown as the moment of ticking.
    void tickedAtOnlyFromAFullTimestamp_data()
    {
        // A time is shown only when date, time with seconds and offset are all there. Without an
        // offset, 10:00:00 could mean a different moment for each reader, so such a value is left
        // out instead of being shown as if it were certain.
        QTest::addColumn<QString>("doneAt");
        QTest::addColumn<bool>("showsTime");
        QTest::newRow("UTC") << "2026-03-01T10:00:00Z" << true;
        QTest::newRow("offset") << "2026-03-01T12:00:00+02:00" << true;
        QTest::newRow("milliseconds") << "2026-03-01T10:00:00.123Z" << true;
        // Six fractional digits must be accepted too, although QTime itself keeps no more than
        // milliseconds.
        QTest::newRow("microseconds from the server") << "2026-03-01T10:00:00.123456+00:00" << true;
        QTest::newRow("a date alone") << "2026-03-01" << false;
        QTest::newRow("no offset") << "2026-03-01T10:00:00" << false;
        QTest::newRow("no offset, milliseconds") << "2026-03-01T10:00:00.123" << false;
        QTest::newRow("no seconds") << "2026-03-01T10:00Z" << false;
        QTest::newRow("a time alone") << "10:00:00Z" << false;
        QTest::newRow("not a time") << "yesterday" << false;
        QTest::newRow("empty") << "" << false;
    }
    void tickedAtOnlyFromAFullTimestamp()
    {
        QFETCH(QString, doneAt);
        QFETCH(bool, showsTime);
        ChecklistItem ticked = item("a", "A", true);
        ticked.doneBy = QStringLiteral("u1");
        ticked.doneAt = doneAt;
        const std::optional<QString> line = ChecklistSectionRules::doneByName(ticked, QStringLiteral("u1"), {});
        // A doneAt that cannot be used costs the sentence its time, not the whole sentence: who
        // ticked the item is still told.
        QVERIFY(line);
        if (showsTime)
            QVERIFY2(line->startsWith(QStringLiteral(u"Ticked by you · ")), qPrintable(*line));
        else
            QCOMPARE(*line, QStringLiteral("Ticked by you"));
    }

    // Follows one draft from empty to full: a name of blanks is no change, a real name is a change
    // but not enough to save, and items up to the limit of 100 make it savable.
    void aNewTemplateDraft()
    {
        ChecklistTemplateDraft draft({QStringLiteral("u1"), true, false}, std::nullopt);
        QVERIFY(draft.isEditable());
        QVERIFY(!draft.hasChanges());
        draft.name = QStringLiteral("   ");
        QVERIFY(!draft.hasChanges());
        draft.name = QStringLiteral("Reel");
        QVERIFY(draft.hasChanges());
        QVERIFY(!draft.canSave(false)); // a name, but no items

        QStringList lines;
        for (int i = 1; i <= 150; ++i)
            lines << QStringLiteral("Step %1").arg(i);
        // addLines returns how many rows it added, not how many lines it was given: of 150 lines
        // the first 100 fit and the other 50 are dropped. Once the draft is full, a further line
        // adds 0.
        QCOMPARE(draft.addLines(lines.join('\n')), 100);
        QCOMPARE(draft.rows.size(), 100);
        QVERIFY(!draft.hasRoom());
        QCOMPARE(draft.addLines("More"), 0);
        draft.rows[0].item.title = QStringLiteral("  ");
        // The blanked row stays in `rows`, so the user can still type in it, but it is left out of
        // what would be saved: 100 rows give 99 items.
        QCOMPARE(draft.cleanedItems().size(), 99);
        QVERIFY(draft.canSave(false));
        // Same draft, other flag: passing true blocks saving however complete the draft is.
        QVERIFY(!draft.canSave(true));

        ChecklistTemplateDraft nearlyFull({QStringLiteral("u1"), true, false}, std::nullopt);
        for (int i = 0; i < 98; ++i)
            nearlyFull.rows.append({QUuid::createUuid(), ChecklistTemplateItem(QStringLiteral("x"), {})});
        // 98 rows leave room for two of the five lines. The first loses its "- [x] " marker and
        // lands at index 98 as "Film intro"; "2" takes the last place and the remaining three are
        // dropped.
        QCOMPARE(nearlyFull.addLines("- [x] Film intro\n2\n3\n4\n5"), 2);
        QCOMPARE(nearlyFull.rows[98].item.title, QStringLiteral("Film intro"));
    }

    // changedName and changedItems each return nothing while their part equals the stored
    // template, so a rename does not send the items and a reorder does not send the name.
    void aStoredTemplateDraftSendsOnlyWhatChanged()
    {
        const ChecklistTemplate stored = storedTemplate(QStringLiteral("u1"));
        ChecklistTemplateDraft draft({QStringLiteral("u1"), true, false}, stored);
        QVERIFY(!draft.hasChanges());
        // The editor's rows are dragged by id, so two rows sharing one would make a drop
        // ambiguous.
        QVERIFY(draft.rows[0].id != draft.rows[1].id);
        // A difference in case alone is a real change to the name.
        draft.name = QStringLiteral("reel");
        QVERIFY(draft.hasChanges());
        QCOMPARE(draft.changedName(), QStringLiteral("reel"));
        QCOMPARE(draft.changedItems(), std::nullopt);
        draft.name = stored.name;
        // Moves Film from index 1 to 0, giving Film, Script. The name was put back just before, so
        // only the items count as changed now.
        draft.moveRow(1, 0);
        QCOMPARE(draft.changedName(), std::nullopt);
        const QList<ChecklistTemplateItem> moved{stored.items[1], stored.items[0]};
        QCOMPARE(draft.changedItems(), moved); // the extra travels with its row

        // A personal template of someone else is read only, whatever the role.
        ChecklistTemplateDraft other({QStringLiteral("u2"), true, true}, stored);
        QVERIFY(!other.isEditable());
        other.name = QStringLiteral("Changed");
        // Setting the name directly is not prevented; a read-only draft just never reports a
        // change, so there is nothing to offer for saving.
        QVERIFY(!other.hasChanges());
        // A workspace template of another member is editable with the right to delete.
        ChecklistTemplateDraft member({QStringLiteral("u2"), true, true}, storedTemplate("u1", QStringLiteral("w")));
        QVERIFY(member.isEditable());
    }

    void theEditorsRowsMoveByDrag_data()
    {
        QTest::addColumn<QString>("dragged"); // "row N" for that row's id, anything else as it is
        QTest::addColumn<int>("target");
        QTest::addColumn<QStringList>("after");
        const QStringList stored{"Script", "Film", "Edit"};
        // The dragged row takes the target's place and the rows between close up. Going down,
        // Script ends after the target; going up, as in the next row, Edit ends before it.
        QTest::newRow("down onto the last") << "row 0" << 2 << QStringList{"Film", "Edit", "Script"};
        QTest::newRow("up onto the first") << "row 2" << 0 << QStringList{"Edit", "Script", "Film"};
        QTest::newRow("onto itself") << "row 1" << 1 << stored;
        QTest::newRow("text that is no row") << "Film" << 0 << stored;
        // Only the "row 2" part is replaced later, which leaves a real row's id inside braces.
        // QUuid would parse that form, yet the drop must be refused: the payload has to be written
        // exactly as a row's grip sends it.
        QTest::newRow("an id in braces") << "{row 2}" << 0 << stored;
        // Well formed but belonging to no row, so a check of the format alone would not be enough.
        QTest::newRow("an unknown id") << QUuid::createUuid().toString(QUuid::WithoutBraces) << 0 << stored;
    }
    void theEditorsRowsMoveByDrag()
    {
        QFETCH(QString, dragged);
        QFETCH(int, target);
        QFETCH(QStringList, after);
        ChecklistTemplate stored = storedTemplate(QStringLiteral("u1"));
        // A third item lets a move skip over a row in between, which two rows could not show.
        stored.items.append(ChecklistTemplateItem(QStringLiteral("Edit"), {}));
        ChecklistTemplateEditor editor(nullptr, {QStringLiteral("u1"), true, false}, stored, QStringLiteral("Card"),
                                       {}, {});
        editor.resize(360, 480);
        editor.show();
        // dropOn aims at the middle of the line, so the window must be laid out before the line's
        // size means anything.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QCOMPARE(editor.footer()->text(), QStringLiteral("Drag to reorder. Up to 100 items."));
        static const QRegularExpression rowName(QStringLiteral("row (\\d)"));
        // Row ids are made when the editor builds its draft, so the table cannot hold them. "row
        // 0" is exchanged here for the id of the row at index 0; text without such a name goes
        // through untouched.
        if (const QRegularExpressionMatch named = rowName.match(dragged); named.hasMatch())
            dragged.replace(named.capturedStart(), named.capturedLength(),
                            editor.draft().rows[named.captured(1).toInt()].id.toString(QUuid::WithoutBraces));
        const QStringList before = fieldTexts(editor);
        QWidget *line = editor.rowFields().at(target)->parentWidget();
        // A drop is accepted exactly when it changes the order, so dropping a row onto itself is
        // refused like foreign text.
        QCOMPARE(dropOn(line, dragged), after != before);
        QCOMPARE(fieldTexts(editor), after);
        QStringList drafted;
        for (const ChecklistTemplateDraft::Row &row : editor.draft().rows)
            drafted << row.item.title;
        // The fields on screen and the draft that would be saved must end in the same order.
        QCOMPARE(drafted, after);
        QCOMPARE(editor.hasChanges(), after != before);
        // The extra of the first stored item travels with its row.
        for (const ChecklistTemplateDraft::Row &row : editor.draft().rows)
            QCOMPARE(row.item.extra.isEmpty(), row.item.title != QLatin1String("Script"));

        // Someone who may not change the template has nothing to drag or drop on.
        ChecklistTemplateEditor readOnly(nullptr, {QStringLiteral("u2"), true, false}, stored, QStringLiteral("Card"),
                                         {}, {});
        QVERIFY(readOnly.rowFields().isEmpty());
        for (QWidget *child : readOnly.findChildren<QWidget *>())
            QVERIFY(child->accessibleName() != QLatin1String("Reorder"));
        // Counts the grips in the editable editor, one for each of its three rows. This also backs
        // up the loop above: if the accessible name were changed, that loop would pass without
        // checking anything, but this count would fail.
        const QList<QWidget *> children = editor.findChildren<QWidget *>();
        QCOMPARE(std::count_if(children.cbegin(), children.cend(),
                               [](const QWidget *w) { return w->accessibleName() == QLatin1String("Reorder"); }),
                 3);
    }

    void aRowEditCommitsOnceAndOnlyForAChange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("renames");
        QTest::newRow("a new title") << "Call dad" << QStringList({"Call dad"});
        // Tidied, "  Call   mom " becomes "Call mom", which is the title already stored, so no
        // rename is sent.
        QTest::newRow("white space only") << "  Call   mom " << QStringList();
        // An emptied title is passed on as a change, once; the row does not decide what an empty
        // title means.
        QTest::newRow("emptied") << "" << QStringList({""});
    }
    void aRowEditCommitsOnceAndOnlyForAChange()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, renames);
        QStringList sent;
        // The store tidies what the row sends; the row sends the text as typed.
        ChecklistRow row({item("a", "Call mom"), true, true, false, false, std::nullopt},
                         {{}, [&sent](QString text) { sent << ChecklistRules::normalizeTitle(text); }, {}, {}}, {});
        row.resize(320, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        row.beginEditing();
        QVERIFY(row.isEditing());
        // The hover controls stay out of the way while the title is being edited.
        QVERIFY(row.hoverControls()->isHidden());
        row.editField()->setPlainText(typed);
        row.editField()->moveCursor(QTextCursor::End);
        // Return ends the edit instead of adding a line.
        QTest::keyClick(row.editField(), Qt::Key_Return);
        QVERIFY(!row.isEditing());
        row.commitEdit(); // focus loss after the commit sends nothing more
        QCOMPARE(sent, renames);
    }

    // Covers the two ways out of an edit other than Return: Escape, which sends nothing, and a
    // pasted line break, which commits.
    void aRowEditIsCancelledOrJoinsPastedLines()
    {
        QStringList sent;
        ChecklistRow row({item("a", "Call mom"), true, true, false, false, std::nullopt},
                         {{}, [&sent](QString text) { sent << text; }, {}, {}}, {});
        row.resize(320, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QTest::keyClick(&row, Qt::Key_F2);
        row.editField()->setPlainText(QStringLiteral("Abandoned"));
        QTest::keyClick(row.editField(), Qt::Key_Escape);
        QVERIFY(!row.isEditing());
        QVERIFY(sent.isEmpty());
        row.beginEditing();
        // Editing starts again from the item's title, so the text abandoned with Escape must not
        // come back.
        QCOMPARE(row.editField()->toPlainText(), QStringLiteral("Call mom"));
        // Two pasted lines end the edit as one title.
        row.editField()->insertPlainText(QStringLiteral(" and\ndad"));
        QVERIFY(!row.isEditing());
        // insertPlainText writes at the cursor, so this result also shows that editing starts with
        // the cursor at the end and nothing selected: "Call mom" + " and" + "dad".
        QCOMPARE(sent, QStringList({"Call mom anddad"}));
    }

    // A line break in the title ends the edit; the pieces are joined with nothing between them.
    void aRowJoinsLinesWithNothingBetween_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("sent");
        const QString title = QStringLiteral("Call mom");
        QTest::newRow("line feed") << title << "Call\nmum" << QStringList{"Callmum"};
        QTest::newRow("CR LF") << title << "Call\r\nmum" << QStringList{"Callmum"};
        QTest::newRow("carriage return") << title << "Call\rmum" << QStringList{"Callmum"};
        QTest::newRow("vertical tab") << title << "Call\vmum" << QStringList{"Callmum"};
        QTest::newRow("form feed") << title << "Call\fmum" << QStringList{"Callmum"};
        QTest::newRow("next line") << title << QStringLiteral(u"Call\u0085mum") << QStringList{"Callmum"};
        QTest::newRow("line separator") << title << QStringLiteral(u"Call\u2028mum") << QStringList{"Callmum"};
        QTest::newRow("paragraph separator") << title << QStringLiteral(u"Call\u2029mum") << QStringList{"Callmum"};
        // Only the break is removed. The blank typed before it stays, which is why the words
        // remain apart here and not in the rows above.
        QTest::newRow("blank before the break kept") << title << "Call \nmum" << QStringList{"Call mum"};
        QTest::newRow("several lines") << title << "a\nb\n\nc" << QStringList{"abc"};
        QTest::newRow("a break after the title") << title << "Call mom\n" << QStringList{};
        // The joined text is compared with the title, not the typed one: "Call\nmom" becomes
        // "Callmom", equal to this row's title, so nothing is sent.
        QTest::newRow("joined, the title") << "Callmom" << "Call\nmom" << QStringList{};
    }
    void aRowJoinsLinesWithNothingBetween()
    {
        QFETCH(QString, title);
        QFETCH(QString, typed);
        QFETCH(QStringList, sent);
        QStringList renames;
        ChecklistRow row({item("a", title), true, true, false, false, std::nullopt},
                         {{}, [&renames](QString text) { renames << text; }, {}, {}}, {});
        row.resize(320, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        row.beginEditing();
        // No key is pressed: the break arriving in the field is enough to commit and close the
        // edit.
        row.editField()->setPlainText(typed);
        QVERIFY(!row.isEditing());
        QCOMPARE(renames, sent);
    }

    void aRowsMenuAndLooks()
    {
        ChecklistItem ticked = item("a", "Salt & pepper", true);
        ChecklistRow row({ticked, true, true, true, false, QStringLiteral("Ticked by Ana & Bo")}, {}, {});
        // Built without a parent, the menu has no other owner, so the scoped pointer deletes it.
        QScopedPointer<QMenu> menu(row.buildMenu(nullptr));
        // In a menu a single & marks the shortcut letter and is not drawn, so the name's & has to
        // be doubled. The accessible name and the copied text below are not menu texts and keep a
        // single one.
        QCOMPARE(menuTexts(menu.data()), QStringList({"Ticked by Ana && Bo (off)", "Untick", "Rename",
                                                      "Move up (off)", "Move down", "Remove", "Copy text"}));
        QCOMPARE(row.tickButton()->toolTip().contains(QStringLiteral("Ticked by Ana")), true);
        QCOMPARE(row.tickButton()->accessibleName(), QStringLiteral("Ticked: Salt & pepper"));
        row.copyText();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Salt & pepper"));

        ChecklistRow readOnly({item("b", "Film"), false, false, false, false, std::nullopt}, {}, {});
        QScopedPointer<QMenu> short_(readOnly.buildMenu(nullptr));
        // Without the right to edit and without a "ticked by" line, copying is all that remains;
        // the other actions are absent, not just disabled.
        QCOMPARE(menuTexts(short_.data()), QStringList({"Copy text"}));
        QVERIFY(!readOnly.tickButton()->isEnabled());
        QCOMPARE(readOnly.tickButton()->accessibleName(), QStringLiteral("Not ticked: Film"));
        // The call itself is ignored on a read-only row, so a caller need not check the right to
        // edit first.
        readOnly.beginEditing();
        QVERIFY(!readOnly.isEditing());

        // The hover controls keep their width while invisible.
        row.resize(320, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // Sent by hand so that the outcome does not depend on where the pointer happens to be.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&row, &leave);
        QVERIFY(row.hoverControls()->isHidden());
        // Without this the layout would hand the controls' space to the title when they hide, and
        // the text would shift or wrap anew each time the pointer came and went.
        QVERIFY(row.hoverControls()->sizePolicy().retainSizeWhenHidden());
    }

private:
    // A member rather than a local of initTestCase, so it lives as long as the test object and
    // covers every test.
    ScreenSuiteEnvironment m_environment;
};

// Supplies main() with a QApplication, which the widgets here need. The moc include after it is
// required because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestChecklistPieces)
#include "tst_checklistpieces.moc"
