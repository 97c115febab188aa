#pragma once

#include <QString>

#include <optional>

class BoardCalendarState;
class QDragEnterEvent;
class QDropEvent;

// The drop wiring every day and the undated tray share: any plain text is offered to the
// calendar, which takes it only when it is the id of a card on the board.
namespace CalendarDrop {

// `zone` is the day key, or the tray's key.
void enter(BoardCalendarState *state, const QString &zone, QDragEnterEvent *event);
void leave(BoardCalendarState *state, const QString &zone);
// `day` is the day key, nothing for the tray.
void drop(BoardCalendarState *state, const std::optional<QString> &day, QDropEvent *event);

} // namespace CalendarDrop
