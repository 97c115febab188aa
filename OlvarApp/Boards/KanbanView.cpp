/*
 * Lays kanban columns side by side in a horizontal scroll area and keeps context, selection, drop
 * target and scroll index in step across them. setColumns() matches the incoming stages against
 * the columns already there and rebuilds the row; if cards are left over, a zero-interval timer
 * runs fillColumns() until they are in. Each column is connected once, in wire(): drags end in
 * setDropTarget(), keys in handleKey(), and the other requests leave as this view's own signals.
 * An arrow click moves the index, which gives a target column and an animated scroll to it.
 */
#include "OlvarApp/Boards/KanbanView.h"

#include "OlvarApp/Boards/BoardColumns.h"
#include "OlvarApp/Boards/KanbanColumn.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// The round arrow over the kanban's edges.
class ArrowButton : public QToolButton
{
public:
    ArrowButton(bool forward, QWidget *parent)
        : QToolButton(parent)
        , m_forward(forward)
    {
        // 46 by 46: the circle of 34 plus 12 for its shadow. paintEvent() puts the circle at (6,
        // 4), which leaves 6 at either side, 4 above and 8 below, where the shadow falls.
        setFixedSize(34 + 12, 34 + 12);
        setCursor(Qt::PointingHandCursor);
        setToolTip(forward ? QStringLiteral("Scroll right") : QStringLiteral("Scroll left"));
        setAccessibleName(toolTip());
        // A click leaves the focus where it was, for instance on a column whose keys handleKey()
        // serves.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(6, 4, 34, 34);
        QColor shadow(0, 0, 0);
        shadow.setAlphaF(0.12f);
        Painting::shadow(p, circle, 17, shadow, 6, QPointF(0, 2));
        QColor fill = oColor(OColors::surface);
        // Slightly see-through at rest and opaque while pressed, the only pressed look painted
        // here.
        fill.setAlphaF(isDown() ? 1.0f : 0.92f);
        Painting::roundedRect(p, circle, 17, fill, oColor(OColors::hairline), 1);
        Symbols::paint(p, circle.adjusted(10, 10, -10, -10),
                       m_forward ? QStringLiteral("chevron.right") : QStringLiteral("chevron.left"),
                       oColor(OColors::ink));
    }

private:
    bool m_forward;
};

} // namespace

// The row is made without a parent because setWidget() below hands it to the scroll area, which
// then owns it. The arrows belong to this view, not the row, so they stay put while the columns
// scroll.
KanbanView::KanbanView(QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_row(new QWidget)
    , m_rowLayout(new QHBoxLayout(m_row))
    , m_left(new ArrowButton(false, this))
    , m_right(new ArrowButton(true, this))
    , m_scrollAnimation(new QVariantAnimation(this))
    , m_fillTimer(new QTimer(this))
{
    // Fires once on the next turn of the event loop; fillColumns() starts it again only while
    // cards are left, so it rests otherwise.
    m_fillTimer->setSingleShot(true);
    m_fillTimer->setInterval(0);
    connect(m_fillTimer, &QTimer::timeout, this, &KanbanView::fillColumns);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setAccessibleName(QStringLiteral("Kanban"));
    // The hidden scroll bar still holds the position: the arrows' animation and
    // ensureWidgetVisible() both move it.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row grows to the viewport when the columns are narrower, and the stretch at its end
    // takes the spare width, keeping them at the left.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);
    m_rowLayout->setContentsMargins(int(BoardColumns::rowInset), 0, int(BoardColumns::rowInset), 0);
    m_rowLayout->setSpacing(int(BoardColumns::columnSpacing));
    m_rowLayout->addStretch(1);
    m_scroll->setWidget(m_row);
    m_scrollAnimation->setDuration(int(OCurve::spring(0.5, 0.85).duration() * 1000));
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic); // a critically damped feel without overshoot past the column edge
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_scroll->horizontalScrollBar()->setValue(v.toInt()); });
    connect(m_left, &QToolButton::clicked, this, [this] { scrollKanban(false); });
    connect(m_right, &QToolButton::clicked, this, [this] { scrollKanban(true); });
    // The arrows overlap the scroll area, their sibling, and must lie above it to be seen and
    // clicked.
    m_left->raise();
    m_right->raise();
    updateArrows();
}

