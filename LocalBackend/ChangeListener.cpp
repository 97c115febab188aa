#include "LocalBackend/ChangeListener.h"

#include <QSocketNotifier>
#include <QTimer>

#include <libpq-fe.h>

namespace LocalBackend {

namespace {
constexpr int reconnectDelayMs = 1000;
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
    PGconn *conn = m_conn->raw();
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
}

} // namespace LocalBackend
