// The notes screen's rules: word count and meta line, row snippets, the delete button's title,
// search and grouping, and which note the editor shows.

#include "OlvarApp/Notes/NoteSearch.h"
#include "OlvarApp/Notes/NotesRules.h"

#include "OlvarData/Notes/NoteSearchTexts.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

PlannerNote note(const QString &id, const QString &title, const QString &body, bool pinned = false)
{
    PlannerNote n;
    n.id = id;
    n.title = title;
    n.body = body;
    n.isPinned = pinned;
    return n;
}

QStringList ids(const QList<PlannerNote> &notes)
{
    QStringList result;
    for (const PlannerNote &n : notes)
        result << n.id;
    return result;
}

// The ids of the notes at `places` in `notes`.
QStringList ids(const QList<PlannerNote> &notes, const QList<qsizetype> &places)
{
    QStringList result;
    for (const qsizetype at : places)
        result << notes.at(at).id;
    return result;
}

} // namespace

class TestNotesRules : public QObject
{
    Q_OBJECT

private slots:
    void wordCount_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<qsizetype>("words");
        QTest::newRow("empty") << QString() << qsizetype(0);
        QTest::newRow("blank") << QStringLiteral("  \n\t \r\n ") << qsizetype(0);
        QTest::newRow("one") << QStringLiteral("hook") << qsizetype(1);
        QTest::newRow("punctuation is a word's") << QStringLiteral("wait... what?!") << qsizetype(2);
        QTest::newRow("line breaks") << QStringLiteral("a\nb\rc\u0085d\u2028e\u2029f\u000Bg\u000Ch") << qsizetype(8);
        QTest::newRow("no-break and wide spaces") << QStringLiteral("a\u00A0b\u3000c") << qsizetype(3);
        QTest::newRow("emoji and accents") << QStringLiteral("caf\u00E9 \U0001F3AC take") << qsizetype(3);
    }
    void wordCount()
    {
        QFETCH(QString, body);
        QFETCH(qsizetype, words);
        QCOMPARE(NotesRules::wordCount(body), words);
    }

    void metaLine_data()
    {
        QTest::addColumn<qsizetype>("words");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("line");
        QTest::newRow("none, no time") << qsizetype(0) << QString() << QStringLiteral("0 words");
        QTest::newRow("one") << qsizetype(1) << QStringLiteral("2 min. ago")
                             << QStringLiteral("Edited 2 min. ago \u00B7 1 word");
        QTest::newRow("two") << qsizetype(2) << QStringLiteral("now") << QStringLiteral("Edited now \u00B7 2 words");
    }
    void metaLine()
    {
        QFETCH(qsizetype, words);
        QFETCH(QString, time);
        QFETCH(QString, line);
        QCOMPARE(NotesRules::metaLine(words, time), line);
    }

    void snippet()
    {
        QCOMPARE(NotesRules::snippet(QStringLiteral("  \n first\nsecond \n\n")), QStringLiteral("first second"));
        QCOMPARE(NotesRules::snippet(QStringLiteral(" \n \n")), QString());
    }

    void deleteButton_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("text");
        const QString longLine = QString(70, u'x');
        QTest::newRow("title") << QStringLiteral("Q&A script") << QString()
                               << QStringLiteral("Delete \u201CQ&A script\u201D");
        QTest::newRow("blank title, long first line")
            << QStringLiteral("  ") << QStringLiteral("\n\t") + longLine + QStringLiteral("  \nmore")
            << QStringLiteral("Delete \u201C") + QString(60, u'x') + QStringLiteral("\u201D");
        QTest::newRow("empty") << QString() << QString() << QStringLiteral("Delete \u201CNew note\u201D");
    }
    void deleteButton()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, text);
        QCOMPARE(NotesRules::deleteButtonText(note(QStringLiteral("n"), title, body)), text);
    }

    void searchAndGrouping_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("pinned");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<bool>("headed");
        QTest::newRow("empty: all, both groups") << QString() << QStringList{"p1", "p2"} << QStringList{"n1", "n2"}
                                                 << true;
        QTest::newRow("spaces only: all") << QStringLiteral("   ") << QStringList{"p1", "p2"}
                                          << QStringList{"n1", "n2"} << true;
        QTest::newRow("capitals inside a word") << QStringLiteral("SPONS") << QStringList{"p1"} << QStringList{}
                                                << false;
        QTest::newRow("across a line break of the body") << QStringLiteral("end\nnext") << QStringList{}
                                                         << QStringList{"n2"} << false;
        QTest::newRow("trimmed of tabs") << QStringLiteral("\tintro ") << QStringList{"p2"} << QStringList{"n1"}
                                         << true;
        QTest::newRow("no match") << QStringLiteral("zebra") << QStringList{} << QStringList{} << false;
    }
    void searchAndGrouping()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, pinned);
        QFETCH(QStringList, others);
        QFETCH(bool, headed);
        const QList<PlannerNote> notes{
            note("p1", "Sponsor list", "", true),
            note("p2", "Hooks", "intro lines", true),
            note("n1", "Intro ideas", "body"),
            note("n2", "Outro", "the end\nnext video"),
        };
        NoteSearch search_;
        const NotesRules::Listing listing = NotesRules::split(notes, search_.visible(notes, search));
        QCOMPARE(ids(notes, listing.pinned), pinned);
        QCOMPARE(ids(notes, listing.others), others);
        QCOMPARE(listing.headed(), headed);
    }

    // Typing narrows the previous answer; a changed list, a shorter query or an edited note is
    // searched again in full.
    void searchFollowsEditsWhileTyping()
    {
        QList<PlannerNote> notes{note("a", "alpha", ""), note("b", "beta", "")};
        NoteSearch search;
        QCOMPARE(ids(notes, search.visible(notes, "a")), QStringList({"a", "b"}));
        QCOMPARE(ids(notes, search.visible(notes, "al")), QStringList{"a"});
        QCOMPARE(ids(notes, search.visible(notes, "a")), QStringList({"a", "b"}));
        search.visible(notes, "al");
        notes[1].title = QStringLiteral("Albatross");
        QCOMPARE(ids(notes, search.visible(notes, "alb")), QStringList{"b"});
    }

    // A query that grows looks in each body only from where the shorter one first matched, and a
    // query typed in front of the previous one from a little before: the answers stay those of a
    // plain search, letter after letter, forward and back.
    void typingGivesWhatAPlainSearchGives()
    {
        QRandomGenerator random(7);
        const auto text = [&](int length) {
            QString s;
            for (int i = 0; i < length; ++i)
                s += QStringLiteral("abAB c").at(random.bounded(6));
            return s;
        };
        QList<PlannerNote> notes;
        for (int i = 0; i < 60; ++i)
            notes.append(note(QString::number(i), text(3), text(40)));
        const auto plain = [&](const QString &query) {
            QStringList shown;
            for (const PlannerNote &n : std::as_const(notes)) {
                if (n.title.toLower().contains(query.toLower()) || n.body.toLower().contains(query.toLower()))
                    shown.append(n.id);
            }
            return shown;
        };
        NoteSearch search;
        for (int round = 0; round < 20; ++round) {
            const QString typed = text(6).remove(u' ');
            for (qsizetype n = 1; n <= typed.size(); ++n) // typed on
                QCOMPARE(ids(notes, search.visible(notes, typed.left(n))), plain(typed.left(n)));
            for (qsizetype n = typed.size(); n >= 1; --n) // rubbed out
                QCOMPARE(ids(notes, search.visible(notes, typed.left(n))), plain(typed.left(n)));
            for (qsizetype n = 1; n <= typed.size(); ++n) // typed in front
                QCOMPARE(ids(notes, search.visible(notes, typed.right(n))), plain(typed.right(n)));
        }
    }

    // The texts are lower-cased ahead on a worker. A keystroke that comes before the worker has
    // started, or while it runs, finds the same notes; a note edited since the last list is judged
    // by its new text, not by what was lower-cased for the old one.
    void aSearchDuringAnUnfinishedFoldFindsTheSameNotes()
    {
        QList<std::function<void()>> held;
        NoteSearch search(std::make_shared<NoteSearchTexts>([&](std::function<void()> job) { held.append(std::move(job)); }));
        QList<PlannerNote> notes;
        for (int i = 0; i < 40; ++i)
            notes.append(note(QString::number(i), QStringLiteral("Note %1").arg(i),
                              i % 3 == 0 ? QStringLiteral("Film the HOOK first") : QStringLiteral("b-roll")));
        const auto plain = [&](const QString &query) {
            QStringList shown;
            for (const PlannerNote &n : std::as_const(notes)) {
                if (n.title.toLower().contains(query) || n.body.toLower().contains(query))
                    shown.append(n.id);
            }
            return shown;
        };

        // Nothing lower-cased yet: the keystroke does it for the notes it reads.
        QCOMPARE(ids(notes, search.visible(notes, QStringLiteral("HOOK"))), plain(QStringLiteral("hook")));
        QCOMPARE(held.size(), 1);
        QVERIFY(search.isPrepared()); // the keystroke read every note
        held.takeFirst()(); // the worker comes late and finds nothing left to do
        QVERIFY(search.isPrepared());
        QCOMPARE(ids(notes, search.visible(notes, QStringLiteral("hook f"))), plain(QStringLiteral("hook f")));

        // One note edited: the new list reuses the others and reads the edited one anew.
        notes[1].body = QStringLiteral("a new HOOK");
        notes[3].body = QStringLiteral("no longer");
        QCOMPARE(ids(notes, search.visible(notes, QString())), ids(notes));
        QCOMPARE(held.size(), 1);
        QVERIFY(!search.isPrepared());
        QCOMPARE(ids(notes, search.visible(notes, QStringLiteral("hook"))), plain(QStringLiteral("hook")));
        held.takeFirst()();
        QVERIFY(search.isPrepared());

        // A real worker racing the keystrokes.
        NoteSearch racing;
        for (int round = 0; round < 20; ++round) {
            notes[round].title = QStringLiteral("Hook %1").arg(round);
            QCOMPARE(ids(notes, racing.visible(notes, QStringLiteral("hoo"))), plain(QStringLiteral("hoo")));
            QCOMPARE(ids(notes, racing.visible(notes, QStringLiteral("hook"))), plain(QStringLiteral("hook")));
        }
        QTRY_VERIFY(racing.isPrepared());
    }

    // The lowered texts are kept with the notes, not with a list on screen: a list opened anew over
    // the same notes starts no lowering and finds every text ready for its first keystroke; an
    // edited note is lowered again, the others are reused.
    void aListOpenedAnewFindsTheTextsReady()
    {
        QList<std::function<void()>> held;
        const auto texts
            = std::make_shared<NoteSearchTexts>([&](std::function<void()> job) { held.append(std::move(job)); });
        QList<PlannerNote> notes{note("a", "Hook first", "b-roll"), note("b", "Outro", "the HOOK again"),
                                 note("c", "Intro", "cold open")};
        QVERIFY(texts->follow(notes)); // as the store does when its notes change
        held.takeFirst()();
        QVERIFY(texts->isComplete());

        for (int opening = 0; opening < 2; ++opening) {
            NoteSearch search(texts);
            QCOMPARE(ids(notes, search.visible(notes, QString())), ids(notes));
            QVERIFY(search.isPrepared());
            QCOMPARE(ids(notes, search.visible(notes, QStringLiteral("o"))), QStringList({"a", "b", "c"}));
            QCOMPARE(ids(notes, search.visible(notes, QStringLiteral("hook"))), QStringList({"a", "b"}));
            QVERIFY(held.isEmpty());
        }

        // An edit: a new list, lowered on the worker; a keystroke before it gets there lowers the
        // edited note itself and reads the others as they were.
        notes[2].body = QStringLiteral("a HOOK in the cold open");
        QVERIFY(texts->follow(notes));
        QVERIFY(!texts->follow(notes));
        NoteSearch search(texts);
        QCOMPARE(ids(notes, search.visible(notes, QStringLiteral("hook"))), QStringList({"a", "b", "c"}));
        QVERIFY(texts->isComplete());
        QCOMPARE(held.size(), 1);
        held.takeFirst()();
        QCOMPARE(ids(notes, search.visible(notes, QStringLiteral("cold"))), QStringList{"c"});
    }

    void shownNote()
    {
        const QList<PlannerNote> notes{note("a", "A", ""), note("b", "B", "")};
        QCOMPARE(NotesRules::shownNote(notes, std::nullopt)->id, QStringLiteral("a"));
        QCOMPARE(NotesRules::shownNote(notes, QStringLiteral("b"))->id, QStringLiteral("b"));
        QCOMPARE(NotesRules::shownNote(notes, QStringLiteral("gone"))->id, QStringLiteral("a"));
        QCOMPARE(NotesRules::shownNote({}, QStringLiteral("b")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestNotesRules)
#include "tst_notesrules.moc"
