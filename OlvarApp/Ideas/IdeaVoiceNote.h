#pragma once

#include "OlvarApp/VoiceNotes/VoicePlayback.h"

#include "OlvarCore/Model/PlannerIdea.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class IdeasStore;
class QLabel;
class SavedVoiceRecorder;
class VoiceNotePlayer;

// The voice-note block of the idea inspector: the idea's note with a player, and a new take that
// is attached to the idea as soon as it is finished, whether Stop or the limit ended it. A take
// whose attach failed stays for Retry; the take goes with the block, except while its upload
// runs, which deletes it once answered.
class IdeaVoiceNote : public QWidget
{
    Q_OBJECT

public:
    IdeaVoiceNote(IdeasStore *store, PlannerIdea idea, VoicePlayback playback, SavedVoiceRecorder *recorder = nullptr,
                  QWidget *parent = nullptr);
    ~IdeaVoiceNote() override;

    SavedVoiceRecorder *recorder() const { return m_recorder; }
    bool isAttaching() const { return m_attaching; }
    bool attachFailed() const { return m_attachFailed; }
    const std::optional<QString> &attachedURL() const { return m_attachedURL; }
    VoiceNotePlayer *player() const { return m_player; }

    void retry();

private:
    void attach(QString path, qint64 duration);
    void refresh();

    QPointer<IdeasStore> m_store;
    PlannerIdea m_idea;
    VoicePlayback m_playback;
    SavedVoiceRecorder *m_recorder;
    bool m_attaching = false;
    bool m_attachFailed = false;
    std::optional<QString> m_attachedURL;
    std::optional<qint64> m_attachedDuration;
    // A take whose attach failed, kept for Retry.
    QString m_keptPath;
    qint64 m_keptDuration = 0;

    QWidget *m_microphoneOff;
    QWidget *m_recording;
    QLabel *m_timer;
    QWidget *m_attachingRow;
    QWidget *m_idle;
    VoiceNotePlayer *m_player = nullptr;
    QString m_playerURL;
    class PillButton *m_record;
    QWidget *m_failure;
    QWidget *m_retry;
    QTimer m_tick;
};
