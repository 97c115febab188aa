#pragma once

#include "OlvarCore/Script/WordDiff.h"
#include "OlvarUI/Theme/Appearance.h"

#include <QList>
#include <QString>

class QTextDocument;

// The word-by-word comparison of a version with the one saved before it, written into a text
// document with character formats (never markup): kept words in ink, added words in green
// semibold, removed words in red with a stroke through every character.
namespace ScriptVersionComparison {

// Every grapheme of the text followed by U+0336 COMBINING LONG STROKE OVERLAY, spaces included.
QString struckThrough(const QString &text);

// Replaces the document's text with the segments, in the appearance's colours. With no added or
// removed words it says "No text changes." instead. True when something changed.
bool write(QTextDocument &document, const QList<DiffSegment> &segments, Appearance appearance);

} // namespace ScriptVersionComparison
