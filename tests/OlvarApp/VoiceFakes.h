#pragma once

// Stand-ins for the sound side of voice notes: an engine that plays when told to, a capture that
// writes a small file the way Qt does (under a name of its own, complete only after a moment),
// and a clock the test moves.

#include "OlvarApp/VoiceNotes/VoiceAudioEngine.h"
#include "OlvarApp/VoiceNotes/VoiceCapture.h"
#include "OlvarApp/VoiceNotes/VoicePlayback.h"
#include "tests/Support/RecordedAudio.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>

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

class FakeCapture : public VoiceCapture
{
public:
    bool hasMicrophone() const override { return microphone; }
    std::optional<QString> unavailableReason() const override { return unavailable; }
    std::optional<QString> begin(const QString &filePath) override
    {
        ++begins;
        if (refuseStart)
            return refuseStart;
        // Qt writes under its own extension.
        written = filePath + QStringLiteral(".mp4");
        QFile file(written);
        file.open(QIODevice::WriteOnly);
        // A recording's container, as the server keeps only those.
        file.write(TestAudio::m4a("partial"));
        recording = true;
        return std::nullopt;
    }
    void end() override
    {
        ++ends;
        recording = false;
        if (neverFinish)
            return;
        QTimer::singleShot(5, this, [this] {
            QFile file(written);
            file.open(QIODevice::Append);
            file.write(" and complete");
            file.close();
            emit finished(written);
        });
    }
    void abort() override
    {
        ++aborts;
        recording = false;
    }

    bool microphone = true;
    std::optional<QString> unavailable;
    std::optional<QString> refuseStart;
    bool neverFinish = false;
    bool recording = false;
    QString written;
    int begins = 0;
    int ends = 0;
    int aborts = 0;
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
