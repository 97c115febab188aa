#include "OlvarApp/Ideas/IdeaVoiceNote.h"

#include "OlvarApp/SectionLook/InspectorPills.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/Ideas/IdeaVoice.h"
#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"
#include "OlvarApp/VoiceNotes/VoiceControls.h"
#include "OlvarApp/VoiceNotes/VoiceNotePlayer.h"

#include "OlvarData/Ideas/IdeasStore.h"

#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

IdeaVoiceNote::IdeaVoiceNote(IdeasStore *store, PlannerIdea idea, VoicePlayback playback, SavedVoiceRecorder *recorder,
                             QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_idea(std::move(idea))
    , m_playback(std::move(playback))
    , m_recorder(recorder ? recorder : new SavedVoiceRecorder(this))
    , m_attachedURL(m_idea.voiceUrl)
    , m_attachedDuration(m_idea.voiceDurationSeconds)
{
    setObjectName(QStringLiteral("ideaVoiceNote"));
    m_recorder->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_microphoneOff = new QWidget(this);
    IdeaVoice::fillMicrophoneNotice(m_microphoneOff, 0);
    column->addWidget(m_microphoneOff);

    m_recording = new QWidget(this);
    m_recording->setObjectName(QStringLiteral("ideaRecordingRow"));
    m_timer = IdeaVoice::fillRecordingRow(m_recording, QMargins(0, 0, 0, 0), m_recorder);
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
                               QStringLiteral("Record voice note"), OColorRef(OColors::ink)},
                              m_idle);
    m_record->setObjectName(QStringLiteral("ideaRecordVoiceNote"));
    connect(m_record, &QAbstractButton::clicked, m_recorder, &SavedVoiceRecorder::start);
    idle->addWidget(m_record, 0, Qt::AlignLeft);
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
    connect(retry, &QAbstractButton::clicked, this, &IdeaVoiceNote::retry);
    m_retry = retry;
    failure->addWidget(retry);
    failure->addStretch();
    idle->addWidget(m_failure);
    column->addWidget(m_idle);
    column->addStretch();

    m_tick.setInterval(VoiceControls::clockCadence);
    connect(&m_tick, &QTimer::timeout, this, &IdeaVoiceNote::refresh);
    for (const auto signal : {&SavedVoiceRecorder::isRecordingChanged, &SavedVoiceRecorder::isStartingChanged,
                              &SavedVoiceRecorder::isFinishingChanged,
                              &SavedVoiceRecorder::permissionDeniedChanged})
        connect(m_recorder, signal, this, &IdeaVoiceNote::refresh);
    // Stop and the limit alike: a finished take is attached at once.
    connect(m_recorder, &SavedVoiceRecorder::takeFinished, this, [this] {
        const qint64 duration = m_recorder->recordedDuration();
        const QString path = m_recorder->takeRecording();
        if (!path.isEmpty())
            attach(path, duration);
    });
    refresh();
}

IdeaVoiceNote::~IdeaVoiceNote()
{
    // The recorder, a child, throws its own take away.
    if (!m_attaching && !m_keptPath.isEmpty())
        QFile::remove(m_keptPath);
}

void IdeaVoiceNote::retry()
{
    if (m_attaching || m_keptPath.isEmpty())
        return;
    attach(m_keptPath, m_keptDuration);
}

void IdeaVoiceNote::attach(QString path, qint64 duration)
{
    if (!m_store) {
        QFile::remove(path);
        return;
    }
    if (!m_keptPath.isEmpty() && m_keptPath != path)
        QFile::remove(m_keptPath);
    m_keptPath.clear();
    m_attaching = true;
    m_attachFailed = false;
    refresh();
    auto run = [](QPointer<IdeaVoiceNote> self, QPointer<IdeasStore> store, PlannerIdea idea, QString path,
                  qint64 duration) -> QCoro::Task<void> {
        const WriteOutcome attached = co_await store->attachVoiceNote(idea, path, duration);
        if (!self || attached)
            QFile::remove(path); // done, or nobody is left to retry
        if (!self)
            co_return;
        self->m_attaching = false;
        if (attached) {
            for (const PlannerIdea &each : store ? store->ideas() : QList<PlannerIdea>()) {
                if (each.id == idea.id) {
                    self->m_attachedURL = each.voiceUrl;
                    self->m_attachedDuration = each.voiceDurationSeconds;
                    break;
                }
            }
        } else {
            self->m_attachFailed = true;
            self->m_keptPath = path;
            self->m_keptDuration = duration;
        }
        self->refresh();
    };
    run(QPointer<IdeaVoiceNote>(this), m_store, m_idea, path, duration);
}

void IdeaVoiceNote::refresh()
{
    const bool denied = m_recorder->permissionDenied();
    const bool recording = !denied && (m_recorder->isRecording() || m_recorder->isFinishing());
    const bool attaching = !denied && !recording && m_attaching;
    m_microphoneOff->setVisible(denied);
    m_recording->setVisible(recording);
    m_attachingRow->setVisible(attaching);
    m_idle->setVisible(!denied && !recording && !attaching);
    m_failure->setVisible(m_attachFailed);
    m_retry->setVisible(!m_keptPath.isEmpty());
    m_record->setLook({PillButton::Kind::Action, QStringLiteral("mic.fill"), std::nullopt,
                       m_attachedURL ? QStringLiteral("Replace voice note") : QStringLiteral("Record voice note"),
                       OColorRef(OColors::ink)});
    if (recording) {
        m_timer->setText(VoiceControls::takeClock(*m_recorder));
        if (!m_tick.isActive())
            m_tick.start();
    } else {
        m_tick.stop();
    }
    // Another address gets a fresh player.
    const QString url = m_attachedURL.value_or(QString());
    if (url != m_playerURL) {
        delete m_player;
        m_player = nullptr;
        m_playerURL = url;
        const QUrl address(url, QUrl::StrictMode);
        if (!url.isEmpty() && address.isValid()) {
            m_player = new VoiceNotePlayer(address, m_attachedDuration.value_or(0), m_playback, m_idle);
            static_cast<QVBoxLayout *>(m_idle->layout())->insertWidget(0, m_player);
        }
    }
}
