// The comments sheet's words and small rules: avatar initials, the composer's counter, the share
// panel's visitor and editor lines, and which mail links may be opened.

#include "OlvarApp/ScriptComments/ScriptCommentsTexts.h"

#include <QTest>

using namespace ScriptCommentsTexts;

// Checks the text helpers by comparing exact strings, so a change of wording, separator or plural
// form in them shows up here as a failure. Qt Test runs the private slots and pairs a slot with
// the one of the same name plus _data: the latter fills a table, then the former runs once per row
// and fetches the columns by name. The share panel checks instead run in one slot on objects
// changed step by step, so their order matters.
class TestScriptCommentsTexts : public QObject
{
    Q_OBJECT

private slots:
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The hyphen ends a word, so the second initial comes from "west" and "team" is not used.
        QTest::newRow("two words") << "north-west team" << "NW";
        QTest::newRow("one word") << "studio" << "S";
        QTest::newRow("digit first") << "3rd shift crew" << "3S";
        QTest::newRow("accent precomposed") << QStringLiteral("élan vital") << QStringLiteral("ÉV");
        // The letter keeps its combining accent: the initial is E followed by U+0301, two code
        // units shown as one character.
        QTest::newRow("accent decomposed") << QStringLiteral("e\u0301lan vital") << QStringLiteral("E\u0301V");
        QTest::newRow("spaces only") << "   " << "?";
        QTest::newRow("ellipsis only") << QStringLiteral("…") << "?";
        QTest::newRow("punctuation only") << "-- !! --" << "?";
        QTest::newRow("empty") << "" << "?";
        // Brackets are skipped to reach the first letter, and a third word adds nothing.
        QTest::newRow("leading punctuation") << "(ana) maria lopez" << "AM";
        // These letters lie outside the basic plane and take two UTF-16 units, so taking a single
        // QChar would cut a surrogate pair in half.
        QTest::newRow("astral letters") << QStringLiteral("𝒜lice 𝒞arl") << QStringLiteral("𝒜𝒞");
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The namespace must be spelled out, because inside the class the plain name finds this
        // slot, which hides the helper.
        QCOMPARE(ScriptCommentsTexts::initials(name), expected);
    }

    void counter_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("over");
        QTest::addColumn<bool>("postable");
        // The counter stays hidden up to 1800 characters and first shows at 1801.
        QTest::newRow("1800") << QString(1800, u'a') << QString() << false << true;
        QTest::newRow("1801") << QString(1801, u'a') << "1801/2000" << false << true;
        // The limit is inclusive: 2000 characters can still be posted.
        QTest::newRow("2000") << QString(2000, u'a') << "2000/2000" << false << true;
        QTest::newRow("2001") << QString(2001, u'a') << "2001/2000" << true << false;
        // Trimming brings it back under the limit: counted red as typed, yet postable.
        QTest::newRow("2001 with a space") << QString(2000, u'a') + u' ' << "2001/2000" << true << true;
        // Characters as a reader counts them: an accent and its letter are one.
        QTest::newRow("decomposed") << QString(1801, u'e').replace(u'e', QStringLiteral("e\u0301")) << "1801/2000"
                                    << false << true;
        // Length is not the only bar to posting: a draft of nothing but whitespace is under the
        // limit and still refused.
        QTest::newRow("blank") << QStringLiteral(" \n\t ") << QString() << false << false;
    }
    void counter()
    {
        QFETCH(QString, draft);
        QFETCH(QString, counter);
        QFETCH(bool, over);
        QFETCH(bool, postable);
        // A hidden counter is nullopt, turned into an empty string here to match the table's empty
        // cell.
        QCOMPARE(composerCounter(draft).value_or(QString()), counter);
        QCOMPARE(isOverLimit(draft), over);
        QCOMPARE(isPostable(draft), postable);
    }

    void button()
    {
        QCOMPARE(buttonTitle(0), QStringLiteral("Comments"));
        QCOMPARE(buttonAccessibleName(0), QStringLiteral("Comments and sharing"));
        QCOMPARE(buttonTitle(3), QStringLiteral("Comments · 3 open"));
        QCOMPARE(buttonAccessibleName(3), QStringLiteral("Comments, 3 open"));
        QCOMPARE(resolvedDisclosure(2), QStringLiteral("Resolved (2)"));
    }

    void sharePanelLines()
    {
        // A fixed clock keeps the relative ages below the same on every run.
        const QDateTime now = QDateTime::fromString("2026-05-10T12:00:00Z", Qt::ISODate);
        ScriptShare share;
        share.viewCount = 0;
        // A view time is set on purpose: with a count of zero it must be ignored.
        share.lastViewedAt = "2026-05-10T10:00:00Z";
        QCOMPARE(visitorSummary(share, now), QStringLiteral("Not opened yet"));
        share.viewCount = 1;
        // With no view time, the "last" part is left out along with its separator.
        share.lastViewedAt.reset();
        QCOMPARE(visitorSummary(share, now), QStringLiteral("Opened by 1 visitor"));
        share.viewCount = 12;
        share.lastViewedAt = "2026-05-10T10:00:00Z";
        QCOMPARE(visitorSummary(share, now), QStringLiteral("Opened by 12 visitors · last 2h ago"));

        QCOMPARE(editingNowNote(share, now), std::nullopt);
        // The lock runs five minutes past now and has no name yet, so the note says "Someone".
        share.editLockUntil = "2026-05-10T12:05:00Z";
        QCOMPARE(editingNowNote(share, now),
                 QStringLiteral("Someone is editing through the link now. Script changes here wait until they stop."));
        share.editLockName = "Ana";
        QVERIFY(editingNowNote(share, now)->startsWith("Ana is editing"));
        // One second before now the lock has lapsed, and the name still set does not bring the
        // note back.
        share.editLockUntil = "2026-05-10T11:59:59Z";
        QCOMPARE(editingNowNote(share, now), std::nullopt);

        QCOMPARE(lastLinkEdit(share, now), std::nullopt);
        share.linkEditedAt = "2026-05-10T11:55:00Z";
        QCOMPARE(lastLinkEdit(share, now), QStringLiteral("Last edited through the link · 5m ago"));
        // A name that is present but empty reads the same as no name, so no dangling "by" appears.
        share.linkEditedByName = QString();
        QCOMPARE(lastLinkEdit(share, now), QStringLiteral("Last edited through the link · 5m ago"));
        share.linkEditedByName = "Ana";
        QCOMPARE(lastLinkEdit(share, now), QStringLiteral("Last edited through the link by Ana · 5m ago"));

        ScriptShareEditor editor;
        editor.editCount = 1;
        QCOMPARE(editorDetail(editor, now), QStringLiteral("1 edit"));
        // An empty address must not leave a blank part and a separator before the count.
        editor.email = QString();
        editor.editCount = 0;
        QCOMPARE(editorDetail(editor, now), QStringLiteral("0 edits"));
        editor.email = "ana@olvar.test";
        editor.editCount = 3;
        editor.lastEditedAt = "2026-05-10T10:00:00Z";
        QCOMPARE(editorDetail(editor, now), QStringLiteral("ana@olvar.test · 3 edits · last 2h ago"));
        // Removal replaces the whole line, though address, count and last edit are all still set.
        editor.removedAt = "2026-05-10T11:00:00Z";
        QCOMPARE(editorDetail(editor, now), QStringLiteral("Can’t edit any more"));
    }

    // Only one plain address makes a mail link, and nothing in it reaches past the recipient.
    void visitorMail_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("expected"); // empty: no link
        QTest::newRow("plain") << "ana@olvar.test" << "mailto:ana@olvar.test";
        QTest::newRow("plus") << "ana+notes@olvar.test" << "mailto:ana+notes@olvar.test";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("no at") << "ana.olvar.test" << "";
        QTest::newRow("two at") << "ana@olvar.test@evil.test" << "";
        // A comma separates recipients in a mailto link, so this would address two people.
        QTest::newRow("two addresses") << "ana@olvar.test,boss@evil.test" << "";
        QTest::newRow("semicolon") << "a;b@evil.test" << "";
        // A question mark would start the header fields of the link, here a ready-made body.
        QTest::newRow("query body") << "ana@olvar.test?body=hi" << "";
        QTest::newRow("query attach") << "ana@olvar.test?attach=/etc/passwd" << "";
        QTest::newRow("header cc") << "ana@olvar.test&cc=boss@evil.test" << "";
        QTest::newRow("fragment") << "ana@olvar.test#x" << "";
        QTest::newRow("space") << "ana @olvar.test" << "";
        QTest::newRow("line break") << "ana@olvar.test\r\nBcc: x@evil.test" << "";
        QTest::newRow("tab") << "ana@\tolvar.test" << "";
        QTest::newRow("nul") << QStringLiteral("ana@olvar.test") + QChar(u'\0') << "";
        // U+202E reverses the display order of what follows, so the address shown could differ
        // from the one used.
        QTest::newRow("bidi override") << QStringLiteral("ana@olvar\u202E.test") << "";
        QTest::newRow("at start") << "@olvar.test" << "";
        QTest::newRow("at end") << "ana@" << "";
        // The percent sign is itself encoded as %25, so %0A stays three literal characters and
        // does not decode to a line break.
        QTest::newRow("percent") << "ana%0Abcc@olvar.test" << "mailto:ana%250Abcc@olvar.test";
    }
    void visitorMail()
    {
        QFETCH(QString, email);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = visitorMailURL(email);
        QCOMPARE(url ? url->toString(QUrl::FullyEncoded) : QString(), expected);
        if (url) {
            QVERIFY(!url->hasQuery());
            // Decoding the path must give back the input exactly, which shows that nothing was
            // dropped or moved to another part of the URL.
            QCOMPARE(url->path(QUrl::FullyDecoded), email);
        }
        QCOMPARE(visitorMailURL(std::nullopt), std::nullopt);
    }

    void shareMail()
    {
        // The link has its own query, so its ? and & must be escaped: a bare & would end the body
        // after x=1 and lose y=2.
        const QUrl link("https://olvar.test/s/ab12?x=1&y=2");
        const QUrl mail = shareMailURL(link);
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        // The recipient is left empty for the user to fill in.
        QCOMPARE(mail.path(), QString());
        QCOMPARE(mail.toString(QUrl::FullyEncoded),
                 QStringLiteral("mailto:?body=https%3A%2F%2Folvar.test%2Fs%2Fab12%3Fx%3D1%26y%3D2"));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestScriptCommentsTexts)
#include "tst_scriptcommentstexts.moc"
