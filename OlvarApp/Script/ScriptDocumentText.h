#pragma once

#include "OlvarCore/Script/ScriptBlock.h"
#include "OlvarCore/Script/ScriptRawBlockEditing.h"

#include <QTextCharFormat>

#include <functional>
#include <limits>

class QTextDocument;

// Script blocks into editor text and back. One paragraph of the text is one top-level block or
// one list item; blocks the editor cannot edit travel as read-only placeholders holding their
// HTML unchanged.
namespace ScriptDocumentText {

// Replaces the whole text; the undo history starts afresh. Gives the number of placeholders written.
// Paragraphs that start `markedCharacters` or more into the text are written in their plain look,
// their marks kept for ScriptPendingMarks to write later; the undo history stays off until it has.
int load(QTextDocument &document, const QList<ScriptBlock> &blocks, double scale,
         int markedCharacters = std::numeric_limits<int>::max());
// The same, with the blocks asked for only once the old text is let go of: a script still being
// read elsewhere meanwhile is waited for then.
int load(QTextDocument &document, const std::function<const QList<ScriptBlock> &()> &blocks, double scale,
         int markedCharacters = std::numeric_limits<int>::max());
// The text as script blocks, never empty; ids are new upper-case UUIDs.
QList<ScriptBlock> blocks(const QTextDocument &document);

// The format of one placeholder character standing for `html`.
QTextCharFormat placeholderFormat(const QString &html, double scale);
// The characters with their placeholders' HTML by position, for the edit rules.
ScriptRawBlockEditing::AttributedText attributedText(const QTextDocument &document);
// The same for the paragraphs from the one holding `from` to the one holding `to`; positions in
// it are `offset` less than in the whole text. The rules around an edit read only the characters
// next to it, so one key need not copy a long script.
struct TextWindow
{
    ScriptRawBlockEditing::AttributedText text;
    int offset = 0;
};
TextWindow attributedText(const QTextDocument &document, int from, int to);
int placeholderCount(const QTextDocument &document);
// The placeholders among the characters [from, to).
int placeholderCount(const QTextDocument &document, int from, int to);

} // namespace ScriptDocumentText
