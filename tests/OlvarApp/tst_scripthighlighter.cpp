// The script's appearance colours over a long text, without a window: a long load is coloured at
// once as far as a tall screen shows and the rest in steps, and whatever happens meanwhile (a jump
// that lays the end out early, typing, deleting, pasting, a new load, a change of appearance, the
// text going away) every block ends in the colours a full pass gives and is laid out with them.

#include "ScreenSuiteEnvironment.h"

#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Script/ScriptHighlighter.h"
#include "OlvarApp/Script/ScriptTextHeight.h"
#include "OlvarUI/Theme/Theme.h"

#include "bench/RealisticScript.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>

namespace {

// About 75,000 characters: several times what is coloured at once.
const QString &longScript()
{
    static const QString html = realisticScript(12000);
    return html;
}

bool sameColours(const QTextBlock &block)
{
    return block.layout()->formats() == ScriptHighlighter::colours(block);
}

// The number of the first block whose colours differ from a full pass, or -1.
int firstWrongColours(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!sameColours(block))
            return block.blockNumber();
    }
    return -1;
}

// Lays the whole text out and gives the number of the first block that Qt takes for laid out but
// that has no lines, so shows nothing (its colours changed after it was laid out), or -1.
int firstBlockWithoutLines(const QTextDocument &document)
{
    document.documentLayout()->blockBoundingRect(document.lastBlock());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() == 0)
            return block.blockNumber();
    }
    return -1;
}

// The last block that shows any colour.
QTextBlock lastColouredBlock(const QTextDocument &document)
{
    for (QTextBlock block = document.lastBlock(); block.isValid(); block = block.previous()) {
        if (!ScriptHighlighter::colours(block).isEmpty())
            return block;
    }
    return {};
}

// A controller whose text is laid out at a panel's width, as a view would lay it out.
struct Editor
{
    ScriptEditorController controller;
    QTextDocument *document = controller.document();
    ScriptHighlighter *highlighter = ScriptHighlighter::of(document);

    Editor() { document->setTextWidth(480); }

    void settle() const
    {
        QTRY_VERIFY_WITH_TIMEOUT(!highlighter->isPending(), 30000);
    }

    // A stretch of the text itself, pasted at `at`.
    void paste(int at, int from, int length) const
    {
        QTextCursor source(document);
        source.setPosition(from);
        source.setPosition(from + length, QTextCursor::KeepAnchor);
        const QTextDocumentFragment fragment(source);
        QTextCursor target(document);
        target.setPosition(at);
        target.insertFragment(fragment);
    }
};

// Every block in the colours of a full pass and laid out with them, and the next key reports
// itself alone (a change Qt noted for the colours and never settled would widen it).
void verifySettled(const Editor &editor)
{
    QCOMPARE(firstWrongColours(*editor.document), -1);
    QCOMPARE(firstBlockWithoutLines(*editor.document), -1);
    QSignalSpy changes(editor.document, &QTextDocument::contentsChange);
    QTextCursor(editor.document).insertText(QStringLiteral("K"));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0], (QList<QVariant>{0, 0, 1}));
}

enum class Edit { TypeBefore, TypeInside, TypeAfter, DeleteAcrossStart, DeleteToEnd, Clear, Reload, Paste, Appearance };

} // namespace

class TestScriptHighlighter : public QObject
{
    Q_OBJECT

    ScreenSuiteEnvironment m_environment;

private slots:
    void initTestCase()
    {
        m_environment.prepare();
        QVERIFY(longScript().size() > 4 * 20000);
    }

    void cleanup() { Theme::instance().setMode(Theme::Mode::Light); }

    void aLongLoadIsColouredFromTheTopAndTheRestInSteps()
    {
        Editor editor;
        QVERIFY(editor.highlighter);
        editor.controller.reload(longScript());
        const QTextDocument &document = *editor.document;

        QVERIFY(editor.highlighter->isPending());
        QTextBlock first = document.begin();
        while (ScriptHighlighter::colours(first).isEmpty())
            first = first.next();
        QVERIFY(first.position() < 2000);
        QVERIFY(sameColours(first));
        const QTextBlock last = lastColouredBlock(document);
        QVERIFY(last.layout()->formats().isEmpty());

        editor.settle();
        verifySettled(editor);
    }

    void aBlockLaidOutBeforeItsStepIsLaidOutAgain()
    {
        Editor editor;
        editor.controller.reload(longScript());
        const QTextBlock last = lastColouredBlock(*editor.document);

        // A jump to the end lays the text out that far before its colours came.
        editor.document->documentLayout()->blockBoundingRect(last);
        QVERIFY(last.layout()->lineCount() > 0);
        QVERIFY(last.layout()->formats().isEmpty());

        editor.settle();
        QVERIFY(sameColours(last));
        QVERIFY(last.layout()->lineCount() > 0);
        verifySettled(editor);
    }

    void finishingAtOnce()
    {
        Editor editor;
        editor.controller.reload(longScript());
        QVERIFY(editor.highlighter->isPending());
        editor.highlighter->finishPending();
        QVERIFY(!editor.highlighter->isPending());
        verifySettled(editor);
    }

