#pragma once

#include "OlvarUI/Accessibility/PaintedAccessibility.h"
#include "OlvarUI/Accessibility/UnnamedControls.h"
#include "OlvarUI/Theme/Theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTest>
#include <QWidget>

// Paints widgets in a chosen appearance and leaves a PNG of each under the build folder's
// pictures/, so that anyone can look at the components.
namespace Pictures {

inline QString suffix(Appearance appearance)
{
    return appearance == Appearance::Dark ? QStringLiteral("dark") : QStringLiteral("light");
}

inline void setAppearance(Appearance appearance)
{
    Theme::instance().setMode(appearance == Appearance::Dark ? Theme::Mode::Dark : Theme::Mode::Light);
    // The application palette reaches existing widgets through posted events.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Every picture is also a look through a screen reader: a control that takes the keyboard must
// have a name to be read by. Records a failure for each one without.
inline void expectNamedControls(QWidget &widget, const QString &name)
{
    Accessibility::install();
    const QStringList unnamed = Accessibility::unnamedControls(&widget);
    QTest::qVerify(unnamed.isEmpty(), "Accessibility::unnamedControls(&widget).isEmpty()",
                   qPrintable(QStringLiteral("%1 has controls without an accessible name:\n  %2")
                                  .arg(name, unnamed.join(QStringLiteral("\n  ")))),
                   __FILE__, __LINE__);
}

// The widget at its current size, painted in the appearance; saved as <name>-<appearance>.png.
inline QImage render(QWidget &widget, Appearance appearance, const QString &name)
{
    expectNamedControls(widget, name);
    setAppearance(appearance);
    widget.ensurePolished();
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QDir().mkpath(QStringLiteral(OLVAR_PICTURES_DIR));
    image.save(QStringLiteral(OLVAR_PICTURES_DIR "/%1-%2.png").arg(name, suffix(appearance)));
    return image;
}

// Whether the widget paints one colour only, such as a scroll bar with nothing to scroll.
inline bool drawsNothing(QWidget &widget)
{
    const QImage image = widget.grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
    return true;
}

// What the desktop would show of a window and a window of its own over it, such as a sheet: the
// window as it is drawn now, dimmed or not, with the other at its place.
inline QImage withWindowOver(QWidget &window, QWidget *over)
{
    QImage picture = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (over) {
        QPainter painter(&picture);
        painter.drawImage(window.mapFromGlobal(over->mapToGlobal(QPoint())), over->grab().toImage());
    }
    return picture;
}

// True when the two colours differ by at most `tolerance` in every channel.
inline bool near(QColor a, QColor b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Whether any pixel in the rectangle is near the colour.
inline bool contains(const QImage &image, const QRect &area, QColor color, int tolerance = 6)
{
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (near(image.pixelColor(x, y), color, tolerance))
                return true;
    return false;
}

// What makes a picture hard to read in its appearance, or nothing: the background (its top-left
// pixel) must be dark in the dark appearance and light in the light one, and some of what is
// painted on it (the text, at least) must stand far apart from it in lightness.
inline QString legibilityFault(const QImage &image, Appearance appearance)
{
    if (image.isNull())
        return QStringLiteral("nothing was painted");
    const int background = image.pixelColor(0, 0).lightness();
    if (appearance == Appearance::Dark ? background > 80 : background < 180)
        return QStringLiteral("the background's lightness %1 does not suit the %2 appearance")
            .arg(background)
            .arg(suffix(appearance));
    qsizetype standingOut = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAbs(image.pixelColor(x, y).lightness() - background) >= 100)
                ++standingOut;
    // A few lines of text, at the least.
    if (standingOut < 400)
        return QStringLiteral("only %1 pixels stand apart from the background").arg(standingOut);
    return {};
}

} // namespace Pictures
