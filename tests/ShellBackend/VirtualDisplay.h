#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

// An Xvfb display of its own, of a given size, that picks a free number itself by taking the
// number's socket, so that suites running at once never share one. (`xvfb-run -a` looks for lock
// files instead, and two runs starting at once could end up on a display that took no clients.)
// It never resets: by default an X server starts over when its last client leaves, and a client
// connecting just then (the program, right after a tool or the accessibility bus's launcher has
// come and gone) is dropped before it is set up. Keys never repeat while held: on a busy
// machine the typing tool can be held up between a key's press and its release for longer than
// the repeat delay, and the field then gets the character several times. It stops when this goes.
class VirtualDisplay
{
public:
    explicit VirtualDisplay(QSize screen)
        : m_screen(screen)
    {
    }
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;
    ~VirtualDisplay() { stop(); }

    // False when the display did not start or never said its number.
    bool start()
    {
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("%1x%2x24").arg(m_screen.width()).arg(m_screen.height()),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset"),
                      // The longest delay the keyboard extension takes, in milliseconds.
                      QStringLiteral("-ardelay"), QStringLiteral("65535")});
        if (!m_xvfb.waitForStarted(10000))
            return false;
        // The display's number comes once it takes clients.
        QByteArray number;
        const QDeadlineTimer deadline(30000);
        while (!number.contains('\n') && m_xvfb.waitForReadyRead(int(deadline.remainingTime())))
            number += m_xvfb.readAllStandardOutput();
        if (!number.contains('\n'))
            return false;
        m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return true;
    }

    // ":N", once started.
    const QString &name() const { return m_name; }

    // `env` for a client of this display. It takes no cookie, and a cookie file inherited from
    // the caller's own display would only be offered to the wrong server.
    QProcessEnvironment environment(QProcessEnvironment env) const
    {
        env.insert(QStringLiteral("DISPLAY"), m_name);
        env.remove(QStringLiteral("XAUTHORITY"));
        return env;
    }

    // What the server said, and how it ended if it has: for the account of a run that failed.
    QByteArray account()
    {
        QByteArray said = m_xvfb.readAllStandardError();
        if (m_xvfb.state() == QProcess::NotRunning && !m_name.isEmpty())
            said += QStringLiteral("the display %1 ended early (%2 %3)\n")
                        .arg(m_name,
                             m_xvfb.exitStatus() == QProcess::CrashExit ? QStringLiteral("signal or crash")
                                                                         : QStringLiteral("exit"))
                        .arg(m_xvfb.exitCode())
                        .toUtf8();
        return said;
    }

    void stop()
    {
        if (m_xvfb.state() == QProcess::NotRunning)
            return;
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000)) {
            m_xvfb.kill();
            m_xvfb.waitForFinished(5000);
        }
    }

private:
    QSize m_screen;
    QProcess m_xvfb;
    QString m_name;
};
