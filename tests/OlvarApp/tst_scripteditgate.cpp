// The script editor's edit gate through a shown view, one way in at a time: keys, the input
// method, the X selection's middle click, a drop and a drag moved within the text each keep an
// image placeholder whole, beep once where they are refused, leave the caret where a writer
// expects it and leave nothing to redo that would take the placeholder after all.

#include "ScreenSuiteEnvironment.h"

#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Script/ScriptTextView.h"
#include "OlvarCore/Script/ScriptImageBlock.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <memory>

namespace {

enum class Input {
    Backspace,
    Delete,
    Letter,
    Return,
    ShiftReturn,
    Cut,
    InputMethodCommit,
    InputMethodComposing,
    InputMethodComposedThenCommitted,
    MiddleClickPaste,
    Drop,
    DragMove,
};

// "ab", the figure and "cd", each on its own line: the placeholder is at 3.
const QString script = QStringLiteral(
    "<p>ab</p><figure data-type=\"image\" data-image-id=\"i1\"><img src=\"https://media.example.com/planner/u/a.png\" "
    "alt=\"\" width=\"4\" height=\"3\"></figure><p>cd</p>");
const QString kept = QStringLiteral("ab\n\uFFFC\ncd");

// Opens to the tests the two steps Qt itself takes for a middle-click paste and a drag.
class GateView : public ScriptTextView
{
public:
    using ScriptTextView::createMimeDataFromSelection;
    using ScriptTextView::insertFromMimeData;
    using ScriptTextView::ScriptTextView;
};

struct Window
{
    QWidget window;
    ScriptEditorController controller;
    GateView *view = nullptr;
    QStringList committed;

    Window()
    {
        view = new GateView(&controller, &window);
        (new QVBoxLayout(&window))->addWidget(view);
        controller.onHTMLChange = [this](const QString &html) { committed.append(html); };
        controller.setHTML(script);
        window.resize(480, 360);
        window.show();
        view->setFocus();
        QApplication::setActiveWindow(&window);
    }

    void select(int anchor, int position)
    {
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    }

    // A point in the viewport to the right of the end of a line, where a click puts the caret at
    // that end.
    QPoint rightOfLine(int blockNumber) const
    {
        const QTextBlock block = controller.document()->findBlockByNumber(blockNumber);
        QTextCursor end(block);
        end.movePosition(QTextCursor::EndOfBlock);
        return view->cursorRect(end).center() + QPoint(30, 0);
    }

    void sendInputMethod(const QString &preedit, const QString &commit, int replacementStart = 0,
                         int replacementLength = 0)
    {
        QInputMethodEvent event(preedit, {{QInputMethodEvent::Cursor, int(preedit.size()), 1, {}}});
        if (!commit.isEmpty() || replacementLength > 0)
            event.setCommitString(commit, replacementStart, replacementLength);
        QApplication::sendEvent(view, &event);
    }

    // What the input method shows in the text but has not yet given it.
    QString composing() const
    {
        QString shown;
        for (QTextBlock block = controller.document()->begin(); block.isValid(); block = block.next())
            shown += block.layout()->preeditAreaText();
        return shown;
    }
};

void give(Window &w, Input input)
{
    QMimeData pasted;
    pasted.setText(QStringLiteral("new"));
    switch (input) {
    case Input::Backspace:
        QTest::keyClick(w.view, Qt::Key_Backspace);
        break;
    case Input::Delete:
        QTest::keyClick(w.view, Qt::Key_Delete);
        break;
    case Input::Letter:
        QTest::keyClick(w.view, Qt::Key_X);
        break;
    case Input::Return:
        QTest::keyClick(w.view, Qt::Key_Return);
        break;
    case Input::ShiftReturn:
        QTest::keyClick(w.view, Qt::Key_Return, Qt::ShiftModifier);
        break;
    case Input::Cut:
        QTest::keyClick(w.view, Qt::Key_X, Qt::ControlModifier);
        break;
    case Input::InputMethodCommit:
        // Replaces the three characters before the caret.
        w.sendInputMethod({}, QStringLiteral("x"), -3, 3);
        break;
    case Input::InputMethodComposing:
        w.sendInputMethod(QStringLiteral("x"), {});
        break;
    case Input::InputMethodComposedThenCommitted:
        w.sendInputMethod(QStringLiteral("x"), {});
        w.sendInputMethod({}, QStringLiteral("x"));
        break;
    case Input::MiddleClickPaste:
        // Offscreen there is no X selection to click with, so Qt's own steps for a middle click run
        // here: the caret goes where the click lands, then the selection's data goes in there.
        w.view->setTextCursor(w.view->cursorForPosition(w.rightOfLine(1)));
        w.view->insertFromMimeData(&pasted);
        break;
    case Input::Drop: {
        // As a drop arrives from another program: it enters, moves to where it lands and drops.
        const QPoint at = w.rightOfLine(1);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, actions, &pasted, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.view->viewport(), &enter);
        QDragMoveEvent move(at, actions, &pasted, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.view->viewport(), &move);
        QDropEvent drop(at, actions, &pasted, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.view->viewport(), &drop);
        break;
    }
    case Input::DragMove: {
        // Offscreen a drag ends as soon as it starts and a made-up drop comes from no widget, so the
        // view cannot see a drop of its own here and refuse it first. Qt's own steps for such a drop
        // run instead, as Qt runs them in one step: the dragged selection is taken away, then its
        // data goes in where it lands. What is left to catch them is the last line of defence.
        const std::unique_ptr<QMimeData> dragged(w.view->createMimeDataFromSelection());
        QTextCursor landing = w.view->cursorForPosition(w.rightOfLine(2));
        landing.beginEditBlock();
        w.view->textCursor().removeSelectedText();
        w.view->setTextCursor(landing);
        w.view->insertFromMimeData(dragged.get());
        landing.endEditBlock();
        break;
    }
    }
    // The last line of defence puts a lost placeholder back once the event loop turns.
    QCoreApplication::processEvents();
}

} // namespace

