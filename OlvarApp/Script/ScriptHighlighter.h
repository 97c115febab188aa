#pragma once

#include <QObject>
#include <QTextLayout>

#include "OlvarApp/Script/ScriptColourSteps.h"

class QDeadlineTimer;
class QTextBlock;
class QTextDocument;

// The appearance colours of script text: links and mentions in the accent, quotes and code in
// the secondary ink, highlighted runs on yellow. They are laid over the text rather than stored
// in it, so they follow light and dark at once and never enter the undo history.
//
// Unlike QSyntaxHighlighter, colouring changed text never lays it out: its colours are set before
// Qt lays that text out, so a long script opened in the editor is laid out only as far as it is
// shown, the rest in Qt's steps. A long change is coloured at once only as far as a tall screen
// shows; the rest is coloured a few milliseconds per event-loop turn once Qt has laid it out, each
// stretch laid out again with its colours, so no block stays shown in the wrong colours.
class ScriptHighlighter : public QObject
{
    Q_OBJECT

public:
    explicit ScriptHighlighter(QTextDocument *document);

    // The highlighter colouring the document, if any.
    static ScriptHighlighter *of(const QTextDocument *document);

    // The colours a block shows in the current appearance, as they are laid over it.
    static QList<QTextLayout::FormatRange> colours(const QTextBlock &block);

    // Colours every block again at once (the appearance changed), in place of what waited; text
    // already laid out is laid out again.
    void rehighlight();

    // Whether some text still waits for its colours.
    bool isPending() const;

    // Colours at once what still waits, for whatever reads the colours or draws all the text.
    void finishPending();

    // Whether the change the document tells of now is text laid out again with new colours, its
    // characters as they were.
    bool isLayingOutColours() const { return m_layingOutColours; }

private:
    void contentsChanged(int from, int removed, int added);
    bool colourPending(const QDeadlineTimer &deadline, bool waitForLayout);
    void layOutAgain(int first, int end);

    QTextDocument *m_document;
    ScriptColourSteps m_steps;
    int m_waits = 0;
    bool m_layingOutColours = false;
};