int KanbanView::columnCount() const
{
    return int(m_columns.size());
}

// The view's own width serves because resizeEvent() gives the scroll area the whole rect, with no
// frame or visible bars to take from it.
qreal KanbanView::viewportWidth() const
{
    return width();
}

// The Other column answers to otherKey(), not to a pipeline stage; nullptr means no column has the
// key.
KanbanColumn *KanbanView::column(const CardStatus &key) const
{
    for (KanbanColumn *c : m_columns)
        if ((c->isOther() ? BoardColumns::otherKey() : c->stage().key) == key)
            return c;
    return nullptr;
}

// setContext() and setSelectedID() reach only the columns that exist at the time, so a new one
// catches up from the stored values here. Wiring it here, once, keeps reused columns from being
// connected twice.
KanbanColumn *KanbanView::makeColumn(const PipelineStage &stage, bool other)
{
    auto *c = new KanbanColumn(stage, other, m_row);
    c->body()->setContext(m_context);
    c->body()->setSelectedID(m_selectedID);
    wire(c);
    return c;
}

// The lambdas capture the column rather than its key, so they read the stage it has when the
// signal arrives, even after a later setStage().
void KanbanView::wire(KanbanColumn *c)
{
    CardFlowView *body = c->body();
    connect(c, &KanbanColumn::addRequested, this, &KanbanView::addRequested);
    connect(body, &CardFlowView::addRequested, this, &KanbanView::addRequested);
    connect(body, &CardFlowView::selectRequested, this, &KanbanView::selectRequested);
    connect(body, &CardFlowView::publishRequested, this, &KanbanView::publishRequested);
    connect(body, &CardFlowView::openWindowRequested, this, &KanbanView::openWindowRequested);
    connect(body, &CardFlowView::deleteRequested, this, &KanbanView::deleteRequested);
    connect(body, &CardFlowView::moveRequested, this, &KanbanView::moveRequested);
    connect(body, &CardFlowView::dragOver, this, [this, c](const std::optional<QString> &cardID) {
        setDropTarget(c->stage().key, cardID);
    });
    connect(body, &CardFlowView::dragLeft, this, [this, c] {
        // Leaving gives the target up only when no other column has taken it meanwhile.
        if (m_dropTargetStage == c->stage().key)
            setDropTarget(std::nullopt, std::nullopt);
    });
    connect(body, &CardFlowView::dropped, this,
            [this, c](const QList<QString> &ids, const std::optional<PlannerCard> &target, bool *accepted) {
                // The highlight goes before the drop is reported, since the receiver may change
                // the columns. The accepted pointer is passed on untouched for the receiver to
                // answer through.
                setDropTarget(std::nullopt, std::nullopt);
                if (target)
                    emit droppedOnCard(ids, *target, accepted);
                else
                    emit droppedOnColumn(ids, c->stage().key, accepted);
            });
    connect(body, &CardFlowView::keyPressed, this, [this, c](QKeyEvent *event) { handleKey(c, event); });
}

