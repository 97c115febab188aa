#pragma once

// Helper processes of the benchmarks end when the benchmark closes their standard input.

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>

inline std::unique_ptr<QSocketNotifier> quitWhenInputEnds(QCoreApplication &app)
{
    auto closed = std::make_unique<QSocketNotifier>(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(closed.get(), &QSocketNotifier::activated, &app, [&app] {
        char byte;
        if (std::fread(&byte, 1, 1, stdin) == 0)
            app.quit();
    });
    return closed;
}
