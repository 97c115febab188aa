#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QSettings;

// The local backend that this build runs against when no hosted address is configured: the
// application starts it before it opens, as `scripts/run.sh` does, with the copy of
// `local-backend.sh` that the build keeps beside the server program.
class LocalBackendStart : public QObject
{
    Q_OBJECT

public:
    struct Plan
    {
        QString script; // the start script beside the program
        QString buildFolder; // the build folder the script starts the server of
        QString stateFolder; // where the script keeps that backend: its data, pid file and address
    };

    // What to start, or nothing when a hosted backend is configured (in the environment or the
    // settings file): that one is not ours to start.
    static std::optional<Plan> plan(const std::function<std::optional<QString>(const char *)> &environment,
                                    QSettings &settings, const QString &programFolder);
    // The plan for this process.
    static std::optional<Plan> planForThisProgram();

    // How a user starts the backend by hand, for when the application could not.
    static QString howToStart(const Plan &plan);

    // Where to find the confirmation mail when the application talks to this user's local backend,
    // which sends none but writes each mail into a folder; empty for any other backend.
    static QString mailHint(const QUrl &backendUrl, const QString &infoPath);

    explicit LocalBackendStart(Plan plan, QObject *parent = nullptr);

    // Whether the server of the backend kept in `stateFolder` runs.
    static bool serverRunning(const QString &stateFolder);

    // Runs the script unless that backend's server runs already; ends in `finished` either way.
    void start();
    bool isStarting() const { return m_process != nullptr; }

signals:
    // Started the backend or found it running, or could not; `reason` says why not.
    void finished(bool ready, const QString &reason);
    // The server was not running: the script is starting it now, which may take a while.
    void startingScript();

private:
    void runScript();
    void scriptEnded(int exitCode, QProcess::ExitStatus status);

    Plan m_plan;
    QProcess *m_process = nullptr;
};
