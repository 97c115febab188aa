#include "LocalBackend/ChangeListener.h"

#include <QSocketNotifier>
#include <QTimer>

#include <libpq-fe.h>

#include <poll.h>

namespace LocalBackend {

namespace {
constexpr int reconnectDelayMs = 1000;
// Reads of what PostgreSQL has already sent, taken in one wake-up at most (each a few hundred
// notices), so that a flood of notices cannot keep the event loop here.
constexpr int changeListenerReadsPerWake = 1000;

bool changeListenerHasMore(PGconn *conn)
{
    pollfd watched{PQsocket(conn), POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0;
}
const char channelName[] = "olvar_realtime";
} // namespace

ChangeListener::ChangeListener(Opener opener, QObject *parent)
    : QObject(parent)
    , m_opener(std::move(opener))
{
    connectNow();
}

ChangeListener::~ChangeListener()
{
    delete m_notifier;
}

void ChangeListener::connectNow()
{
    delete m_notifier;
    m_notifier = nullptr;
    try {
        m_conn = m_opener();
        m_conn->exec(QByteArray("LISTEN ") + channelName);
    } catch (const PgError &error) {
        qWarning("realtime: cannot listen for changes (%s); trying again", qPrintable(error.sqlState));
        m_conn.reset();
        QTimer::singleShot(reconnectDelayMs, this, &ChangeListener::connectNow);
        return;
    }
    m_notifier = new QSocketNotifier(PQsocket(m_conn->raw()), QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &ChangeListener::readAvailable);
}

void ChangeListener::readAvailable()
{
    // Everything already sent is taken in at once: the hub gives each writer's waiting changes
    // their turn, which it can do only for changes it has heard of. Read one buffer a wake-up, a
    // burst written before another writer's change would hold that change back until all of the
    // burst had been delivered.
    PGconn *conn = m_conn->raw();
    for (int reads = 0; reads < changeListenerReadsPerWake; ++reads) {
        if (!PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK) {
            qWarning("realtime: lost the change connection; reconnecting");
            m_notifier->setEnabled(false);
            m_notifier->deleteLater();
            m_notifier = nullptr;
            m_conn.reset();
            QTimer::singleShot(reconnectDelayMs, this, &ChangeListener::connectNow);
            return;
        }
        while (PGnotify *note = PQnotifies(conn)) {
            const QByteArray payload(note->extra);
            PQfreemem(note);
            Q_EMIT notice(payload);
        }
        if (!changeListenerHasMore(conn))
            return;
    }
}

} // namespace LocalBackend
