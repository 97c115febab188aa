// The limit of the start-up benchmark: the plainest Qt Widgets program with a window of the
// application's size. It says when its first frame is painted exactly as the application does
// (a repaint once the display shows the window, then the same line), so the two are timed alike.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <functional>

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Plain window"));
    window.resize(1180, 780);
    window.show();
    // A frame counts once the display shows the window: until then a repaint reaches no screen.
    std::function<void()> paintFirstFrame = [&] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed()) {
            QTimer::singleShot(1, &app, paintFirstFrame);
            return;
        }
        window.repaint();
        std::fprintf(stderr, "first main window painted after %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
        std::fflush(stderr);
        app.quit();
    };
    QTimer::singleShot(0, &app, paintFirstFrame);
    return app.exec();
}
