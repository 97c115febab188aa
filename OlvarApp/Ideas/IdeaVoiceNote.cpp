/*
 * Plays an idea's voice note and records a new one, with VoiceTake holding the recording state and
 * the widget mirroring it. The buttons call the take, whose changed signal leads to refresh. Its
 * uploaded signal leads to attached, which reads the new address back from the store and then
 * refreshes. refresh shows one of four blocks: the microphone notice, the recording row, the
 * attaching line, or the idle block with player, record button and failure row.
 */
#include "OlvarApp/Ideas/IdeaVoiceNote.h"

#include "OlvarApp/SectionLook/InspectorPills.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/Ideas/IdeaVoice.h"
#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"
#include "OlvarApp/VoiceNotes/VoiceControls.h"
#include "OlvarApp/VoiceNotes/VoiceNotePlayer.h"
#include "OlvarApp/VoiceNotes/VoiceTake.h"

#include "OlvarData/Ideas/IdeasStore.h"

#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A take attached to the idea through the store.
QCoro::Task<WriteOutcome> ideaVoiceUpload(QPointer<IdeasStore> store, PlannerIdea idea, QString path, qint64 duration)
{
    // The task may start after the store has been destroyed; the QPointer is null by then and the
    // upload ends as refused.
    if (!store)
        co_return WriteOutcome::refused(QString());
    // The idea and the path were passed by value and live in the coroutine's frame, so they last
    // through the suspension even if the widget goes away.
    co_return co_await store->attachVoiceNote(idea, path, duration);
}

} // namespace

