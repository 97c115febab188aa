#pragma once

#include <QString>

// Plain text of script HTML for previews, search and word counts, and paragraphs from plain
// text. Safe to call from any thread; plain texts are cached by input.
namespace HTMLText {

QString plainText(const QString &html);
QString html(const QString &plainText);
qint64 wordCount(const QString &html);

} // namespace HTMLText
