#pragma once

#include "OlvarApp/Ideas/IdeaVoice.h"
#include "OlvarApp/VoiceNotes/VoicePlayback.h"

#include "OlvarCore/Model/PlannerIdea.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class IdeasStore;
class QLabel;
class SavedVoiceRecorder;
class VoiceNotePlayer;
class VoiceTake;

// The voice-note block of the idea inspector: the idea's note with a player, and a new take that
// is attached to the idea as soon as it is finished, whether Stop or the limit ended it. The take
// (recording, attach, Retry) is the one voice take of every voice-note block.
class IdeaVoiceNote : public QWidget
{
    Q_OBJECT

public:
    IdeaVoiceNote(IdeasStore *store, PlannerIdea idea, VoicePlayback playback, SavedVoiceRecorder *recorder = nullptr,
                  QWidget *parent = nullptr);

    SavedVoiceRecorder *recorder() const;
    bool isAttaching() const;
    bool attachFailed() const;
    const std::optional<QString> &attachedURL() const { return m_attachedURL; }
    VoiceNotePlayer *player() const { return m_player; }

    void retry();

private:
    void attached();
    void refresh();

    QPointer<IdeasStore> m_store;
    PlannerIdea m_idea;
    VoicePlayback m_playback;
    VoiceTake *m_take;
    std::optional<QString> m_attachedURL;
    std::optional<qint64> m_attachedDuration;

    QWidget *m_microphoneOff;
    QWidget *m_recording;
    IdeaVoice::RecordingRow m_recordingLine;
    QWidget *m_attachingRow;
    QWidget *m_idle;
    VoiceNotePlayer *m_player = nullptr;
    QString m_playerURL;
    class PillButton *m_record;
    QWidget *m_failure;
    QWidget *m_retry;
};