// The attached address and duration are read from m_idea because the parameter has already been
// moved from; m_idea must therefore be declared before them in the class. The body creates each
// block once, and refresh later only switches their visibility, apart from the player.
IdeaVoiceNote::IdeaVoiceNote(IdeasStore *store, PlannerIdea idea, VoicePlayback playback, SavedVoiceRecorder *recorder,
                             QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_idea(std::move(idea))
    , m_playback(std::move(playback))
    , m_take(new VoiceTake(recorder, this))
    , m_attachedURL(m_idea.voiceUrl)
    , m_attachedDuration(m_idea.voiceDurationSeconds)
{
    setObjectName(QStringLiteral("ideaVoiceNote"));
    // Captures copies instead of this, so a running upload does not reach into the widget. The
    // idea it sends is the one given at construction.
    m_take->setUpload([store = m_store, idea = m_idea](QString path, qint64 duration) {
        return ideaVoiceUpload(store, idea, std::move(path), duration);
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_microphoneOff = new QWidget(this);
    IdeaVoice::fillMicrophoneNotice(m_microphoneOff, 0);
    column->addWidget(m_microphoneOff);

    m_recording = new QWidget(this);
    m_recording->setObjectName(QStringLiteral("ideaRecordingRow"));
    m_recordingLine = IdeaVoice::fillRecordingRow(m_recording, QMargins(0, 0, 0, 0), m_take);
    column->addWidget(m_recording);

    m_attachingRow = InspectorStyle::label(QStringLiteral("Attaching voice note…"), OFont::callout(),
                                           OColors::inkSecondary, this);
    m_attachingRow->setObjectName(QStringLiteral("ideaAttachingVoice"));
    column->addWidget(m_attachingRow);

    m_idle = new QWidget(this);
    auto *idle = new QVBoxLayout(m_idle);
    idle->setContentsMargins(0, 0, 0, 0);
    idle->setSpacing(8);
    m_record = new PillButton({PillButton::Kind::Action, QStringLiteral("mic.fill"), std::nullopt,
                               QStringLiteral("Record voice note"), OColorRef(OColors::ink), true},
                              m_idle);
    m_record->setObjectName(QStringLiteral("ideaRecordVoiceNote"));
    connect(m_record, &QAbstractButton::clicked, m_take, &VoiceTake::record);
    idle->addWidget(m_record);
    // Being a child of the idle block, the failure row disappears with it while a new take is
    // recorded or attached.
    m_failure = new QWidget(m_idle);
    m_failure->setObjectName(QStringLiteral("ideaVoiceAttachFailed"));
    auto *failure = new QHBoxLayout(m_failure);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(8);
    failure->addWidget(InspectorStyle::label(QStringLiteral("Couldn't attach the recording."),
                                             InspectorStyle::weighted(OFont::caption(), QFont::DemiBold),
                                             OColors::priorityHigh, m_failure));
    OCapsuleButton *retry = VoiceControls::quietTextButton(QStringLiteral("Retry"), OColors::ink, 0, m_failure);
    retry->setObjectName(QStringLiteral("ideaRetryVoice"));
    connect(retry, &QAbstractButton::clicked, m_take, &VoiceTake::retry);
    m_retry = retry;
    failure->addWidget(retry);
    failure->addStretch();
    idle->addWidget(m_failure);
    column->addWidget(m_idle);
    column->addStretch();

    connect(m_take, &VoiceTake::changed, this, &IdeaVoiceNote::refresh);
    connect(m_take, &VoiceTake::uploaded, this, &IdeaVoiceNote::attached);
    // Sets the first visibility of the blocks and creates the player for a note the idea already
    // has. It must come last, as refresh touches the widgets built above.
    refresh();
}

SavedVoiceRecorder *IdeaVoiceNote::recorder() const
{
    return m_take->recorder();
}

bool IdeaVoiceNote::isAttaching() const
{
    return m_take->isUploading();
}

bool IdeaVoiceNote::attachFailed() const
{
    // A kept recording counts as failed only while no upload runs, so a retry clears the failure
    // until it ends.
    return !m_take->isUploading() && m_take->kept().has_value();
}

void IdeaVoiceNote::retry()
{
    m_take->retry();
}

void IdeaVoiceNote::attached()
{
    if (!m_store)
        return;
    // Looks the idea up by id, since m_idea still holds the values from construction. If the store
    // no longer lists it, the previous address and duration stay.
    for (const PlannerIdea &each : m_store->ideas()) {
        if (each.id == m_idea.id) {
            m_attachedURL = each.voiceUrl;
            m_attachedDuration = each.voiceDurationSeconds;
            break;
        }
    }
    refresh();
}

void IdeaVoiceNote::refresh()
{
    // The states are ranked so that exactly one block shows: denied, then recording, then
    // attaching, then idle. If permission is denied during an upload, for instance, only the
    // notice is visible.
    const bool denied = m_take->recorder()->permissionDenied();
    const bool recording = !denied && m_take->isRunning();
    const bool attaching = !denied && !recording && m_take->isUploading();
    m_microphoneOff->setVisible(denied);
    m_recording->setVisible(recording);
    m_attachingRow->setVisible(attaching);
    m_idle->setVisible(!denied && !recording && !attaching);
    m_failure->setVisible(attachFailed());
    m_retry->setVisible(m_take->kept().has_value());
    // The caption follows the attached address, so the first successful attach can turn "Record"
    // into "Replace" without rebuilding the button.
    m_record->setLook({PillButton::Kind::Action, QStringLiteral("mic.fill"), std::nullopt,
                       m_attachedURL ? QStringLiteral("Replace voice note") : QStringLiteral("Record voice note"),
                       OColorRef(OColors::ink), true});
    if (recording)
        m_recordingLine.show(*m_take);
    // Another address gets a fresh player.
    const QString url = m_attachedURL.value_or(QString());
    // refresh runs at each change of the take, so the player is kept while the address is the
    // same; rebuilding it each time would cut off playback. A new duration alone does not replace
    // it either.
    if (url != m_playerURL) {
        delete m_player;
        // Cleared because the new address may be empty or invalid, in which case no player takes
        // its place.
        m_player = nullptr;
        // Remembered before the address is checked, so an invalid one is not tried again at every
        // refresh.
        m_playerURL = url;
        const QUrl address(url, QUrl::StrictMode);
        if (!url.isEmpty() && address.isValid()) {
            m_player = new VoiceNotePlayer(address, m_attachedDuration.value_or(0), m_playback, m_idle);
            // The cast relies on the constructor giving m_idle a QVBoxLayout. Index 0 puts the
            // player above the record button.
            static_cast<QVBoxLayout *>(m_idle->layout())->insertWidget(0, m_player);
        }
    }
}
