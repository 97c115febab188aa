/*
 * Names the group's folder and creates it on request. Looking up the path touches nothing on disk,
 * so code that writes there calls ensureDirectory first.
 */
#include "OlvarCore/AppGroup/SharedAppGroup.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace SharedAppGroup {

QString suite()
{
    return QStringLiteral("group.com.olvar.planner");
}

QString directory()
{
    const QString overridden = qEnvironmentVariable("OLVAR_GROUP_DIR");
    if (!overridden.isEmpty())
        return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + suite();
}

bool ensureDirectory(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    // Ends the recursion: a file in the way cannot become a folder, and the root is its own
    // parent. With only /a present, /a/b/c makes /a/b first, then c.
    if (info.exists() || info.absolutePath() == info.absoluteFilePath())
        return false;
    // Every folder made on the way is owner-only too, not just the last one.
    return ensureDirectory(info.absolutePath())
        && QDir().mkdir(info.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace SharedAppGroup
