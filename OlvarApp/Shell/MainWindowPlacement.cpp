#include "OlvarApp/Shell/MainWindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace {
const QString geometryKey = QStringLiteral("olvar.mainWindow.geometry");
}

QRect MainWindowPlacement::firstFrame(const QRect &available)
{
    // A board's five stages side by side, beside the sidebar, take about 1,770 pixels: on a common
    // 1920-wide screen that is all of it, so the first window is given the whole free area, and
    // on a larger one the room is still the board's.
    return available;
}

void MainWindowPlacement::restore(QWidget *window, QSize designed)
{
    const QByteArray kept = QSettings().value(geometryKey).toByteArray();
    if (!kept.isEmpty() && window->restoreGeometry(kept))
        return;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->setGeometry(firstFrame(screen->availableGeometry()));
    else
        window->resize(designed);
}

void MainWindowPlacement::remember(const QWidget *window)
{
    QSettings().setValue(geometryKey, window->saveGeometry());
}
