#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <optional>

class VoiceCapture;

// The capture program's side of its conversation with the application: it runs the takes the
// application asks for on a capture of its own and answers each with the take's number, so that
// an answer about a take the application has already thrown away is recognised as such. One take
// at a time; a new start throws away a take still running.
class VoiceCaptureService : public QObject
{
    Q_OBJECT

public:
    // The service drives `capture`, which it does not own, and records only into files directly
    // in `folder` (the application's take folder).
    VoiceCaptureService(VoiceCapture *capture, const QString &folder, QObject *parent = nullptr);

    // One line from the application; lines that are no message are ignored.
    void receive(const QByteArray &line);
    // The application has gone or is done: the take under way is let go, then inputEnded.
    void endOfInput();
    // Tells the application whether a take can start: a microphone to record from, and the means
    // to encode it.
    void reportSoundSystem();
    // The same, only when it differs from what was last told.
    void reportSoundSystemChange();

signals:
    // A line for the application.
    void reply(const QByteArray &line);
    void inputEnded();

private:
    void handleWaiting();
    void handle(const QByteArray &line);
    void answer(const char *word, const QString &text = QString());
    QByteArray soundSystemReport() const;

    // Whether a take may be written at `path`.
    bool mayWrite(const QString &path) const;

    VoiceCapture *m_capture;
    // The take folder's real location; empty when none was given, and then nothing is recorded.
    QString m_folder;
    // The take under way or finishing; 0 while none.
    quint64 m_take = 0;
    // What came while a line was being handled; nothing stands for the input's end.
    QList<std::optional<QByteArray>> m_waiting;
    bool m_handling = false;
    QByteArray m_lastReport;
};
