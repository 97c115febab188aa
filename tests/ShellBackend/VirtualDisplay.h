#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

// An Xvfb display of its own, of a given size, that picks a free number itself so that suites
// running at once never share one. It stops when this goes.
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
                      QStringLiteral("-nolisten"), QStringLiteral("tcp")});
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
