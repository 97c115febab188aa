// The script editor as the card inspector shows it: a script field in a scrolling panel of 480 × 900,
// over a script of 2,000, 20,000 or 60,000 words that holds five image figures. Loading is the
// controller taking new HTML until the panel has painted; a key is one letter typed in the middle
// of the script, with everything it sets off before the next key (the edit gate around the
// figures, highlighting, layout and painting; the commit waits for a pause, as it does while
// typing). Each is reported beside a plain QTextEdit of the same size doing the same with the
// same text, in the same run; the target is at most twice the plain editor for a load and three
// times for a key. The load's
// window ends when the panel has painted; as Qt goes on laying out the rest of the text in steps
// afterwards, the script field writes in the inline marks of the paragraphs past the first
// screens, which it loaded in their plain look, as each stretch is laid out, and colours the text
// beyond the first screen in steps too.
// After the loads, once all that has settled, each panel is made narrower and followed until its
// text is laid out again at the new width. Then the field must end up exactly as tall as its text
// and every block must carry the colours a full pass over the text gives. Last, a key typed at the
// top right after a load is timed alone.
#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Script/ScriptField.h"
#include "OlvarApp/Script/ScriptHighlighter.h"
#include "OlvarApp/Script/ScriptPendingMarks.h"
#include "OlvarApp/Script/ScriptTextHeight.h"
#include "OlvarApp/Script/ScriptTextView.h"
#include "OlvarCore/Script/ScriptImageBlock.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QUuid>

#include <cmath>

#include <benchmark/benchmark.h>

#include "RealisticScript.h"
#include "WidgetBenchMain.h"

namespace {

constexpr QSize panel(480, 900);
constexpr double loadTarget = 2.0;
constexpr double target = 3.0;

// The script with five figures spread through it, each after a paragraph.
QString scriptWithFigures(int words)
{
    QString html = realisticScript(words);
    for (int k = 5; k >= 1; --k) {
        const qsizetype at = html.indexOf(QStringLiteral("</p>"), html.size() * k / 6);
        if (at < 0)
            continue;
        html.insert(at + 4, ScriptImageBlock::figure(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                     QStringLiteral("https://media.invalid/planner/%1.png").arg(k),
                                                     1200, 800));
    }
    return html;
}

// The application's way: a script field over a controller, in the inspector's scrolling panel.
struct ScriptPanel
{
    ScriptEditorController controller;
    QString html;
    QScrollArea scroll;
    ScriptField *field;

    explicit ScriptPanel(const QString &script)
        : html(script)
    {
        ScriptField::Options options;
        options.title = QStringLiteral("Script");
        options.placeholder = QStringLiteral("Write your script\u2026");
        options.minHeight = 220;
        options.showWordCount = true;
        field = new ScriptField(options, &controller, [this] { return html; },
                                [this](const QString &committed) { html = committed; });
        scroll.setWidgetResizable(true);
        scroll.setWidget(field);
        scroll.resize(panel);
        scroll.show();
        QCoreApplication::processEvents();
    }
};

// The plain way: a rich-text editor of the same size showing the same characters.
struct PlainPanel
{
    QTextEdit edit;

