#pragma once

#include "OlvarUI/Presentation/PipelineStage.h"

#include <QList>

// The proportion bar of the home pipeline card: one segment per stage that holds cards, in stage
// order, 2 apart, each as wide as its share of the bar but never narrower than 5.
namespace PipelineSegments {

inline constexpr qreal gap = 2;
inline constexpr qreal minimumWidth = 5;

struct Segment
{
    PipelineStage stage;
    qsizetype count = 0;
    qreal x = 0;
    qreal width = 0;
};

// Stages paired with their counts, zeros dropped. Empty when no stage holds a card: the bar is
// then left out.
QList<Segment> layout(const QList<std::pair<PipelineStage, qsizetype>> &counts, qreal barWidth);

} // namespace PipelineSegments
