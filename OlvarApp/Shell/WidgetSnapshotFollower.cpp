/*
 * Turns change signals of the task and board stores into one delayed snapshot write. The session
 * may replace its stores, so the connections are made anew whenever it announces a different one,
 * and a single-shot timer gathers the changes in between.
 */
#include "OlvarApp/Shell/WidgetSnapshotFollower.h"

#include "OlvarApp/Shell/WidgetSnapshotWriter.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Todos/TodosStore.h"

WidgetSnapshotFollower::WidgetSnapshotFollower(AuthSession *session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &WidgetSnapshotFollower::write);
    connect(session, &AuthSession::todosStoreChanged, this, &WidgetSnapshotFollower::followStores);
    connect(session, &AuthSession::boardsStoreChanged, this, &WidgetSnapshotFollower::followStores);
    // The stores may exist already, in which case no change signal would announce them.
    followStores();
}

void WidgetSnapshotFollower::followStores()
{
    // Dropping the old connections first keeps a store that stayed the same from being connected
    // twice.
    for (const QMetaObject::Connection &connection : std::as_const(m_storeConnections))
        disconnect(connection);
    m_storeConnections.clear();
    if (!m_session)
        return;
    // Starting a running timer begins its wait again: changes at 0 and 600 ms lead to one write at
    // 1600 ms.
    const auto settle = [this] { m_settle.start(); };
    if (TodosStore *todos = m_session->todosStore()) {
        m_storeConnections.append(connect(todos, &TodosStore::todayChanged, this, settle));
        m_storeConnections.append(connect(todos, &TodosStore::overdueChanged, this, settle));
    }
    if (BoardsStore *boards = m_session->boardsStore()) {
        m_storeConnections.append(connect(boards, &BoardsStore::cardsChanged, this, settle));
        m_storeConnections.append(connect(boards, &BoardsStore::activeBoardIDChanged, this, settle));
    }
}

void WidgetSnapshotFollower::write()
{
    // Signing out clears the picture elsewhere; a late change of the old lists writes nothing.
    if (m_session && m_session->state().isSignedIn())
        refreshWidgetSnapshot(*m_session);
}