void KanbanView::setColumns(const QList<PipelineStage> &stages, const QHash<CardStatus, QList<PlannerCard>> &cards,
                            const QList<PlannerCard> &otherCards)
{
    const int before = columnCount();
    // Keep a column whose stage stays at the same place, so its scroll position and focus stay.
    QList<KanbanColumn *> kept;
    QList<KanbanColumn *> old = m_columns;
    m_columns.clear();
    // Matching is by key, so a stage that moved in the order keeps its column too. With columns A,
    // B, C and stages C, A, D, the columns C and A are taken out of old, D is made, and B stays
    // behind to be deleted.
    for (const PipelineStage &stage : stages) {
        KanbanColumn *c = nullptr;
        for (qsizetype i = 0; i < old.size(); ++i) {
            if (!old.at(i)->isOther() && old.at(i)->stage().key == stage.key) {
                c = old.takeAt(i);
                break;
            }
        }
        if (!c)
            c = makeColumn(stage, false);
        c->setStage(stage);
        // A stage missing from the hash gives an empty list, which clears a kept column of its
        // earlier cards.
        c->setCards(cards.value(stage.key));
        m_columns.append(c);
    }
    // Without other cards an existing Other column stays in old and is deleted below; with them it
    // comes last.
    if (!otherCards.isEmpty()) {
        KanbanColumn *c = nullptr;
        for (qsizetype i = 0; i < old.size(); ++i)
            if (old.at(i)->isOther())
                c = old.takeAt(i);
        if (!c)
            c = makeColumn(PipelineStage(BoardColumns::otherKey(), QStringLiteral("Other"), QColor()), true);
        c->setCards(otherCards);
        m_columns.append(c);
    }
    for (KanbanColumn *gone : old)
        gone->deleteLater();
    // Lay the row out anew in column order, the stretch last.
    while (QLayoutItem *item = m_rowLayout->takeAt(0))
        delete item;
    // Deleting the layout items left the column widgets alive, so they can be added again. show()
    // is for new ones, which start hidden when their parent is already visible.
    for (KanbanColumn *c : std::as_const(m_columns)) {
        m_rowLayout->addWidget(c);
        c->show();
    }
    m_rowLayout->addStretch(1);
    m_stages = stages;
    // A tile that can be dragged to another column can be moved there from its menu as well.
    for (KanbanColumn *c : std::as_const(m_columns))
        c->body()->setMoveTargets(c->isOther() ? QList<PipelineStage>() : stages);
    if (columnCount() != before)
        clampIndex();
    updateArrows();
    if (std::any_of(m_columns.cbegin(), m_columns.cend(), [](KanbanColumn *c) { return c->isFilling(); }))
        m_fillTimer->start();
}

void KanbanView::fillColumns()
{
    // A few milliseconds a turn, so the window paints and answers between slices however many
    // cards are still to come; each column takes at least one slice a turn.
    constexpr int sliceMs = 4;
    const QDeadlineTimer deadline(sliceMs);
    bool filling = false;
    // fillMore() stands left of the || so that it runs for every column; the other way round, the
    // first unfinished column would keep the later ones from getting their slice.
    for (KanbanColumn *c : std::as_const(m_columns))
        filling = c->fillMore(deadline) || filling;
    if (filling)
        m_fillTimer->start();
}

void KanbanView::setContext(const CardTileContext &context)
{
    m_context = context;
    for (KanbanColumn *c : std::as_const(m_columns))
        c->body()->setContext(context);
}

void KanbanView::setSelectedID(const std::optional<QString> &id)
{
    m_selectedID = id;
    for (KanbanColumn *c : std::as_const(m_columns))
        c->body()->setSelectedID(id);
}

// Each column is told, not just the new target, so the old highlight goes out in the same pass.
// Two empty values clear it everywhere; a stage without a card ID targets the column itself.
void KanbanView::setDropTarget(std::optional<CardStatus> stage, std::optional<QString> cardID)
{
    m_dropTargetStage = std::move(stage);
    m_dropTargetCardID = std::move(cardID);
    for (KanbanColumn *c : std::as_const(m_columns)) {
        const bool targeted = !c->isOther() && m_dropTargetStage && *m_dropTargetStage == c->stage().key;
        c->setTargeted(targeted);
        c->body()->setDropTarget(targeted ? m_dropTargetCardID : std::nullopt, targeted, c->stage().color);
    }
}

// Only lowers the index: with a new maximum of 2, an index of 4 becomes 2 and 1 stays 1.
void KanbanView::clampIndex()
{
    m_kanbanIndex = std::min(m_kanbanIndex, BoardColumns::maxKanbanIndex(columnCount(), viewportWidth()));
}

bool KanbanView::leftArrowVisible() const
{
    return m_kanbanIndex >= 1;
}

