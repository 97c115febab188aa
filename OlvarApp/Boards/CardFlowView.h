#pragma once

#include "OlvarApp/Boards/CardTile.h"

#include "OlvarUI/Accessibility/PaintedAccessibility.h"
#include "OlvarUI/Presentation/PipelineStage.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QDrag;
class QMenu;

// A painted, scrolling run of card tiles with optional section headers and an "Add card" button,
// the body of a kanban column and the whole list layout. Only the rows in view are painted, tiles
// are measured only as they near the view and their heights are kept between changes, so a board
// of thousands of cards opens and stays smooth at the cost of a screenful. To assistive
// technologies it is a list whose items are its tiles, beside its headings and add buttons.
class CardFlowView : public QAbstractScrollArea, public PaintedAccessibility
{
    Q_OBJECT

public:
    struct Item
    {
        enum class Kind { Header, Tile, AddButton, EmptyText };
        Kind kind = Kind::Tile;
        PlannerCard card; // Tile
        PipelineStage stage; // Header, AddButton: the stage it belongs to
        bool other = false; // the Other column or section: no publish, no delete, no dragging
        int count = 0; // Header
        QString text; // EmptyText
    };

    struct Style
    {
        qreal itemSpacing = 12;
        qreal sectionSpacing = 24;
        qreal topInset = 0;
        qreal bottomInset = 32;
        qreal sideInset = 0;
        qreal maxContentWidth = 0; // 0: the viewport's width
        bool insertionGaps = false; // the kanban's three-point line above every tile
        bool draggable = false;
        bool acceptsDrops = false;
    };

    explicit CardFlowView(Style style, QWidget *parent = nullptr);

    void setItems(QList<Item> items);
    // Puts more items after the last one; the rows already laid out keep their places.
    void appendItems(QList<Item> items);
    const QList<Item> &items() const { return m_items; }
    void setContext(const CardTileContext &context);
    void setSelectedID(const std::optional<QString> &id);
    // The id of the tile a drag is over, for its insertion line; and whether the line shows above
    // the first tile because the drag is over the column itself.
    void setDropTarget(const std::optional<QString> &cardID, bool columnTargeted, const QColor &lineColor);
    // The keyboard's current card, shown with a focus ring.
    void setCurrentID(const std::optional<QString> &id);
    const std::optional<QString> &currentID() const { return m_currentID; }
    std::optional<PlannerCard> currentCard() const;
    // Keeps the current card in view.
    void revealCurrent();

    // Geometry, in viewport coordinates.
    std::optional<QRectF> tileRect(const QString &cardID) const;
    std::optional<QString> tileAt(const QPointF &viewportPos) const;
    qreal contentHeight() const { return m_contentHeight; }
    QList<QString> tileIDs() const;

    // The stages a tile's menu offers to move its card to (none: the menu offers no moving).
    void setMoveTargets(const QList<PipelineStage> &stages);
    // The tile's menu, as the context menu shows it; the keyboard opens it for the current card.
    void openTileMenu(const QString &cardID, const QPoint &globalPos);
    QMenu *openMenu() const;

    AccessibleElement accessibleSelf() const override;
    int accessiblePartCount() const override;
    AccessibleElement accessiblePart(int index) const override;
    int accessiblePartIndex(const QString &key) const override;
    void doAccessiblePartAction(int index, const QString &action) override;
    int accessibleFocusPart() const override;

    // Grabs the tile as the picture a drag carries.
    QPixmap tilePixmap(const PlannerCard &card) const;
    void clearHeightCache();

signals:
    void selectRequested(const PlannerCard &card);
    void publishRequested(const PlannerCard &card);
    void openWindowRequested(const PlannerCard &card);
    void deleteRequested(const PlannerCard &card);
    void moveRequested(const PlannerCard &card, const CardStatus &stage);
    void addRequested(const CardStatus &status);
    // A drag over this view: over a tile, or over the view away from tiles.
    void dragOver(const std::optional<QString> &cardID);
    void dragLeft();
    // Dropped ids, and the tile dropped on (none: the column itself). The answer says whether the
    // drop was taken.
    void dropped(const QList<QString> &ids, const std::optional<PlannerCard> &target, bool *accepted);
    void keyPressed(QKeyEvent *event);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    // One element for assistive technologies: an item, or a part of a header.
    struct Part
    {
        enum class Kind { Item, HeaderCount, HeaderAdd };
        int item = 0;
        Kind kind = Kind::Item;
        QString key;
    };

    struct Row
    {
        qreal y = 0;
        qreal height = 0;
    };

    void relayout();
    // Lays out the rows from `start` on: exactly while they lie above `reach` (content
    // coordinates) or up to the row `through`, by estimate past that.
    void layRowsFrom(int start, qreal reach, int through = -1);
    // Measures the rows not yet measured that now lie above `reach`, or up to the row `index`.
    void measureThrough(qreal reach, int index = -1);
    void measureRow(int index);
    qreal measureReach() const;
    qreal estimatedHeight(const Item &item) const;
    qreal tileRowExtra(const Item &item) const; // the insertion line and gap above a tile
    qreal contentWidth() const;
    qreal contentLeft() const;
    qreal itemHeight(const Item &item) const;
    QRectF rowRect(int index) const; // content coordinates
    QRectF tileBox(int index) const; // the tile itself, below its insertion line
    int rowAt(const QPointF &viewportPos) const;
    void paintHeader(QPainter &p, const QRectF &rect, const Item &item, bool addHovered) const;
    void paintAddButton(QPainter &p, const QRectF &rect, bool hovered) const;
    QRectF headerAddRect(const QRectF &rect) const;
    void setHovered(int row, bool onAdd);
    void startDrag(const PlannerCard &card);
    void rebuildParts();
    void appendParts(int fromItem);
    int tileIndex(const QString &cardID) const;
    QRect partRect(const QRectF &contentRect) const;

    Style m_style;
    QList<Item> m_items;
    QList<Row> m_rows;
    qreal m_contentHeight = 0;
    CardTileContext m_context;
    std::optional<QString> m_selectedID;
    std::optional<QString> m_currentID;
    std::optional<QString> m_dropCardID;
    bool m_columnTargeted = false;
    QColor m_lineColor;
    int m_hoveredRow = -1;
    bool m_hoveredAdd = false; // over a header's add button
    std::optional<QPointF> m_pressPos;
    int m_pressRow = -1;
    bool m_pressOnPublish = false;
    mutable QHash<QString, std::pair<size_t, qreal>> m_heights; // card id → (fingerprint, height)
    qreal m_heightWidth = -1;
    int m_exactRows = 0; // rows [0, m_exactRows) have their measured height, the rest an estimate
    qreal m_tileEstimate = 120;
    bool m_measuresAhead = false; // after the first paint: the screen below the view is measured too
    bool m_laying = false;
    QList<PipelineStage> m_moveTargets;
    QPointer<QMenu> m_menu;
    QList<Part> m_parts;
    QHash<QString, int> m_partIndex; // key → index into m_parts
};
