#include "LocalBackend/MediaFolder.h"

#include "LocalBackend/Secrets.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QSaveFile>

namespace LocalBackend {

MediaFolder::MediaFolder(QString folder)
    : m_folder(std::move(folder))
{
    QDir().mkpath(m_folder);
    // Uploads are the users' own: only the server reads them, and serves them itself.
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool MediaFolder::isOurName(const QString &name)
{
    // Names are ours: random letters, digits, "-" and "_", then an optional ".ext". Anything else
    // (slashes, "..", a leading dot) is never a file of this folder.
    const qsizetype dot = name.indexOf(u'.');
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1);
    if (stem.size() < 16)
        return false;
    for (const QChar c : stem) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_')
            return false;
    }
    for (const QChar c : ext) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return false;
    }
    return dot < 0 || !ext.isEmpty();
}

std::optional<QString> MediaFolder::store(const QByteArray &bytes, const QString &extension)
{
    QString name = randomToken(32);
    if (!extension.isEmpty())
        name += u'.' + extension.toLower();
    if (!isOurName(name))
        return std::nullopt;
    const QString path = QDir(m_folder).filePath(name);
    QSaveFile file(path);
    // Uploads are the users' own: no one else on the machine reads them, as with every other file
    // the server keeps. Set on the finished file too: committing gives a new file the default mode.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnly) || file.write(bytes) != bytes.size()
        || !file.commit() || !QFile::setPermissions(path, ownerOnly))
        return std::nullopt;
    return name;
}

bool MediaFolder::remove(const QString &name)
{
    return isOurName(name) && QFile::remove(QDir(m_folder).filePath(name));
}

HttpReply MediaFolder::serve(const QString &name) const
{
    QFile file(QDir(m_folder).filePath(name));
    if (!isOurName(name) || !file.open(QIODevice::ReadOnly))
        return HttpReply::json(404, {{QStringLiteral("error"), QStringLiteral("Not found")}});
    HttpReply reply;
    reply.body = file.readAll();
    reply.headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray(QMimeDatabase().mimeTypeForFile(name).name().toUtf8())));
    return reply;
}

} // namespace LocalBackend
