#include "OlvarCore/Teleprompter/PrompterBlock.h"

#include "OlvarCore/Script/OptionalHash.h"

QString PrompterBlock::text() const
{
    QString joined;
    for (const PrompterSegment &segment : segments)
        joined += segment.text;
    return joined;
}

size_t qHash(const PrompterSegment &segment, size_t seed)
{
    return qHashMulti(seed, segment.text, segment.strong);
}

size_t qHash(const PrompterBlock &block, size_t seed)
{
    seed = qHashMulti(seed, int(block.kind), OptionalHash{block.marker}, block.segments.size());
    for (const PrompterSegment &segment : block.segments)
        seed = qHashMulti(seed, segment);
    return seed;
}
