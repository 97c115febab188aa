#pragma once

// Stand-ins for the sound side of voice notes: an engine that plays when told to, a capture that
// writes a voice take's file the way Qt does, and a clock the test moves.

#include "Platform/VoiceAudio/VoiceAudioEngine.h"
#include "Platform/VoiceAudio/VoiceCapture.h"
#include "OlvarApp/VoiceNotes/VoicePlayback.h"
#include "tests/Support/RecordedAudio.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <QtEndian>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>

class FakeAudioEngine : public VoiceAudioEngine
{
public:
    using VoiceAudioEngine::VoiceAudioEngine;

    void open(const QString &filePath) override
    {
        opened << filePath;
        if (!autoReady)
            return;
        QTimer::singleShot(0, this, [this, filePath] {
            QFile file(filePath);
            if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || file.peek(4) == "junk")
                emit failed(QStringLiteral("not audio"));
            else
                emit ready();
        });
    }
    void play() override
    {
        ++plays;
        emit playing();
    }
    void pause() override
    {
        ++pauses;
        emit paused();
    }
    void rewind() override { at = 0; }
    double position() const override { return at; }
    double duration() const override { return length; }

    void finish()
    {
        at = length;
        emit ended();
    }

    QStringList opened;
    int plays = 0;
    int pauses = 0;
    double at = 0;
    double length = 12;
    bool autoReady = true;
};

// Every engine made, and fetches that answer what the test says, when it says so.
struct FakePlayback
{
    QList<QPointer<FakeAudioEngine>> engines;
    int fetches = 0;
    QByteArray body = "audio bytes";
    bool failFetch = false;
    // While set, fetches wait; clear it to let them answer.
    std::shared_ptr<bool> held = std::make_shared<bool>(false);

    VoicePlayback playback(std::chrono::milliseconds loadLimit = std::chrono::milliseconds(30000))
    {
        VoicePlayback p;
        p.loadLimit = loadLimit;
        p.makeEngine = [this](QObject *parent) -> VoiceAudioEngine * {
            auto *engine = new FakeAudioEngine(parent);
            engines << engine;
            return engine;
        };
        p.fetch = [this](QUrl) { return answer(this); };
        return p;
    }

    FakeAudioEngine *engine() const { return engines.isEmpty() ? nullptr : engines.last().data(); }

private:
    static QCoro::Task<QByteArray> answer(FakePlayback *self)
    {
        ++self->fetches;
        const bool fail = self->failFetch;
        const QByteArray body = self->body;
        const std::shared_ptr<bool> held = self->held;
        while (*held)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (fail)
            throw std::runtime_error("fetch refused");
        co_return body;
    }
};

struct FakeClock
{
    std::shared_ptr<qint64> now = std::make_shared<qint64>(1000);
    std::function<qint64()> clock() const
    {
        return [now = now] { return *now; };
    }
    void advance(double seconds) { *now += qint64(seconds * 1000); }
};

// A whole MPEG-4 voice take holding `seconds` of AAC-framed sound at 48 kHz (1024 samples a
// frame, the last one shorter), with its bytes in the media box: what the muxer writes.
inline QByteArray fakeVoiceTakeFile(double seconds)
{
    const auto box = [](const char *type, const QByteArray &body) {
        QByteArray out(4, '\0');
        qToBigEndian<quint32>(quint32(8 + body.size()), out.data());
        return out + QByteArray(type, 4) + body;
    };
    const auto words = [](std::initializer_list<quint32> values) {
        QByteArray out;
        for (const quint32 value : values) {
            QByteArray word(4, '\0');
            qToBigEndian<quint32>(value, word.data());
            out += word;
        }
        return out;
    };
    const quint32 units = quint32(std::llround(seconds * 48000));
    const quint32 full = units / 1024;
    const quint32 rest = units % 1024;
    QByteArray timing = rest ? words({0, 2, full, 1024, 1, rest}) : words({0, 1, full, 1024});
    const quint32 frames = full + (rest ? 1 : 0);
    const QByteArray entry = frames ? box("mp4a", QByteArray(28, '\0')) : QByteArray();
    const QByteArray tables = box("stsd", words({0, frames ? 1u : 0u}) + entry) + box("stts", timing)
        + box("stsz", words({0, 10, frames}));
    const QByteArray media = box("mdhd", words({0, 0, 0, 48000, units, 0}))
        + box("hdlr", words({0, 0}) + "soun" + QByteArray(13, '\0')) + box("minf", box("stbl", tables));
    return box("ftyp", "M4A isomiso2") + box("mdat", QByteArray(int(frames) * 10, 'a'))
        + box("moov", box("mvhd", QByteArray(100, '\0')) + box("trak", box("mdia", media)));
}

// Writes the way Qt does (under a name of its own, complete only after a moment). Sound comes at
// once unless the test says when; the take holds the sound from then to end() on the test's clock,
// or `soundLength` when set.
class FakeCapture : public VoiceCapture
{
public:
    explicit FakeCapture(const FakeClock *clock = nullptr)
        : now(clock ? clock->now : nullptr)
    { }

    bool hasMicrophone() const override { return microphone; }
    std::optional<QString> unavailableReason() const override { return unavailable; }
    std::optional<QString> begin(const QString &filePath) override
    {
        ++begins;
        beganWhileTearingDown = beganWhileTearingDown || tearingDown;
        if (refuseStart)
            return refuseStart;
        if (refuseLater) {
            QTimer::singleShot(0, this, [this] { emit beginFailed(*refuseLater); });
            return std::nullopt;
        }
        // Qt writes under its own extension.
        written = filePath + QStringLiteral(".mp4");
        QFile file(written);
        file.open(QIODevice::WriteOnly);
        // A recording's container, as the server keeps only those.
        file.write(TestAudio::m4a("partial"));
        recording = true;
        heard = false;
        if (soundAtOnce)
            hearSound();
        return std::nullopt;
    }
    // The microphone's first buffer comes through.
    void hearSound()
    {
        heard = true;
        heardAt = now ? *now : 0;
        emit soundStarted();
    }
    void end() override
    {
        ++ends;
        recording = false;
        if (neverFinish)
            return;
        const double sound = soundLength.value_or(heard && now ? double(*now - heardAt) / 1000.0 : heard ? 1.0 : 0.0);
        QTimer::singleShot(5, this, [this, sound] {
            QFile file(written);
            file.open(QIODevice::WriteOnly);
            wroteBytes = fakeVoiceTakeFile(sound);
            file.write(wroteBytes);
            file.close();
            emit finished(written);
        });
    }
    void abort() override
    {
        ++aborts;
        recording = false;
        // Qt's media backend runs a nested event loop while it takes a recorder apart.
        if (duringAbort) {
            tearingDown = true;
            duringAbort();
            tearingDown = false;
        }
    }

    std::shared_ptr<qint64> now;
    std::function<void()> duringAbort;
    bool tearingDown = false;
    bool beganWhileTearingDown = false;
    bool microphone = true;
    std::optional<QString> unavailable;
    std::optional<QString> refuseStart;
    // Refused once begun, as a capture that starts elsewhere answers.
    std::optional<QString> refuseLater;
    bool neverFinish = false;
    bool soundAtOnce = true;
    std::optional<double> soundLength;
    bool recording = false;
    bool heard = false;
    qint64 heardAt = 0;
    QString written;
    QByteArray wroteBytes;
    int begins = 0;
    int ends = 0;
    int aborts = 0;
};
