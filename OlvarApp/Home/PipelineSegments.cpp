/*
 * Turns stage counts into bar segments in two passes: the first keeps and sums the positive
 * counts, the second hands out positions and widths.
 */
#include "OlvarApp/Home/PipelineSegments.h"

#include <algorithm>

namespace PipelineSegments {

QList<Segment> layout(const QList<std::pair<PipelineStage, qsizetype>> &counts, qreal barWidth)
{
    QList<Segment> segments;
    qsizetype total = 0;
    for (const auto &[stage, count] : counts) {
        if (count <= 0)
            continue;
        segments.append({stage, count, 0, 0});
        total += count;
    }
    if (total == 0)
        return {};
    // Counts 1 and 3 in a width of 202 share 200: 50 at x 0, 150 at x 52.
    const qreal shared = std::max<qreal>(0, barWidth - gap * qreal(segments.size() - 1));
    qreal x = 0;
    for (Segment &segment : segments) {
        segment.x = x;
        segment.width = std::max(minimumWidth, shared * qreal(segment.count) / qreal(total));
        x += segment.width + gap;
    }
    return segments;
}

} // namespace PipelineSegments
