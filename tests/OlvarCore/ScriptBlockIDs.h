#pragma once

#include "OlvarCore/Script/ScriptBlock.h"

#include <QStringList>

// Every read of script HTML makes new block ids: tests compare the rest, and the ids on their own.
namespace ScriptBlockIDs {

inline QList<ScriptBlock> withoutIDs(QList<ScriptBlock> blocks)
{
    for (ScriptBlock &block : blocks) {
        block.id.clear();
        block.children = withoutIDs(block.children);
    }
    return blocks;
}

// The ids of the blocks and of all their children, depth first.
inline void collect(const QList<ScriptBlock> &blocks, QStringList &ids)
{
    for (const ScriptBlock &block : blocks) {
        ids.append(block.id);
        collect(block.children, ids);
    }
}

} // namespace ScriptBlockIDs