    explicit PlainPanel(const QString &text)
    {
        edit.setPlainText(text);
        edit.resize(panel);
        edit.show();
        QCoreApplication::processEvents();
    }
};

// Until the panel has painted what it shows. Neither editor is asked for its whole height here:
// Qt lays out what is shown first and the rest in steps afterwards, in both.
void settle(QWidget &window)
{
    QCoreApplication::processEvents();
    window.repaint();
}

// Whether Qt still lays out the text, or the script field still colours it or writes its marks.
bool isBusy(const QTextDocument &document)
{
    const ScriptHighlighter *highlighter = ScriptHighlighter::of(&document);
    const ScriptPendingMarks *marks = ScriptPendingMarks::of(&document);
    return !ScriptTextHeight::isLaidOutToTheEnd(document) || (highlighter && highlighter->isPending())
        || (marks && marks->isPending());
}

// Lets the event loop run, as an idle window does, until Qt has laid out the whole text and any
// colours and marks still on their way after a load have reached its end; false when that never
// happened.
bool idle(const QTextDocument &document)
{
    const auto busy = [&] { return isBusy(document); };
    QDeadlineTimer deadline(30000);
    while (busy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !busy();
}

// After a load has painted, the event loop's turns until Qt has laid out the whole text and the
// colours and marks have reached its end: the longest turn (the most the window is held up at
// once, against a 16 ms frame) and the time until all that was done. Without a highlighter (the
// plain editor) only Qt's own layout steps are waited for.
struct Rest
{
    double longestTurnMs = 0;
    double doneMs = -1;
};

Rest restAfterLoad(const QTextDocument &document)
{
    const auto busy = [&] { return isBusy(document); };
    Rest rest;
    QElapsedTimer since;
    since.start();
    while (busy() && since.elapsed() < 30000) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        rest.longestTurnMs = std::max(rest.longestTurnMs, double(turn.nsecsElapsed()) / 1e6);
    }
    if (!busy())
        rest.doneMs = double(since.nsecsElapsed()) / 1e6;
    return rest;
}

// The panel made narrower by a fifth and painted, then the event loop's turns until Qt has laid out
// the whole text again; the turn that resized and painted counts among them.
Rest restAfterWidthChange(QWidget &window, const QTextDocument &document)
{
    Rest rest;
    QElapsedTimer since;
    since.start();
    window.resize(panel.width() * 4 / 5, panel.height());
    settle(window);
    rest.longestTurnMs = double(since.nsecsElapsed()) / 1e6;
    const Rest after = restAfterLoad(document);
    rest.longestTurnMs = std::max(rest.longestTurnMs, after.longestTurnMs);
    if (after.doneMs >= 0)
        rest.doneMs = double(since.nsecsElapsed()) / 1e6;
    return rest;
}

// Once Qt has laid out the rest in its own steps, the field must be exactly as tall as the text:
// the height shown while that went on was an estimate. The pixels it is off by, or -1 when the
// text never settled.
int fieldHeightError(ScriptPanel &script)
{
    const QTextDocument &document = *script.controller.document();
    if (!idle(document))
        return -1;
    // The last step's new height reaches the panel's layout through posted events.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const int exact = std::max(220, int(std::ceil(document.size().height())) + 20);
    return std::abs(script.field->editor()->height() - exact);
}

// Once the colouring steps after the loads have run, the blocks whose colours differ from a full
// pass over the text, or -1 when the steps never ended.
int blocksInWrongColours(const QTextDocument &document)
{
    if (!idle(document))
        return -1;
    int wrong = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.layout()->formats() != ScriptHighlighter::colours(block))
            ++wrong;
    }
    return wrong;
}

void typeOneLetter(QWidget *editor)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(editor, &press);
    QCoreApplication::sendEvent(editor, &release);
}

// A caret in the middle of the text, inside a paragraph, shown on screen.
template<typename Editor>
void caretInTheMiddle(Editor *editor)
{
    QTextCursor cursor(editor->document());
    cursor.setPosition(editor->document()->characterCount() / 2);
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(cursor);
    editor->setFocus();
    editor->ensureCursorVisible();
}

