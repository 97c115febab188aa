#include "OlvarApp/Script/ScriptTextHeight.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace ScriptTextHeight {

bool isLaidOut(const QTextBlock &block)
{
    return block.layout()->lineCount() > 0;
}

bool isLaidOutToTheEnd(const QTextDocument &document)
{
    return isLaidOut(document.lastBlock());
}

bool isStillLayingOut(const QTextDocument &document)
{
    return !document.pageSize().isNull() && !isLaidOutToTheEnd(document);
}

// Qt lays out from the top, so the laid-out blocks come first.
int firstBlockNotLaidOut(const QTextDocument &document)
{
    int low = 0;
    int high = document.blockCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (isLaidOut(document.findBlockByNumber(middle)))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

double laidOutHeight(const QTextDocument &document)
{
    const int pending = firstBlockNotLaidOut(document);
    if (pending == 0)
        return 0;
    const QTextBlock last = document.findBlockByNumber(pending - 1);
    // The layout's own place and size: asking the document layout for the block's rectangle could
    // set off the next step of layout.
    const QTextLayout *lines = last.layout();
    return lines->position().y() + lines->boundingRect().height() + last.blockFormat().bottomMargin()
        + document.documentMargin();
}

double estimate(const QTextDocument &document)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    const int pending = firstBlockNotLaidOut(document);
    // All laid out: the exact height, which costs no more layout.
    if (pending == document.blockCount())
        return layout->documentSize().height();
    if (pending == 0)
        return 0;
    const QTextBlock last = document.findBlockByNumber(pending - 1);
    const double laidOut = laidOutHeight(document);
    const int laidOutCharacters = last.position() + last.length();
    const int rest = document.characterCount() - laidOutCharacters;
    return laidOut + laidOut / laidOutCharacters * rest;
}

} // namespace ScriptTextHeight
