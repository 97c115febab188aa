#pragma once

#include <QImage>
#include <QProcess>
#include <QString>

// The whole virtual display as a picture; a null image when the shot failed.
inline QImage photograph(const QString &display)
{
    QProcess shot;
    shot.start(QStringLiteral("sh"),
               {QStringLiteral("-c"),
                QStringLiteral("xwd -root -display %1 | xwdtopnm 2>/dev/null | pnmtopng 2>/dev/null").arg(display)});
    shot.waitForFinished(20000);
    return QImage::fromData(shot.readAllStandardOutput(), "PNG");
}
