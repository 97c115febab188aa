/*
 * Checks how card sections turn into stored keys and back, when a section counts as filled, and
 * how a user's saved section order and hidden list are applied. Each table-driven test takes its
 * rows from the function with the same name plus _data, and the column names and types there must
 * match the QFETCH calls in the test. Sections and plain key strings are converted by two small
 * helpers, so expected orders can be written as key lists. The order tests lean on the default
 * order given by allCases, so adding or moving a section changes several expected lists and counts
 * here.
 */
#include "OlvarCore/Model/CardSection.h"
#include "OlvarCore/Rules/CardSectionRules.h"

#include <QTest>

using Sections = QList<CardSection>;

namespace {

// Comparing keys instead of enum values lets the expected orders below be written as the strings
// that are stored.
QStringList keys(const Sections &sections)
{
    QStringList result;
    for (CardSection section : sections)
        result.append(id(section));
    return result;
}

// The result of fromRaw is dereferenced unchecked, so callers may pass only keys of existing
// sections. An unknown key gives an empty result, as keysAndTitles shows, and must not reach this
// helper.
Sections sectionsOf(const QStringList &keys)
{
    Sections result;
    for (const QString &key : keys)
        result.append(*fromRaw<CardSection>(key));
    return result;
}

} // namespace

class TestCardSections : public QObject
{
    Q_OBJECT

private slots:
    void keysAndTitles()
    {
        QCOMPARE(fromRaw<CardSection>(u"shoot_notes"), CardSection::ShootNotes);
        // Raw keys match exactly: neither a capital letter nor a space in place of the underscore
        // is accepted.
        QVERIFY(!fromRaw<CardSection>(u"Due_date"));
        QVERIFY(!fromRaw<CardSection>(u"due date"));
        QCOMPARE(allCases<CardSection>().size(), 13);
        QCOMPARE(title(CardSection::ShootNotes), QStringLiteral("Shoot notes"));
        // A section hashes like its key string, so the hash follows the stored key and not the
        // enum's numeric value.
        QCOMPARE(qHash(CardSection::Tags), qHash(QStringLiteral("tags")));
    }

    void isFilled_data()
    {
        QTest::addColumn<CardSection>("section");
        QTest::addColumn<PlannerCard>("card");
        QTest::addColumn<bool>("filled");
        const PlannerCard empty;
        // Every changed card starts from a default one and differs only in what the lambda sets,
        // so a row's result can be put down to that one field.
        const auto with = [&](auto change) {
            PlannerCard card;
            change(card);
            return card;
        };
        // Normal is the unset state of priority. Low and urgent both count as filled, so the rule
        // is "differs from normal" and not "higher than normal".
        QTest::newRow("normal priority") << CardSection::Priority << empty << false;
        QTest::newRow("low priority") << CardSection::Priority
                                      << with([](PlannerCard &c) { c.priority = CardPriority::Low; }) << true;
        QTest::newRow("urgent priority") << CardSection::Priority
                                         << with([](PlannerCard &c) { c.priority = CardPriority::Urgent; }) << true;
        QTest::newRow("no due date") << CardSection::DueDate << empty << false;
        QTest::newRow("blank due date") << CardSection::DueDate << with([](PlannerCard &c) { c.dueDate = "   "; })
                                        << false;
        QTest::newRow("due date") << CardSection::DueDate << with([](PlannerCard &c) { c.dueDate = "2024-03-07"; })
                                  << true;
        // Rich text is judged by what it shows: a paragraph holding only a space is empty, though
        // the string itself is not.
        QTest::newRow("empty paragraph") << CardSection::Script << with([](PlannerCard &c) { c.script = "<p> </p>"; })
                                         << false;
        // A picture fills the section without any text around it.
        QTest::newRow("image only") << CardSection::Script
                                    << with([](PlannerCard &c) { c.script = "<p><img src=\"a.png\"></p>"; }) << true;
        // The tag name is matched without regard to case, and a figure counts even with nothing
        // inside it.
        QTest::newRow("FIGURE") << CardSection::ShootNotes
                                << with([](PlannerCard &c) { c.shootNotes = "<FIGURE></FIGURE>"; }) << true;
        // Guards against matching too loosely: an element called image is not an img tag, and it
        // leaves no text behind either.
        QTest::newRow("image element") << CardSection::Script << with([](PlannerCard &c) { c.script = "<image/>"; })
                                       << false;
        QTest::newRow("text") << CardSection::Script << with([](PlannerCard &c) { c.script = "<p>Hook</p>"; }) << true;
        QTest::newRow("blank caption") << CardSection::Caption << with([](PlannerCard &c) { c.caption = "\n"; })
                                       << false;
        QTest::newRow("hashtags") << CardSection::Hashtags << with([](PlannerCard &c) { c.hashtags = "#a"; }) << true;
        QTest::newRow("types") << CardSection::Types << with([](PlannerCard &c) { c.tags = {"reel"}; }) << true;
        QTest::newRow("saved tags") << CardSection::Tags << with([](PlannerCard &c) { c.savedTagIds = {"t"}; }) << true;
        // One checklist item is enough; the card's done count is left at its default.
        QTest::newRow("checklist") << CardSection::Checklist << with([](PlannerCard &c) { c.checklistTotal = 1; })
                                   << true;
        QTest::newRow("references") << CardSection::References << empty << false;
    }
    void isFilled()
    {
        QFETCH(CardSection, section);
        QFETCH(PlannerCard, card);
        QFETCH(bool, filled);
        // The leading :: is needed because the test method of the same name hides the free
        // function inside this class. The zero counts and the false flag make sure that only the
        // card can fill the section.
        QCOMPARE(::isFilled(section, card, 0, false, 0), filled);
    }