Q_DECLARE_METATYPE(Input)

class TestScriptEditGate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_environment.prepare();
        ScriptImageBlock::setMediaHost(QStringLiteral("media.example.com"));
    }

    void everyWayInKeepsThePlaceholder_data()
    {
        QTest::addColumn<Input>("input");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<int>("anchorAfter");
        QTest::addColumn<int>("positionAfter");
        QTest::addColumn<QString>("composing");
        const QString none;
        // Refused: the text and the selection stay as they were.
        QTest::newRow("Backspace right after it") << Input::Backspace << 4 << 4 << kept << 1 << 4 << 4 << none;
        QTest::newRow("Delete right before it") << Input::Delete << 3 << 3 << kept << 1 << 3 << 3 << none;
        QTest::newRow("typing over it") << Input::Letter << 2 << 5 << kept << 1 << 2 << 5 << none;
        QTest::newRow("Return over it") << Input::Return << 2 << 5 << kept << 1 << 2 << 5 << none;
        QTest::newRow("Shift+Return over it") << Input::ShiftReturn << 2 << 5 << kept << 1 << 2 << 5 << none;
        QTest::newRow("Ctrl+X over it") << Input::Cut << 5 << 2 << kept << 1 << 5 << 2 << none;
        QTest::newRow("input method replacing it") << Input::InputMethodCommit << 5 << 5 << kept << 1 << 5 << 5 << none;
        QTest::newRow("input method composing over it")
            << Input::InputMethodComposing << 2 << 5 << kept << 1 << 2 << 5 << none;
        // Qt's own removal is past the view's gate: the last line of defence puts the text back and
        // the caret stays where the drop landed.
        QTest::newRow("drag moving it") << Input::DragMove << 1 << 6 << kept << 1 << 7 << 7 << none;
        // Beside it: composing passes, anything given to the text gets a line of its own. A middle
        // click and a drop put their text where they land, not over the selection.
        QTest::newRow("input method composing right after it")
            << Input::InputMethodComposing << 4 << 4 << kept << 0 << 4 << 4 << QStringLiteral("x");
        QTest::newRow("input method committing right after it")
            << Input::InputMethodComposedThenCommitted << 4 << 4 << QStringLiteral("ab\n\uFFFC\nx\ncd") << 0 << 6 << 6
            << none;
        QTest::newRow("middle click right after it")
            << Input::MiddleClickPaste << 2 << 5 << QStringLiteral("ab\n\uFFFC\nnew\ncd") << 0 << 8 << 8 << none;
        QTest::newRow("drop right after it")
            << Input::Drop << 2 << 5 << QStringLiteral("ab\n\uFFFC\nnew\ncd") << 0 << 8 << 8 << none;
        // Away from it nothing is in the way.
        QTest::newRow("typing elsewhere")
            << Input::Letter << 1 << 1 << QStringLiteral("axb\n\uFFFC\ncd") << 0 << 2 << 2 << none;
        QTest::newRow("Backspace elsewhere")
            << Input::Backspace << 7 << 7 << QStringLiteral("ab\n\uFFFC\nc") << 0 << 6 << 6 << none;
        QTest::newRow("Ctrl+X elsewhere")
            << Input::Cut << 5 << 7 << QStringLiteral("ab\n\uFFFC\n") << 0 << 5 << 5 << none;
    }

    void everyWayInKeepsThePlaceholder()
    {
        QFETCH(Input, input);
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, after);
        QFETCH(int, beeps);
        QFETCH(int, anchorAfter);
        QFETCH(int, positionAfter);
        QFETCH(QString, composing);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QCOMPARE(w.view->toPlainText(), kept);
        w.select(anchor, position);
        give(w, input);
        QCOMPARE(w.view->toPlainText(), after);
        QCOMPARE(w.controller.beepCount(), beeps);
        QCOMPARE(w.view->textCursor().anchor(), anchorAfter);
        QCOMPARE(w.view->textCursor().position(), positionAfter);
        QCOMPARE(w.composing(), composing);
        // A change put back by the last line of defence is not the writer's to redo.
        QTest::keyClick(w.view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCoreApplication::processEvents();
        QCOMPARE(w.view->toPlainText(), after);
        // The host never sees the script without its figure, not even for a moment.
        w.controller.commitHTML();
        for (const QString &html : std::as_const(w.committed))
            QVERIFY2(html.contains(QLatin1String("<figure")), qPrintable(html));
    }

private:
    ScreenSuiteEnvironment m_environment;
};

QTEST_MAIN(TestScriptEditGate)
#include "tst_scripteditgate.moc"
