#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class AuthSession;

// The widgets' picture of the day follows the task and board lists a moment after they change in
// the application (a task added, ticked or moved, a card moved), instead of waiting for the next
// full refresh minutes later. A burst of changes writes once; an unchanged picture is not written.
class WidgetSnapshotFollower : public QObject
{
    Q_OBJECT

public:
    static constexpr int settleMs = 1000;

    explicit WidgetSnapshotFollower(AuthSession *session, QObject *parent = nullptr);

private:
    void followStores();
    void write();

    QPointer<AuthSession> m_session;
    QTimer m_settle;
    QList<QMetaObject::Connection> m_storeConnections;
};
