#pragma once

class QTextBlock;
class QTextDocument;

// The height of a document that Qt may not have laid out to the end yet. Qt lays out a long text
// in steps, from the top, as it is shown or as time allows; asking for the exact height would lay
// out all of it at once.
namespace ScriptTextHeight {

// The height of the text laid out so far, with the rest at the height per character of what is
// laid out. Exact once the layout has reached the end; it never lays anything out itself.
double estimate(const QTextDocument &document);

// The height of the text Qt has laid out so far, from the top: where its layout has got to.
double laidOutHeight(const QTextDocument &document);

// Whether Qt has laid the block out; asking never lays it out.
bool isLaidOut(const QTextBlock &block);
// Whether Qt's layout has reached the end of the text: it lays out from the top.
bool isLaidOutToTheEnd(const QTextDocument &document);
// The number of the first block Qt has not laid out yet, or the block count when it has laid out
// all of them.
int firstBlockNotLaidOut(const QTextDocument &document);
// Whether Qt is still laying the text out: it has a page to lay it out on and has not reached the end.
bool isStillLayingOut(const QTextDocument &document);

} // namespace ScriptTextHeight