bool KanbanView::rightArrowVisible() const
{
    return m_kanbanIndex < BoardColumns::maxKanbanIndex(columnCount(), viewportWidth());
}

void KanbanView::updateArrows()
{
    m_left->setVisible(leftArrowVisible());
    m_right->setVisible(rightArrowVisible());
    placeArrows();
}

// Centres the arrows by height, 2 in from either edge. At height 500, y is 250 - 23 = 227; at
// height 30 it would be -8 and is held at 0.
void KanbanView::placeArrows()
{
    const int y = std::max(0, height() / 2 - m_left->height() / 2);
    m_left->move(2, y);
    m_right->move(width() - m_right->width() - 2, y);
}

void KanbanView::scrollKanban(bool forward)
{
    if (columnCount() == 0)
        return;
    m_kanbanIndex = BoardColumns::steppedIndex(m_kanbanIndex, forward, columnCount(), viewportWidth());
    const CardStatus target = BoardColumns::scrollTarget(m_stages, m_kanbanIndex);
    if (KanbanColumn *c = column(target)) {
        // Stopping first lets a quick second click start from where the row is now. The end is
        // held to the bar's range: a column at x 900 with a maximum of 700 scrolls to 700.
        m_scrollAnimation->stop();
        m_scrollAnimation->setStartValue(m_scroll->horizontalScrollBar()->value());
        // The column's left edge comes to the left of the viewport.
        m_scrollAnimation->setEndValue(std::min(c->x(), m_scroll->horizontalScrollBar()->maximum()));
        m_scrollAnimation->start();
    }
    updateArrows();
}

void KanbanView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    updateArrows();
}

void KanbanView::focusFirstCard()
{
    for (KanbanColumn *c : std::as_const(m_columns)) {
        const QList<QString> ids = c->body()->tileIDs();
        if (!ids.isEmpty()) {
            c->body()->setCurrentID(ids.first());
            c->body()->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// Position -1 means no current card, or one no longer among the tiles. Accepting the event marks
// the key as used here.
void KanbanView::handleKey(KanbanColumn *c, QKeyEvent *event)
{
    CardFlowView *body = c->body();
    const QList<QString> ids = body->tileIDs();
    const qsizetype at = body->currentID() ? ids.indexOf(*body->currentID()) : -1;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (ids.isEmpty())
            return;
        // Stops at the ends instead of wrapping: in a column of 5, Down at 4 gives 5, held to 4.
        // Without a current card either key picks the first.
        const qsizetype next = at < 0 ? 0 : std::clamp<qsizetype>(at + (event->key() == Qt::Key_Down ? 1 : -1), 0,
                                                                    ids.size() - 1);
        body->setCurrentID(ids.at(next));
        body->revealCurrent();
        event->accept();
        return;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const qsizetype index = m_columns.indexOf(c);
        const int step = event->key() == Qt::Key_Right ? 1 : -1;
        // Looks past empty columns for the next one with cards and keeps the row where it can:
        // from position 6 into a column of 3 it lands on 2, and from -1 on 0.
        for (qsizetype i = index + step; i >= 0 && i < m_columns.size(); i += step) {
            CardFlowView *other = m_columns.at(i)->body();
            const QList<QString> otherIDs = other->tileIDs();
            if (otherIDs.isEmpty())
                continue;
            other->setCurrentID(otherIDs.at(std::clamp<qsizetype>(std::max<qsizetype>(at, 0), 0, otherIDs.size() - 1)));
            other->setFocus(Qt::OtherFocusReason);
            other->revealCurrent();
            m_scroll->ensureWidgetVisible(m_columns.at(i), 0, 0);
            break;
        }
        // Accepted even when no column that way has cards, so the key ends here.
        event->accept();
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const auto card = body->currentCard()) {
            emit selectRequested(*card);
            event->accept();
        }
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // The Other column's cards are not deleted by key; the event is then left unaccepted.
        if (const auto card = body->currentCard(); card && !c->isOther()) {
            emit deleteRequested(*card);
            event->accept();
        }
        return;
    default:
        return;
    }
}
