#include "OlvarApp/Notes/NoteBodyEdit.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

NoteBodyEdit::NoteBodyEdit(QWidget *parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    setTabChangesFocus(true);
    // Lines typed or pasted later take the spacing of the line they start from.
    connect(document(), &QTextDocument::blockCountChanged, this, &NoteBodyEdit::spaceLines);
    setTabWidth();
}

void NoteBodyEdit::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        setTabWidth();
}

void NoteBodyEdit::setTabWidth()
{
    // A tab in text written elsewhere indents by four spaces, as in a text editor; the stock stop
    // of 80 pixels pushed a note's first line far into the page.
    setTabStopDistance(QFontMetricsF(font()).horizontalAdvance(QStringLiteral("    ")));
}

void NoteBodyEdit::setBody(const QString &text)
{
    setPlainText(text);
    spaceLines();
}

void NoteBodyEdit::spaceLines()
{
    QTextBlockFormat spaced;
    spaced.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().lineHeightType() == QTextBlockFormat::LineDistanceHeight)
            continue;
        QTextCursor cursor(block);
        // Spacing is layout, not an edit: it joins the typing's own undo step.
        cursor.joinPreviousEditBlock();
        cursor.mergeBlockFormat(spaced);
        cursor.endEditBlock();
    }
}

bool NoteBodyEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText();
}

void NoteBodyEdit::insertFromMimeData(const QMimeData *source)
{
    if (source->hasText())
        insertPlainText(source->text());
}
