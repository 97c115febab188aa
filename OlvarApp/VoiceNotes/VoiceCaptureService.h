#pragma once

#include <QObject>

class VoiceCapture;

// The capture program's side of its conversation with the application: it runs the takes the
// application asks for on a capture of its own and answers each with the take's number, so that
// an answer about a take the application has already thrown away is recognised as such. One take
// at a time; a new start throws away a take still running.
class VoiceCaptureService : public QObject
{
    Q_OBJECT

public:
    // The service drives `capture`, which it does not own.
    explicit VoiceCaptureService(VoiceCapture *capture, QObject *parent = nullptr);

    // One line from the application; lines that are no message are ignored.
    void receive(const QByteArray &line);

signals:
    // A line for the application.
    void reply(const QByteArray &line);

private:
    void answer(const char *word, const QString &text = QString());

    VoiceCapture *m_capture;
    // The take under way or finishing; 0 while none.
    quint64 m_take = 0;
};
