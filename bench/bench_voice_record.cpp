// A press on Record until it returns, as every voice-note block runs it (the application's
// recorder on Qt Multimedia), and from the press until the microphone's first sound reaches the
// take. The press is what the window waits for: it should answer within a frame ("frame_ms",
// 16.7). The first press of the process, which also brings up the sound system, is reported
// beside the others ("first_press_ms"). Each iteration is a new recorder, as a newly opened
// section makes, pressed 0.3 s after it was made.
//
// Needs pulseaudio (scripts/install-deps.sh); the microphone is a private sound server's, fed a
// tone.

#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"
#include "OlvarApp/VoiceNotes/VoiceTakeFolder.h"

#include "tests/Support/PrivateSoundServer.h"

#include "OlvarCore/Process/AllocatorSettings.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace {

constexpr double frameMs = 1000.0 / 60;
constexpr int opensBeforePressMs = 300;

// Runs the event loop until `done` holds or 30 s pass; false on the time-out.
bool spinUntilDone(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

double medianOf(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct RecordFixture
{
    PrivateSoundServer sound;
    QString failure;
    double firstPressMs = -1;

    RecordFixture()
    {
        if (!sound.start(failure))
            return;
        if (!sound.playIntoMicrophone(sound.tone(600))) {
            failure = QStringLiteral("paplay could not play the tone");
            return;
        }
        VoiceTakeFolder::removeStaleTakes();
    }
};

RecordFixture *recordFixture = nullptr;

// One press on a new recorder: how long start() held the caller, and how long until the first
// sound; negative when the take never started or never heard anything.
std::pair<double, double> pressRecord()
{
    SavedVoiceRecorder recorder;
    // The section has been open a moment before anyone presses Record.
    spinUntilDone([deadline = QDeadlineTimer(opensBeforePressMs)] { return deadline.hasExpired(); });
    const auto start = std::chrono::steady_clock::now();
    recorder.start();
    const double press = msSince(start);
    if (!recorder.isRecording())
        return {-1, -1};
    const bool heard = spinUntilDone([&] { return !recorder.isRecording() || !recorder.isStarting(); })
        && recorder.isRecording();
    const double sound = msSince(start);
    recorder.discard();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return {press, heard ? sound : -1};
}

void recordPress(benchmark::State &state)
{
    if (!recordFixture->failure.isEmpty()) {
        state.SkipWithError(recordFixture->failure.toUtf8().constData());
        return;
    }
    if (recordFixture->firstPressMs < 0)
        recordFixture->firstPressMs = pressRecord().first;
    std::vector<double> pressMs;
    std::vector<double> soundMs;
    for (auto _ : state) {
        const auto [press, sound] = pressRecord();
        if (press < 0 || sound < 0) {
            state.SkipWithError(press < 0 ? "the take never started" : "the microphone never gave sound");
            return;
        }
        pressMs.push_back(press);
        soundMs.push_back(sound);
    }
    state.counters["press_ms"] = medianOf(pressMs);
    state.counters["first_press_ms"] = recordFixture->firstPressMs;
    state.counters["first_sound_ms"] = medianOf(soundMs);
    state.counters["frame_ms"] = frameMs;
}

} // namespace

BENCHMARK(recordPress)->Unit(benchmark::kMillisecond)->Iterations(9);

int main(int argc, char **argv)
{
    AllocatorSettings::apply();
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    RecordFixture shared;
    recordFixture = &shared;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
