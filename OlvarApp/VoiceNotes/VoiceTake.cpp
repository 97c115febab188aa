/*
 * Takes a recording from the recorder to the upload, and keeps its file for another try when the
 * upload fails. Recorder signals drive the flow: state changes start or stop the clock, and a
 * finished take is pulled out and sent at once when an upload is set. m_kept and m_uploadingPath
 * together settle who deletes a file: a kept one goes with this object or the next take, but one
 * being sent is left to the upload's coroutine.
 */
#include "OlvarApp/VoiceNotes/VoiceTake.h"

#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"
#include "OlvarApp/VoiceNotes/VoiceNoteRow.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace {
// How often a running take's clock moves on, wherever it shows.
constexpr std::chrono::milliseconds voiceTakeClockCadence{200};
} // namespace

VoiceTake::VoiceTake(SavedVoiceRecorder *recorder, QObject *parent)
    : QObject(parent)
    , m_recorder(recorder ? recorder : new SavedVoiceRecorder(this))
{
    // A recorder handed in becomes a child as well, so it dies with this object whoever made it.
    m_recorder->setParent(this);
    m_clock.setInterval(voiceTakeClockCadence);
    connect(&m_clock, &QTimer::timeout, this, &VoiceTake::changed);
    for (const auto signal : {&SavedVoiceRecorder::isRecordingChanged, &SavedVoiceRecorder::isStartingChanged,
                              &SavedVoiceRecorder::isFinishingChanged, &SavedVoiceRecorder::recordedPathChanged,
                              &SavedVoiceRecorder::failedChanged, &SavedVoiceRecorder::failureReasonChanged,
                              &SavedVoiceRecorder::permissionDeniedChanged})
        connect(m_recorder, signal, this, &VoiceTake::followClock);
    // Stop and the limit alike: a finished take is uploaded at once, when there is an upload.
    connect(m_recorder, &SavedVoiceRecorder::takeFinished, this, [this] {
        if (!m_upload)
            return;
        const qint64 duration = m_recorder->recordedDuration();
        const QString path = m_recorder->takeRecording();
        if (!path.isEmpty())
            upload(path, duration);
    });
}

VoiceTake::~VoiceTake()
{
    // The recorder, a child, throws its own take away. A kept take goes too, unless its upload is
    // still under way: the upload deletes it once answered.
    if (m_kept && m_kept->path != m_uploadingPath)
        QFile::remove(m_kept->path);
}

bool VoiceTake::isRunning() const
{
    return m_recorder->isRecording() || m_recorder->isFinishing();
}

QString VoiceTake::clockText(std::optional<double> limit) const
{
    if (m_recorder->isStarting())
        return QStringLiteral("Getting ready…");
    const double elapsed = m_recorder->elapsed();
    // With a limit of 60, an elapsed time of 61.2 shows 1:00, not 1:01.
    return VoiceNoteRow::timeText(limit ? std::min(elapsed, *limit) : elapsed);
}

void VoiceTake::followClock()
{
    if (m_recorder->isRecording())
        m_clock.start();
    else
        m_clock.stop();
    emit changed();
}

void VoiceTake::record()
{
    dropKept();
    m_recorder->start();
}

void VoiceTake::stop()
{
    m_recorder->stop();
}

void VoiceTake::discard()
{
    m_recorder->discard();
}

QCoro::Task<void> VoiceTake::finish()
{
    // After the wait only this local guarded pointer is used, as the recorder may have been
    // destroyed meanwhile. The loop asks again because the signal tells of a change, not of its
    // direction.
    QPointer<SavedVoiceRecorder> recorder(m_recorder);
    recorder->stop();
    while (recorder && recorder->isFinishing())
        co_await qCoro(recorder.data(), &SavedVoiceRecorder::isFinishingChanged);
}

void VoiceTake::retry()
{
    if (!m_kept || m_uploading)
        return;
    upload(m_kept->path, m_kept->duration);
}

void VoiceTake::dropKept()
{
    if (!m_kept && !m_uploadError)
        return;
    if (m_kept && m_kept->path != m_uploadingPath)
        QFile::remove(m_kept->path);
    m_kept.reset();
    m_uploadError.reset();
    emit changed();
}

void VoiceTake::upload(QString path, qint64 duration)
{
    // On a retry the path is the kept one, so the take and its error stay until the answer comes.
    // A new take pushes out an older kept one.
    if (!m_kept || m_kept->path != path)
        dropKept();
    m_uploading = true;
    m_uploadingPath = path;
    emit changed();
    // The lambda captures nothing because its closure is gone once this method returns; parameters
    // are copied into the coroutine and live as long as it does.
    auto run = [](QPointer<VoiceTake> self, Upload send, QString path, qint64 duration) -> QCoro::Task<void> {
        const WriteOutcome stored = co_await send(path, duration);
        if (!self || stored) {
            // Done, or nobody is left to retry.
            QFile::remove(path);
        }
        if (!self)
            co_return;
        self->m_uploading = false;
        self->m_uploadingPath.clear();
        if (stored) {
            self->m_kept.reset();
            self->m_uploadError.reset();
        } else {
            // The file is still on disk here, so retry can send the same path with the same
            // length.
            self->m_kept = Kept{path, duration};
            self->m_uploadError = stored.refusal();
        }
        emit self->changed();
        if (stored)
            emit self->uploaded();
    };
    // QCoro starts the task at once and lets it run on when the returned object is dropped, so
    // nothing has to hold it.
    run(QPointer<VoiceTake>(this), m_upload, path, duration);
}
