#pragma once

#include <QString>

// Words and reading time of a script, as the field and focus mode show them.
namespace ScriptWordCount {

// Pieces of the script's readable text between white space; a list bullet counts as one.
qint64 words(const QString &html);
// 220 words a minute: "59s", "1m 0s", "13m 38s".
QString readingTime(qint64 words);
// "250 words · ~1m 8s"
QString line(const QString &html);

} // namespace ScriptWordCount
