// The note editor offscreen on a clock and a backend the test drives: a burst of typing saves
// once, a change undone saves nothing, leaving saves at once, a refused save stays unsaved and is
// tried again, an old editor's late save leaves a newer editor's registration, and quitting
// flushes with the real outcome.

#include "NotesFakes.h"

#include "OlvarApp/Notes/EditorIconButton.h"
#include "OlvarApp/Notes/NoteBodyEdit.h"
#include "OlvarApp/Notes/NoteEditor.h"
#include "OlvarApp/Services/PendingSaveRegistry.h"
#include "OlvarUI/Components/OAlert.h"

#include "tests/OlvarUI/Pictures.h"
#include "tests/Support/AwaitTask.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTimeZone>

namespace {

// The one note every test starts from. Its title and body are the text the editor counts as
// already saved, so a test that types these same words back leaves nothing to send. "Open cold" is
// also what the meta line counts as two words.
PlannerNote note()
{
    PlannerNote n;
    n.id = QStringLiteral("6f1c2a3b-0d4e-4f5a-8b6c-7d8e9f0a1b2c");
    n.title = QStringLiteral("Hooks");
    n.body = QStringLiteral("Open cold");
    // Five minutes before the clock set in metaLineAndPin, and in a form the editor can parse;
    // that test also tries one it cannot.
    n.updatedAt = QStringLiteral("2026-03-01T10:00:00Z");
    return n;
}

// "note-" followed by the id in note(). The two must change together: with a stale id here, the
// checks that the entry is gone would pass without proving anything.
const QString key = QStringLiteral("note-6f1c2a3b-0d4e-4f5a-8b6c-7d8e9f0a1b2c");

} // namespace

// Each test builds its own fakes and editor, and the fakes' clock moves only when advance() is
// called. Results that arrive through the event loop are awaited with QTRY; what must hold at once
// is checked with a plain QCOMPARE or QVERIFY.
class TestNoteEditor : public QObject
{
    Q_OBJECT

private slots:
    // The registry is reached through static calls and outlives each test, and all of them use the
    // same key, so an entry left behind by one would be seen by the next.
    void init() { PendingSaveRegistry::reset(); }

    void aBurstOfTypingSavesOnceWithTheLastText()
    {
        // Declared before the editor so that it is destroyed after it: an editor can still send a
        // save from its destructor.
        NotesFakes fakes;
        NoteEditor editor(note(), fakes.saving());
        QTRY_COMPARE(editor.statusText(), QStringLiteral("Saved"));
        for (const char *title : {"Hooks!", "Hooks!!", "Hooks!!!"}) {
            editor.titleField()->setText(title);
            // Checked without waiting: the status and the registry entry must change within
            // setText itself, so that a quit right after a keystroke already finds something to
            // flush.
            QCOMPARE(editor.statusText(), QStringLiteral("Saving\u2026"));
            QVERIFY(PendingSaveRegistry::contains(key));
            fakes.advance(300);
        }
        // The clock stands 900 past the first change but only 300 past the last; the 700 that
        // follow complete the 1000 counted from the last one.
        QVERIFY(fakes.state->sent.isEmpty());
        fakes.advance(700);
        QTRY_COMPARE(fakes.state->sent, (QList<QPair<QString, QString>>{{"Hooks!!!", "Open cold"}}));
        QTRY_COMPARE(editor.statusText(), QStringLiteral("Saved"));
        QTRY_VERIFY(!PendingSaveRegistry::contains(key));
    }

    void aChangeUndoneSavesNothing()
    {
        NotesFakes fakes;
        NoteEditor editor(note(), fakes.saving());
        editor.titleField()->setText(QStringLiteral("Hook"));
        // Back to the title in note(), so the text again equals what is saved: the status returns
        // and the entry goes without any save being sent.
        editor.titleField()->setText(QStringLiteral("Hooks"));
        QTRY_COMPARE(editor.statusText(), QStringLiteral("Saved"));
        QTRY_VERIFY(!PendingSaveRegistry::contains(key));
        // Well past the 1000 after which a change is sent, so a save still scheduled from "Hook"
        // would have come due.
        fakes.advance(1500);
        QVERIFY(fakes.state->sent.isEmpty());
    }

