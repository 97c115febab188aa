#include "OlvarApp/VoiceNotes/VoiceNotePlayerModel.h"

#include "Platform/VoiceAudio/VoiceAudioEngine.h"
#include "OlvarApp/VoiceNotes/VoiceTakeFolder.h"

#include "OlvarData/Media/MediaURL.h"

#include <QLoggingCategory>
#include <QTemporaryFile>

Q_LOGGING_CATEGORY(lcVoice, "com.olvar.planner.voice")

VoiceNotePlayerModel::VoiceNotePlayerModel(QUrl url, qint64 storedSeconds, VoicePlayback playback, QObject *parent)
    : QObject(parent)
    , m_url(std::move(url))
    , m_source(sourceOf(m_url))
    , m_fallbackDuration(storedSeconds > 0 ? double(storedSeconds) : 0.0)
    , m_playback(std::move(playback))
{
    m_loadLimit.setSingleShot(true);
    m_loadLimit.setInterval(m_playback.loadLimit);
    connect(&m_loadLimit, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("the audio did not start within %1 s").arg(m_loadLimit.interval() / 1000.0));
    });
    // The knob moves with the audio while it plays, and only then.
    m_progress.setInterval(50);
    connect(&m_progress, &QTimer::timeout, this, &VoiceNotePlayerModel::changed);
}

VoiceNotePlayerModel::~VoiceNotePlayerModel()
{
    // The engine lets go of the fetched file before the file goes.
    delete m_engine;
}

// Narrower on purpose than "file or anything else": a note's address comes from the server, so
// only takes recorded here and audio on the app's own media host are played. Any other file would
// be read from the user's disk and any other host fetched on behalf of whoever wrote the address.
VoiceNotePlayerModel::Source VoiceNotePlayerModel::sourceOf(const QUrl &url)
{
    if (url.isLocalFile())
        return VoiceTakeFolder::holds(url.toLocalFile()) ? Source::TakeFile : Source::Unavailable;
    return MediaURL::isTrusted(url.toString(QUrl::FullyEncoded)) ? Source::Stored : Source::Unavailable;
}

VoiceNoteRow::State VoiceNotePlayerModel::rowState() const
{
    VoiceNoteRow::State state;
    state.isPlaying = m_isPlaying;
    state.loading = m_loading;
    state.failed = m_failed;
    const double known = m_engine && m_ready ? m_engine->duration() : 0;
    state.duration = known > 0 ? known : m_fallbackDuration;
    state.currentTime = m_engine && m_ready ? m_engine->position() : 0;
    return state;
}

void VoiceNotePlayerModel::setFlags(bool playing, bool loading, bool failed)
{
    if (playing == m_isPlaying && loading == m_loading && failed == m_failed)
        return;
    m_isPlaying = playing;
    m_loading = loading;
    m_failed = failed;
    if (m_isPlaying)
        m_progress.start();
    else
        m_progress.stop();
    emit changed();
}

void VoiceNotePlayerModel::toggle()
{
    if (m_isPlaying)
        pause();
    else
        play();
}

void VoiceNotePlayerModel::play()
{
    if (m_source == Source::Unavailable)
        return;
    if (m_loading)
        return; // the audio is on its way and plays once it is there
    if (m_engine && m_ready) {
        setFlags(true, false, false);
        m_engine->play();
        return;
    }
    // Nothing playable yet, or the last try failed: start afresh, fetching again.
    forgetAudio();
    setFlags(false, true, false);
    m_loadLimit.start();
    load(++m_generation);
}

void VoiceNotePlayerModel::pause()
{
    if (m_engine && m_ready)
        m_engine->pause();
    setFlags(false, m_loading, m_failed);
}

void VoiceNotePlayerModel::forgetAudio()
{
    // Often called from the engine's own report: it goes once the report is over.
    if (m_engine) {
        m_engine->disconnect(this);
        m_engine->pause();
        m_engine->deleteLater();
    }
    m_engine = nullptr;
    m_fetched.reset();
    m_ready = false;
}

void VoiceNotePlayerModel::fail(const QString &reason)
{
    qCCritical(lcVoice).noquote() << (m_source == Source::Stored
                                          ? QStringLiteral("remote voice playback failed url=%1: %2")
                                                .arg(m_url.toString(QUrl::RemoveQuery), reason)
                                          : QStringLiteral("local voice playback failed: %1").arg(reason));
    ++m_generation;
    m_loadLimit.stop();
    forgetAudio();
    setFlags(false, false, true);
}

QCoro::Task<void> VoiceNotePlayerModel::load(int generation)
{
    QPointer<VoiceNotePlayerModel> self(this);
    QString path;
    if (m_source == Source::Stored) {
        QByteArray bytes;
        QString failure;
        try {
            const VoiceAudioFetch::Fetcher fetch = m_playback.fetch;
            bytes = co_await fetch(m_url);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!self || generation != m_generation)
            co_return;
        if (!failure.isEmpty()) {
            fail(failure);
            co_return;
        }
        auto file = std::make_unique<QTemporaryFile>(VoiceTakeFolder::path() + QStringLiteral("/fetched-XXXXXX.m4a"));
        if (VoiceTakeFolder::path().isEmpty() || !file->open() || file->write(bytes) != bytes.size() || !file->flush()) {
            fail(QStringLiteral("couldn't keep the fetched audio"));
            co_return;
        }
        path = file->fileName();
        m_fetched = std::move(file);
    } else {
        path = m_url.toLocalFile();
    }
    VoiceAudioEngine *engine = m_playback.makeEngine(this);
    m_engine = engine;
    connect(engine, &VoiceAudioEngine::ready, this, [this, engine] {
        if (engine != m_engine || m_ready)
            return;
        m_ready = true;
        m_loadLimit.stop();
        setFlags(true, false, false);
        engine->play();
    });
    connect(engine, &VoiceAudioEngine::playing, this, [this, engine] {
        if (engine == m_engine && m_ready)
            setFlags(true, false, false);
    });
    connect(engine, &VoiceAudioEngine::paused, this, [this, engine] {
        if (engine == m_engine)
            setFlags(false, m_loading, m_failed);
    });
    connect(engine, &VoiceAudioEngine::ended, this, [this, engine] {
        if (engine != m_engine)
            return;
        engine->rewind();
        setFlags(false, false, false);
        emit changed();
    });
    connect(engine, &VoiceAudioEngine::failed, this, [this, engine](const QString &reason) {
        if (engine == m_engine)
            fail(reason);
    });
    connect(engine, &VoiceAudioEngine::progressed, this, &VoiceNotePlayerModel::changed);
    engine->open(path);
}
