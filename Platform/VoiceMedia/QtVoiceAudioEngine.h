#pragma once

#include "Platform/VoiceAudio/VoiceAudioEngine.h"

class QAudioOutput;
class QMediaPlayer;

// The engine on Qt Multimedia: a media player with the default audio output.
class QtVoiceAudioEngine : public VoiceAudioEngine
{
    Q_OBJECT

public:
    explicit QtVoiceAudioEngine(QObject *parent = nullptr);

    void open(const QString &filePath) override;
    void play() override;
    void pause() override;
    void rewind() override;
    double position() const override;
    double duration() const override;

private:
    QMediaPlayer *m_player;
    QAudioOutput *m_output;
    bool m_reportedReady = false;
};
