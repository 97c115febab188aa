// A long script opens with the marks past its first screens written later, as Qt lays their text
// out: meanwhile it commits, shows and reads exactly as a script loaded with every mark written,
// it ends laid out as that one, an edit finds every mark written first, and undoing the edit can
// take no mark away.

#include "OlvarApp/Script/ScriptDocumentText.h"
#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Script/ScriptHighlighter.h"
#include "OlvarApp/Script/ScriptPendingMarks.h"
#include "OlvarApp/Script/ScriptTextFormat.h"
#include "OlvarApp/Script/ScriptTextHeight.h"
#include "OlvarApp/Script/ScriptTextView.h"
#include "OlvarCore/Script/ScriptHTMLDeserializer.h"
#include "OlvarCore/Script/ScriptHTMLSerializer.h"
#include "OlvarCore/Script/ScriptImageBlock.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace ScriptText;

namespace {

// Every kind of run and paragraph, again and again: marks, links, mentions, span styles, lists,
// ticked and unticked to-dos, quotes and now and then a figure.
QString longScript(int scenes)
{
    QString html;
    for (int i = 0; i < scenes; ++i) {
        html += QStringLiteral("<h2>Scene %1</h2>").arg(i);
        html += QStringLiteral(
                    "<p>Open <strong>cold</strong> on the <em>hook</em> with <a href=\"https://example.com/%1\">a link</a> "
                    "and <span data-type=\"mention\" data-id=\"u1\" data-value=\"Ana\" class=\"mention\">@Ana</span> then "
                    "<u>under</u> <s>struck</s> <span style=\"color:#dc2626;font-size:1.3em\">red</span> and plain words "
                    "that run the line on.</p>")
                    .arg(i);
        html += QStringLiteral("<ul><li><p>bullet <strong>bold</strong></p></li><li><p>two</p></li></ul>");
        html += QStringLiteral("<ul data-type=\"taskList\"><li data-checked=\"true\"><p>shot <em>it</em></p></li>"
                               "<li data-checked=\"false\"><p>edit</p></li></ul>");
        html += QStringLiteral("<blockquote><p>Said <strong>so</strong></p></blockquote>");
        if (i % 10 == 5)
            html += QStringLiteral("<figure data-type=\"image\" data-image-id=\"img%1\"><img "
                                   "src=\"https://media.example.com/planner/u/%1.png\" alt=\"\" width=\"40\" height=\"30\"></figure>")
                        .arg(i);
    }
    return html;
}

const QString script = longScript(200);

QString committed(const QTextDocument &document)
{
    return ScriptHTMLSerializer::html(ScriptDocumentText::blocks(document));
}

bool isPending(const ScriptEditorController &controller)
{
    return ScriptPendingMarks::of(controller.document())->isPending();
}

void writeAll(const ScriptEditorController &controller)
{
    ScriptPendingMarks::of(controller.document())->writeAll();
}

// The first paragraph from `from` on whose marks are still to write, with the place of a bold run
// in it.
std::pair<QTextBlock, int> pendingBold(const QTextDocument &document, int from)
{
    for (QTextBlock block = document.findBlock(from); block.isValid(); block = block.next()) {
        if (const QList<QTextLayout::FormatRange> *runs = ScriptPendingMarks::of(block)) {
            for (const QTextLayout::FormatRange &run : *runs) {
                if (marks(run.format).contains(InlineMarks::bold))
                    return {block, block.position() + run.start};
            }
        }
    }
    return {};
}

enum class Place { FirstScreen, ScrolledTo, LaidOutFirst };

struct Panel
{
    QScrollArea area;
    ScriptTextView *view;

    explicit Panel(ScriptEditorController *controller)
        : view(new ScriptTextView(controller))
    {
        // Read-only: no caret, which blinks in whichever view has the focus.
        view->setReadOnly(true);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area.setWidgetResizable(true);
        area.setWidget(view);
        area.resize(480, 900);
        area.show();
        QCoreApplication::processEvents();
    }
};

} // namespace

class ScriptPendingMarksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ScriptImageBlock::setMediaHost(QStringLiteral("media.example.com")); }

    void aLongScriptCommitsAndEndsAsIfWrittenAtOnce()
    {
        QTextDocument full;
        ScriptDocumentText::load(full, ScriptHTMLDeserializer::blocks(script), 1.0);
        ScriptEditorController controller;
        controller.reload(script);
        QVERIFY(isPending(controller));
        QVERIFY(!controller.document()->isUndoRedoEnabled());
        QCOMPARE(committed(*controller.document()), committed(full));

        // Without a view nothing is laid out, and the marks are written in the background at once.
        QTRY_VERIFY(!isPending(controller));
        QVERIFY(controller.document()->isUndoRedoEnabled());
        QVERIFY(!controller.document()->isUndoAvailable());
        QCOMPARE(committed(*controller.document()), committed(full));
        QTextBlock written = controller.document()->begin();
        for (QTextBlock block = full.begin(); block.isValid(); block = block.next(), written = written.next()) {
            QVERIFY(written.isValid());
            QCOMPARE(ScriptPendingMarks::runs(written).size(), ScriptPendingMarks::runs(block).size());
            auto it = written.begin();
            for (auto reference = block.begin(); !reference.atEnd(); ++reference, ++it) {
                QCOMPARE(it.fragment().text(), reference.fragment().text());
                QVERIFY2(it.fragment().charFormat() == reference.fragment().charFormat(),
                         qPrintable(reference.fragment().text()));
            }
        }
    }

    void theTextEndsLaidOutAsIfWrittenAtOnce()
    {
        // Every mark written before Qt lays any of the text out, then all of it laid out at once.
        ScriptEditorController reference;
        reference.reload(script);
        writeAll(reference);
        QTextDocument &full = *reference.document();
        full.setTextWidth(480);
        full.documentLayout()->blockBoundingRect(full.lastBlock());
        ScriptEditorController controller;
        QTextDocument &document = *controller.document();
        document.setTextWidth(480);
        controller.reload(script);
        QVERIFY(isPending(controller));
        QTRY_VERIFY_WITH_TIMEOUT(!isPending(controller) && ScriptTextHeight::isLaidOutToTheEnd(document), 30000);
        QCOMPARE(document.blockCount(), full.blockCount());
        QTextBlock block = document.begin();
        for (QTextBlock reference = full.begin(); reference.isValid(); reference = reference.next(), block = block.next()) {
            QVERIFY2(block.layout()->lineCount() > 0, qPrintable(block.text()));
            QCOMPARE(document.documentLayout()->blockBoundingRect(block),
                     full.documentLayout()->blockBoundingRect(reference));
        }
    }

    void theTextShowsAsIfWrittenAtOnce_data()
    {
        QTest::addColumn<int>("place");
        QTest::newRow("first screen") << int(Place::FirstScreen);
        QTest::newRow("scrolled to right after opening") << int(Place::ScrolledTo);
        QTest::newRow("laid out on its own first") << int(Place::LaidOutFirst);
    }

    // A script shown as the inspector shows it: a view as tall as the text in a scrolling panel.
    void theTextShowsAsIfWrittenAtOnce()
    {
        QFETCH(int, place);
        ScriptEditorController pending;
        Panel pendingPanel(&pending);
        pending.reload(script);
        // The view takes the height of the text, as the panel's first turn after the load has it.
        QCoreApplication::processEvents();
        int top = 0;
        if (place == int(Place::ScrolledTo)) {
            // Far past what is laid out when the panel has painted, nothing there laid out yet.
            top = pendingPanel.area.verticalScrollBar()->maximum() * 2 / 3;
            QVERIFY(ScriptTextHeight::laidOutHeight(*pending.document()) < top);
        } else if (place == int(Place::LaidOutFirst)) {
            // Qt asked for a place far down, which lays the text out that far in its plain look.
            const QTextBlock kept = pendingBold(*pending.document(), pending.document()->characterCount() / 2).first;
            QVERIFY(kept.isValid());
            top = int(pending.document()->documentLayout()->blockBoundingRect(kept).top());
            QVERIFY(ScriptPendingMarks::of(kept));
        }
        pendingPanel.area.verticalScrollBar()->setValue(top);
        const QImage shown = pendingPanel.area.viewport()->grab().toImage();
        // Only what was shown was written so far.
        QVERIFY(isPending(pending));

        ScriptEditorController written;
        Panel writtenPanel(&written);
        written.reload(script);
        writeAll(written);
        QTRY_VERIFY_WITH_TIMEOUT(!ScriptHighlighter::of(written.document())->isPending()
                                     && ScriptTextHeight::isLaidOutToTheEnd(*written.document()),
                                 30000);
        QTRY_VERIFY(writtenPanel.area.verticalScrollBar()->maximum() >= top);
        writtenPanel.area.verticalScrollBar()->setValue(top);
        QCOMPARE(shown, writtenPanel.area.viewport()->grab().toImage());
    }

    void anEditFindsEveryMarkWrittenAndUndoKeepsThem_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("typing") << QStringLiteral("type");
        QTest::newRow("bold") << QStringLiteral("bold");
        QTest::newRow("paste") << QStringLiteral("paste");
    }

    void anEditFindsEveryMarkWrittenAndUndoKeepsThem()
    {
        QFETCH(QString, edit);
        ScriptEditorController controller;
        controller.reload(script);
        const QString loaded = committed(*controller.document());
        const auto [block, bold] = pendingBold(*controller.document(), controller.document()->characterCount() / 2);
        QVERIFY(block.isValid());
        QTextCursor caret(controller.document());
        caret.setPosition(bold + 1);
        if (edit == QLatin1String("bold"))
            caret.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        controller.setCursor(caret);
        // The caret in a bold word whose marks are still to write lights bold.
        QVERIFY(isPending(controller));
        if (edit != QLatin1String("bold"))
            QVERIFY(controller.activeMarks().contains(InlineMarks::bold));

        if (edit == QLatin1String("bold")) {
            controller.toggleMark(InlineMarks::bold);
        } else {
            const QString text = edit == QLatin1String("type") ? QStringLiteral("x") : QStringLiteral("pasted words");
            QVERIFY(controller.gateEdit(caret.position(), 0, text, false));
            QTextCursor insert = controller.cursor();
            insert.insertText(text);
        }
        QVERIFY(!isPending(controller));
        QVERIFY(committed(*controller.document()) != loaded);

        controller.undo();
        QCOMPARE(committed(*controller.document()), loaded);
        // Nothing from the load to undo: every mark stays.
        QVERIFY(!controller.document()->isUndoAvailable());
        controller.undo();
        QCOMPARE(committed(*controller.document()), loaded);
    }

    void aNewLoadDropsWhatWasPending()
    {
        ScriptEditorController controller;
        controller.reload(script);
        QVERIFY(isPending(controller));
        const QString shortScript = QStringLiteral("<p>Only <strong>this</strong></p>");
        controller.reload(shortScript);
        QVERIFY(!isPending(controller));
        QVERIFY(controller.document()->isUndoRedoEnabled());
        QCOMPARE(committed(*controller.document()), shortScript);
    }
};

QTEST_MAIN(ScriptPendingMarksTest)
#include "tst_scriptpendingmarks.moc"
