#pragma once

#include "OlvarCore/Script/InlineRun.h"
#include "OlvarCore/Script/ScriptBlockKind.h"

#include <QList>
#include <QString>

// One block of a script. The id identifies the block only while the document is in memory:
// it is not stored in the HTML, and every read of the HTML makes new ones.
struct ScriptBlock
{
    QString id;
    ScriptBlockKind kind;
    QList<InlineRun> runs;
    QList<ScriptBlock> children;
    bool checked = false; // a to-do item's tick; false elsewhere

    ScriptBlock(QString id, ScriptBlockKind kind, QList<InlineRun> runs, QList<ScriptBlock> children, bool checked);

    // The runs' texts with mentions as "@" and their label; children are not visited.
    QString plainText() const;

    static ScriptBlock fromJson(const Json::ObjectReader &object);
    void toJson(Json::ObjectWriter &object) const;

    // Defined out of line: an inline defaulted comparison of a type that holds a list of itself
    // sends Qt's container comparison checks into endless recursion.
    friend bool operator==(const ScriptBlock &, const ScriptBlock &);
};

size_t qHash(const ScriptBlock &block, size_t seed = 0);

// A script as a whole: its top-level blocks in order.
namespace ScriptDocument {

// The top-level blocks' plain texts, one per line, trimmed at both ends.
QString plainText(const QList<ScriptBlock> &blocks);
// No text, and nothing that shows without text (a divider, raw HTML, or a block with children).
bool isEffectivelyEmpty(const QList<ScriptBlock> &blocks);

} // namespace ScriptDocument
