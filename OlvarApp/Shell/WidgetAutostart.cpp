/*
 * Switches the widgets program's session start on and off by creating or deleting one desktop
 * entry, whose existence is the whole state. Switching on looks for the program, builds the
 * entry's text around its path and replaces the file in one step.
 */
#include "OlvarApp/Shell/WidgetAutostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace WidgetAutostart {

namespace {
constexpr const char *programName = "olvar-planner-widgets";
} // namespace

QString entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/olvar-planner-widgets.desktop");
}

bool isEnabled()
{
    return QFileInfo::exists(entryPath());
}

QString program()
{
    const QString name = QLatin1String(programName);
    const QString here = QCoreApplication::applicationDirPath();
    // The neighbouring candidates come before PATH, so a build starts its own widgets program. The
    // canonical path removes the "/../" before it is written into the entry.
    for (const QString &candidate : {here + QLatin1Char('/') + name, here + QStringLiteral("/../OlvarWidgets/") + name}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    const QString onPath = QStandardPaths::findExecutable(name);
    // The bare name still makes a usable entry: the session looks it up on its own PATH at login.
    return onPath.isEmpty() ? name : onPath;
}

QByteArray entryText(const QString &program)
{
    // Inside double quotes the format reserves ", `, $ and \ ; each is escaped with a backslash,
    // and the entry's own escapes double every backslash once more.
    QString quoted;
    // A $ in the path comes out as \\$ and a single backslash as four.
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\");
        quoted += c;
    }
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Olvar Planner Widgets\n"
                          "Comment=Today's tasks, your board and quick add on the desktop.\n"
                          "Exec=\"%1\"\n"
                          "Icon=olvar-planner\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(quoted)
        .toUtf8();
}

bool setEnabled(bool enabled)
{
    const QString path = entryPath();
    // An entry that is already absent counts as success.
    if (!enabled)
        return !QFileInfo::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and renames it on commit, so a failed or short write
    // leaves an earlier entry untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = entryText(program());
    return file.write(text) == text.size() && file.commit();
}

} // namespace WidgetAutostart
