#pragma once

#include <QObject>
#include <QString>

// What plays one audio file. The player drives it and reads its reports; tests drive a fake.
class VoiceAudioEngine : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Opens the file; `ready` or `failed` follows.
    virtual void open(const QString &filePath) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void rewind() = 0;
    virtual double position() const = 0; // seconds
    virtual double duration() const = 0; // seconds; 0 while unknown

signals:
    void ready();
    void playing();
    void paused();
    void ended();
    void failed(const QString &reason);
    void progressed();
};
