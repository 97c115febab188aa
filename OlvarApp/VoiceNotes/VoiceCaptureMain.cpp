// The capture program: records the application's voice takes on Qt Multimedia in its own main
// thread, so that setting up a take's pipeline and joining the microphone, which Qt does on the
// thread that asks, never holds the application's window. The application starts it when a block
// that records opens and talks to it over its standard input and output (see
// VoiceCaptureMessages.h); it opens no microphone until told to start a take, and ends when its
// input closes, the application being gone or done with it. Bringing up the sound system, which
// takes a good part of a second on a busy machine, is its job too: it tells the application
// whether a take can start before it reads a line, and again whenever that changes.

#include "Platform/VoiceMedia/GstVoiceCapture.h"
#include "OlvarApp/VoiceNotes/VoiceCaptureService.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <unistd.h>

int main(int argc, char **argv)
{
    // Answers written after the application has gone are simply lost.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    GstVoiceCapture capture;
    // The one folder takes may be written to: the application's take folder, its only argument.
    VoiceCaptureService service(&capture, app.arguments().value(1));
    QFile out;
    // By its descriptor: through stdio, answers would wait in a buffer a pipe never flushes.
    if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 1;
    QObject::connect(&service, &VoiceCaptureService::reply, &app, [&out](const QByteArray &line) { out.write(line); });

    // No one left to hand a take to: the take is let go, and the program leaves.
    QObject::connect(&service, &VoiceCaptureService::inputEnded, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    service.reportSoundSystem();
    // A microphone plugged in or out is seen by looking again: Qt's signal for it does not come
    // from every media backend.
    QTimer inputsWatch;
    QObject::connect(&inputsWatch, &QTimer::timeout, &service, &VoiceCaptureService::reportSoundSystemChange);
    inputsWatch.start(std::chrono::seconds(1));

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (got <= 0) {
            input.setEnabled(false);
            service.endOfInput();
            return;
        }
        pending.append(chunk, got);
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end + 1);
            pending.remove(0, end + 1);
            service.receive(line);
        }
    });
    return app.exec();
}
