#pragma once

// What a recorded file holds, as a decoder hears it: its length, and the first of the beeps that
// PrivateSoundServer::beeps() plays (which tell their second by their pitch).

#include "tests/Support/PrivateSoundServer.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioFormat>
#include <QList>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>

namespace HeardAudio {

// The sound a file holds: its decoded frames over their rate; negative when it cannot be decoded.
inline double decodedSeconds(const QString &path)
{
    QAudioDecoder decoder;
    qint64 frames = 0;
    int rate = 0;
    bool done = false;
    bool broken = false;
    QObject::connect(&decoder, &QAudioDecoder::bufferReady, [&] {
        const QAudioBuffer buffer = decoder.read();
        frames += buffer.frameCount();
        rate = buffer.format().sampleRate();
    });
    QObject::connect(&decoder, &QAudioDecoder::finished, [&] { done = true; });
    QObject::connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), [&] {
        broken = true;
        done = true;
    });
    decoder.setSource(QUrl::fromLocalFile(path));
    decoder.start();
    if (!QTest::qWaitFor([&] { return done; }, 30000) || broken || rate <= 0)
        return -1;
    return double(frames) / rate;
}

// The first beep a file holds: which second of the beeps it is, told by its pitch, and where in
// the file it starts.
struct Beep
{
    int second = -1;
    double at = 0;
    // How much of the beeps' start the file lacks: the beeps' time at the file's first sample.
    double secondsLost() const { return std::max(0.0, second - at); }
};

// None when the file holds no beep.
inline std::optional<Beep> firstBeep(const QString &path)
{
    QAudioDecoder decoder;
    QList<float> samples;
    int rate = 0;
    bool done = false;
    QObject::connect(&decoder, &QAudioDecoder::bufferReady, [&] {
        const QAudioBuffer buffer = decoder.read();
        const QAudioFormat format = buffer.format();
        rate = format.sampleRate();
        const char *data = buffer.constData<char>();
        for (qsizetype frame = 0; frame < buffer.frameCount(); ++frame)
            samples << format.normalizedSampleValue(data + frame * format.bytesPerFrame());
    });
    QObject::connect(&decoder, &QAudioDecoder::finished, [&] { done = true; });
    QObject::connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), [&] { done = true; });
    decoder.setSource(QUrl::fromLocalFile(path));
    decoder.start();
    if (!QTest::qWaitFor([&] { return done; }, 30000) || rate <= 0)
        return std::nullopt;
    const qsizetype window = rate / 100;
    for (qsizetype start = 0; start + window < samples.size(); start += window) {
        const bool loud = std::any_of(samples.begin() + start, samples.begin() + start + window,
                                      [](float sample) { return std::abs(sample) > 0.15f; });
        if (!loud)
            continue;
        // Its pitch, from the sign changes over a tenth of a second once it has begun.
        const qsizetype from = start + window;
        const qsizetype to = std::min(samples.size(), from + rate / 10);
        int changes = 0;
        for (qsizetype i = from + 1; i < to; ++i)
            changes += (samples[i - 1] < 0) != (samples[i] < 0);
        const double hz = changes / 2.0 / (double(to - from) / rate);
        return Beep{int(std::lround((hz - PrivateSoundServer::beepHz(0)) / 100)), double(start) / rate};
    }
    return std::nullopt;
}

} // namespace HeardAudio
