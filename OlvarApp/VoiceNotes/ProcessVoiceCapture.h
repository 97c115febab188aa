#pragma once

#include "Platform/VoiceAudio/VoiceCapture.h"

#include <QProcess>

struct VoiceCaptureMessage;

// Takes recorded by the application's capture program (VoiceCaptureMain.cpp), which runs Qt
// Multimedia's recorder in its own main thread: setting up a take's pipeline and joining the
// microphone hold whichever thread asks for them for tens of milliseconds, and Qt's media backend
// is not safe to drive from a second thread of this process. The program is started, and its
// sound system and recorder made ready, when the capture is made (its block opening); it opens no
// microphone until a take begins, so beginning, ending or throwing away a take is one line
// written to it. Whether there is a microphone, and an AAC encoder, is what the program last
// reported: the window never waits on the sound system. Until a report comes a take may be asked
// for, and the program refuses it if it cannot start. Should the program stop, the take under way
// fails and the next take starts it again. Closing lets the program go without waiting for it.
// A program is started ahead, once a capture is made, for the next capture to take over, so
// that only the first block of a session waits for its program to come up.
class ProcessVoiceCapture : public VoiceCapture
{
    Q_OBJECT

public:
    explicit ProcessVoiceCapture(const QString &program, QObject *parent = nullptr);
    ~ProcessVoiceCapture() override;

    // The capture program installed beside the running one; empty when there is none.
    static QString installedProgram();

    bool hasMicrophone() const override;
    std::optional<QString> unavailableReason() const override;
    std::optional<QString> begin(const QString &filePath) override;
    void end() override;
    void abort() override;

private:
    void startProgram();
    void send(const char *word, const QString &text = QString());
    void readAnswers();
    void programEnded(bool neverStarted);
    // Takes in a report of whether a take can start; false when the message is none.
    bool readReport(const VoiceCaptureMessage &message);
    static QString notStartedReason();

    // Outlives the capture while a closed block's program is being ended.
    QProcess *m_program;
    bool m_microphone = true;
    std::optional<QString> m_unavailable;
    // The number of the latest take asked for; answers about any other are stale.
    quint64 m_take = 0;
    // That take is under way or finishing, and its outcome still to be reported.
    bool m_live = false;
};
