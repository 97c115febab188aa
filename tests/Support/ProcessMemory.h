#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace ProcessMemory {

// The most memory the process has held so far (its peak resident set), in bytes; -1 when unknown.
inline qint64 peak(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace ProcessMemory
