#pragma once

#include "OlvarApp/Ideas/IdeaVoice.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class SavedVoiceRecorder;
class VoiceNotePlayer;
class VoiceTake;

// The voice-note block of the new-idea sheet: Record, the running take with Stop, then the take
// with a player and "Discard & re-record"; the microphone notice when there is none to record
// from. The sheet reads the finished take and discards it once attached.
class IdeaVoiceTake : public QWidget
{
    Q_OBJECT

public:
    // Without a recorder, one on the microphone.
    explicit IdeaVoiceTake(SavedVoiceRecorder *recorder = nullptr, QWidget *parent = nullptr);

    SavedVoiceRecorder *recorder() const;
    // Ends a take under way and waits until its file is complete (or the take failed).
    QCoro::Task<void> finishTake();
    // A line under the block, e.g. why the take could not be attached; empty hides it.
    void setProblem(const QString &text);

private:
    void refresh();

    VoiceTake *m_voice;
    QWidget *m_microphoneOff;
    QWidget *m_recording;
    IdeaVoice::RecordingRow m_recordingLine;
    // The finished take: its player and "Discard & re-record".
    QWidget *m_take;
    VoiceNotePlayer *m_player = nullptr;
    QString m_playerPath;
    QWidget *m_record;
    QLabel *m_startFailed;
    QLabel *m_problem;
};
