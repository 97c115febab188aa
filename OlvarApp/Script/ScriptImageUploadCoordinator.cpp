/*
 * Takes one image at a time from a file or pasted bytes through preparing and uploading into the
 * script text. attach() has to come first: it claims the controller's image input under this
 * object's owner id, and accept() and retry() do nothing without that claim. Both start run()
 * through startUpload(), which marks the run with a fresh generation. run() is a coroutine that
 * can be overtaken at each await, so it compares its generation afterwards and leaves quietly once
 * cancel() or a newer run has replaced it.
 */
#include "OlvarApp/Script/ScriptImageUploadCoordinator.h"

#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Script/ScriptImageIntake.h"
#include "OlvarApp/Script/ScriptImagePreviews.h"
#include "OlvarApp/Script/ScriptTextView.h"
#include "OlvarCore/Script/ScriptImageBlock.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QScopeGuard>
#include <QtConcurrent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using UploadError = PlannerImageUpload::UploadError;

namespace {

constexpr qint64 chunk = 262'144;

// The answer of the worker: exceptions do not cross threads through a future.
struct Prepared
{
    // Set on success; when empty, the two fields below say why.
    std::optional<PlannerImageUpload::PreparedImage> image;
    UploadError::Kind failure = UploadError::Kind::InvalidImage;
    QString message;
};

} // namespace

