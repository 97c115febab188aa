#pragma once

// A benchmark program's one fixture, set up when the first benchmark asks for it; when the set-up
// fails, every benchmark is skipped with its reason. `Fixture::setUp()` gives an empty text or
// that reason.

#include <benchmark/benchmark.h>

#include <QString>

#include <exception>
#include <memory>

template<typename Fixture>
Fixture *sharedFixture(benchmark::State &state)
{
    static std::unique_ptr<Fixture> fixture;
    static QString failure;
    if (!fixture && failure.isEmpty()) {
        try {
            fixture = std::make_unique<Fixture>();
            failure = fixture->setUp();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!failure.isEmpty())
            fixture.reset();
    }
    if (!fixture)
        state.SkipWithError(failure.toUtf8().constData());
    return fixture.get();
}
