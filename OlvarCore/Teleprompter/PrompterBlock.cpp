#include "OlvarCore/Teleprompter/PrompterBlock.h"

#include "OlvarCore/Script/FieldHash.h"

QString PrompterBlock::text() const
{
    QString joined;
    for (const PrompterSegment &segment : segments)
        joined += segment.text;
    return joined;
}

size_t qHash(const PrompterSegment &segment, size_t seed)
{
    return FieldHash::of(seed, segment.text, segment.strong);
}

size_t qHash(const PrompterBlock &block, size_t seed)
{
    seed = FieldHash::of(seed, int(block.kind), block.marker, block.segments.size());
    for (const PrompterSegment &segment : block.segments)
        seed = FieldHash::combine(seed, segment);
    return seed;
}
