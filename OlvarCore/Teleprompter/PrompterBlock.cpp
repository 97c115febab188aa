/*
 * Joins a block's segment texts and hashes segments and blocks from the same fields their
 * defaulted equality compares, so a new field belongs in both hashes.
 */
#include "OlvarCore/Teleprompter/PrompterBlock.h"

#include "OlvarCore/Model/RecordHash.h"

QString PrompterBlock::text() const
{
    QString joined;
    for (const PrompterSegment &segment : segments)
        joined += segment.text;
    return joined;
}

size_t qHash(const PrompterSegment &segment, size_t seed)
{
    return RecordHash::fields(seed, segment.text, segment.strong);
}

size_t qHash(const PrompterBlock &block, size_t seed)
{
    return RecordHash::fields(seed, block.kind, block.marker, block.segments);
}
