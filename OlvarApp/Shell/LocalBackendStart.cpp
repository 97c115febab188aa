/*
 * Decides whether this program needs a local backend, starts it through a shell script and reports
 * the outcome in `finished`. plan yields nothing when a hosted address is configured. start first
 * looks for a running server and otherwise lets runScript launch the script under a time limit. A
 * normal end, a timeout and a failed launch all arrive in scriptEnded, which clears m_process, the
 * sign that a start is under way. The static helpers word the hints shown to the user.
 */
#include "OlvarApp/Shell/LocalBackendStart.h"

#include "OlvarApp/Shell/ShellLog.h"
#include "OlvarData/Backend/SupabaseConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTimer>

#include <unistd.h>

namespace {

// Long enough for a first start: a new database cluster, then the server's schema.
constexpr int scriptTimeoutMs = 180'000;

// The script's own last word on why it stopped ("local-backend: port 54321 is taken …").
QString reasonIn(const QByteArray &output)
{
    // Searches from the end, so the last of several messages wins. The prefix is 15 characters
    // long: "local-backend: port 54321 is taken" yields "port 54321 is taken".
    const QList<QByteArray> lines = output.trimmed().split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = QString::fromUtf8(line->trimmed());
        if (text.startsWith(QLatin1String("local-backend: ")))
            return text.mid(15);
    }
    return {};
}

} // namespace

std::optional<LocalBackendStart::Plan>
LocalBackendStart::plan(const std::function<std::optional<QString>(const char *)> &environment, QSettings &settings,
                        const QString &programFolder)
{
    const std::optional<QString> hosted = environment("OLVAR_BACKEND_URL");
    // A value of spaces only counts as not configured, in the environment as well as in the
    // settings.
    if ((hosted && !hosted->trimmed().isEmpty())
        || !settings.value(QStringLiteral("olvar.backendURL")).toString().trimmed().isEmpty())
        return std::nullopt;
    Plan plan;
    // Where the script keeps the backend it starts without being named a state folder.
    plan.stateFolder = QFileInfo(SupabaseConfig::defaultLocalBackendInfoPath()).absolutePath();
    // The build folder is the parent of the program's folder: for /b/OlvarApp it is /b, and the
    // script is /b/LocalBackend/local-backend.sh. cleanPath resolves the "..", which would
    // otherwise show up in the messages.
    const QDir build(QDir(programFolder).absoluteFilePath(QStringLiteral("..")));
    plan.buildFolder = QDir::cleanPath(build.absolutePath());
    plan.script = QDir::cleanPath(build.absoluteFilePath(QStringLiteral("LocalBackend/local-backend.sh")));
    return plan;
}

std::optional<LocalBackendStart::Plan> LocalBackendStart::planForThisProgram()
{
    QSettings settings;
    return plan(
        [](const char *name) -> std::optional<QString> {
            if (!qEnvironmentVariableIsSet(name))
                return std::nullopt;
            return qEnvironmentVariable(name);
        },
        settings, QCoreApplication::applicationDirPath());
}

QString LocalBackendStart::howToStart(const Plan &plan)
{
    return QStringLiteral("Start it from the source folder with “scripts/local-backend.sh start %1” "
                          "(or “scripts/run.sh”), then open Olvar Planner again.")
        .arg(plan.buildFolder);
}

