#pragma once

#include <QSyntaxHighlighter>

// The appearance colours of script text: links and mentions in the accent, quotes and code in
// the secondary ink, highlighted runs on yellow. They are laid over the text rather than stored
// in it, so they follow light and dark at once and never enter the undo history.
class ScriptHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit ScriptHighlighter(QTextDocument *document);

protected:
    void highlightBlock(const QString &text) override;
};
