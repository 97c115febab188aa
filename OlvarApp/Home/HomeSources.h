#pragma once

#include "OlvarCore/Model/PlannerTodo.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

class AuthSession;
class BoardsStore;
class IdeasStore;
class TodosStore;

// Where the home page reads from and writes to: the tasks store it was made with, and the
// session's boards and ideas stores as they are at the moment of asking. Every store call of the
// page goes through here. Held by value; it keeps the session and the stores by weak pointers, so
// that work it started finishes safely after the page is gone.
class HomeSources
{
public:
    HomeSources(AuthSession *session, TodosStore *todos);
    // Fixed stores and no session: for a page shown without one (tests, previews).
    HomeSources(TodosStore *todos, BoardsStore *boards, IdeasStore *ideas);

    AuthSession *session() const;
    TodosStore *todos() const;
    BoardsStore *boards() const;
    IdeasStore *ideas() const;

    // Each time the page is shown: refresh the tasks when older than a minute, start realtime,
    // then start the boards and the ideas refreshes side by side without waiting for them.
    static QCoro::Task<void> load(HomeSources sources);
    // The quick-add: a task for today with no priority, deadline or reminder; `done` hears
    // whether it exists (also when it waits in the offline queue).
    static void addForToday(HomeSources sources, QString title, std::function<void(bool)> done);
    static void toggle(HomeSources sources, PlannerTodo todo);

    static constexpr double maxAgeSeconds = 60;

private:
    QPointer<AuthSession> m_session;
    QPointer<TodosStore> m_todos;
    bool m_fixed = false;
    QPointer<BoardsStore> m_boards;
    QPointer<IdeasStore> m_ideas;
};
