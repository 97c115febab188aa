#pragma once

#include <QLayout>
#include <QList>

#include <optional>

// The home page's grids: as many columns as fit at the minimum width and spacing, widened up to
// the maximum, cells leading-aligned in rows. Each item keeps its own height; a row is as tall as
// its tallest item. Items reach `outset` beyond their cell on every side (room for their
// shadows), also beyond the layout's own rectangle: their widgets belong to the page, whose
// margins hold the overhang. Hidden items take no cell.
class AdaptiveGrid : public QLayout
{
    Q_OBJECT

public:
    // A minimum of 0 or less makes one column as wide as the grid.
    struct Columns
    {
        qreal minimum = 100;
        std::optional<qreal> maximum;
        qreal spacing = 12;
        // No more columns than shown items: a short row spreads over the width.
        bool fitsItems = false;
    };

    AdaptiveGrid(Columns columns, qreal rowSpacing, qreal outset, QWidget *parent = nullptr);
    ~AdaptiveGrid() override;

    // How many columns, and how wide, for a width.
    std::pair<int, qreal> columnsFor(qreal width, int items = 0) const;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QRect> place(const QRect &rect) const;

    Columns m_columns;
    qreal m_rowSpacing;
    qreal m_outset;
    QList<QLayoutItem *> m_items;
};
