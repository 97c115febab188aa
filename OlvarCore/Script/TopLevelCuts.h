#pragma once

#include <QList>
#include <QStringView>

// Where a long stretch of script markup can be cut so that each part reads on its own to exactly
// the top-level nodes the whole would give, in order: right before a "<" that starts an element
// at the top level. No text node straddles such a cut, and every element lies in one part.
namespace TopLevelCuts {

// The positions, in ascending order, at which parts of about `partLength` characters each
// start; the first part starts at 0, which is not among them. A cut falls at the first top-level
// start tag at or after `partLength` characters past the previous one.
//
// The scan follows quoted values and nesting depth: a start tag opens, an end tag closes, and a
// self-closing tag or HTML's void hr, br and img without a slash do neither. Whatever it cannot
// be sure of (a comment, CDATA, an instruction or document type, a "<" inside a tag, a stray "<",
// an end tag with no open element, a tag left open at the end) gives no cuts at all.
QList<qsizetype> find(QStringView markup, qsizetype partLength);

} // namespace TopLevelCuts
