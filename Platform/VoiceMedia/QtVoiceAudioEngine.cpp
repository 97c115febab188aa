/*
 * Plays one voice file at a time through a media player and turns the player's signals into the
 * engine's own. open() sets the source, and ready, failed and the playback signals come later from
 * the connections made in the constructor, so callers act on signals rather than on a return
 * value. Both objects are children of the engine and go with it.
 */
#include "Platform/VoiceMedia/QtVoiceAudioEngine.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

QtVoiceAudioEngine::QtVoiceAudioEngine(QObject *parent)
    : VoiceAudioEngine(parent)
    , m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // A source can pass through loaded and then buffered, and buffer again on replay; the flag
        // lets ready out once for each open().
        if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && !m_reportedReady) {
            m_reportedReady = true;
            emit ready();
        } else if (status == QMediaPlayer::EndOfMedia) {
            emit ended();
        } else if (status == QMediaPlayer::InvalidMedia) {
            emit failed(m_player->errorString().isEmpty() ? QStringLiteral("not playable audio")
                                                          : m_player->errorString());
        }
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PlayingState)
            emit playing();
        else if (state == QMediaPlayer::PausedState)
            emit paused();
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &reason) { emit failed(reason); });
    connect(m_player, &QMediaPlayer::positionChanged, this, &VoiceAudioEngine::progressed);
    connect(m_player, &QMediaPlayer::durationChanged, this, &VoiceAudioEngine::progressed);
}

void QtVoiceAudioEngine::open(const QString &filePath)
{
    // Cleared before the source is set, because setSource() can change the status before it
    // returns.
    m_reportedReady = false;
    m_player->setSource(QUrl::fromLocalFile(filePath));
}

void QtVoiceAudioEngine::play()
{
    m_player->play();
}

void QtVoiceAudioEngine::pause()
{
    m_player->pause();
}

void QtVoiceAudioEngine::rewind()
{
    m_player->setPosition(0);
}

double QtVoiceAudioEngine::position() const
{
    // The player counts whole milliseconds; dividing by 1000.0 keeps the fraction, so 1500 gives
    // 1.5.
    return m_player->position() / 1000.0;
}

double QtVoiceAudioEngine::duration() const
{
    return m_player->duration() / 1000.0;
}