QString LocalBackendStart::mailHint(const QUrl &backendUrl, const QString &infoPath)
{
    QFile file(infoPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject info = QJsonDocument::fromJson(file.readAll()).object();
    QString folder = info.value(QLatin1String("mailDir")).toString();
    // The info file describes one backend, so its folder is offered only if its address equals the
    // one in use. Malformed JSON gives an empty object and ends here too.
    if (folder.isEmpty() || QUrl(info.value(QLatin1String("url")).toString()) != backendUrl)
        return {};
    // The slash is part of the comparison: with the home folder /home/me, /home/me/mail becomes
    // ~/mail while /home/me2/mail stays whole.
    if (const QString home = QDir::homePath(); folder.startsWith(home + u'/'))
        folder = u'~' + folder.mid(home.size());
    return QStringLiteral("The local backend sends no mail. To see the link, run “scripts/local-backend.sh mail”, "
                          "or open the newest file in %1.")
        .arg(folder);
}

LocalBackendStart::LocalBackendStart(Plan plan, QObject *parent)
    : QObject(parent)
    , m_plan(std::move(plan))
{ }

bool LocalBackendStart::serverRunning(const QString &stateFolder)
{
    // As the script itself tells: the process its pid file names is still the server.
    QFile pidFile(stateFolder + QStringLiteral("/server.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return false;
    bool isNumber = false;
    const qint64 pid = pidFile.readAll().trimmed().toLongLong(&isNumber);
    if (!isNumber || pid <= 0)
        return false;
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    // A pid can be reused after the server has died, so the number alone proves nothing: the
    // process must also carry the server's name in its command line. If the process is gone, the
    // file does not open.
    return commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains("olvar-local-backend");
}

void LocalBackendStart::start()
{
    // A second call during a start is ignored; the `finished` of the running one answers both.
    if (isStarting())
        return;
    // Here, and when the script is missing, `finished` is emitted before start returns, so
    // receivers must be connected before the call.
    if (serverRunning(m_plan.stateFolder)) {
        emit finished(true, QString());
        return;
    }
    runScript();
}

void LocalBackendStart::runScript()
{
    if (!QFileInfo(m_plan.script).isFile()) {
        emit finished(false, QStringLiteral("There is no local backend beside this program (%1).").arg(m_plan.script));
        return;
    }
    qCInfo(lcShell).noquote() << "starting the local backend with" << m_plan.script;
    emit startingScript();
    m_process = new QProcess(this);
    m_process->setProgram(QStringLiteral("/bin/bash"));
    m_process->setArguments({m_plan.script, QStringLiteral("start"), m_plan.buildFolder});
    // Its account of where things are is for a terminal; the application keeps it for a failure.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setWorkingDirectory(m_plan.buildFolder);
    // The backend outlives the application, and a Ctrl+C meant for the application in its terminal
    // must not reach the server or its database: they start in a session of their own.
    m_process->setChildProcessModifier([] { ::setsid(); });
    connect(m_process, &QProcess::finished, this, &LocalBackendStart::scriptEnded);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // QProcess emits no `finished` for a program that never started, so this case is passed on
        // by hand. Other errors are left alone: a crash is followed by `finished`.
        if (error == QProcess::FailedToStart)
            scriptEnded(-1, QProcess::CrashExit);
    });
    // As a child of the process the timer dies with it and cannot fire on a later start. Killing
    // the script makes QProcess report a crash exit, which scriptEnded turns into a failure.
    auto *patience = new QTimer(m_process);
    patience->setSingleShot(true);
    connect(patience, &QTimer::timeout, m_process, [process = m_process] { process->kill(); });
    patience->start(scriptTimeoutMs);
    m_process->start();
}

void LocalBackendStart::scriptEnded(int exitCode, QProcess::ExitStatus status)
{
    // Taking the pointer first makes a second report of the same end harmless, and lets a receiver
    // of `finished` call start again at once.
    QProcess *process = std::exchange(m_process, nullptr);
    if (!process)
        return;
    const QByteArray output = process->readAll();
    // Deleted later because this runs inside a signal of that very process.
    process->deleteLater();
    if (status == QProcess::NormalExit && exitCode == 0) {
        emit finished(true, QString());
        return;
    }
    qCWarning(lcShell).noquote() << "the local backend did not start:" << output.trimmed();
    QString reason = reasonIn(output);
    if (reason.isEmpty())
        reason = status == QProcess::NormalExit ? QStringLiteral("its start script ended with code %1.").arg(exitCode)
                                                : QStringLiteral("its start script did not finish.");
    else if (!reason.endsWith(u'.'))
        reason += u'.';
    // The reason cannot be empty here: reasonIn matches a trimmed line, so text follows the
    // prefix, and the fallbacks are fixed sentences. "port 54321 is taken" ends up as "Port 54321
    // is taken."
    reason[0] = reason[0].toUpper();
    emit finished(false, reason);
}