    void typingDuringASaveStaysUnsavedUntilItsOwnSave()
    {
        NotesFakes fakes;
        NoteEditor editor(note(), fakes.saving());
        // Keeps the first save unanswered until release(), which leaves time to type while it is
        // under way.
        fakes.state->hold = true;
        editor.bodyField()->setPlainText(QStringLiteral("one"));
        fakes.advance(1000);
        QTRY_COMPARE(fakes.state->sent.size(), 1);
        QTRY_VERIFY(editor.isSaving());
        editor.bodyField()->setPlainText(QStringLiteral("one two"));
        fakes.release();
        // The answer just released covers "one", while the field already holds "one two"; taking
        // it as saving the current text would drop the entry and lose " two" on a quit.
        QCOMPARE(editor.statusText(), QStringLiteral("Saving\u2026"));
        QVERIFY(PendingSaveRegistry::contains(key));
        fakes.advance(1000);
        QTRY_COMPARE(fakes.state->sent.last(), (QPair<QString, QString>{"Hooks", "one two"}));
        QTRY_COMPARE(editor.statusText(), QStringLiteral("Saved"));
        QTRY_VERIFY(!PendingSaveRegistry::contains(key));
    }

    void leavingSavesAtOnceAndTheWaitingSaveNeverRuns()
    {
        NotesFakes fakes;
        // On the heap, so that the delete below is the moment of leaving.
        auto *editor = new NoteEditor(note(), fakes.saving());
        editor->bodyField()->setPlainText(QStringLiteral("typed"));
        fakes.advance(300);
        delete editor;
        // Lets the event loop run, since the save started by the destructor goes on after the
        // editor is gone.
        QTest::qWait(30);
        QTRY_COMPARE(fakes.state->sent, (QList<QPair<QString, QString>>{{"Hooks", "typed"}}));
        QTRY_VERIFY(!PendingSaveRegistry::contains(key));
        // The debounced save would have come due 700 after the delete. The count staying at 1
        // shows that leaving replaced it and did not add a second send.
        fakes.advance(2000);
        QCOMPARE(fakes.state->sent.size(), 1);
    }

    // The backend refuses: the editor does not claim "Saved", keeps its entry for the quit, and
    // sends the same text again after a while until it goes through.
    void aRefusedSaveStaysUnsavedAndIsTriedAgain()
    {
        NotesFakes fakes;
        fakes.state->refuse = true;
        NoteEditor editor(note(), fakes.saving());
        editor.bodyField()->setPlainText(QStringLiteral("offline words"));
        fakes.advance(1000);
        // Waits for the attempt to end, so that the checks below see the state after the refusal
        // and not that of a save still running.
        QTRY_COMPARE(fakes.state->finished, 1);
        QCOMPARE(editor.statusText(), QStringLiteral("Saving\u2026"));
        QVERIFY(editor.isDirty());
        QVERIFY(PendingSaveRegistry::contains(key));
        fakes.advance(int(NoteEditor::retryAfter.count()));
        QTRY_COMPARE(fakes.state->finished, 2);
        fakes.state->refuse = false;
        fakes.advance(int(NoteEditor::retryAfter.count()));
        // Refused attempts are counted as sent too: two refused and the third accepted make 3.
        QTRY_COMPARE(fakes.state->sent.size(), 3);
        QTRY_COMPARE(editor.statusText(), QStringLiteral("Saved"));
        QTRY_VERIFY(!PendingSaveRegistry::contains(key));
    }

    void aRefusedSaveOnLeavingKeepsTheEntryForTheQuit()
    {
        NotesFakes fakes;
        fakes.state->refuse = true;
        auto *editor = new NoteEditor(note(), fakes.saving());
        editor->bodyField()->setPlainText(QStringLiteral("lost?"));
        delete editor;
        QTest::qWait(30);
        QTRY_COMPARE(fakes.state->finished, 1);
        // The entry outlives the editor that made it, and is now the only way left to the unsaved
        // text.
        QVERIFY(PendingSaveRegistry::contains(key));
        // A flush that is refused reports false and keeps the entry, so a later flush can send the
        // same text again.
        QVERIFY(!await(PendingSaveRegistry::flushAll()));
        QVERIFY(PendingSaveRegistry::contains(key));
        fakes.state->refuse = false;
        QVERIFY(await(PendingSaveRegistry::flushAll()));
        QTRY_COMPARE(fakes.state->sent.last(), (QPair<QString, QString>{"Hooks", "lost?"}));
    }

    // A note reopened at once: the first editor's save, answered late, must not take away the
    // second editor's registration, or quitting would lose what was typed there.
    void anOldEditorsLateSaveLeavesTheNewEditorsEntry()
    {
        NotesFakes fakes;
        fakes.state->hold = true;
        auto *first = new NoteEditor(note(), fakes.saving());
        first->bodyField()->setPlainText(QStringLiteral("first"));
        // Leaving sends "first", which then hangs because the backend is holding its answers.
        delete first;
        // The same note gives the same key, so both editors register under one name.
        NoteEditor second(note(), fakes.saving());
        second.bodyField()->setPlainText(QStringLiteral("second"));
        QVERIFY(PendingSaveRegistry::contains(key));
        fakes.release();
        QVERIFY(PendingSaveRegistry::contains(key));
        // The key alone cannot tell whose entry is there; the text the flush sends does, and it
        // must be "second".
        QVERIFY(await(PendingSaveRegistry::flushAll()));
        QTRY_COMPARE(fakes.state->sent.last(), (QPair<QString, QString>{"Hooks", "second"}));
    }

