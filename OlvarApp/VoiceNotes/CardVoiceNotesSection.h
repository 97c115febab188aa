#pragma once

#include "OlvarApp/VoiceNotes/VoicePlayback.h"
#include "OlvarApp/VoiceNotes/VoiceTake.h"

#include "OlvarCore/Model/CardVoiceNote.h"
#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarUI/Components/OAlert.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class AuthSession;
class CardVoiceNotesStore;
class QLabel;
class QVBoxLayout;
class SavedVoiceRecorder;

// A card's spoken notes: the saved notes with a player and a delete each, the record control, and
// the take whose upload failed, kept for Retry until it is dropped. The take itself (recording,
// upload, Retry) is the one voice take of every voice-note block.
class CardVoiceNotesSection : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        CardVoiceNotesStore *store = nullptr;
        PlannerCard card;
        int maxDuration = 300;
        VoicePlayback playback;
        // Made by the section when none is given (tests give one over a fake capture).
        SavedVoiceRecorder *recorder = nullptr;
    };

    using PendingVoice = VoiceTake::Kept;

    CardVoiceNotesSection(Inputs inputs, QWidget *parent = nullptr);
    // The section of the card inspector: the session's store, a 300-second limit, the
    // application's playback.
    static CardVoiceNotesSection *forSession(AuthSession *session, const PlannerCard &card, QWidget *parent);
    ~CardVoiceNotesSection() override;

    SavedVoiceRecorder *recorder() const { return m_take->recorder(); }
    const std::optional<QString> &saveError() const { return m_take->uploadError(); }
    const std::optional<PendingVoice> &pendingRetry() const { return m_take->kept(); }
    const std::optional<QString> &deleteError() const { return m_deleteError; }
    // The open "Delete voice note?" question, if any.
    OAlert *deleteConfirmation() const { return m_confirmation; }

    void record();
    void retry();
    void clearPendingRetry();
    void askToDelete(const CardVoiceNote &note);

private:
    void refresh();
    void rebuildRows();
    void showLoadFailure();
    void removeNote(CardVoiceNote note);
    QWidget *noteRow(const CardVoiceNote &note);
    QWidget *recordingCard();
    QWidget *failureBlock();

    CardVoiceNotesStore *m_store;
    PlannerCard m_card;
    int m_maxDuration;
    VoicePlayback m_playback;
    VoiceTake *m_take;
    std::optional<QString> m_deleteError;
    QPointer<OAlert> m_confirmation;

    QLabel *m_badge = nullptr;
    QLabel *m_loadFailure = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<CardVoiceNote> m_shownNotes;
    QHash<QString, QWidget *> m_rowWidgets;
    QWidget *m_saving = nullptr;
    QWidget *m_recording = nullptr;
    QWidget *m_recordingDot = nullptr;
    QLabel *m_timer = nullptr;
    QLabel *m_recordingLimit = nullptr;
    QWidget *m_recordButton = nullptr;
    QLabel *m_microphoneNotice = nullptr;
    QLabel *m_recordFailure = nullptr;
    QWidget *m_failureBlock = nullptr;
    QLabel *m_failureMessage = nullptr;
    QWidget *m_retryButton = nullptr;
    QWidget *m_discardKept = nullptr;
    QLabel *m_failureText = nullptr;
};
