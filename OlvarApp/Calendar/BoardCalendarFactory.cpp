/*
 * Makes a function that builds the calendar view and ties its edit check to the session. The
 * session is held by QPointer, which turns null when it is destroyed, so the function may outlive
 * it.
 */
#include "OlvarApp/Calendar/BoardCalendarFactory.h"

#include "OlvarApp/Calendar/BoardCalendarView.h"

#include "OlvarData/AuthSession/AuthSession.h"

#include <QPointer>

std::function<QWidget *(BoardsStore *store, std::function<void(const PlannerCard &)> open, QWidget *parent)>
calendarFactory(AuthSession *session)
{
    const QPointer<AuthSession> held(session);
    return [held](BoardsStore *store, std::function<void(const PlannerCard &)> open, QWidget *parent) -> QWidget * {
        const BoardCalendarState::CanEdit canEdit = [held] { return !held || held->canEdit(); };
        return new BoardCalendarView(store, canEdit, std::move(open), parent);
    };
}