    void quittingWithinTheSecondFlushesTheLastText()
    {
        NotesFakes fakes;
        NoteEditor editor(note(), fakes.saving());
        editor.titleField()->setText(QStringLiteral("Quick"));
        editor.bodyField()->setPlainText(QStringLiteral("exit"));
        // The clock is never advanced here, so no debounced save can come due and the flush alone
        // accounts for the send. Title and body go together in one save.
        QVERIFY(await(PendingSaveRegistry::flushAll()));
        QTRY_COMPARE(fakes.state->sent, (QList<QPair<QString, QString>>{{"Quick", "exit"}}));
        QVERIFY(PendingSaveRegistry::isEmpty());
    }

    void metaLineAndPin()
    {
        NotesFakes fakes;
        NoteEditor editor(note(), fakes.saving());
        editor.setClock([] { return QDateTime(QDate(2026, 3, 1), QTime(10, 5), QTimeZone::utc()); });
        QVERIFY(editor.metaText().startsWith(QStringLiteral("Edited ")));
        // Only the two ends of the line are compared, leaving the wording of the time between them
        // free.
        QVERIFY(editor.metaText().endsWith(QStringLiteral(" \u00B7 2 words")));
        // Spaces and line breaks alone count as no words, not as one empty word.
        editor.bodyField()->setPlainText(QStringLiteral("  \n "));
        QVERIFY(editor.metaText().endsWith(QStringLiteral(" \u00B7 0 words")));
        PlannerNote unparsed = note();
        // A date that does not parse drops the "Edited" part together with its separator, leaving
        // the word count alone.
        unparsed.updatedAt = QStringLiteral("yesterday");
        NoteEditor bare(unparsed, fakes.saving());
        QCOMPARE(bare.metaText(), QStringLiteral("2 words"));
        QCOMPARE(editor.pinButton()->look().help, QStringLiteral("Pin"));
        PlannerNote pinned = note();
        pinned.isPinned = true;
        editor.setNote(pinned);
        QCOMPARE(editor.pinButton()->look().symbol, QStringLiteral("pin.fill"));
        QCOMPARE(editor.pinButton()->look().help, QStringLiteral("Unpin"));
    }

    // A text kept for the network is neither "Saved" nor stuck "Saving…": the editor says it
    // waits, and lets go of it for the quit, since it is on disk. A refused pin is told.
    void aTextKeptForTheNetworkSaysItWaitsAndARefusedPinIsTold()
    {
        NotesFakes fakes;
        fakes.state->waiting = true;
        NoteEditor editor(note(), fakes.saving());
        editor.resize(720, 420);
        editor.show();
        editor.bodyField()->setPlainText(QStringLiteral("written on the train"));
        fakes.advance(NoteEditor::debounce.count());
        QTRY_COMPARE(editor.statusText(), QStringLiteral("Waiting to sync"));
        QVERIFY(PendingSaveRegistry::isEmpty());
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            const QImage image = Pictures::render(editor, appearance, QStringLiteral("note-editor-waiting"));
            // An empty string means that no fault was found; otherwise the comparison prints the
            // fault.
            QCOMPARE(Pictures::legibilityFault(image, appearance), QString());
        }

