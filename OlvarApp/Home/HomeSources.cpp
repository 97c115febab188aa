/*
 * Resolves the page's stores and runs its store calls as coroutines. The tasks store is fixed at
 * construction, while boards and ideas are asked of the session on each call unless fixed ones
 * were given. The static functions take the sources by value, so a coroutine never relies on the
 * page that started it.
 */
#include "OlvarApp/Home/HomeSources.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Todos/TodosStore.h"

HomeSources::HomeSources(AuthSession *session, TodosStore *todos)
    : m_session(session)
    , m_todos(todos)
{ }

HomeSources::HomeSources(TodosStore *todos, BoardsStore *boards, IdeasStore *ideas)
    : m_todos(todos)
    , m_fixed(true)
    , m_boards(boards)
    , m_ideas(ideas)
{ }

AuthSession *HomeSources::session() const
{
    return m_session;
}

TodosStore *HomeSources::todos() const
{
    return m_todos;
}

BoardsStore *HomeSources::boards() const
{
    // The flag, not a null test, decides: a fixed store that is null or gone gives null and never
    // falls back to a session.
    if (m_fixed)
        return m_boards;
    return m_session ? m_session->boardsStore() : nullptr;
}

IdeasStore *HomeSources::ideas() const
{
    if (m_fixed)
        return m_ideas;
    return m_session ? m_session->ideasStore() : nullptr;
}

QCoro::Task<void> HomeSources::load(HomeSources sources)
{
    // At sign-in the session is loading every list already: the page waits for that load rather
    // than asking again.
    if (QPointer<AuthSession> session = sources.m_session; session && session->isRefreshingAll())
        co_await session->refreshAll();
    if (QPointer<TodosStore> todos = sources.m_todos)
        co_await todos->refreshIfStale(maxAgeSeconds);
    // Tested again, because the session may have been destroyed during the waits above.
    if (sources.m_session)
        sources.m_session->startRealtime();
    // Neither refresh is awaited: they run side by side and outlive the page.
    if (BoardsStore *boards = sources.boards())
        [](QPointer<BoardsStore> store) -> QCoro::Task<void> {
            if (store)
                co_await store->refreshIfStale(maxAgeSeconds);
        }(boards);
    if (IdeasStore *ideas = sources.ideas())
        [](QPointer<IdeasStore> store) -> QCoro::Task<void> {
            if (store)
                co_await store->refreshIfStale(maxAgeSeconds);
        }(ideas);
}

void HomeSources::addForToday(HomeSources sources, QString title, std::function<void(bool)> done)
{
    // The lambda captures nothing: the coroutine can outlive the lambda object, so what it needs
    // is passed as parameters, which live in its own frame.
    [](QPointer<TodosStore> todos, QString title, std::function<void(bool)> done) -> QCoro::Task<void> {
        std::optional<PlannerTodo> added;
        if (todos)
            added = co_await todos->add(title, TodoPriority::None);
        // Runs without a store too, then with false; `done` must not be empty.
        done(added.has_value());
    }(sources.m_todos, std::move(title), std::move(done));
}

void HomeSources::toggle(HomeSources sources, PlannerTodo todo)
{
    [](QPointer<TodosStore> todos, PlannerTodo todo) -> QCoro::Task<void> {
        if (todos)
            co_await todos->toggleDone(todo);
    }(sources.m_todos, std::move(todo));
}
