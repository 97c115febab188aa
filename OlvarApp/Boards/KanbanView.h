#pragma once

#include "OlvarApp/Boards/CardFlowView.h"

#include <QWidget>

#include <optional>

class KanbanColumn;
class QScrollArea;
class QHBoxLayout;
class QToolButton;
class QTimer;
class QVariantAnimation;

// The kanban: one column per stage and, when some cards sit outside the pipeline, the Other
// column, in a row that two arrow buttons page through. It owns the drag targeting; what a drop
// does is the screen's business.
class KanbanView : public QWidget
{
    Q_OBJECT

public:
    explicit KanbanView(QWidget *parent = nullptr);

    // The columns and their cards; columns are kept where the stages stay the same.
    void setColumns(const QList<PipelineStage> &stages, const QHash<CardStatus, QList<PlannerCard>> &cards,
                    const QList<PlannerCard> &otherCards);
    void setContext(const CardTileContext &context);
    void setSelectedID(const std::optional<QString> &id);

    const std::optional<CardStatus> &dropTargetStage() const { return m_dropTargetStage; }
    const std::optional<QString> &dropTargetCardID() const { return m_dropTargetCardID; }
    int kanbanIndex() const { return m_kanbanIndex; }
    int columnCount() const;
    qreal viewportWidth() const;
    void resetIndex() { m_kanbanIndex = 0; updateArrows(); }
    // One arrow step; false when nothing moves.
    void scrollKanban(bool forward);
    QList<KanbanColumn *> columns() const { return m_columns; }
    KanbanColumn *column(const CardStatus &key) const;
    bool leftArrowVisible() const;
    bool rightArrowVisible() const;

    // Keyboard: the current card moves with the arrows; Return opens it, Delete asks to delete it.
    void focusFirstCard();

signals:
    void selectRequested(const PlannerCard &card);
    void publishRequested(const PlannerCard &card);
    void openWindowRequested(const PlannerCard &card);
    void deleteRequested(const PlannerCard &card);
    // A tile's menu asks to move its card to another stage.
    void moveRequested(const PlannerCard &card, const CardStatus &stage);
    void addRequested(const CardStatus &status);
    void droppedOnColumn(const QList<QString> &ids, const CardStatus &stage, bool *accepted);
    void droppedOnCard(const QList<QString> &ids, const PlannerCard &target, bool *accepted);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    KanbanColumn *makeColumn(const PipelineStage &stage, bool other);
    void wire(KanbanColumn *column);
    void setDropTarget(std::optional<CardStatus> stage, std::optional<QString> cardID);
    void updateArrows();
    void clampIndex();
    void handleKey(KanbanColumn *column, QKeyEvent *event);
    void placeArrows();
    // One turn's share of putting long columns' cards in.
    void fillColumns();

    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QList<KanbanColumn *> m_columns;
    QList<PipelineStage> m_stages;
    QToolButton *m_left;
    QToolButton *m_right;
    QVariantAnimation *m_scrollAnimation;
    QTimer *m_fillTimer;
    CardTileContext m_context;
    std::optional<QString> m_selectedID;
    std::optional<CardStatus> m_dropTargetStage;
    std::optional<QString> m_dropTargetCardID;
    int m_kanbanIndex = 0;
};
