#pragma once

#include "OlvarCore/AppGroup/SharedStore.h"
#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramEnvironment.h"
#include "tests/Support/AwaitTask.h"

#include <QDateTime>
#include <QDir>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <optional>

// What the suites of the real program share before their own steps: the tools they need, the two
// appearances they run in, the folder their pictures go to, and a user of their own signed in.
namespace RealProgramSetUp {

// The display and the tools that photograph it.
inline QStringList photographTools()
{
    return {QStringLiteral("Xvfb"), QStringLiteral("xwd"), QStringLiteral("xwdtopnm"), QStringLiteral("pnmtopng")};
}

// Those and xdotool, which moves the pointer and types as a user does.
inline QStringList inputTools()
{
    return photographTools() << QStringLiteral("xdotool");
}

// Why the suite cannot run here: the first of the tools that is not installed; nothing when all are.
inline std::optional<QString> missingTool(const QStringList &tools)
{
    for (const QString &tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QStringLiteral("%1 is not installed").arg(tool);
    return std::nullopt;
}

// The rows of a test that runs once in each appearance.
inline void appearanceRows()
{
    QTest::addColumn<QString>("appearance");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
}

// The build's folder of pictures, or the temporary one for a run by hand; made when missing.
inline QString picturesFolder()
{
    const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
    QDir().mkpath(pictures);
    return pictures;
}

// The environment of a program whose home is `home`, with `user` already signed in (the shared
// sign-in record in its group folder) and `settings` in its settings file.
inline QProcessEnvironment signedInEnvironment(const QTemporaryDir &home, const BackendFixture::User &user,
                                               const QVariantMap &settings)
{
    const QString group = home.filePath(QStringLiteral("group"));
    const BackendFixture::Info backend = BackendFixture::info();
    qputenv("OLVAR_GROUP_DIR", group.toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    await(SharedStore::saveAuth(SharedAuth(backend.url, backend.key, QString::fromUtf8(user.accessToken),
                                           user.refreshToken, double(QDateTime::currentSecsSinceEpoch() + 3600),
                                           user.id)));
    QSettings chosen(home.filePath(QStringLiteral("config/Olvar/olvar-planner.conf")), QSettings::IniFormat);
    for (auto setting = settings.cbegin(); setting != settings.cend(); ++setting)
        chosen.setValue(setting.key(), setting.value());
    chosen.sync();
    return programEnvironment(home.path(), group, backend);
}

} // namespace RealProgramSetUp

// What a suite of the real program starts from: a user of its own (named after `tag`) signed in, in
// a home of its own, with `appearance` chosen in the program's settings (none: it follows the
// desktop) beside `settings`. The environment serves the program and a walk that drives it, which
// finds the program, the appearance and the folders for its pictures and flags in PROGRAM,
// APPEARANCE, PICTURES and FLAGS; a suite that trades flags with its walk makes their folder.
struct ProgramSetUp
{
    ProgramSetUp(const QString &tag, const QString &appearance, QVariantMap settings = {})
        : user(BackendFixture::signedInUser(tag))
        , pictures(RealProgramSetUp::picturesFolder())
        , flags(home.filePath(QStringLiteral("flags")))
    {
        if (!appearance.isEmpty())
            settings.insert(QStringLiteral("olvar.appearance"), appearance);
        env = RealProgramSetUp::signedInEnvironment(home, user, settings);
        env.insert(QStringLiteral("PROGRAM"), qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"));
        if (!appearance.isEmpty())
            env.insert(QStringLiteral("APPEARANCE"), appearance);
        env.insert(QStringLiteral("PICTURES"), pictures);
        env.insert(QStringLiteral("FLAGS"), flags);
    }

    QTemporaryDir home;
    const BackendFixture::User user;
    const QString pictures;
    const QString flags;
    QProcessEnvironment env;
};