void BM_LoadScript(benchmark::State &state)
{
    const QString html = scriptWithFigures(int(state.range(0)));
    ScriptPanel script(QString{});
    PlainPanel plain(QString{});
    script.controller.reload(html);
    const QString text = script.controller.document()->toPlainText();
    // Each load is followed by the plain one in the same repetition, so that both see the same
    // machine load; "ms" and "limit_ms" are the medians of each. Between them both texts are laid
    // out to the end, untimed: the rest of one editor's load would otherwise land in the other's
    // window, as a card is opened with no other script still being laid out.
    RatioToLimit::measureInterleaved(
        state,
        [&] {
            script.html = html;
            script.controller.reload(html);
            settle(script.scroll);
        },
        [&] {
            plain.edit.setPlainText(text);
            settle(plain.edit);
        },
        loadTarget,
        [&] {
            idle(*script.controller.document());
            idle(*plain.edit.document());
        });
    // The rest of one more load of each, alone: the script's, then the plain editor's. The plain
    // editor's last load is laid out first, or its own steps would land among the script's turns.
    idle(*plain.edit.document());
    script.controller.reload(html);
    settle(script.scroll);
    const Rest scriptRest = restAfterLoad(*script.controller.document());
    plain.edit.setPlainText(text);
    settle(plain.edit);
    const Rest plainRest = restAfterLoad(*plain.edit.document());
    state.counters["rest_longest_turn_ms"] = scriptRest.longestTurnMs;
    state.counters["rest_done_ms"] = scriptRest.doneMs;
    state.counters["plain_rest_longest_turn_ms"] = plainRest.longestTurnMs;
    state.counters["plain_rest_done_ms"] = plainRest.doneMs;
    // The panel made narrower once both have settled: the text is laid out again at the new width.
    idle(*script.controller.document());
    idle(*plain.edit.document());
    const Rest scriptNarrower = restAfterWidthChange(script.scroll, *script.controller.document());
    const Rest plainNarrower = restAfterWidthChange(plain.edit, *plain.edit.document());
    state.counters["width_longest_turn_ms"] = scriptNarrower.longestTurnMs;
    state.counters["width_done_ms"] = scriptNarrower.doneMs;
    state.counters["plain_width_longest_turn_ms"] = plainNarrower.longestTurnMs;
    state.counters["plain_width_done_ms"] = plainNarrower.doneMs;
    const int error = fieldHeightError(script);
    state.counters["height_error_px"] = error;
    const int wrongColours = blocksInWrongColours(*script.controller.document());
    state.counters["wrong_colour_blocks"] = wrongColours;
    // A key typed at the top right after a load, before the rest is laid out: the rest is laid out
    // (and its marks written) before the key is taken in.
    script.controller.reload(html);
    settle(script.scroll);
    ScriptTextView *editor = script.field->editor();
    QTextCursor top(script.controller.document());
    top.setPosition(1);
    editor->setTextCursor(top);
    editor->setFocus();
    QElapsedTimer early;
    early.start();
    typeOneLetter(editor);
    settle(script.scroll);
    state.counters["early_key_ms"] = double(early.nsecsElapsed()) / 1e6;
    if (error != 0)
        state.SkipWithError("the script field did not end up as tall as its text");
    else if (wrongColours != 0)
        state.SkipWithError("the script's colours did not end up as a full pass gives them");
}

void BM_TypeLetter(benchmark::State &state)
{
    const QString html = scriptWithFigures(int(state.range(0)));
    ScriptPanel script(html);
    PlainPanel plain(script.controller.document()->toPlainText());
    ScriptTextView *editor = script.field->editor();
    caretInTheMiddle(editor);
    caretInTheMiddle(&plain.edit);
    // A key is timed in editors that have settled after their load: the rest of the text laid out
    // and coloured in steps is the load's work, which would otherwise land on the first keys.
    if (!idle(*script.controller.document()) || !idle(*plain.edit.document())) {
        state.SkipWithError("the editors never settled after their load");
        return;
    }
    const auto plainKey = [&] {
        typeOneLetter(&plain.edit);
        settle(plain.edit);
    };
    RatioToLimit::measure(
        state,
        [&] {
            typeOneLetter(editor);
            settle(script.scroll);
        },
        plainKey, target);
    state.counters["plain_ms"] = RatioToLimit::medianSeconds(plainKey, 21) * 1e3;
}

} // namespace

// OLVAR_BENCH_HEALTH=1 loads each size once, as the test command does to check the measurement.
const int loadRepetitions = qEnvironmentVariableIntValue("OLVAR_BENCH_HEALTH") == 1 ? 1 : 11;

BENCHMARK(BM_LoadScript)->Arg(2000)->Arg(20000)->Arg(60000)->Unit(benchmark::kMillisecond)->Iterations(loadRepetitions);
BENCHMARK(BM_TypeLetter)->Arg(2000)->Arg(20000)->Arg(60000)->Unit(benchmark::kMillisecond)->Iterations(41);

OLVAR_WIDGETS_BENCHMARK_MAIN();
