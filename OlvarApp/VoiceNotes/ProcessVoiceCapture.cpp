#include "OlvarApp/VoiceNotes/ProcessVoiceCapture.h"

#include "OlvarApp/VoiceNotes/QtVoiceCapture.h"
#include "OlvarApp/VoiceNotes/VoiceCaptureMessages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

ProcessVoiceCapture::ProcessVoiceCapture(const QString &program, QObject *parent)
    : VoiceCapture(parent)
{
    m_program.setProgram(program);
    // The program's own warnings belong in the application's log.
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_program, &QProcess::readyReadStandardOutput, this, &ProcessVoiceCapture::readAnswers);
    connect(&m_program, &QProcess::finished, this, [this] { programEnded(false); });
    connect(&m_program, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            programEnded(true);
    });
    // The sound system and the codec list come up on first use, which takes a good part of a second
    // on a busy machine: let that be when the block that records opens, not when Record is pressed.
    QTimer::singleShot(0, this, [this] {
        startProgram();
        QtVoiceCapture::bringUpSoundSystem();
    });
}

ProcessVoiceCapture::~ProcessVoiceCapture()
{
    m_program.disconnect(this);
    if (m_program.state() == QProcess::NotRunning)
        return;
    // Nothing of a take is wanted once its capture is gone; ending the program lets go of the
    // microphone with it.
    m_program.kill();
    m_program.waitForFinished(1000);
}

QString ProcessVoiceCapture::installedProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/olvar-voice-capture");
    return QFileInfo(beside).isExecutable() ? beside : QString();
}

void ProcessVoiceCapture::startProgram()
{
    if (m_program.state() == QProcess::NotRunning)
        m_program.start();
}

bool ProcessVoiceCapture::hasMicrophone() const
{
    return QtVoiceCapture::microphoneConnected();
}

std::optional<QString> ProcessVoiceCapture::unavailableReason() const
{
    return QtVoiceCapture::missingEncoderReason();
}

void ProcessVoiceCapture::send(const char *word, const QString &text)
{
    m_program.write(VoiceCaptureMessage{word, m_take, text}.line());
}

std::optional<QString> ProcessVoiceCapture::begin(const QString &filePath)
{
    // A program that stopped since is started again; what is written meanwhile waits for it.
    startProgram();
    if (m_program.state() == QProcess::NotRunning)
        return notStartedReason();
    ++m_take;
    m_live = true;
    send("start", filePath);
    return std::nullopt;
}

void ProcessVoiceCapture::end()
{
    if (m_live)
        send("stop");
}

void ProcessVoiceCapture::abort()
{
    if (!m_live)
        return;
    m_live = false;
    send("abort");
}

void ProcessVoiceCapture::readAnswers()
{
    while (m_program.canReadLine()) {
        const std::optional<VoiceCaptureMessage> answer = VoiceCaptureMessage::parse(m_program.readLine());
        if (!answer || !m_live || answer->take != m_take)
            continue;
        if (answer->word == "first-buffer") {
            emit soundStarted();
        } else if (answer->word == "saved") {
            m_live = false;
            emit finished(answer->text);
        } else if (answer->word == "error") {
            m_live = false;
            emit failed(answer->text);
        } else if (answer->word == "refused") {
            m_live = false;
            emit beginFailed(answer->text);
        }
    }
}

QString ProcessVoiceCapture::notStartedReason()
{
    return QStringLiteral("couldn't start the recording program");
}

void ProcessVoiceCapture::programEnded(bool neverStarted)
{
    if (!m_live)
        return;
    m_live = false;
    if (neverStarted)
        emit beginFailed(notStartedReason());
    else
        emit failed(QStringLiteral("the recording program stopped"));
}
