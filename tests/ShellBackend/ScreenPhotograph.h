#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QTest>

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

// Photographs until the picture has held still for three seconds (at most forty); `still` says
// how many seconds it held.
inline QImage settledPhotograph(const QString &display, int &still)
{
    // A focused text field blinks its caret, so a settled window shows one of two pictures.
    QImage last;
    QImage beforeLast;
    QImage image;
    still = 0;
    for (int i = 0; i < 40 && still < 3; ++i) {
        QTest::qWait(1000);
        image = photograph(display);
        const bool same = !image.isNull() && (image == last || image == beforeLast);
        still = (same && i >= 5) ? still + 1 : 0;
        beforeLast = last;
        last = image;
    }
    return image;
}
