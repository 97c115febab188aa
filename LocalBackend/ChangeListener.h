#pragma once

#include "LocalBackend/PgConnection.h"

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace LocalBackend {

// Listens for the change notices of realtime.notify_change() on a connection of its own, watched by
// the event loop; reconnects when the database goes away.
class ChangeListener : public QObject
{
    Q_OBJECT
public:
    using Opener = std::function<std::unique_ptr<PgConnection>()>;
    explicit ChangeListener(Opener opener, QObject *parent = nullptr);
    ~ChangeListener() override;

Q_SIGNALS:
    void notice(const QByteArray &payload);

private:
    void connectNow();
    void readAvailable();

    Opener m_opener;
    std::unique_ptr<PgConnection> m_conn;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace LocalBackend
