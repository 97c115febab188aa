#include "Platform/SingleInstance/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

namespace {
bool peerIsSameUser(const QLocalSocket &socket)
{
    struct ucred cred
    {
    };
    socklen_t length = sizeof(cred);
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    return cred.uid == getuid();
}

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/olvar-runtime-") + QString::number(getuid());
    return folder;
}
} // namespace

SingleInstance::SingleInstance(QString name, QString folder, QObject *parent)
    : QObject(parent)
    , m_path((folder.isEmpty() ? runtimeFolder() : folder) + QLatin1Char('/') + name)
{ }

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim(const QStringList &linksForPrimary)
{
    {
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(500)) {
            QByteArray message;
            for (const QString &link : linksForPrimary)
                message += link.toUtf8() + '\n';
            probe.write(message.left(maxMessageBytes));
            probe.waitForBytesWritten(1000);
            probe.disconnectFromServer();
            return false;
        }
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Nobody answers on the socket, so what is left of it belongs to an instance that ended.
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path))
        return true; // Runs alone all the same; links of later launches then open new windows.
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptPending);
    return true;
}

void SingleInstance::acceptPending()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        if (!peerIsSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        struct Inbox
        {
            QByteArray bytes;
            bool refused = false;
        };
        auto inbox = std::make_shared<Inbox>();
        auto take = [socket, inbox] {
            if (inbox->refused)
                return;
            inbox->bytes.append(socket->readAll());
            if (inbox->bytes.size() > maxMessageBytes) {
                inbox->refused = true;
                inbox->bytes.clear();
                socket->abort();
            }
        };
        auto deliver = [this, socket, inbox, take] {
            take();
            const QList<QByteArray> lines = inbox->bytes.split('\n');
            for (const QByteArray &line : lines)
                if (!line.trimmed().isEmpty())
                    emit linkReceived(QString::fromUtf8(line.trimmed()));
            socket->deleteLater();
        };
        connect(socket, &QLocalSocket::readyRead, this, take);
        connect(socket, &QLocalSocket::disconnected, this, deliver);
    }
}