        fakes.state->refusePin = true;
        editor.pinButton()->click();
        QTRY_VERIFY(editor.findChild<OAlert *>());
        QCOMPARE(editor.findChild<OAlert *>()->message(), QStringLiteral("Couldn't pin the note."));
        fakes.state->waiting = false;
        // Handing the note over again once nothing waits brings the status back from "Waiting to
        // sync" to "Saved".
        editor.setNote(note());
        QCOMPARE(editor.statusText(), QStringLiteral("Saved"));
    }

    void theBodyTakesPlainTextOnly()
    {
        NotesFakes fakes;
        NoteEditor editor(note(), fakes.saving());
        QMimeData rich;
        rich.setHtml(QStringLiteral("<b>bold</b> <img src=\"x.png\">"));
        rich.setText(QStringLiteral("bold"));
        // The paste replaces "Open cold", so the body must equal the pasted plain text exactly.
        editor.bodyField()->selectAll();
        editor.bodyField()->insertFromMimeData(&rich);
        QCOMPARE(editor.bodyField()->toPlainText(), QStringLiteral("bold"));
        QMimeData image;
        // With an image and no text there is nothing plain to take, so the paste is not offered at
        // all.
        image.setImageData(QImage(4, 4, QImage::Format_ARGB32));
        QVERIFY(!editor.bodyField()->canInsertFromMimeData(&image));
    }

    // Every line of the body, those set, typed after Return and pasted alike, stands three points
    // further from the next than the font alone puts it.
    void theBodysLinesStandThreePointsApart()
    {
        NotesFakes fakes;
        NoteEditor editor(note(), fakes.saving());
        NoteBodyEdit *body = editor.bodyField();
        editor.resize(700, 600);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        body->setBody(QStringLiteral("Hook in the first second"));
        QTextCursor end(body->document());
        end.movePosition(QTextCursor::End);
        body->setTextCursor(end);
        QTest::keyClick(body, Qt::Key_Return);
        QTest::keyClicks(body, QStringLiteral("Typed"));
        QMimeData pasted;
        // The leading line break ends the "Typed" paragraph. That makes one paragraph set, one
        // typed and two pasted: the 4 blocks checked below.
        pasted.setText(QStringLiteral("\nPasted one\nPasted two"));
        body->insertFromMimeData(&pasted);
        QCOMPARE(body->document()->blockCount(), 4);

        // Each line's top, down the whole body: lines of one paragraph and lines across a break.
        QAbstractTextDocumentLayout *layout = body->document()->documentLayout();
        QList<QPair<qreal, qreal>> lines; // top, natural height
        for (QTextBlock block = body->document()->begin(); block.isValid(); block = block.next()) {
            // A line's y counts from its own block, so the block's top is added to put all lines
            // on one scale.
            const qreal top = layout->blockBoundingRect(block).top();
            for (int i = 0; i < block.layout()->lineCount(); ++i)
                lines.append({top + block.layout()->lineAt(i).y(), block.layout()->lineAt(i).height()});
        }
        // As many lines as blocks: no paragraph wraps at this width, so each step measured below
        // crosses a paragraph break.
        QCOMPARE(lines.size(), 4);
        for (qsizetype i = 1; i < lines.size(); ++i)
            QCOMPARE(lines.at(i).first - lines.at(i - 1).first, lines.at(i - 1).second + NoteBodyEdit::lineSpacing);
    }

    // A body that begins with a tab (as text written elsewhere may) starts its first line a
    // paragraph indent in, as a text editor does, not at the stock tab stop far into the page.
    void aLeadingTabIndentsLikeFourSpaces()
    {
        NotesFakes fakes;
        PlannerNote n = note();
        n.body = QStringLiteral("\tFirst line of a note\nmore");
        NoteEditor editor(n, fakes.saving());
        editor.resize(720, 420);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        NoteBodyEdit *body = editor.bodyField();
        QTextCursor afterTab(body->document());
        // Position 0 is before the tab and 1 just after it, where the first word starts.
        afterTab.setPosition(1);
        QTextCursor nextLine(body->document());
        nextLine.movePosition(QTextCursor::NextBlock);
        // The second line starts at the left edge of the text, so subtracting it removes the
        // margins and leaves the tab's width alone.
        const int indent = body->cursorRect(afterTab).left() - body->cursorRect(nextLine).left();
        // The extra 1 allows for cursor rectangles being in whole pixels. The lower bound catches
        // a tab that takes no room.
        QVERIFY2(indent > 0 && indent <= body->fontMetrics().horizontalAdvance(QStringLiteral("    ")) + 1,
                 qPrintable(QString::number(indent)));
    }

    void pictures()
    {
        NotesFakes fakes;
        PlannerNote n = note();
        // The ampersand, the tags and the empty line are there to show in the picture how such
        // text is drawn.
        n.body = QStringLiteral("Open cold on the finished desk.\nThen the & reveal: three lines, each shorter.\n\n"
                                "<b>Not bold</b>");
        NoteEditor editor(n, fakes.saving());
        editor.resize(720, 420);
        editor.show();
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            const QImage image = Pictures::render(editor, appearance, QStringLiteral("note-editor"));
            QCOMPARE(Pictures::legibilityFault(image, appearance), QString());
        }
        // The clock is not advanced after this, so the picture catches the editor while its change
        // is still unsaved.
        editor.bodyField()->setPlainText(QStringLiteral("typing"));
        Pictures::render(editor, Appearance::Light, QStringLiteral("note-editor-saving"));
    }
};

// Widgets, the clipboard and key events need a full QApplication, which this macro creates.
QTEST_MAIN(TestNoteEditor)
#include "tst_noteeditor.moc"
