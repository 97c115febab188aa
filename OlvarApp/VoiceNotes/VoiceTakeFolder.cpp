/*
 * Names, recognises and clears the audio files in a folder under the user's cache. The other
 * functions ask path() first, which prepares the folder again on each call, and give up when it
 * returns nothing.
 */
#include "OlvarApp/VoiceNotes/VoiceTakeFolder.h"

#include "OlvarCore/AppGroup/PrivateFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace VoiceTakeFolder {

QString path()
{
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/voice-takes");
    return PrivateFile::prepareFolder(folder) ? QFileInfo(folder).canonicalFilePath() : QString();
}

QString newTakePath()
{
    const QString folder = path();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/olvar-voice-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".m4a");
}

bool holds(const QString &filePath)
{
    const QString folder = path();
    const QFileInfo file(filePath);
    if (folder.isEmpty() || !file.isFile())
        return false;
    // Links are resolved on both sides before comparing, so a link in the folder that points
    // elsewhere is turned down, and so is a file in a subfolder.
    return QFileInfo(file.canonicalFilePath()).absolutePath() == folder;
}

void removeStaleTakes()
{
    const QString folder = path();
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("olvar-voice-*"), QStringLiteral("fetched-*")}, QDir::Files))
        dir.remove(name);
}

} // namespace VoiceTakeFolder