    void editsWhileColoursWait_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("typing before what waits") << int(Edit::TypeBefore);
        QTest::newRow("typing inside what waits") << int(Edit::TypeInside);
        QTest::newRow("typing after what waits") << int(Edit::TypeAfter);
        QTest::newRow("deleting across its start") << int(Edit::DeleteAcrossStart);
        QTest::newRow("deleting it to the end") << int(Edit::DeleteToEnd);
        QTest::newRow("clearing the text") << int(Edit::Clear);
        QTest::newRow("a new load") << int(Edit::Reload);
        QTest::newRow("a long paste") << int(Edit::Paste);
        QTest::newRow("a change of appearance") << int(Edit::Appearance);
    }

    void editsWhileColoursWait()
    {
        QFETCH(int, row);
        const Edit edit = Edit(row);
        Editor editor;
        QTextDocument &document = *editor.document;
        editor.controller.reload(longScript());
        const int length = document.characterCount();
        if (edit == Edit::TypeAfter) {
            // What waits ends before the end of the text: a long paste in the middle of a coloured one.
            editor.highlighter->finishPending();
            editor.paste(length / 3, length / 2, length / 3);
        }
        // Qt's own layout of the rest done first, as the controller has it done before any edit
        // (an edit while it is under way leaves blocks without lines, whatever their colours).
        document.documentLayout()->blockBoundingRect(document.lastBlock());
        QVERIFY(editor.highlighter->isPending());

        QTextCursor cursor(&document);
        switch (edit) {
        case Edit::TypeBefore:
            cursor.setPosition(5);
            cursor.insertText(QStringLiteral("typed "));
            break;
        case Edit::TypeInside:
            cursor.setPosition(length * 2 / 3);
            cursor.insertText(QStringLiteral("typed "));
            break;
        case Edit::TypeAfter:
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QStringLiteral(" typed"));
            break;
        case Edit::DeleteAcrossStart:
            cursor.setPosition(10000);
            cursor.setPosition(40000, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        case Edit::DeleteToEnd:
            cursor.setPosition(15000);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        case Edit::Clear:
            document.clear();
            break;
        case Edit::Reload:
            editor.controller.reload(realisticScript(9000));
            break;
        case Edit::Paste:
            editor.paste(length / 2, 100, length / 2);
            break;
        case Edit::Appearance:
            // What is shown changes with the appearance, and nothing waits in the old colours.
            Theme::instance().setMode(Theme::Mode::Dark);
            QVERIFY(!editor.highlighter->isPending());
            QCOMPARE(firstWrongColours(document), -1);
            break;
        }
        // A small change is coloured at once, wherever it is; so is the start of a new text.
        QVERIFY(sameColours(edit == Edit::Reload ? document.begin() : cursor.block()));

        editor.settle();
        verifySettled(editor);
    }

    void colouringALongLoadCommitsNothing()
    {
        Editor editor;
        QSignalSpy committed(&editor.controller, &ScriptEditorController::committed);
        editor.controller.reload(longScript());
        editor.settle();
        QVERIFY(!editor.controller.hasPendingCommit());
        QTest::qWait(2 * ScriptEditorController::commitDelayMs);
        QCOMPARE(committed.size(), 0);
    }

    // Qt's own steps double each time, to 64,000 characters at once on this text; the script's
    // take a few milliseconds each, a tall screen's height or a few. So after a load, and after a
    // new width once all of it was laid out at the old one.
    void aLongTextIsLaidOutAFewScreensPerTurn_data()
    {
        QTest::addColumn<bool>("newWidth");
        QTest::newRow("after a load") << false;
        QTest::newRow("after a new width") << true;
    }

    void aLongTextIsLaidOutAFewScreensPerTurn()
    {
        QFETCH(bool, newWidth);
        static const QString html = realisticScript(30000);
        Editor editor;
        editor.controller.reload(html);
        QVERIFY(editor.document->characterCount() > 150000);
        if (newWidth) {
            editor.settle();
            QTRY_VERIFY_WITH_TIMEOUT(ScriptTextHeight::isLaidOutToTheEnd(*editor.document), 30000);
            editor.document->setTextWidth(400);
        }
        int laidOut = 0;
        int most = 0;
        QDeadlineTimer deadline(60000);
        while (!ScriptTextHeight::isLaidOutToTheEnd(*editor.document) && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            const int blocks = ScriptTextHeight::firstBlockNotLaidOut(*editor.document);
            const int now = blocks == editor.document->blockCount()
                ? editor.document->characterCount()
                : editor.document->findBlockByNumber(blocks).position();
            most = std::max(most, now - laidOut);
            laidOut = now;
        }
        QVERIFY(ScriptTextHeight::isLaidOutToTheEnd(*editor.document));
        QVERIFY2(most <= 40000, qPrintable(QStringLiteral("%1 characters laid out in one turn").arg(most)));
        editor.settle();
        verifySettled(editor);
    }

    void theTextGoingAwayWhileColoursWait()
    {
        auto *editor = new Editor;
        editor->controller.reload(longScript());
        QVERIFY(editor->highlighter->isPending());
        delete editor;
        QTest::qWait(50);
    }
};

QTEST_MAIN(TestScriptHighlighter)
#include "tst_scripthighlighter.moc"
