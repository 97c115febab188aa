// A press on Record until it returns, as every voice-note block runs it (the application's
// recorder, its takes captured on Qt Multimedia by the application's capture program), and from the press until the microphone's first sound reaches the
// take. The press is what the window waits for: it should answer within a frame ("frame_ms",
// 16.7). The first press of the process, which also brings up the sound system, is reported
// beside the others ("first_press_ms"). Each iteration is a new recorder, as a newly opened
// section makes, pressed 0.3 s after it was made. Beside the wall times, the processor time the
// press took on the window's thread ("press_cpu_ms", "first_press_cpu_ms"): on a loaded machine
// the wall time is mostly waiting for a processor. Opening the block is timed too: making its
// recorder and the event loop's first turn after it, which runs what the capture put off to then
// ("open_ms", "open_cpu_ms", wall and the window thread's processor time; the process's first
// opening as "first_open_ms", "first_open_cpu_ms"); it should fit a frame.
//
// `takeLengths` records whole takes the way a creator does, with beeps that start at the press and
// tell their second by their pitch: the first take of a block (opened 1.5 s before the press) and
// a later take of the same block, calm and beside busy loops (the argument: how many). A line per
// take goes to the standard error: the length the take saved, the length of the sound its file
// holds, and the seconds of the beeps' start the file lacks; the counters are their worst cases.
// With `--benchmark_filter=takeLengths` the process's first take is the first row (its capture
// program freshly started).
//
// Needs pulseaudio (scripts/install-deps.sh); the microphone is a private sound server's, fed a
// tone.

#include "OlvarApp/VoiceNotes/ProcessVoiceCapture.h"
#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"
#include "OlvarApp/VoiceNotes/VoiceTakeFolder.h"

#include "tests/Support/CpuLoad.h"
#include "tests/Support/HeardAudio.h"
#include "tests/Support/PrivateSoundServer.h"

#include "OlvarCore/Process/AllocatorSettings.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <optional>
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

// Processor time of the calling thread, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

struct PressTimes
{
    double press = -1; // wall, until start() returned
    double pressCpu = -1; // the window thread's processor time in start()
    double sound = -1; // wall, until the first sound; negative when none came
    double open = -1; // wall, making the recorder and the event loop's first turn
    double openCpu = -1; // the window thread's processor time in the same
};

struct RecordFixture
{
    PrivateSoundServer sound;
    QString failure;
    PressTimes firstPress;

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
bool processHasRecorded = false;

// One press on a new recorder: how long start() held the caller, and how long until the first
// sound; negative when the take never started or never heard anything.
PressTimes pressRecord()
{
    PressTimes times;
    const double openCpuBefore = threadCpuMs();
    const auto opening = std::chrono::steady_clock::now();
    processHasRecorded = true;
    SavedVoiceRecorder recorder(new ProcessVoiceCapture(QStringLiteral(OLVAR_VOICE_CAPTURE_PROGRAM)), {});
    QCoreApplication::processEvents();
    times.open = msSince(opening);
    times.openCpu = threadCpuMs() - openCpuBefore;
    // The section has been open a moment before anyone presses Record.
    spinUntilDone([deadline = QDeadlineTimer(opensBeforePressMs)] { return deadline.hasExpired(); });
    const double cpuBefore = threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    recorder.start();
    times.press = msSince(start);
    times.pressCpu = threadCpuMs() - cpuBefore;
    if (!recorder.isRecording())
        return {.open = times.open, .openCpu = times.openCpu};
    const bool heard = spinUntilDone([&] { return !recorder.isRecording() || !recorder.isStarting(); })
        && recorder.isRecording();
    times.sound = heard ? msSince(start) : -1;
    recorder.discard();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return times;
}

void recordPress(benchmark::State &state)
{
    if (!recordFixture->failure.isEmpty()) {
        state.SkipWithError(recordFixture->failure.toUtf8().constData());
        return;
    }
    if (recordFixture->firstPress.press < 0)
        recordFixture->firstPress = pressRecord();
    std::vector<double> pressMs;
    std::vector<double> pressCpuMs;
    std::vector<double> soundMs;
    std::vector<double> openMs;
    std::vector<double> openCpuMs;
    for (auto _ : state) {
        const PressTimes times = pressRecord();
        if (times.press < 0 || times.sound < 0) {
            state.SkipWithError(times.press < 0 ? "the take never started" : "the microphone never gave sound");
            return;
        }
        pressMs.push_back(times.press);
        pressCpuMs.push_back(times.pressCpu);
        soundMs.push_back(times.sound);
        openMs.push_back(times.open);
        openCpuMs.push_back(times.openCpu);
    }
    state.counters["press_ms"] = medianOf(pressMs);
    state.counters["press_cpu_ms"] = medianOf(pressCpuMs);
    state.counters["first_press_ms"] = recordFixture->firstPress.press;
    state.counters["first_press_cpu_ms"] = recordFixture->firstPress.pressCpu;
    state.counters["first_sound_ms"] = medianOf(soundMs);
    state.counters["open_ms"] = medianOf(openMs);
    state.counters["open_cpu_ms"] = medianOf(openCpuMs);
    state.counters["first_open_ms"] = recordFixture->firstPress.open;
    state.counters["first_open_cpu_ms"] = recordFixture->firstPress.openCpu;
    state.counters["frame_ms"] = frameMs;
}

constexpr int blockOpenBeforePressMs = 1500;
constexpr int takeMs = 5000;
constexpr int takeRounds = 4;

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readLine().split(' ').value(0).toDouble() : -1;
}

