#pragma once

#include "OlvarCore/Model/PlannerIdea.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

// How saved ideas are dealt into pin-board columns: each goes to the column that is shortest by
// an estimate of its card's height (in column widths), the leftmost on a tie.
namespace IdeaMasonry {

inline constexpr qreal columnTarget = 230;

// The most 230-wide columns with their gaps that fit, never fewer than 2; 2 for a width that is
// not a finite positive number.
int columns(qreal width, qreal spacing);
// Picture ratio plus the text below it, 1.57 for a picture of unknown size, 0.94 for text only.
double heightEstimate(const PlannerIdea &idea);
// Ids per column, left to right, each top to bottom; at least one column.
QList<QStringList> split(const QList<PlannerIdea> &ideas, int columns);

// The column each of `count` cards goes to, dealt as split() deals them, with `estimateAt(i)` the
// i-th card's height estimate: a caller that keeps the estimates deals without the records.
template<typename EstimateAt>
QList<int> deal(qsizetype count, int columns, EstimateAt estimateAt)
{
    const int n = std::max(1, columns);
    QList<int> out(count);
    QList<double> heights(n, 0.0);
    for (qsizetype i = 0; i < count; ++i) {
        int target = 0;
        for (int c = 1; c < n; ++c) {
            if (heights.at(c) < heights.at(target))
                target = c;
        }
        out[i] = target;
        heights[target] += estimateAt(i);
    }
    return out;
}

// Keeps the last split and hands it back while the id list and the count stay the same, so
// cards stay put while other fields of the ideas change.
class SplitCache
{
public:
    const QList<QStringList> &columnsFor(const QList<PlannerIdea> &ideas, int columns);

private:
    std::optional<std::pair<QStringList, int>> m_key;
    QList<QStringList> m_columns;
};

} // namespace IdeaMasonry
