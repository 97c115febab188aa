#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Where a take's sound comes from and how it becomes a file. The recorder drives it; the
// application's is the microphone through Qt Multimedia, tests feed their own.
class VoiceCapture : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether a microphone is there to record from.
    virtual bool hasMicrophone() const = 0;
    // Why no take can start here besides the microphone (no AAC encoder); none when one can.
    virtual std::optional<QString> unavailableReason() const = 0;
    // Starts writing towards the path; the reason when it cannot, at once or, from a capture that
    // starts elsewhere, by `beginFailed`. `soundStarted` follows once the first buffer of sound has
    // reached the take, which on a busy machine may be seconds later.
    virtual std::optional<QString> begin(const QString &filePath) = 0;
    // Asks the take to end; `finished` (with the file actually written) or `failed` follows once
    // the file is complete.
    virtual void end() = 0;
    // Stops at once; nothing is reported afterwards.
    virtual void abort() = 0;

signals:
    void soundStarted();
    void finished(const QString &writtenPath);
    void failed(const QString &reason);
    // The take asked for by begin() could not start.
    void beginFailed(const QString &reason);
};
