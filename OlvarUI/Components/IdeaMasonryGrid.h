#pragma once

#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarUI/Layout/IdeaMasonry.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class OAnimatedValue;
class QScrollArea;
class QTimer;

// Saved ideas in side-by-side columns of unequal height, each idea in the column that is shortest
// so far. The caller makes the cell of each idea; the grid only decides where cells go. The
// column count follows the grid's width (at least 2, each column at least 230 wide) unless fixed;
// once shown, a new count is applied after the width has held still for 180 ms, with a spring.
// Cards keep their columns while only other fields of the ideas change.
//
// Only ideas in or near the part of the grid in view have a cell: a cell that scrolls out goes
// back to a pool and is handed to the next idea that scrolls in, so ten thousand ideas cost what
// a screenful costs. An idea without a cell takes the estimated height until its cell has been
// measured. A cell that holds the keyboard focus stays where it is until the focus leaves it.
class IdeaMasonryGrid : public QWidget
{
    Q_OBJECT

public:
    // Makes the cell for an idea, or updates and returns `existing`, a cell it made before for
    // this idea or for another.
    using Cell = std::function<QWidget *(const PlannerIdea &idea, QWidget *existing)>;
    // The height a cell will likely take at a column width, before it is made.
    using Estimate = std::function<qreal(const PlannerIdea &idea, qreal width)>;

    IdeaMasonryGrid(qreal spacing, Cell cell, QWidget *parent = nullptr);
    // A fixed count, raised to 1.
    IdeaMasonryGrid(int columns, qreal spacing, Cell cell, QWidget *parent = nullptr);

    // The masonry's own estimate unless set: its height in column widths, times the width.
    void setEstimate(Estimate estimate);
    // Makes cells only for what shows through the area's viewport (and a quarter of a screen above
    // and below it).
    // Until the grid follows an area, it makes the cells of its first 1,000 pixels.
    void followScrollArea(QScrollArea *area);

    // The ideas shown are those of `all` at the places `shown`, in that order. `all` is shared, not
    // copied: while it is the same list as last time (a keystroke in the search), a cell that still
    // shows its place keeps its card and its measured height, and only the ideas that come into
    // view are made, so a keystroke costs about what the cards in view cost.
    void setIdeas(const QList<PlannerIdea> &all, const QList<qsizetype> &shown);
    // All of `ideas`, in their order.
    void setIdeas(const QList<PlannerIdea> &ideas);
    // Makes each cell made so far again from its idea, for what the ideas alone don't tell.
    void refreshCells();
    qsizetype count() const { return m_shown.size(); }
    // The idea at a place in the ideas shown.
    const PlannerIdea &ideaAt(qsizetype index) const { return m_all.at(m_shown.at(index)); }
    int columnCount() const { return m_fixedColumns.value_or(m_measuredColumns); }
    // Ids per column, left to right, each top to bottom.
    QList<QStringList> split();
    // The cell at a place, or null when that idea has no cell now.
    QWidget *cellAt(int column, int row) const;
    // The place among the ideas shown of the idea a cell shows, or -1.
    qsizetype indexOf(const QWidget *cell) const;
    // The cell of the idea at `index`, made and placed now even when out of view.
    QWidget *cellFor(qsizetype index);
    // The cells made now, in no particular order.
    QList<QWidget *> madeCells() const;

    static constexpr int settleMs = 180;
    static constexpr int unknownAreaHeight = 1000;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyWidth(qreal width);
    void relayout(bool animated);
    void resplit();
    void rebind();
    void followArea();
    qreal columnWidthFor(qreal width) const;
    // The estimated height of the idea at a place in the whole list, at a column width.
    qreal estimateAt(qsizetype position, qreal columnWidth) const;
    // The height of the idea at a place in the ideas shown, at a column width: measured where
    // known, estimated otherwise.
    qreal heightAt(qsizetype index, qreal columnWidth) const;
    // The tallest column's height at a width; with `places`, each idea's rectangle too, by place in
    // the ideas shown.
    qreal lay(qreal width, QList<QRectF> *places) const;
    QRect wantedArea() const;
    QWidget *make(qsizetype index);
    void release(qsizetype position);
    bool holdsFocus(const QWidget *cell) const;
    qreal measure(QWidget *cell, qreal width) const;
    // Carries the cells and measured heights of an earlier list over to the same ideas in `all`.
    void adopt(const QList<PlannerIdea> &all);

    qreal m_spacing;
    Cell m_cell;
    // Unset: the masonry's own estimate, kept per idea in m_ratios.
    Estimate m_estimate;
    std::optional<int> m_fixedColumns;
    int m_measuredColumns = 2;
    bool m_hasMeasured = false;
    int m_pendingColumns = 0;
    QTimer *m_settle;
    // The whole list the ideas shown are taken from, and their places in it. Cells, heights and
    // estimates are kept by place in the whole list, which stays put while the search changes.
    QList<PlannerIdea> m_all;
    QList<qsizetype> m_shown;
    // By place in the whole list: its place among the ideas shown, or -1.
    QList<qsizetype> m_shownAt;
    // By place in the whole list: the masonry's estimate in column widths.
    QList<double> m_ratios;
    // By place among the ideas shown: its column. Kept while the ideas shown and the count stay
    // the same, so cards stay put while other fields of the ideas change.
    QList<int> m_columnOf;
    bool m_splitStale = true;
    int m_splitColumns = 0;
    bool m_slotsStale = true;
    // Place among the ideas shown of each column's cells, top to bottom.
    QList<QList<qsizetype>> m_slots;
    QHash<qsizetype, QPointer<QWidget>> m_cells;
    QList<QPointer<QWidget>> m_pool;
    // Heights of measured cells at m_measuredWidth by place in the whole list, negative where
    // unmeasured.
    QList<qreal> m_heights;
    qreal m_measuredWidth = -1;
    QList<QRectF> m_places;
    qreal m_tallest = 0;
    bool m_placesStale = true;
    QPointer<QScrollArea> m_area;
    QRect m_visible;
    QHash<QWidget *, QRect> m_from;
    OAnimatedValue *m_move;
};