ScriptImageUploadCoordinator::ScriptImageUploadCoordinator(ScriptEditorController *controller, Prepare prepare,
                                                           Upload upload, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_prepare(std::move(prepare))
    , m_upload(std::move(upload))
{ }

ScriptImageUploadCoordinator::~ScriptImageUploadCoordinator()
{
    // A run still waiting at an await holds this object through a QPointer, finds it null on
    // resuming and ends there.
    detach();
}

// Blocks the calling thread and, being static, touches no coordinator state, which lets
// prepareInBackground() call it on a worker. Refusals leave as UploadError.
PlannerImageUpload::PreparedImage ScriptImageUploadCoordinator::prepareNow(const ScriptImageSource &source)
{
    if (source.file.isEmpty())
        return PlannerImageUpload::prepare(source.data);
    // Open first and judge the opened handle: a name swapped meanwhile, or a pipe that would
    // block the read, never gets further than this.
    const int fd = ::open(QFile::encodeName(source.file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw UploadError(UploadError::Kind::InvalidImage);
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat info {};
    // A directory can be opened for reading too, so a successful open proves little.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw UploadError(UploadError::Kind::InvalidImage);
    // Spares reading a file already too large; the loop below checks again, because the file can
    // grow after this.
    if (info.st_size > PlannerImageUpload::sourceByteLimit)
        throw UploadError(UploadError::Kind::SourceTooLarge);
    QByteArray data;
    for (;;) {
        // Asks for at most one byte past the limit. With exactly the limit read, want is 1: a read
        // of 0 bytes ends the loop and the file passes, while one more byte makes it too large.
        // want never reaches 0, so a read of 0 always means the end of the file.
        const qint64 want = std::min<qint64>(chunk, PlannerImageUpload::sourceByteLimit + 1 - data.size());
        const qsizetype before = data.size();
        data.resize(before + want);
        const ssize_t got = ::read(fd, data.data() + before, size_t(want));
        if (got < 0)
            throw UploadError(UploadError::Kind::InvalidImage);
        // A read may bring less than asked for: the unfilled tail is cut off before the next one
        // appends.
        data.resize(before + got);
        if (got == 0)
            break;
        if (data.size() > PlannerImageUpload::sourceByteLimit)
            throw UploadError(UploadError::Kind::SourceTooLarge);
    }
    return PlannerImageUpload::prepare(data);
}

QCoro::Task<PlannerImageUpload::PreparedImage> ScriptImageUploadCoordinator::prepareInBackground(ScriptImageSource source)
{
    const auto work = [source] {
        Prepared answer;
        try {
            answer.image = prepareNow(source);
        } catch (const UploadError &error) {
            answer.failure = error.kind();
            answer.message = error.description();
        }
        return answer;
    };
    QFuture<Prepared> future = QtConcurrent::run(work);
    const Prepared result = co_await future;
    // The worker's refusal is thrown again here, on the awaiting side, where the caller can catch
    // it.
    if (!result.image)
        throw UploadError(result.failure, result.message);
    co_return *result.image;
}

bool ScriptImageUploadCoordinator::ownsImageInput() const
{
    // Both sides must agree. When a second coordinator attaches to the same controller, m_attached
    // stays true here, but the owner id is now the other's.
    return m_attached && m_controller && m_controller->imageInputOwner == m_owner;
}

void ScriptImageUploadCoordinator::attach()
{
    if (!m_controller)
        return;
    if (m_attached && m_controller->imageInputOwner == m_owner)
        return;
    // Must run before the owner id changes: the previous holder's cancel() clears the uploading
    // flag only while it still owns the input.
    if (m_controller->cancelImageInput)
        m_controller->cancelImageInput();
    m_attached = true;
    m_controller->imageInputOwner = m_owner;
    // The controller keeps these handlers and may outlive the coordinator; through the QPointer
    // they then do nothing.
    QPointer<ScriptImageUploadCoordinator> self(this);
    m_controller->imageInputHandler = [self](const QString &file, const QByteArray &data) {
        return self && self->accept({file, data});
    };
    m_controller->imageInputErrorHandler = [self](const QString &message) {
        if (self)
            self->setErrorMessage(message);
    };
    m_controller->cancelImageInput = [self] {
        if (self)
            self->cancel();
    };
    m_controller->setUploadingImage(false);
}

void ScriptImageUploadCoordinator::detach()
{
    // Comes before the claim is given up, since cancel() would otherwise leave the controller's
    // uploading flag set.
    cancel();
    m_attached = false;
    // Once another coordinator has attached, the handlers are that one's and must stay.
    if (m_controller && m_controller->imageInputOwner == m_owner) {
        m_controller->imageInputHandler = nullptr;
        m_controller->imageInputErrorHandler = nullptr;
        m_controller->cancelImageInput = nullptr;
        m_controller->imageInputOwner = std::nullopt;
    }
}

bool ScriptImageUploadCoordinator::accept(const ScriptImageSource &source)
{
    if (!ownsImageInput() || !m_controller->textView())
        return false;
    // The second image is refused with a message, and the running upload goes on undisturbed.
    if (m_controller->isUploadingImage()) {
        setErrorMessage(ScriptImageIntake::uploadRunningText());
        return false;
    }
    m_retryImage.reset();
    // Renewed for each accepted image but not by retry(), so a repeated upload carries the key of
    // the first try.
    m_retryKey = QUuid::createUuid();
    m_canRetry = false;
    m_errorMessage.reset();
    m_controller->commitHTML();
    startUpload(source);
    return true;
}

// Without a source, the run sends the kept m_retryImage again.
void ScriptImageUploadCoordinator::startUpload(std::optional<ScriptImageSource> source)
{
    if (!m_controller || !m_controller->textView())
        return;
    const QUuid generation = QUuid::createUuid();
    m_generation = generation;
    // Set and announced before run(), which executes at once up to its first wait and could even
    // finish within the call.
    m_controller->setUploadingImage(true);
    emit stateChanged();
    run(std::move(source), generation, m_retryKey);
}

// The parameters are taken by value because the coroutine goes on after startUpload() has
// returned.
QCoro::Task<void> ScriptImageUploadCoordinator::run(std::optional<ScriptImageSource> source, QUuid generation, QUuid key)
{
    QPointer<ScriptImageUploadCoordinator> self(this);
    QPointer<ScriptTextView> view = m_controller ? m_controller->textView() : nullptr;
    const auto viewStillHeld = [&] { return self && view && self->m_controller && self->m_controller->textView() == view; };
    try {
        PlannerImageUpload::PreparedImage prepared;
        if (source) {
            const ScriptImageSource given = *source;
            prepared = co_await m_prepare(given);
        } else if (m_retryImage) {
            prepared = *m_retryImage;
        } else {
            co_return;
        }
        // The wait may have let in a cancel(), a newer run or the destructor. The members then
        // belong to someone else or are gone, so this comes before any use of them.
        if (!self || !self->isCurrent(generation))
            co_return;
        // The run is still the current one, but the editor has lost or changed its text view:
        // cancel() frees the uploading state instead of inserting into another text.
        if (!viewStillHeld()) {
            self->cancel();
            co_return;
        }
        // Kept before the upload starts, so that a failure from here on can be retried without
        // preparing the image again.
        self->m_retryImage = prepared;
        const PlannerImageUpload::PreparedImage sent = prepared;
        const QString figure = co_await self->m_upload(sent, key);
        if (!self || !self->isCurrent(generation))
            co_return;
        if (!viewStillHeld()) {
            self->cancel();
            co_return;
        }
        // Checked before anything reaches the text; the error is caught below with the image still
        // kept, so a retry is offered.
        if (!ScriptImageBlock::isImageFigure(figure))
            throw UploadError(UploadError::Kind::InvalidResponse);
        if (self->m_controller)
            self->m_controller->insertImageFigure(figure, scriptImageThumbnail(prepared.data));
        self->m_retryImage.reset();
        self->m_canRetry = false;
        self->finishUpload(generation);
    } catch (const UploadError &error) {
        if (!self || !self->isCurrent(generation))
            co_return;
        if (!viewStillHeld()) {
            self->cancel();
            co_return;
        }
        // Set before finishUpload(), whose signal makes listeners read it. accept() emptied
        // m_retryImage, so a failed preparation gives false and a failed upload true.
        self->m_canRetry = self->m_retryImage.has_value();
        self->m_errorMessage = error.description();
        self->finishUpload(generation);
    } catch (const std::exception &) {
        if (!self || !self->isCurrent(generation))
            co_return;
        self->m_canRetry = self->m_retryImage.has_value();
        self->m_errorMessage = QStringLiteral("Couldn't upload the image. Check your connection and try again.");
        self->finishUpload(generation);
    }
}

void ScriptImageUploadCoordinator::finishUpload(const QUuid &generation)
{
    if (!isCurrent(generation))
        return;
    m_generation.reset();
    if (m_controller)
        m_controller->setUploadingImage(false);
    emit stateChanged();
}

void ScriptImageUploadCoordinator::cancel()
{
    // Work already under way is not stopped; without its generation, run() discards the result
    // when it resumes.
    m_generation.reset();
    m_retryImage.reset();
    m_canRetry = false;
    m_errorMessage.reset();
    // Without the claim, the flag may stand for another coordinator's upload.
    if (ownsImageInput())
        m_controller->setUploadingImage(false);
    emit stateChanged();
}

void ScriptImageUploadCoordinator::retry()
{
    if (!ownsImageInput() || m_controller->isUploadingImage() || !m_controller->textView() || !m_retryImage || !m_canRetry)
        return;
    m_errorMessage.reset();
    m_canRetry = false;
    startUpload(std::nullopt);
}

void ScriptImageUploadCoordinator::setErrorMessage(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    emit stateChanged();
}
