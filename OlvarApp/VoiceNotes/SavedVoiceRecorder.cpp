#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"

#include "OlvarApp/VoiceNotes/ProcessVoiceCapture.h"
#include "OlvarApp/VoiceNotes/VoiceMediaLibrary.h"
#include "OlvarApp/VoiceNotes/VoiceTakeFolder.h"
#include "Platform/VoiceAudio/Mpeg4File.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcVoice)

namespace {
SavedVoiceRecorder::Clock steadyClock()
{
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}
// The application's capture program, which keeps the window free while a take starts; without it
// beside the program (a build run from elsewhere), the take is captured in this process.
VoiceCapture *applicationCapture()
{
    const QString program = ProcessVoiceCapture::installedProgram();
    if (program.isEmpty())
        return VoiceMediaLibrary::makeCapture();
    return new ProcessVoiceCapture(program);
}
} // namespace

SavedVoiceRecorder::SavedVoiceRecorder(QObject *parent)
    : SavedVoiceRecorder(nullptr, {}, parent)
{ }

SavedVoiceRecorder::SavedVoiceRecorder(VoiceCapture *capture, Clock clock, QObject *parent)
    : QObject(parent)
    , m_capture(capture ? capture : applicationCapture())
    , m_clock(clock ? std::move(clock) : steadyClock())
{
    m_capture->setParent(this);
    m_cap.setSingleShot(true);
    // A coarse timer may fire a little early, and a take cut at 1.5 s would read 1.
    m_cap.setTimerType(Qt::PreciseTimer);
    connect(&m_cap, &QTimer::timeout, this, &SavedVoiceRecorder::stop);
    m_finishing.setSingleShot(true);
    m_soundWait.setSingleShot(true);
    connect(&m_soundWait, &QTimer::timeout, this, &SavedVoiceRecorder::heardNothing);
    connect(&m_finishing, &QTimer::timeout, this,
            [this] { captureFailed(QStringLiteral("the recording didn't finish writing")); });
    connect(m_capture, &VoiceCapture::soundStarted, this, &SavedVoiceRecorder::soundStarted);
    connect(m_capture, &VoiceCapture::finished, this, &SavedVoiceRecorder::captureFinished);
    connect(m_capture, &VoiceCapture::failed, this, &SavedVoiceRecorder::captureFailed);
    connect(m_capture, &VoiceCapture::beginFailed, this, &SavedVoiceRecorder::captureRefused);
}

SavedVoiceRecorder::~SavedVoiceRecorder()
{
    // Gone mid-take: let go of the microphone and leave no file behind.
    m_capture->disconnect(this);
    if (m_isRecording || m_isFinishing)
        m_capture->abort();
    removeRecordingFile();
}

void SavedVoiceRecorder::setStarting(bool starting)
{
    if (m_isStarting == starting)
        return;
    m_isStarting = starting;
    emit isStartingChanged();
}

void SavedVoiceRecorder::soundStarted()
{
    // A capture may hear its first buffer before it has answered begin(); the take is under way
    // by then, as far as the capture is concerned.
    if (!m_isStarting)
        return;
    m_soundWait.stop();
    m_startedAt = m_clock();
    setStarting(false);
    m_cap.start(m_limit);
}

qint64 SavedVoiceRecorder::wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return 1;
    return std::max<qint64>(1, qint64(std::floor(seconds + 0.5)));
}

double SavedVoiceRecorder::elapsed() const
{
    if (!m_isRecording || !m_startedAt)
        return 0;
    return double(m_clock() - *m_startedAt) / 1000.0;
}

void SavedVoiceRecorder::setRecording(bool recording)
{
    if (m_isRecording == recording)
        return;
    m_isRecording = recording;
    emit isRecordingChanged();
}

void SavedVoiceRecorder::setFinishing(bool finishing)
{
    if (m_isFinishing == finishing)
        return;
    m_isFinishing = finishing;
    emit isFinishingChanged();
}

void SavedVoiceRecorder::setRecorded(const QString &path, double seconds)
{
    const qint64 duration = path.isEmpty() ? 0 : wholeSeconds(seconds);
    m_recordedSeconds = path.isEmpty() ? 0 : seconds;
    // Both fields hold their new values before anyone is told, so a take is never read half-made.
    const bool pathChanged = m_recordedPath != path;
    const bool durationChanged = m_recordedDuration != duration;
    m_recordedPath = path;
    m_recordedDuration = duration;
    if (pathChanged)
        emit recordedPathChanged();
    if (durationChanged)
        emit recordedDurationChanged();
}

void SavedVoiceRecorder::setFailure(std::optional<QString> reason)
{
    const bool failing = reason.has_value();
    if (m_failureReason != reason) {
        m_failureReason = std::move(reason);
        emit failureReasonChanged();
    }
    if (m_failed != failing) {
        m_failed = failing;
        emit failedChanged();
    }
}

void SavedVoiceRecorder::setPermissionDenied(bool denied)
{
    if (m_permissionDenied == denied)
        return;
    m_permissionDenied = denied;
    emit permissionDeniedChanged();
}

QString SavedVoiceRecorder::takeRecording()
{
    const QString path = m_recordedPath;
    m_filePath.clear();
    setRecorded(QString(), 0);
    return path;
}

