/*
 * Checks the checklist rules: cleaning up titles, reading pasted lines, ordering, progress,
 * building and applying templates, permissions and error texts. The rules are called directly with
 * small hand-made items and templates, and no test needs storage or a network. Several rules share
 * the same limits, 500 characters for a title and 100 items for a checklist, so changing one of
 * them affects more than one test.
 */
#include "OlvarCore/Rules/ChecklistRules.h"

#include <QTest>

namespace {

// Only the title matters to most tests. Position, creation time and id are there for the sorting
// test, and each item starts out not done.
ChecklistItem item(const QString &title, qint64 position = 0, const QString &createdAt = QString(),
                   const QString &id = QString())
{
    return ChecklistItem(id, QStringLiteral("card"), title, false, position, {}, {}, {}, createdAt, {});
}

ChecklistTemplate templateOf(const QStringList &titles)
{
    ChecklistTemplate t;
    for (const QString &title : titles)
        t.items.append(ChecklistTemplateItem(title, {}));
    return t;
}

// Without a second argument the template counts as never used, which sortedForPicking treats
// differently from an old date.
ChecklistTemplate namedTemplate(const QString &name, std::optional<QString> lastUsedAt = {})
{
    ChecklistTemplate t;
    t.name = name;
    t.lastUsedAt = std::move(lastUsedAt);
    return t;
}

QStringList names(const QList<ChecklistTemplate> &templates)
{
    QStringList result;
    for (const ChecklistTemplate &t : templates)
        result.append(t.name);
    return result;
}

} // namespace

