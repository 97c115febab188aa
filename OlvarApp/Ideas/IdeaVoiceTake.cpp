#include "OlvarApp/Ideas/IdeaVoiceTake.h"

#include "OlvarApp/SectionLook/InspectorPills.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/Ideas/IdeaVoice.h"
#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"
#include "OlvarApp/VoiceNotes/VoiceControls.h"
#include "OlvarApp/VoiceNotes/VoiceNotePlayer.h"
#include "OlvarApp/VoiceNotes/VoicePlayback.h"

#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

IdeaVoiceTake::IdeaVoiceTake(SavedVoiceRecorder *recorder, QWidget *parent)
    : QWidget(parent)
    , m_recorder(recorder ? recorder : new SavedVoiceRecorder(this))
{
    setObjectName(QStringLiteral("ideaVoiceTake"));
    m_recorder->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_microphoneOff = new InspectorBox(12, this);
    IdeaVoice::fillMicrophoneNotice(m_microphoneOff, 12);
    column->addWidget(m_microphoneOff);

    m_recording = new InspectorBox(12, this);
    m_recording->setObjectName(QStringLiteral("ideaRecordingRow"));
    m_timer = IdeaVoice::fillRecordingRow(m_recording, QMargins(12, 12, 12, 12), m_recorder);
    column->addWidget(m_recording);

    m_take = new QWidget(this);
    auto *take = new QVBoxLayout(m_take);
    take->setContentsMargins(0, 0, 0, 0);
    take->setSpacing(8);
    auto *again = VoiceControls::quietTextButton(QStringLiteral("Discard & re-record"), OColors::inkSecondary, 0, m_take);
    again->setObjectName(QStringLiteral("ideaDiscardTake"));
    connect(again, &QAbstractButton::clicked, m_recorder, &SavedVoiceRecorder::discard);
    take->addWidget(again, 0, Qt::AlignLeft);
    column->addWidget(m_take);

    auto *record = new PillButton({PillButton::Kind::Action, QStringLiteral("mic.fill"), std::nullopt,
                                   QStringLiteral("Record voice note"), OColorRef(OColors::ink)},
                                  this);
    record->setObjectName(QStringLiteral("ideaRecordVoiceNote"));
    connect(record, &QAbstractButton::clicked, m_recorder, &SavedVoiceRecorder::start);
    m_record = record;
    column->addWidget(record, 0, Qt::AlignLeft);

    QFont strong = InspectorStyle::weighted(OFont::caption(), QFont::DemiBold);
    m_startFailed = InspectorStyle::label(QStringLiteral("Couldn't start recording. Please try again."), strong,
                                          OColors::priorityHigh, this);
    column->addWidget(m_startFailed);
    m_problem = InspectorStyle::label(QString(), strong, OColors::priorityHigh, this);
    m_problem->setObjectName(QStringLiteral("ideaVoiceProblem"));
    m_problem->setWordWrap(true);
    column->addWidget(m_problem);

    m_tick.setInterval(VoiceControls::clockCadence);
    connect(&m_tick, &QTimer::timeout, this, &IdeaVoiceTake::refresh);
    for (const auto signal : {&SavedVoiceRecorder::isRecordingChanged, &SavedVoiceRecorder::isStartingChanged,
                              &SavedVoiceRecorder::isFinishingChanged,
                              &SavedVoiceRecorder::recordedPathChanged, &SavedVoiceRecorder::failedChanged,
                              &SavedVoiceRecorder::permissionDeniedChanged})
        connect(m_recorder, signal, this, &IdeaVoiceTake::refresh);
    refresh();
}

void IdeaVoiceTake::setProblem(const QString &text)
{
    m_problem->setText(text);
    m_problem->setVisible(!text.isEmpty());
}

QCoro::Task<void> IdeaVoiceTake::finishTake()
{
    QPointer<SavedVoiceRecorder> recorder(m_recorder);
    recorder->stop();
    while (recorder && recorder->isFinishing())
        co_await qCoro(recorder.data(), &SavedVoiceRecorder::isFinishingChanged);
}

void IdeaVoiceTake::refresh()
{
    const bool denied = m_recorder->permissionDenied();
    const bool recording = !denied && (m_recorder->isRecording() || m_recorder->isFinishing());
    const bool hasTake = !denied && !recording && m_recorder->hasRecording();
    m_microphoneOff->setVisible(denied);
    m_recording->setVisible(recording);
    m_take->setVisible(hasTake);
    m_record->setVisible(!denied && !recording && !hasTake);
    m_startFailed->setVisible(m_record->isVisibleTo(this) && m_recorder->failed());
    if (m_problem->text().isEmpty())
        m_problem->hide();
    if (recording) {
        m_timer->setText(VoiceControls::takeClock(*m_recorder));
        if (!m_tick.isActive())
            m_tick.start();
    } else {
        m_tick.stop();
    }
    // A new take gets a new player.
    const QString path = hasTake ? m_recorder->recordedPath() : QString();
    if (path != m_playerPath) {
        delete m_player;
        m_player = nullptr;
        m_playerPath = path;
        if (!path.isEmpty()) {
            m_player = new VoiceNotePlayer(QUrl::fromLocalFile(path), m_recorder->recordedDuration(),
                                           VoicePlayback::application(nullptr), m_take);
            static_cast<QVBoxLayout *>(m_take->layout())->insertWidget(0, m_player);
        }
    }
}
