#pragma once

#include "OlvarData/ScriptImages/PlannerImageUpload.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class ScriptEditorController;
class ScriptTextView;

// An image given to a script editor: a file chosen or dropped, or bytes pasted.
struct ScriptImageSource
{
    QString file;
    QByteArray data;
};

// Takes the images of one card's script editor from the moment they are given to the moment their
// figure stands in the text: prepared away from the main thread, uploaded, inserted, committed.
// One upload at a time; a failed upload keeps its prepared bytes for a retry with the same key.
class ScriptImageUploadCoordinator : public QObject
{
    Q_OBJECT

public:
    using Prepare = std::function<QCoro::Task<PlannerImageUpload::PreparedImage>(ScriptImageSource)>;
    // The figure markup of the stored image.
    using Upload = std::function<QCoro::Task<QString>(PlannerImageUpload::PreparedImage, QUuid)>;

    ScriptImageUploadCoordinator(ScriptEditorController *controller, Prepare prepare, Upload upload,
                                 QObject *parent = nullptr);
    ~ScriptImageUploadCoordinator() override;

    // Reads and prepares on a worker thread: regular files only, at most 40 MiB read in 256 KiB
    // chunks, and only image content the upload allows.
    static QCoro::Task<PlannerImageUpload::PreparedImage> prepareInBackground(ScriptImageSource source);
    static PlannerImageUpload::PreparedImage prepareNow(const ScriptImageSource &source);

    void attach();
    void detach();
    bool accept(const ScriptImageSource &source);
    void cancel();
    void retry();

    bool ownsImageInput() const;
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> message);
    bool canRetry() const { return m_canRetry; }

signals:
    void stateChanged();

private:
    void startUpload(std::optional<ScriptImageSource> source);
    QCoro::Task<void> run(std::optional<ScriptImageSource> source, QUuid generation, QUuid key);
    bool isCurrent(const QUuid &generation) const { return m_generation && *m_generation == generation; }
    void finishUpload(const QUuid &generation);

    QPointer<ScriptEditorController> m_controller;
    Prepare m_prepare;
    Upload m_upload;
    QUuid m_owner = QUuid::createUuid();
    bool m_attached = false;
    std::optional<QUuid> m_generation;
    std::optional<PlannerImageUpload::PreparedImage> m_retryImage;
    QUuid m_retryKey = QUuid::createUuid();
    bool m_canRetry = false;
    std::optional<QString> m_errorMessage;
};
