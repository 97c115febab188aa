#pragma once

#include <QObject>
#include <QTextLayout>
#include <QTimer>

class QTextBlock;
class QTextCursor;
class QTextDocument;

// The inline marks of a long script that are not written into its text yet. Qt takes thousands of
// differently formatted runs slowly, so past the first screens a script is loaded with each
// paragraph in its plain look and the runs it was written from (bold, links, mentions, ticks, span
// styles) kept beside the paragraph; what reads the text reads them from here meanwhile.
//
// They are written in just before Qt lays their paragraphs out, a stretch at a time: the layout
// steps after a load write the next stretch and have Qt lay it out in the same change, with its
// colours, so no paragraph is laid out in its plain look first or twice; a view about to paint
// text not laid out yet has the stretches down to the bottom of what it paints written first.
// Should Qt have laid out paragraphs on its own before their marks were written (asked for a
// place far down), they are written in that laid-out text, a few milliseconds per turn. The undo
// history stays off until every mark is written, as writing one is no step of the writer's;
// before anything edits the text, every mark is written at once.
class ScriptPendingMarks : public QObject
{
    Q_OBJECT

public:
    explicit ScriptPendingMarks(QTextDocument *document);

    // The pending marks of the document, if any.
    static ScriptPendingMarks *of(const QTextDocument *document);

    // The runs of a paragraph still to be written, by position in the paragraph, each with the
    // format it is to have; null when the paragraph is written as it is.
    static const QList<QTextLayout::FormatRange> *of(const QTextBlock &block);
    // Keeps runs to write for a paragraph just written in its plain look.
    static void keep(QTextBlock block, QList<QTextLayout::FormatRange> runs);
    // The paragraph's runs as they are written or will be: every character is in one of them.
    static QList<QTextLayout::FormatRange> runs(const QTextBlock &block);
    // The format the cursor reads for the text it is at (`QTextCursor::charFormat`), marks still
    // to write included.
    static QTextCharFormat charFormat(const QTextCursor &cursor);

    // A load has just put the text in: what it kept is written from now on, the undo history
    // switched on once all of it is. A text without anything kept has its history at once.
    void start();
    bool isPending() const { return m_pending; }
    // Whether the change the document tells of now is marks being written in.
    bool isWriting() const { return m_writing; }

    // Writes the marks of the next stretch of text Qt lays out, about a screen, and has Qt lay it
    // out as it writes them; where Qt has laid the text out already, the next stretch holding
    // marks to write.
    void layOutNext();
    // Writes what a view painting down to `y` (in the text's own coordinates) would show, before
    // it paints.
    void writeThrough(double y);
    // Writes every mark still pending and switches the undo history on.
    void writeAll();

private:
    void step();
    QTextBlock nextKept() const;
    bool isShownUnwritten(double y) const;
    // Writes the marks from the paragraph `first` on for about `characters` characters, as one change.
    void writeStretch(QTextBlock first, int characters);
    void finish();

    QTextDocument *m_document;
    QTimer m_timer;
    int m_next = 0;
    bool m_pending = false;
    bool m_writing = false;
};
