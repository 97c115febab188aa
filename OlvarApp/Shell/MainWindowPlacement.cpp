#include "OlvarApp/Shell/MainWindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

namespace {
const QString geometryKey = QStringLiteral("olvar.mainWindow.geometry");
}

QRect MainWindowPlacement::firstFrame(const QRect &available, QSize designed)
{
    const QSize most = available.size() * 0.9;
    const QSize size(std::min(std::max(most.width(), designed.width()), available.width()),
                     std::min(std::max(most.height(), designed.height()), available.height()));
    QRect frame(QPoint(), size);
    frame.moveCenter(available.center());
    return frame;
}

void MainWindowPlacement::restore(QWidget *window, QSize designed)
{
    const QByteArray kept = QSettings().value(geometryKey).toByteArray();
    if (!kept.isEmpty() && window->restoreGeometry(kept))
        return;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->setGeometry(firstFrame(screen->availableGeometry(), designed));
    else
        window->resize(designed);
}

void MainWindowPlacement::remember(const QWidget *window)
{
    QSettings().setValue(geometryKey, window->saveGeometry());
}
