/*
 * Checks the title shown for a note: its own title unless that is blank, then the first non-empty
 * line of the body, trimmed and limited to 60 characters, and finally "New note".
 */
#include "OlvarCore/Model/PlannerNote.h"

#include <QTest>

class TestNoteDisplayTitle : public QObject
{
    Q_OBJECT

private slots:
    void displayTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        // Trimming only decides whether the title is blank. A title with text in it is returned
        // with its spaces.
        QTest::newRow("title kept as typed") << "  Plan  "
                                             << "body"
                                             << "  Plan  ";
        QTest::newRow("blank title, empty lines first") << ""
                                                        << "\n\nFirst line\nSecond"
                                                        << "First line";
        QTest::newRow("spaces only") << "  "
                                     << ""
                                     << "New note";
        QTest::newRow("tab title, trimmed line") << "\t"
                                                 << " \tHello\t "
                                                 << "Hello";
        QTest::newRow("long line cut at 60") << "" << QString(80, u'x') << QString(60, u'x');
        // Empty means no characters at all, so the line of spaces is the one chosen. Trimming
        // leaves nothing, and the search does not go on to the next line.
        QTest::newRow("only the first non-empty line counts") << ""
                                                              << "   \nLater text"
                                                              << "New note";
        QTest::newRow("a CRLF does not end the line") << ""
                                                      << "One\r\nTwo"
                                                      << "One\r\nTwo";
        // This emoji takes two UTF-16 units in a QString. Sixty of them are 120 units, so cutting
        // with left(60) would leave just 30.
        const QString smile = QStringLiteral("\U0001F600");
        QTest::newRow("characters, not code units") << "" << smile.repeated(61) << smile.repeated(60);
    }

    void displayTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, shown);
        PlannerNote note;
        note.title = title;
        note.body = body;
        QCOMPARE(note.displayTitle(), shown);
    }
};

QTEST_GUILESS_MAIN(TestNoteDisplayTitle)
#include "tst_notedisplaytitle.moc"
