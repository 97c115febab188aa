#pragma once

#include "OlvarData/Rows/WriteOutcome.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class SavedVoiceRecorder;

// One voice take from Record to a stored note, the same wherever a note is recorded (a card's
// voice notes, the idea inspector, the new-idea sheet): the recorder, the running clock on one
// cadence, the upload of a finished take (ended by Stop or by the limit alike), and the take kept
// for Retry when its upload failed. A take whose upload is under way outlives its owner: its file
// goes once the upload has answered. Main thread only.
class VoiceTake : public QObject
{
    Q_OBJECT

public:
    // Sends a finished take's file with its length in whole seconds.
    using Upload = std::function<QCoro::Task<WriteOutcome>(QString path, qint64 duration)>;

    // A take whose upload failed, kept on disk for Retry.
    struct Kept
    {
        QString path;
        qint64 duration = 0;
        friend bool operator==(const Kept &, const Kept &) = default;
    };

    // Without a recorder, one on the microphone.
    explicit VoiceTake(SavedVoiceRecorder *recorder = nullptr, QObject *parent = nullptr);
    ~VoiceTake() override;

    // Without an upload, a finished take stays in the recorder for the owner to read and discard.
    void setUpload(Upload upload) { m_upload = std::move(upload); }

    SavedVoiceRecorder *recorder() const { return m_recorder; }
    // Recording, or stopped with its file not complete yet.
    bool isRunning() const;
    bool isUploading() const { return m_uploading; }
    const std::optional<Kept> &kept() const { return m_kept; }
    // Why the last upload failed; none after one succeeded or the kept take was dropped.
    const std::optional<QString> &uploadError() const { return m_uploadError; }
    // The running clock: "Getting ready…" until the microphone's first sound, then the time since it,
    // never past `limit` seconds when one is given.
    QString clockText(std::optional<double> limit = std::nullopt) const;

    // Drops a kept take and starts a new one.
    void record();
    void stop();
    void discard();
    void retry();
    void dropKept();
    // Ends a take under way and waits until its file is complete (or the take failed).
    QCoro::Task<void> finish();

signals:
    // Anything above changed, or the running clock moved on.
    void changed();
    // A take was stored.
    void uploaded();

private:
    void upload(QString path, qint64 duration);
    void followClock();

    SavedVoiceRecorder *m_recorder;
    Upload m_upload;
    bool m_uploading = false;
    std::optional<Kept> m_kept;
    std::optional<QString> m_uploadError;
    // The file of the upload under way, which nothing here may delete.
    QString m_uploadingPath;
    QTimer m_clock;
};
