#pragma once

#include "OlvarCore/AppGroup/SharedStore.h"
#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramEnvironment.h"
#include "tests/ShellBackend/ScreenPhotograph.h"
#include "tests/ShellBackend/VirtualDisplay.h"
#include "tests/Support/AwaitTask.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QSettings>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// The real program on a virtual display of its own, as large as its window, so that a photograph
// shows the program only. The display picks a free number itself, so suites running at once never
// share one. The program and then the display stop when this goes.
class ProgramOnScreen
{
public:
    ProgramOnScreen() = default;
    ProgramOnScreen(const ProgramOnScreen &) = delete;
    ProgramOnScreen &operator=(const ProgramOnScreen &) = delete;
    ~ProgramOnScreen() { stop(); }

    // The environment of a program whose home is `home`, with `user` already signed in (the
    // shared sign-in record in its group folder) and `settings` in its settings file.
    static QProcessEnvironment signedIn(const QTemporaryDir &home, const BackendFixture::User &user,
                                        const QVariantMap &settings)
    {
        const QString group = home.filePath(QStringLiteral("group"));
        const BackendFixture::Info backend = BackendFixture::info();
        qputenv("OLVAR_GROUP_DIR", group.toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        await(SharedStore::saveAuth(SharedAuth(backend.url, backend.key, QString::fromUtf8(user.accessToken),
                                               user.refreshToken,
                                               double(QDateTime::currentSecsSinceEpoch() + 3600), user.id)));
        QSettings chosen(home.filePath(QStringLiteral("config/Olvar/olvar-planner.conf")), QSettings::IniFormat);
        for (auto setting = settings.cbegin(); setting != settings.cend(); ++setting)
            chosen.setValue(setting.key(), setting.value());
        chosen.sync();
        return programEnvironment(home.path(), group, backend);
    }

    // Starts a display of `screen`'s size, then the program on it with `arguments`; false when
    // either did not start.
    bool start(const QProcessEnvironment &env, QSize screen, const QStringList &arguments)
    {
        m_xvfb = std::make_unique<VirtualDisplay>(screen);
        if (!m_xvfb->start())
            return false;
        m_display = m_xvfb->name();

        m_app.setProcessEnvironment(m_xvfb->environment(env));
        m_app.setProcessChannelMode(QProcess::MergedChannels);
        m_app.start(qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"), arguments);
        return m_app.waitForStarted(10000);
    }

    const QString &display() const { return m_display; }
    bool isRunning() const { return m_app.state() == QProcess::Running; }

    // The display once its picture has held still (see settledPhotograph).
    QImage settled(int &still) const { return settledPhotograph(m_display, still); }

    // A click of the pointer at a place of the window's own layout.
    void click(QPoint at) const
    {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    // xdotool on this display (keys go to whichever window holds the keyboard); what it printed.
    QString xdotool(const QStringList &arguments) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(20000);
        return QString::fromUtf8(tool.readAll());
    }

    // What the program has written so far, for a failure's message.
    QByteArray output()
    {
        m_output += m_app.readAll();
        return m_output;
    }

    // Stops the program, then the display; what the program wrote.
    QByteArray stop()
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.terminate();
            if (!m_app.waitForFinished(10000)) {
                m_app.kill();
                m_app.waitForFinished(5000);
            }
        }
        const QByteArray written = output();
        if (m_xvfb)
            m_xvfb->stop();
        return written;
    }

private:
    std::unique_ptr<VirtualDisplay> m_xvfb;
    QProcess m_app;
    QString m_display;
    QByteArray m_output;
};