    void isFilledFromCallerCounts()
    {
        const PlannerCard card;
        QVERIFY(::isFilled(CardSection::VoiceNotes, card, 1, false, 0));
        QVERIFY(::isFilled(CardSection::Sponsorship, card, 0, true, 0));
        QVERIFY(::isFilled(CardSection::Performance, card, 0, false, 2));
        // Each section looks at its own argument only: five voice notes and a sponsorship leave
        // Performance unfilled while its own count is 0.
        QVERIFY(!::isFilled(CardSection::Performance, card, 5, true, 0));
    }

    void clean()
    {
        // Three keys survive. "Script" fails on its capital, the second "script" is a repeat, the
        // empty key and "a-b" are malformed, and 33 letters are one over the limit that the
        // 32-letter key just meets. The order of first appearance is kept.
        QCOMPARE(CardSectionRules::clean(
                     {"script", "Script", "script", "", "a-b", "due_date", QString(33, 'a'), QString(32, 'b')}),
                 (QList<QString>{"script", "due_date", QString(32, 'b')}));
        // A key is its letters alone: an end-of-line anchor must not let a trailing line break in.
        QCOMPARE(CardSectionRules::clean({"script\n", "tags\r\n", "\ncaption"}), QList<QString>());
    }

    void resolveOrder_data()
    {
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QStringList() << keys(allCases<CardSection>());
        // A section absent from the saved list follows its predecessor in the default order. So
        // shoot_notes through references trail behind script, and priority through sponsorship
        // trail behind due_date.
        QTest::newRow("two saved") << QStringList{"script", "due_date"}
                                   << QStringList{"script",      "shoot_notes", "voice_notes", "caption",  "hashtags",
                                                  "performance", "references",  "due_date",    "priority", "types",
                                                  "tags",        "checklist",   "sponsorship"};
        // The unknown key and the second "script" are ignored. The sections from due_date to
        // sponsorship have no saved section before them in the default order, so they go to the
        // front; shoot_notes through performance follow script.
        QTest::newRow("bogus and repeats")
            << QStringList{"references", "bogus", "script", "script"}
            << QStringList{"due_date",    "priority",   "types",      "tags",        "checklist",
                           "sponsorship", "references", "script",     "shoot_notes", "voice_notes",
                           "caption",     "hashtags",   "performance"};
    }
    void resolveOrder()
    {
        QFETCH(QStringList, saved);
        QFETCH(QStringList, expected);
        QCOMPARE(keys(CardSectionRules::resolveOrder(saved, allCases<CardSection>())), expected);
    }

    void defaultOrderIsStoredAsEmpty()
    {
        // Storing nothing for the default order means a later change of the default also reaches
        // users who never rearranged anything. The second check shows that going back to the
        // default clears an order saved before.
        QCOMPARE(CardSectionRules::orderToSave(allCases<CardSection>(), {}), QList<QString>());
        QCOMPARE(CardSectionRules::orderToSave(allCases<CardSection>(), {"script", "due_date"}), QList<QString>());
    }

    void foreignKeysStayBehindTheirSection()
    {
        // Script moves to the end. "old_front" has no known key before it and stays first, while
        // "future_section" was saved right after script and moves along with it. That makes 13
        // sections plus 2 foreign keys, 15 in all.
        Sections order = allCases<CardSection>();
        order.removeOne(CardSection::Script);
        order.append(CardSection::Script);
        const QList<QString> stored
            = CardSectionRules::orderToSave(order, {"old_front", "script", "future_section", "due_date"});
        QCOMPARE(stored.first(), QStringLiteral("old_front"));
        QCOMPARE(stored.mid(stored.size() - 2), (QList<QString>{"script", "future_section"}));
        QCOMPARE(stored.size(), 15);
    }

    void foreignKeysOfADroppedSectionGo()
    {
        // Here "gone" is a known key that the new order no longer contains. "x" follows "a" and is
        // kept, but "y" was anchored to "gone" and disappears with it.
        const QList<QString> stored
            = CardSectionRules::orderToSave({"b", "a"}, {"a", "x", "gone", "y"}, {"a", "b", "gone"});
        QCOMPARE(stored, (QList<QString>{"b", "a", "x"}));
    }

