#pragma once

#include <QObject>

class QTextDocument;

// The appearance colours of script text: links and mentions in the accent, quotes and code in
// the secondary ink, highlighted runs on yellow. They are laid over the text rather than stored
// in it, so they follow light and dark at once and never enter the undo history.
//
// Unlike QSyntaxHighlighter, colouring a block never lays it out: the colours of changed text are
// set before Qt lays that text out, so a long script opened in the editor is laid out only as far
// as it is shown, the rest in steps, instead of all at once.
class ScriptHighlighter : public QObject
{
    Q_OBJECT

public:
    explicit ScriptHighlighter(QTextDocument *document);

    // Colours every block again (the appearance changed); text already laid out is laid out again.
    void rehighlight();

private:
    void contentsChanged(int from, int removed, int added);

    QTextDocument *m_document;
};