class TestChecklistRules : public QObject
{
    Q_OBJECT

private slots:
    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Each run of white space becomes a single space and the ends are trimmed. Tabs, line
        // breaks and the no-break space all count as white space.
        QTest::newRow("runs of white space")
            << QStringLiteral(u"  one two\t \n\nthree\u00A0 ") << QStringLiteral("one two three");
        QTest::newRow("only white space") << QStringLiteral(u" \t\u2028\u3000") << QString();
        QTest::newRow("600 letters") << QString(600, QLatin1Char('a')) << QString(500, QLatin1Char('a'));
        // Cutting at 500 characters leaves 499 letters and a trailing space, which must be trimmed
        // again, so the result is 499 long.
        QTest::newRow("cut at a space") << QString(499, QLatin1Char('a')) + QStringLiteral(" bcd")
                                        << QString(499, QLatin1Char('a'));
        // Scalars, not UTF-16 units, are counted.
        QTest::newRow("astral scalars")
            << QString(501, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral(u"\U0001F600"))
            << QString(500, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral(u"\U0001F600"));
    }
    // In the last row each character takes two UTF-16 units. The 501 characters are 1002 units,
    // and 500 characters, or 1000 units, remain; cutting by units would leave only 250.
    void normalize()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ChecklistRules::normalizeTitle(text), expected);
    }

    void templateNameLimit()
    {
        QCOMPARE(ChecklistRules::normalizeTemplateName(QString(81, QLatin1Char('n'))).size(), 80);
    }

    void parseLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("done");
        // The bullet is removed before the box is looked at, so both may stand on one line.
        QTest::newRow("bullet and ticked box")
            << QStringLiteral("- [x] Film intro") << QStringLiteral("Film intro") << true;
        // No space is needed after a bracketed box, unlike after a hyphen bullet.
        QTest::newRow("capital X glued") << QStringLiteral("[X]Film") << QStringLiteral("Film") << true;
        QTest::newRow("open box") << QStringLiteral("[ ] Film") << QStringLiteral("Film") << false;
        QTest::newRow("empty box") << QStringLiteral("[] Film") << QStringLiteral("Film") << false;
        // A number of up to three digits followed by a bracket or a dot is list numbering and is
        // removed; the ballot sign behind it is then read as an open box.
        QTest::newRow("numbered ballot") << QStringLiteral(u"12) ☐ Film") << QStringLiteral("Film") << false;
        QTest::newRow("numbered dot ballot") << QStringLiteral(u"123. ☐ Film") << QStringLiteral("Film") << false;
        QTest::newRow("heavy check") << QStringLiteral(u"✔ Film") << QStringLiteral("Film") << true;
        QTest::newRow("check") << QStringLiteral(u"✓ Film") << QStringLiteral("Film") << true;
        QTest::newRow("ballot checked") << QStringLiteral(u"☑ Film") << QStringLiteral("Film") << true;
        QTest::newRow("ballot x") << QStringLiteral(u"☒ Film") << QStringLiteral("Film") << true;
        QTest::newRow("star and ballot") << QStringLiteral(u"* ☑ Film") << QStringLiteral("Film") << true;
        QTest::newRow("en dash bullet") << QStringLiteral(u"  – Film") << QStringLiteral("Film") << false;
        // Four digits are more likely a year than a list number, so the line stays as it is.
        QTest::newRow("four digits") << QStringLiteral("2024. Film") << QStringLiteral("2024. Film") << false;
        // A hyphen is a bullet only when white space follows it; otherwise it belongs to the text.
        QTest::newRow("hyphen glued") << QStringLiteral("-Film") << QStringLiteral("-Film") << false;
        // A number with nothing behind it is kept as the title, not reduced to an empty line.
        QTest::newRow("number alone") << QStringLiteral("1.") << QStringLiteral("1.") << false;
    }
    void parseLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, title);
        QFETCH(bool, done);
        QCOMPARE(ChecklistRules::parseLines(line), (QList<ParsedChecklistLine>{ParsedChecklistLine(title, done)}));
    }

    void parseLinesSplitsAndDropsEmptyLines()
    {
        // CRLF, a lone CR and a lone LF each end a line. The blank line between the two CRs, the
        // box without text and the line of spaces all give empty titles and are dropped, so five
        // remain.
        const auto lines = ChecklistRules::parseLines(QStringLiteral("a\r\nb\rc\nd\r\re\n- [ ]\n   \n"));
        QStringList titles;
        for (const ParsedChecklistLine &line : lines)
            titles.append(line.title);
        QCOMPARE(titles, (QStringList{"a", "b", "c", "d", "e"}));
    }

    void sortedByPositionThenCreationThenId()
    {
        // Position decides first, so "a" leads in spite of its late date. Among the three at
        // position 1, "b" is the oldest; "c" and "d" tie on the date too, and their ids "a" and
        // "0" put "d" first.
        const QList<ChecklistItem> items{item("c", 1, "2024-01-02", "a"), item("b", 1, "2024-01-01", "z"),
                                         item("a", 0, "2024-09-09", "z"), item("d", 1, "2024-01-02", "0")};
        QStringList order;
        for (const ChecklistItem &i : ChecklistRules::sorted(items))
            order.append(i.title);
        QCOMPARE(order, (QStringList{"a", "b", "d", "c"}));
    }

    void nextPosition()
    {
        // One more than the highest position, not the number of items: gaps left by deletions
        // would otherwise lead to positions already in use. An empty list starts at 0.
        QCOMPARE(ChecklistRules::nextPosition({item("a", 4), item("b", 9), item("c", 2)}), 10);
        QCOMPARE(ChecklistRules::nextPosition({}), 0);
    }

    void progress_data()
    {
        QTest::addColumn<qint64>("doneIn");
        QTest::addColumn<qint64>("totalIn");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("percent");
        QTest::addColumn<bool>("complete");
        // Done is held between 0 and the total, so 5 of 3 reads as 3 of 3 and 100 percent.
        QTest::newRow("over done") << qint64(5) << qint64(3) << qint64(3) << qint64(3) << qint64(100) << true;
        // An empty checklist is not complete, although nothing in it is open.
        QTest::newRow("empty") << qint64(0) << qint64(0) << qint64(0) << qint64(0) << qint64(0) << false;
        QTest::newRow("negative done") << qint64(-2) << qint64(4) << qint64(0) << qint64(4) << qint64(0) << false;
        QTest::newRow("one third") << qint64(1) << qint64(3) << qint64(1) << qint64(3) << qint64(33) << false;
        // The percentage is rounded down: 2 of 3 gives 66, so 100 cannot appear while something is
        // still open.
        QTest::newRow("two thirds") << qint64(2) << qint64(3) << qint64(2) << qint64(3) << qint64(66) << false;
        // A negative total becomes 0, and done is then limited to 0 as well.
        QTest::newRow("negative total") << qint64(1) << qint64(-1) << qint64(0) << qint64(0) << qint64(0) << false;
    }
    void progress()
    {
        QFETCH(qint64, doneIn);
        QFETCH(qint64, totalIn);
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(qint64, percent);
        QFETCH(bool, complete);
        const ChecklistProgress p = ChecklistRules::progress(doneIn, totalIn);
        QCOMPARE(p.done, done);
        QCOMPARE(p.total, total);
        QCOMPARE(p.percent, percent);
        QCOMPARE(p.complete, complete);
        // With a total of 0 the fraction must be 0 and not the result of a division by zero.
        QCOMPARE(p.fraction(), total == 0 ? 0.0 : double(done) / double(total));
    }

    void templateItemsDropRepeatsAndBlanks()
    {
        // Titles are compared without regard to case, outer spaces or the way an accent is
        // encoded: the composed and the combining é are the same letter. The first spelling is
        // kept, and the blank title is dropped, leaving "Hook" and "Café".
        const auto lines
            = ChecklistRules::templateItems({item("Hook"), item("hook "), item("  "),
                                             item(QStringLiteral(u"Caf\u00E9")), item(QStringLiteral(u"cafe\u0301"))});
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].title, QStringLiteral("Hook"));
        QVERIFY(lines[0].extra.isEmpty());

        // Items beyond the first 100 are left out, so the last title is 99 when counting from 0.
        QList<ChecklistItem> many;
        for (int i = 0; i < 150; ++i)
            many.append(item(QString::number(i)));
        const auto capped = ChecklistRules::templateItems(many);
        QCOMPARE(capped.size(), 100);
        QCOMPARE(capped.last().title, QStringLiteral("99"));
    }

    void previewApplyCountsSkippedAndOverCap()
    {
        // One named item and 97 numbered ones make 98, which leaves room for exactly two more
        // below the limit of 100.
        QList<ChecklistItem> existing{item("Film B-roll")};
        for (int i = 1; i < 98; ++i)
            existing.append(item(QString::number(i)));
        // "film  b-roll" is already on the card and "EDIT" repeats "Edit", so two are skipped.
        // "Edit" and "Color" take the free places, "Export" is over the cap, and the blank title
        // is not counted anywhere.
        const ChecklistTemplate t = templateOf({"film  b-roll", "Edit", "Color", "EDIT", "Export", "   "});
        const ChecklistApplyPreview preview = ChecklistRules::previewApply(t, existing);
        QCOMPARE(preview.added, (QList<QString>{"Edit", "Color"}));
        QCOMPARE(preview.skipped, 2);
        QCOMPARE(preview.overCap, 1);
        // The total is passed in by the caller; 5 is the number of titles that are not blank.
        QCOMPARE(preview.label(5), QStringLiteral("Adds 2 of 5"));
    }

    void previewLabels()
    {
        // The label depends on how much would be added: nothing reads "Already added", everything
        // reads as a plain count, and a part reads "Adds 2 of 5" as above.
        QCOMPARE(ChecklistRules::previewApply(templateOf({"a", "b"}), {item("A"), item("b")}).label(2),
                 QStringLiteral("Already added"));
        QCOMPARE(ChecklistRules::previewApply(templateOf({"a"}), {}).label(1), QStringLiteral("1 item"));
        QCOMPARE(ChecklistRules::previewApply(templateOf({"a", "b", "c", "d"}), {}).label(4),
                 QStringLiteral("4 items"));
        // A template without lines gives an empty preview, with nothing skipped and nothing over
        // the cap.
        QCOMPARE(ChecklistRules::previewApply(templateOf({}), {}), ChecklistApplyPreview());
    }

    void sortedForPicking()
    {
        // Pins the language so that name order does not vary with the machine. The default locale
        // is process-wide and stays set for the tests that run after this one.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QList<ChecklistTemplate> templates{
            namedTemplate("cherry"), namedTemplate("week", "2024-03-01T10:00:00Z"), namedTemplate("Banana"),
            namedTemplate("yesterday", "2024-03-07T10:00:00Z"), namedTemplate("apple")};
        // Used templates come first, the latest use on top. Those never used follow by name, with
        // case ignored: comparing character codes would put "Banana" before "apple".
        QCOMPARE(names(ChecklistRules::sortedForPicking(templates)),
                 (QStringList{"yesterday", "week", "apple", "Banana", "cherry"}));
        // Sorting by name pays no attention to the last use.
        QCOMPARE(names(ChecklistRules::sortedByName(templates)),
                 (QStringList{"apple", "Banana", "cherry", "week", "yesterday"}));
    }

    void canManage_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("workspace");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("canDelete");
        QTest::addColumn<bool>("expected");
        // One's own template depends on the edit right; the next row shows that the delete right
        // cannot stand in for it.
        QTest::newRow("own template") << "me" << false << true << false << true;
        QTest::newRow("own without edit") << "me" << false << false << true << false;
        // Somebody else's template can be managed only if it belongs to the workspace and the user
        // holds the delete right.
        QTest::newRow("teammate workspace, delete right") << "mate" << true << true << true << true;
        QTest::newRow("teammate workspace, no delete right") << "mate" << true << true << false << false;
        // Without a workspace the template is personal, and no right opens it to another user.
        QTest::newRow("teammate personal") << "mate" << false << true << true << false;
    }
    void canManage()
    {
        QFETCH(QString, owner);
        QFETCH(bool, workspace);
        QFETCH(bool, canEdit);
        QFETCH(bool, canDelete);
        QFETCH(bool, expected);
        ChecklistTemplate t;
        t.userId = owner;
        if (workspace)
            t.organizationId = QStringLiteral("org");
        QCOMPARE(ChecklistRules::canManage(t, QStringLiteral("me"), canEdit, canDelete), expected);
        // With nobody signed in the answer is no, even with both rights granted; this is checked
        // on every row.
        QVERIFY(!ChecklistRules::canManage(t, std::nullopt, true, true));
    }

    void errorMessage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        // A null QString stands for "no value".
        QTest::newRow("limit hint wins over code")
            << "23505"
            << "planner_checklist_limit" << QString() << "A checklist can hold up to 100 items.";
        QTest::newRow("template limit")
            << QString() << "planner_checklist_template_limit" << QString()
            << "You can keep up to 100 checklist templates. Delete one you no longer use first.";
        // The hint is more specific than the code, so it is looked at first: the same code without
        // a known hint gives the permission text further down.
        QTest::newRow("template missing")
            << "42501"
            << "planner_checklist_template_missing" << QString() << "That template was deleted. Pick another one.";
        // The code in turn outranks the message, so "network down" does not make this an offline
        // error.
        QTest::newRow("duplicate") << "23505" << QString() << "network down"
                                   << "A template with this name already exists. Choose another name.";
        // An unknown hint is ignored and the code decides.
        QTest::newRow("permission") << "42501"
                                    << "other" << QString()
                                    << "You need edit access to Planner in this workspace to do that.";
        QTest::newRow("check") << "23514" << QString() << QString() << "That text is empty or too long.";
        // Only when hint and code say nothing known is the message searched, anywhere in the text
        // and without regard to case.
        QTest::newRow("offline words") << QString() << QString() << "The NETWORK connection was lost"
                                       << "You seem to be offline. Check your connection and try again.";
        QTest::newRow("load failed") << "XX000" << QString() << "Load failed"
                                     << "You seem to be offline. Check your connection and try again.";
        QTest::newRow("nothing") << QString() << QString() << QString() << "Fallback.";
        // A hint that merely begins like a known one does not match, and "boom" contains no
        // offline wording, so the caller's fallback is used.
        QTest::newRow("hint compared whole") << QString() << "planner_checklist_limit2"
                                             << "boom"
                                             << "Fallback.";
    }
    void errorMessage()
    {
        QFETCH(QString, code);
        QFETCH(QString, hint);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // Tests for null and not for empty, so a row could still pass an empty string as a real
        // value.
        const auto opt = [](const QString &s) { return s.isNull() ? std::nullopt : std::optional<QString>(s); };
        QCOMPARE(ChecklistRules::errorMessage(opt(code), opt(hint), opt(message), QStringLiteral("Fallback.")),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestChecklistRules)
#include "tst_checklistrules.moc"
