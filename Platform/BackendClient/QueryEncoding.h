#pragma once

#include <QByteArray>
#include <QString>

// How caller text is put into a query so that it can never change the query's shape.
namespace QueryEncoding {

// Percent-encodes text for a query item or path segment. Everything but the unreserved
// characters and the punctuation the query grammar itself uses ("," "(" ")" "*" ":") is encoded,
// so "&", "=", "#", "+", "%" and spaces in a value stay inside that value.
QByteArray percentEncode(const QString &text);

// True when a value inside a list ("in.(...)", "or=(...)", "and=(...)") must be quoted: it holds
// one of , . : ( ) " \ or whitespace, or it is empty.
bool needsQuoting(const QString &value);

// The value as it stands inside a list: as it is when harmless, otherwise in double quotes with
// '"' and '\' escaped by a backslash.
QString listItem(const QString &value);

} // namespace QueryEncoding
