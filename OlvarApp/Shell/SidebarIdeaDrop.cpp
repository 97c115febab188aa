/*
 * Lets an idea be dragged onto one row of the section list and turned into a card. The event
 * filter answers drags and drops on the list's viewport, asks rowAt which section lies under the
 * pointer and passes a drop to handle. That method makes its checks first, then selects the
 * section and starts the promotion, which goes on after it has returned.
 */
#include "OlvarApp/Shell/SidebarIdeaDrop.h"

#include "OlvarApp/Ideas/InboxRules.h"
#include "OlvarApp/Shell/Sidebar.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Ideas/IdeasStore.h"

#include <QCoroTask>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>

SidebarIdeaDrop::SidebarIdeaDrop(AuthSession *session, QListWidget *list, Select select)
    : QObject(list)
    , m_session(session)
    , m_list(list)
    , m_select(std::move(select))
{
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    // A scroll area's drag events arrive at its viewport, so the filter sits there and not on the
    // list.
    list->viewport()->installEventFilter(this);
}

std::optional<SidebarItem> SidebarIdeaDrop::rowAt(const QPoint &pos) const
{
    return Sidebar::itemOf(m_list->itemAt(pos));
}

bool SidebarIdeaDrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list->viewport())
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A drag-enter event is a kind of drag-move event, so one cast serves both. Only the
        // payload and the row are tested here; the idea and the current board are looked up at the
        // drop.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        const bool takes = IdeaTransfer::fromMimeData(drag->mimeData()) && rowAt(drag->position().toPoint()) == SidebarItem::Boards;
        if (takes)
            drag->acceptProposedAction();
        else
            drag->ignore();
        // True keeps the event from the list's own drag handling, which could answer it
        // differently.
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const std::optional<IdeaTransfer> transfer = IdeaTransfer::fromMimeData(drop->mimeData());
        const std::optional<SidebarItem> row = rowAt(drop->position().toPoint());
        QList<IdeaTransfer> payloads;
        if (transfer)
            payloads.append(*transfer);
        if (row && handle(payloads, *row))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return false;
    }
}

bool SidebarIdeaDrop::handle(const QList<IdeaTransfer> &payloads, SidebarItem row)
{
    if (row != SidebarItem::Boards || payloads.isEmpty() || !m_session)
        return false;
    const QString id = payloads.first().id;
    // A dropped text is outside input: only an idea id is looked up.
    if (!InboxRules::isIdeaID(id))
        return false;
    QPointer<BoardsStore> boards = m_session->boardsStore();
    QPointer<IdeasStore> ideas = m_session->ideasStore();
    if (!boards || !boards->activeBoardID() || !ideas)
        return false;
    const QList<PlannerIdea> &all = ideas->ideas();
    const auto found = std::find_if(all.cbegin(), all.cend(), [&](const PlannerIdea &i) { return i.id == id; });
    if (found == all.cend())
        return false;
    // Copied before m_select runs, because the iterator points into the store's own list, which
    // may change from then on.
    const PlannerIdea idea = *found;
    const QString board = *boards->activeBoardID();
    m_select(SidebarItem::Boards);
    // Captures nothing: parameters are copied into the coroutine and live as long as it does,
    // while captures would die with this lambda when handle returns. Each store is tested again
    // just before its use, since it may go during a wait.
    auto run = [](QPointer<IdeasStore> ideas, QPointer<BoardsStore> boards, PlannerIdea idea, QString board) -> QCoro::Task<void> {
        if (ideas)
            co_await ideas->promote(idea, board);
        // The board shows the new card, and loses nothing when the promotion failed.
        if (boards)
            co_await boards->loadCards();
    };
    run(ideas, boards, idea, board);
    return true;
}
