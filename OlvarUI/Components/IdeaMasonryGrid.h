#pragma once

#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarUI/Layout/IdeaMasonry.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class OAnimatedValue;
class QTimer;

// Saved ideas in side-by-side columns of unequal height, each idea in the column that is shortest
// so far. The caller makes the cell of each idea; the grid only decides where cells go. The
// column count follows the grid's width (at least 2, each column at least 230 wide) unless fixed;
// once shown, a new count is applied after the width has held still for 180 ms, with a spring.
// Cards keep their columns while only other fields of the ideas change.
class IdeaMasonryGrid : public QWidget
{
    Q_OBJECT

public:
    // Makes the cell for an idea, or updates and returns `existing`, the cell it made before.
    using Cell = std::function<QWidget *(const PlannerIdea &idea, QWidget *existing)>;

    IdeaMasonryGrid(qreal spacing, Cell cell, QWidget *parent = nullptr);
    // A fixed count, raised to 1.
    IdeaMasonryGrid(int columns, qreal spacing, Cell cell, QWidget *parent = nullptr);

    void setIdeas(const QList<PlannerIdea> &ideas);
    const QList<PlannerIdea> &ideas() const { return m_ideas; }
    int columnCount() const { return m_fixedColumns.value_or(m_measuredColumns); }
    QList<QStringList> split();
    QWidget *cellAt(int column, int row) const;

    static constexpr int settleMs = 180;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidth(qreal width);
    void relayout(bool animated);
    QList<QList<QWidget *>> cellColumns() const;
    qreal cellHeight(QWidget *cell, qreal width) const;

    qreal m_spacing;
    Cell m_cell;
    std::optional<int> m_fixedColumns;
    int m_measuredColumns = 2;
    bool m_hasMeasured = false;
    int m_pendingColumns = 0;
    QTimer *m_settle;
    QList<PlannerIdea> m_ideas;
    IdeaMasonry::SplitCache m_splitCache;
    QList<QStringList> m_columns;
    // One cell per occurrence of an id ("id", then "id#2" for a repeat).
    QHash<QString, QPointer<QWidget>> m_cells;
    QHash<QWidget *, QRect> m_from;
    OAnimatedValue *m_move;
};
