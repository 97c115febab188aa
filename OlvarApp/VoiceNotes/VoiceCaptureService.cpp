#include "OlvarApp/VoiceNotes/VoiceCaptureService.h"

#include "Platform/VoiceAudio/VoiceCapture.h"
#include "OlvarApp/VoiceNotes/VoiceCaptureMessages.h"

#include <QDir>
#include <QFileInfo>

VoiceCaptureService::VoiceCaptureService(VoiceCapture *capture, const QString &folder, QObject *parent)
    : QObject(parent)
    , m_capture(capture)
    , m_folder(folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath())
{
    connect(m_capture, &VoiceCapture::soundStarted, this, [this] { answer("first-buffer"); });
    connect(m_capture, &VoiceCapture::finished, this, [this](const QString &writtenPath) {
        answer("saved", writtenPath);
        m_take = 0;
    });
    connect(m_capture, &VoiceCapture::failed, this, [this](const QString &reason) {
        answer("error", reason);
        m_take = 0;
    });
}

void VoiceCaptureService::answer(const char *word, const QString &text)
{
    if (m_take != 0)
        emit reply(VoiceCaptureMessage{word, m_take, text}.line());
}

QByteArray VoiceCaptureService::soundSystemReport() const
{
    // No microphone comes first: that is what the user is told when both are missing.
    const bool microphone = m_capture->hasMicrophone();
    const std::optional<QString> unavailable = microphone ? m_capture->unavailableReason() : std::nullopt;
    const char *word = !microphone ? "no-microphone" : unavailable ? "cannot-record" : "can-record";
    return VoiceCaptureMessage{word, 0, unavailable.value_or(QString())}.line();
}

void VoiceCaptureService::reportSoundSystem()
{
    m_lastReport = soundSystemReport();
    emit reply(m_lastReport);
}

void VoiceCaptureService::reportSoundSystemChange()
{
    if (soundSystemReport() != m_lastReport)
        reportSoundSystem();
}

void VoiceCaptureService::receive(const QByteArray &line)
{
    m_waiting.append(line);
    handleWaiting();
}

void VoiceCaptureService::endOfInput()
{
    m_waiting.append(std::nullopt);
    handleWaiting();
}

void VoiceCaptureService::handleWaiting()
{
    // Qt's media backend runs a nested event loop while it sets a recorder up or takes one apart,
    // and the program reads on in it: what it reads there waits for the line being handled, or
    // the capture would be set up or torn down under itself.
    if (m_handling)
        return;
    m_handling = true;
    while (!m_waiting.isEmpty()) {
        const std::optional<QByteArray> line = m_waiting.takeFirst();
        if (line) {
            handle(*line);
            continue;
        }
        // No one left to hand a take to: let go of the microphone.
        m_waiting.clear();
        m_take = 0;
        m_capture->abort();
        m_handling = false;
        emit inputEnded();
        return;
    }
    m_handling = false;
}

void VoiceCaptureService::handle(const QByteArray &line)
{
    const std::optional<VoiceCaptureMessage> message = VoiceCaptureMessage::parse(line);
    if (!message || message->take == 0)
        return;
    if (message->word == "start") {
        if (m_take != 0)
            m_capture->abort();
        m_take = message->take;
        if (!QDir::isAbsolutePath(message->text)) {
            answer("refused", QStringLiteral("no file to record into"));
            m_take = 0;
            return;
        }
        if (!mayWrite(message->text)) {
            answer("refused", QStringLiteral("the file is outside the voice folder"));
            m_take = 0;
            return;
        }
        if (const std::optional<QString> reason = m_capture->begin(message->text)) {
            // The last report said a take could start; the application reads why it could not
            // before the refusal, and tells the user as it would have at once.
            reportSoundSystem();
            answer("refused", *reason);
            m_take = 0;
        }
        return;
    }
    if (message->take != m_take)
        return;
    if (message->word == "stop") {
        m_capture->end();
    } else if (message->word == "abort") {
        m_take = 0;
        m_capture->abort();
    }
}

bool VoiceCaptureService::mayWrite(const QString &path) const
{
    // The folder the file would be in, as it really is (links followed), and a plain file name:
    // no "..", no link out of the folder.
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (m_folder.isEmpty() || folder != m_folder || file.fileName().isEmpty() || file.isSymLink())
        return false;
    return !file.exists() || file.isFile();
}
