#include "OlvarApp/VoiceNotes/ProcessVoiceCapture.h"

#include "OlvarApp/VoiceNotes/VoiceCaptureMessages.h"
#include "OlvarApp/VoiceNotes/VoiceTakeFolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

// A capture program started ahead for the next block that records, so that its first take does
// not wait for a program to start: the program, Qt and GStreamer take a good part of a second
// to come up, more on a busy machine. Ready, it holds no stream from the microphone.
QPointer<QProcess> &spareProgram()
{
    static QPointer<QProcess> spare;
    return spare;
}

QProcess *newProgram(const QString &program, QObject *parent)
{
    auto *process = new QProcess(parent);
    process->setProgram(program);
    // It records only into the take folder.
    process->setArguments({VoiceTakeFolder::path()});
    // The program's own warnings belong in the application's log.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    return process;
}

// A program left to the application ends before it does, so none is left running or is torn
// down mid-run (which Qt warns of on the terminal).
void endWithTheApplication(QProcess *process, QCoreApplication *application)
{
    QObject::connect(application, &QCoreApplication::aboutToQuit, process, [process] {
        process->kill();
        process->waitForFinished(1000);
    });
}

// The spare, when one of this program and folder is running; it is the caller's from then on.
QProcess *takeSpare(const QString &program, QObject *parent)
{
    QProcess *spare = spareProgram();
    if (!spare || spare->state() != QProcess::Running || spare->program() != program
        || spare->arguments() != QStringList{VoiceTakeFolder::path()})
        return nullptr;
    spare->disconnect();
    spare->setParent(parent);
    spareProgram() = nullptr;
    return spare;
}

void startSpare(const QString &program)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || spareProgram())
        return;
    QProcess *spare = newProgram(program, application);
    // One that ends unused goes; the next capture starts another.
    QObject::connect(spare, &QProcess::finished, spare, &QObject::deleteLater);
    QObject::connect(spare, &QProcess::errorOccurred, spare, [spare](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            spare->deleteLater();
    });
    endWithTheApplication(spare, application);
    spareProgram() = spare;
    spare->start();
}

} // namespace

ProcessVoiceCapture::ProcessVoiceCapture(const QString &program, QObject *parent)
    : VoiceCapture(parent)
{
    QProcess *spare = takeSpare(program, this);
    m_program = spare ? spare : newProgram(program, this);
    connect(m_program, &QProcess::readyReadStandardOutput, this, &ProcessVoiceCapture::readAnswers);
    connect(m_program, &QProcess::finished, this, [this] { programEnded(false); });
    connect(m_program, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            programEnded(true);
    });
    // The program brings up the sound system, which takes a good part of a second on a busy
    // machine: let that be when the block that records opens, not when Record is pressed. A spare
    // has told of the sound system already, and its words wait to be read.
    QTimer::singleShot(0, this, &ProcessVoiceCapture::startProgram);
    if (spare)
        QTimer::singleShot(0, this, &ProcessVoiceCapture::readAnswers);
    // And the next block's program comes up meanwhile.
    QTimer::singleShot(0, this, [program] { startSpare(program); });
}

ProcessVoiceCapture::~ProcessVoiceCapture()
{
    m_program->disconnect(this);
    QCoreApplication *application = QCoreApplication::instance();
    if (m_program->state() == QProcess::NotRunning || !application)
        return;
    // Nothing of a take is wanted once its capture is gone, and a killed program saves none;
    // ending it lets go of the microphone with it. It is reaped as the event loop runs on, or
    // as the application ends, never while the window waits.
    m_program->kill();
    m_program->setParent(application);
    connect(m_program, &QProcess::finished, m_program, &QObject::deleteLater);
    endWithTheApplication(m_program, application);
}

QString ProcessVoiceCapture::installedProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/olvar-voice-capture");
    return QFileInfo(beside).isExecutable() ? beside : QString();
}

void ProcessVoiceCapture::startProgram()
{
    if (m_program->state() == QProcess::NotRunning)
        m_program->start();
}

bool ProcessVoiceCapture::hasMicrophone() const
{
    return m_microphone;
}

std::optional<QString> ProcessVoiceCapture::unavailableReason() const
{
    return m_unavailable;
}

bool ProcessVoiceCapture::readReport(const VoiceCaptureMessage &message)
{
    if (message.take != 0)
        return false;
    if (message.word == "can-record" || message.word == "no-microphone") {
        m_microphone = message.word == "can-record";
        m_unavailable.reset();
    } else if (message.word == "cannot-record") {
        m_microphone = true;
        m_unavailable = message.text;
    } else {
        return false;
    }
    return true;
}

void ProcessVoiceCapture::send(const char *word, const QString &text)
{
    m_program->write(VoiceCaptureMessage{word, m_take, text}.line());
}

std::optional<QString> ProcessVoiceCapture::begin(const QString &filePath)
{
    // A program that stopped since is started again; what is written meanwhile waits for it.
    startProgram();
    if (m_program->state() == QProcess::NotRunning)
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
    while (m_program->canReadLine()) {
        const std::optional<VoiceCaptureMessage> answer = VoiceCaptureMessage::parse(m_program->readLine());
        if (!answer || readReport(*answer) || !m_live || answer->take != m_take)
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