struct TakeLengths
{
    double saved = -1; // what the recorder stores as the take's length
    double file = -1; // the sound the file holds, as a decoder hears it
    double lost = -1; // the beeps' time at the file's first sample
    double firstSoundMs = -1;
};

// One take from the press: beeps start with it, Stop 5 s later; empty when it failed.
std::optional<TakeLengths> recordTake(SavedVoiceRecorder &recorder, const QString &beeps)
{
    TakeLengths take;
    if (!recordFixture->sound.playIntoMicrophone(beeps))
        return std::nullopt;
    const auto press = std::chrono::steady_clock::now();
    recorder.start();
    if (!recorder.isRecording())
        return std::nullopt;
    spinUntilDone([&] { return !recorder.isRecording() || !recorder.isStarting(); });
    take.firstSoundMs = msSince(press);
    spinUntilDone([&] { return msSince(press) >= takeMs || !recorder.isRecording(); });
    bool finished = false;
    const QMetaObject::Connection following
        = QObject::connect(&recorder, &SavedVoiceRecorder::takeFinished, [&] { finished = true; });
    recorder.stop();
    spinUntilDone([&] { return finished || recorder.failureReason().has_value(); });
    QObject::disconnect(following);
    if (!finished)
        return std::nullopt;
    recordFixture->sound.stopTone();
    take.saved = recorder.recordedSeconds();
    take.file = HeardAudio::decodedSeconds(recorder.recordedPath());
    const std::optional<HeardAudio::Beep> first = HeardAudio::firstBeep(recorder.recordedPath());
    if (!first)
        return std::nullopt;
    take.lost = first->secondsLost();
    return take;
}

void takeLengths(benchmark::State &state)
{
    if (!recordFixture->failure.isEmpty()) {
        state.SkipWithError(recordFixture->failure.toUtf8().constData());
        return;
    }
    const QString beeps = recordFixture->sound.beeps(12);
    std::optional<CpuLoad> busy;
    if (state.range(0) > 0)
        busy.emplace(int(state.range(0)));
    double firstLost = 0, laterLost = 0, firstSoundMs = 0, lengthGap = 0, fileShort = 0;
    std::vector<double> loads;
    for (auto _ : state) {
        for (int round = 0; round < takeRounds; ++round) {
            const bool processFirst = !processHasRecorded;
            processHasRecorded = true;
            SavedVoiceRecorder recorder(new ProcessVoiceCapture(QStringLiteral(OLVAR_VOICE_CAPTURE_PROGRAM)), {});
            spinUntilDone([deadline = QDeadlineTimer(blockOpenBeforePressMs)] { return deadline.hasExpired(); });
            for (const bool later : {false, true}) {
                const std::optional<TakeLengths> take = recordTake(recorder, beeps);
                if (!take) {
                    state.SkipWithError("a take failed or holds no beep");
                    return;
                }
                loads.push_back(loadAverage());
                const char *kind = later ? "later" : processFirst ? "first (new process)" : "first";
                std::fprintf(stderr, "take  busy %2lld  load %5.1f  %-19s  saved %6.3f s  file %6.3f s  lost %5.3f s  first sound %5.0f ms\n",
                             static_cast<long long>(state.range(0)), loads.back(), kind, take->saved, take->file,
                             take->lost, take->firstSoundMs);
                (later ? laterLost : firstLost) = std::max(later ? laterLost : firstLost, take->lost);
                firstSoundMs = std::max(firstSoundMs, take->firstSoundMs);
                lengthGap = std::max(lengthGap, std::abs(take->saved - take->file));
                fileShort = std::max(fileShort, takeMs / 1000.0 - take->file);
                recorder.discard();
            }
        }
    }
    state.counters["busy_loops"] = double(state.range(0));
    state.counters["load_avg"] = medianOf(loads);
    state.counters["first_lost_max_s"] = firstLost;
    state.counters["later_lost_max_s"] = laterLost;
    state.counters["saved_vs_file_max_s"] = lengthGap;
    state.counters["file_short_of_take_max_s"] = fileShort;
    state.counters["first_sound_max_ms"] = firstSoundMs;
}

} // namespace

BENCHMARK(recordPress)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(takeLengths)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(8)->Arg(16);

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