void SavedVoiceRecorder::fail(const QString &reason)
{
    qCCritical(lcVoice).noquote() << QStringLiteral("recording failed: %1").arg(reason);
    setFailure(reason);
}

void SavedVoiceRecorder::start()
{
    if (m_isRecording || m_isFinishing)
        return;
    setFailure(std::nullopt);
    setPermissionDenied(false);
    if (!m_capture->hasMicrophone()) {
        refuseForNoMicrophone();
        return;
    }
    if (const std::optional<QString> reason = m_capture->unavailableReason()) {
        fail(*reason);
        return;
    }
    removeRecordingFile();
    setRecorded(QString(), 0);
    const QString path = VoiceTakeFolder::newTakePath();
    if (path.isEmpty()) {
        fail(QStringLiteral("couldn't make the folder for recordings"));
        return;
    }
    m_filePath = path;
    m_startedAt.reset();
    m_isStarting = true;
    if (const std::optional<QString> reason = m_capture->begin(path)) {
        m_isStarting = false;
        fail(startFailure(*reason));
        removeRecordingFile();
        return;
    }
    // Heard already while beginning: the clock runs from now.
    const bool heard = m_startedAt.has_value();
    m_isStarting = !heard;
    setRecording(true);
    if (!heard) {
        m_soundWait.start(m_soundPatience);
        emit isStartingChanged();
    }
}

void SavedVoiceRecorder::stop()
{
    if (!m_isRecording)
        return;
    if (m_isStarting) {
        // Stopped before any sound came: there is nothing to keep and nothing went wrong.
        discard();
        return;
    }
    m_cap.stop();
    m_soundWait.stop();
    setFinishing(true);
    setRecording(false);
    m_finishing.start(finishLimit);
    m_capture->end();
}

void SavedVoiceRecorder::captureFinished(const QString &writtenPath)
{
    if (!m_isFinishing)
        return;
    m_finishing.stop();
    // The capture may have named the file its own way; the take is always "<name>.m4a".
    if (!writtenPath.isEmpty() && QFileInfo(writtenPath) != QFileInfo(m_filePath)) {
        QFile::remove(m_filePath);
        QFile::rename(writtenPath, m_filePath);
    }
    setFinishing(false);
    if (!QFileInfo(m_filePath).isFile() || QFileInfo(m_filePath).size() == 0) {
        fail(QStringLiteral("the recording left no sound"));
        removeRecordingFile();
        return;
    }
    // The length is the sound's: what the file's track holds, however long the take was asked to run.
    const std::optional<double> seconds = Mpeg4File::soundSeconds(m_filePath);
    if (!seconds || *seconds <= 0) {
        fail(QStringLiteral("the recording left no sound"));
        removeRecordingFile();
        return;
    }
    setRecorded(m_filePath, *seconds);
    emit takeFinished();
}

void SavedVoiceRecorder::refuseForNoMicrophone()
{
    // One message: the notice that says how to connect or allow one.
    qCWarning(lcVoice) << "recording refused: no microphone is connected";
    setPermissionDenied(true);
}

void SavedVoiceRecorder::captureRefused(const QString &reason)
{
    if (!m_isRecording && !m_isFinishing)
        return;
    // A capture that finds out only once asked that no take can start here says so by then: the
    // user is told as when Record is refused at once.
    if (!m_capture->hasMicrophone()) {
        dropTake();
        refuseForNoMicrophone();
        return;
    }
    captureFailed(m_capture->unavailableReason().value_or(startFailure(reason)));
}

void SavedVoiceRecorder::captureFailed(const QString &reason)
{
    if (!m_isRecording && !m_isFinishing)
        return;
    dropTake();
    fail(reason);
}

void SavedVoiceRecorder::dropTake()
{
    m_cap.stop();
    m_soundWait.stop();
    m_finishing.stop();
    if (m_isRecording || m_isFinishing)
        m_capture->abort();
    setStarting(false);
    setRecording(false);
    setFinishing(false);
    removeRecordingFile();
}

void SavedVoiceRecorder::discard()
{
    dropTake();
    setRecorded(QString(), 0);
    m_startedAt.reset();
    setFailure(std::nullopt);
    setPermissionDenied(false);
}

void SavedVoiceRecorder::heardNothing()
{
    if (!m_isRecording || !m_isStarting)
        return;
    captureFailed(QStringLiteral("the microphone gave no sound"));
}

QString SavedVoiceRecorder::startFailure(const QString &reason)
{
    return QStringLiteral("start recording — ") + reason;
}

void SavedVoiceRecorder::removeTakeFiles(const QString &path)
{
    if (path.isEmpty())
        return;
    // Also whatever the capture wrote under the take's name with an extension of its own.
    const QFileInfo take(path);
    QDir folder = take.dir();
    for (const QString &name : folder.entryList({take.completeBaseName() + QStringLiteral("*")}, QDir::Files))
        folder.remove(name);
}

void SavedVoiceRecorder::removeRecordingFile()
{
    removeTakeFiles(m_filePath.isEmpty() ? m_recordedPath : m_filePath);
    m_filePath.clear();
    if (!m_recordedPath.isEmpty()) {
        m_recordedPath.clear();
        m_recordedSeconds = 0;
        emit recordedPathChanged();
    }
}
