/*
 * Shows one voice take in one of four states: the microphone notice, the running recording, the
 * finished take or the record button. The constructor builds all four blocks up front, and
 * refresh() picks the visible one from what VoiceTake and its recorder report. Button clicks go
 * straight to VoiceTake, whose changed signal leads back to refresh(), so no click handler
 * switches blocks itself. Only the player is made on demand, one for each recorded file.
 */
#include "OlvarApp/Ideas/IdeaVoiceTake.h"

#include "OlvarApp/SectionLook/InspectorPills.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/Ideas/IdeaVoice.h"
#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"
#include "OlvarApp/VoiceNotes/VoiceControls.h"
#include "OlvarApp/VoiceNotes/VoiceNotePlayer.h"
#include "OlvarApp/VoiceNotes/VoicePlayback.h"
#include "OlvarApp/VoiceNotes/VoiceTake.h"

#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

IdeaVoiceTake::IdeaVoiceTake(SavedVoiceRecorder *recorder, QWidget *parent)
    : QWidget(parent)
    , m_voice(new VoiceTake(recorder, this))
{
    setObjectName(QStringLiteral("ideaVoiceTake"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_microphoneOff = new InspectorBox(12, this);
    IdeaVoice::fillMicrophoneNotice(m_microphoneOff, 12);
    column->addWidget(m_microphoneOff);

    m_recording = new InspectorBox(12, this);
    m_recording->setObjectName(QStringLiteral("ideaRecordingRow"));
    // The returned row is kept so that refresh() can update it while a take runs.
    m_recordingLine = IdeaVoice::fillRecordingRow(m_recording, QMargins(12, 12, 12, 12), m_voice);
    column->addWidget(m_recording);

    m_take = new QWidget(this);
    auto *take = new QVBoxLayout(m_take);
    take->setContentsMargins(0, 0, 0, 0);
    take->setSpacing(8);
    auto *again = VoiceControls::quietTextButton(QStringLiteral("Discard & re-record"), OColors::inkSecondary, 0, m_take);
    again->setObjectName(QStringLiteral("ideaDiscardTake"));
    connect(again, &QAbstractButton::clicked, m_voice, &VoiceTake::discard);
    take->addWidget(again, 0, Qt::AlignLeft);
    column->addWidget(m_take);

    auto *record = new PillButton({PillButton::Kind::Action, QStringLiteral("mic.fill"), std::nullopt,
                                   QStringLiteral("Record voice note"), OColorRef(OColors::ink), true},
                                  this);
    record->setObjectName(QStringLiteral("ideaRecordVoiceNote"));
    connect(record, &QAbstractButton::clicked, m_voice, &VoiceTake::record);
    m_record = record;
    column->addWidget(record);

    QFont strong = InspectorStyle::weighted(OFont::caption(), QFont::DemiBold);
    m_startFailed = InspectorStyle::label(QStringLiteral("Couldn't start recording. Please try again."), strong,
                                          OColors::priorityHigh, this);
    column->addWidget(m_startFailed);
    m_problem = InspectorStyle::label(QString(), strong, OColors::priorityHigh, this);
    m_problem->setObjectName(QStringLiteral("ideaVoiceProblem"));
    m_problem->setWordWrap(true);
    column->addWidget(m_problem);

    connect(m_voice, &VoiceTake::changed, this, &IdeaVoiceTake::refresh);
    // Comes last because it touches every widget made above; it also hides the blocks that don't
    // apply yet.
    refresh();
}

SavedVoiceRecorder *IdeaVoiceTake::recorder() const
{
    return m_voice->recorder();
}

// A message outlasts state changes: refresh() hides an empty line but never clears a text, so the
// caller has to pass an empty one.
void IdeaVoiceTake::setProblem(const QString &text)
{
    m_problem->setText(text);
    m_problem->setVisible(!text.isEmpty());
}

QCoro::Task<void> IdeaVoiceTake::finishTake()
{
    // Not a coroutine itself: the caller awaits VoiceTake's own task.
    return m_voice->finish();
}

void IdeaVoiceTake::refresh()
{
    const SavedVoiceRecorder *recorder = m_voice->recorder();
    // Each state rules out the ones after it, so at most one block shows. A denied microphone
    // hides even a take that is already recorded.
    const bool denied = recorder->permissionDenied();
    const bool recording = !denied && m_voice->isRunning();
    const bool hasTake = !denied && !recording && recorder->hasRecording();
    m_microphoneOff->setVisible(denied);
    m_recording->setVisible(recording);
    m_take->setVisible(hasTake);
    m_record->setVisible(!denied && !recording && !hasTake);
    // isVisibleTo() asks whether the button would show if this block did. isVisible() would be
    // false while the block is still off screen, as in the constructor's pass.
    m_startFailed->setVisible(m_record->isVisibleTo(this) && recorder->failed());
    if (m_problem->text().isEmpty())
        m_problem->hide();
    if (recording)
        m_recordingLine.show(*m_voice);
    // A new take gets a new player.
    const QString path = hasTake ? recorder->recordedPath() : QString();
    // Comparing paths keeps the same player through repeated changed signals for one take.
    // m_player is null exactly when m_playerPath is empty, so a discarded take also removes its
    // player.
    if (path != m_playerPath) {
        delete m_player;
        m_player = nullptr;
        m_playerPath = path;
        if (!path.isEmpty()) {
            m_player = new VoiceNotePlayer(QUrl::fromLocalFile(path), recorder->recordedDuration(),
                                           VoicePlayback::application(nullptr), m_take);
            static_cast<QVBoxLayout *>(m_take->layout())->insertWidget(0, m_player);
        }
    }
}
