#include "Platform/SingleInstance/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/stat.h>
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

// Whether the socket's folder is this user's alone, made so when it is missing or merely open.
// Another user's folder (a fallback in the shared temporary folder may be taken first) is never
// used: whoever owns it could put their own socket there for later launches to talk to.
bool singleInstanceFolderIsPrivate(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ::mkdir(path.constData(), 0700);
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return false;
    return (info.st_mode & 077) == 0 || ::chmod(path.constData(), 0700) == 0;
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
    // Where the socket could be another user's, this instance runs alone: it neither listens nor
    // hands its links to whatever answers there.
    if (!singleInstanceFolderIsPrivate(QFileInfo(m_path).absolutePath()))
        return true;
    {
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(500)) {
            if (!peerIsSameUser(probe)) {
                probe.abort();
                return true;
            }
            QByteArray message;
            for (const QString &link : linksForPrimary)
                message += link.toUtf8() + '\n';
            probe.write(message.left(maxMessageBytes));
            probe.waitForBytesWritten(1000);
            probe.disconnectFromServer();
            return false;
        }
    }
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
