#pragma once

#include "OlvarCore/Script/DOMNode.h"

#include <QStringView>

// A quick reader for the plain markup that stored scripts are written in: elements with ASCII
// names, quoted attributes, text, the five named and the numeric character references, and HTML's
// void tags hr, br and img without a closing slash. pugixml reads it; the tree is the one that the
// script parser builds from QXmlStreamReader's events after its repairs (a void tag written
// without the slash named in lower case), one text node for each stretch of character data
// between tags.
//
// It only reads what it is sure of: anything else (comments, CDATA, processing instructions, a
// document type, prefixed names, carriage returns, a character XML forbids, a reference XML does
// not know, a tag that does not match, nesting deeper than allowed) makes it decline, and the
// caller reads the text with the full XML reader, which also decides whether the text is
// well-formed at all.
namespace PlainXMLReader {

// Appends the nodes of `text` to the children of `root`, which must have none. False when the text
// holds anything beyond the plain subset; `root` then again has no children.
bool read(QStringView text, DOMElement &root, qsizetype maximumDepth);

// Whether XML allows the character in a document at all.
bool isXmlCharacter(char32_t c);

} // namespace PlainXMLReader