    void storedOrderIsCapped()
    {
        QList<QString> saved{"due_date"};
        // The two-letter suffix keeps all 40 keys distinct: i = 0 gives "aa" and i = 26 gives
        // "ab". Repeats would make the counts below wrong.
        for (int i = 0; i < 40; ++i)
            saved.append(QStringLiteral("future_") + QChar(u'a' + i % 26) + QChar(u'a' + i / 26));
        // 13 sections and 40 foreign keys make 53, five over the cap of 48. Sections are never
        // sacrificed: due_date, the first 35 foreign keys and the other 12 sections remain, which
        // is why index 35 still matches the saved list and references is still last.
        const QList<QString> stored = CardSectionRules::orderToSave(allCases<CardSection>(), saved);
        QCOMPARE(stored.size(), 48);
        QCOMPARE(stored.mid(0, 1), QList<QString>{"due_date"});
        QCOMPARE(stored[35], saved[35]); // foreign keys were dropped from the end
        QCOMPARE(stored.last(), QStringLiteral("references"));
    }

    void updatedKeys()
    {
        // The result is sorted and free of repeats, whatever the order of the input. Adding a key
        // already there changes nothing, and removing an absent one still tidies the list.
        QCOMPARE(CardSectionRules::updatedKeys({"tags", "script"}, CardSection::Caption, true),
                 (QList<QString>{"caption", "script", "tags"}));
        QCOMPARE(CardSectionRules::updatedKeys({"tags", "script"}, CardSection::Tags, true),
                 (QList<QString>{"script", "tags"}));
        QCOMPARE(CardSectionRules::updatedKeys({"tags", "script", "tags"}, CardSection::Caption, false),
                 (QList<QString>{"script", "tags"}));
        QCOMPARE(CardSectionRules::updatedKeys({"tags", "script"}, CardSection::Script, false), QList<QString>{"tags"});
    }

    void layout()
    {
        const Sections all = allCases<CardSection>();
        QCOMPARE(CardSectionRules::layout(all, {}, [](CardSection) { return true; }),
                 (CardSectionRules::CardSectionLayout{all, {}}));
        // An unavailable section appears in neither list, even when it is also marked hidden, as
        // sponsorship is here. Caption is available but hidden, so it lands in the second list.
        const auto split = CardSectionRules::layout(sectionsOf({"script", "tags", "sponsorship", "caption"}),
                                                    {"sponsorship", "caption"},
                                                    [](CardSection s) { return s != CardSection::Sponsorship; });
        QCOMPARE(keys(split.visible), (QStringList{"script", "tags"}));
        QCOMPARE(keys(split.hidden), QStringList{"caption"});
    }

    void moved_data()
    {
        QTest::addColumn<QList<qint64>>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<QStringList>("expected");
        // The destination is a gap in the list as it was before the move. Moving position 0 to 3
        // therefore puts due_date in front of checklist, at index 2 of the result.
        QTest::newRow("0 to 3") << QList<qint64>{0} << qint64(3)
                                << QStringList{"types", "tags", "due_date", "checklist"};
        QTest::newRow("3 to 0") << QList<qint64>{3} << qint64(0)
                                << QStringList{"checklist", "due_date", "types", "tags"};
        // Items taken from separate places end up side by side and keep their relative order.
        QTest::newRow("0 and 2 to 4") << QList<qint64>{0, 2} << qint64(4)
                                      << QStringList{"types", "checklist", "due_date", "tags"};
        // A destination past the end means the end, and a negative one, as in a later row, means
        // the front.
        QTest::newRow("1 to 9") << QList<qint64>{1} << qint64(9)
                                << QStringList{"due_date", "tags", "checklist", "types"};
        // Positions -1 and 7 do not exist and are skipped, so only types moves.
        QTest::newRow("outside positions ignored")
            << QList<qint64>{-1, 1, 7} << qint64(3) << QStringList{"due_date", "tags", "types", "checklist"};
        QTest::newRow("negative destination")
            << QList<qint64>{2} << qint64(-5) << QStringList{"tags", "due_date", "types", "checklist"};
        QTest::newRow("nothing to move") << QList<qint64>{9} << qint64(0)
                                         << QStringList{"due_date", "types", "tags", "checklist"};
    }
    void moved()
    {
        QFETCH(QList<qint64>, from);
        QFETCH(qint64, to);
        QFETCH(QStringList, expected);
        const Sections list = sectionsOf({"due_date", "types", "tags", "checklist"}); // a, b, c, d
        QCOMPARE(keys(CardSectionRules::moved(list, QSet<qint64>(from.begin(), from.end()), to)), expected);
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestCardSections)
#include "tst_cardsections.moc"
