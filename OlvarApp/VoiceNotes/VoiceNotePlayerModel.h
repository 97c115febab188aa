#pragma once

#include "OlvarApp/VoiceNotes/VoiceNoteRow.h"
#include "OlvarApp/VoiceNotes/VoicePlayback.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>

class QTemporaryFile;
class VoiceAudioEngine;

// The playing of one voice note. A file in the application's take folder plays from disk; a
// stored note on the media host is fetched once, on the first press, into an owner-only file that
// goes with the model. Any other address never plays.
class VoiceNotePlayerModel : public QObject
{
    Q_OBJECT

public:
    enum class Source { TakeFile, Stored, Unavailable };

    VoiceNotePlayerModel(QUrl url, qint64 storedSeconds, VoicePlayback playback, QObject *parent = nullptr);
    ~VoiceNotePlayerModel() override;

    static Source sourceOf(const QUrl &url);
    Source source() const { return m_source; }

    bool isPlaying() const { return m_isPlaying; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    VoiceNoteRow::State rowState() const;

    // The row's action: pause while playing, play otherwise.
    void toggle();
    void play();
    void pause();

signals:
    void changed();

private:
    QCoro::Task<void> load(int generation);
    void fail(const QString &reason);
    void forgetAudio();
    void setFlags(bool playing, bool loading, bool failed);

    QUrl m_url;
    Source m_source;
    double m_fallbackDuration;
    VoicePlayback m_playback;
    QPointer<VoiceAudioEngine> m_engine;
    std::unique_ptr<QTemporaryFile> m_fetched;
    bool m_ready = false;
    bool m_isPlaying = false;
    bool m_loading = false;
    bool m_failed = false;
    int m_generation = 0;
    QTimer m_loadLimit;
    QTimer m_progress;
};
