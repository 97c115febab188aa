/*
 * Turns drag events into calls on the calendar state. Entering marks a zone as the drop target,
 * leaving unmarks it, and dropping hands over the text.
 */
#include "OlvarApp/Calendar/CalendarDrop.h"

#include "OlvarApp/Calendar/BoardCalendarState.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace CalendarDrop {

void enter(BoardCalendarState *state, const QString &zone, QDragEnterEvent *event)
{
    if (!state || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    state->setDropTarget(zone, true);
}

void leave(BoardCalendarState *state, const QString &zone)
{
    if (state)
        state->setDropTarget(zone, false);
}

void drop(BoardCalendarState *state, const std::optional<QString> &day, QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    // A drop without text still reaches handleDrop, as an empty list, and its answer decides
    // whether the event is accepted.
    const QStringList items = mime->hasText() ? QStringList{mime->text()} : QStringList();
    if (state && state->handleDrop(items, day))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace CalendarDrop
