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
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace SharedAppGroup
