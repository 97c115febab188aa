// The voice note of an idea: one upload of the recording, then the idea's row points at it.
#include "OlvarData/Ideas/IdeasStore.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/CardVoiceNotes/VoiceUpload.h"
#include "OlvarData/CardVoiceNotes/VoiceUploadError.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/WebApi/WebApiCall.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {

Q_LOGGING_CATEGORY(lcIdeaVoice, "com.olvar.planner.ideas")

const QString uploadRefused = QStringLiteral("Couldn't upload the voice note.");
const QString attachFailed = QStringLiteral("Couldn't attach the voice note.");

} // namespace

// Uploads the recording first and writes the row second, so the row never points at a recording
// that failed to upload. Upload errors are caught and turned into one of the two sentences above,
// and the outcome carries that sentence back to the caller.
QCoro::Task<WriteOutcome> IdeasStore::attachVoiceNote(PlannerIdea idea, QString filePath, qint64 durationSeconds)
{
    QPointer<IdeasStore> self(this);
    // The upload's owner and the row edit both use this resolved id, so they name the same idea.
    const QString id = OfflineIdentity::shared().resolve(idea.id);
    QString url;
    std::optional<QString> failure;
    try {
        const QString token = co_await WebApiCall::accessToken(m_supabase->client());
        const VoiceUpload::Owner owner = VoiceUpload::Owner::idea(id);
        url = co_await VoiceUpload::upload(m_supabase, filePath, token, owner);
    } catch (const VoiceUploadError &error) {
        qCCritical(lcIdeaVoice).noquote()
            << QStringLiteral("voice upload failed [%1]: %2").arg(error.stage(), error.detail());
        // The web API answered and said no: trying the row would change nothing.
        failure = error.status() ? uploadRefused : attachFailed;
    } catch (const std::exception &error) {
        qCCritical(lcIdeaVoice).noquote() << QStringLiteral("voice upload failed: %1").arg(QString::fromUtf8(error.what()));
        failure = attachFailed;
    }
    // The store may have been destroyed during the upload, which nulls the pointer, so its members
    // are out of reach. Even a finished upload counts as refused here, because the row was not
    // updated.
    if (!self)
        co_return WriteOutcome::refused(failure.value_or(attachFailed));
    if (failure) {
        // A successful reload clears the last error: the sentence is set once it is done.
        if (*failure == attachFailed)
            co_await loadAfterChange();
        // Checked again because the reload is another wait during which the store can go away.
        if (self)
            setLastError(failure);
        co_return WriteOutcome::refused(*failure);
    }

    // The stored length is at least one second: 0 becomes 1, while 12 stays 12.
    const qint64 length = std::max<qint64>(durationSeconds, 1);
    RowEdit<PlannerIdea> edit;
    edit.set(&PlannerIdea::voiceUrl, std::optional<QString>(url))
        .set(&PlannerIdea::voiceDurationSeconds, std::optional<qint64>(length));
    // The edit sets the model's fields and the patch names the row's columns. Both must carry the
    // same address and length, so change them together.
    const QJsonObject patch{{QStringLiteral("voice_url"), url}, {QStringLiteral("voice_duration_seconds"), length}};
    const WriteOutcome outcome = co_await editIdea(id, edit, patch, attachFailed);
    if (!self)
        co_return outcome;
    if (!outcome) {
        co_await loadAfterChange();
        if (self)
            setLastError(attachFailed);
        co_return WriteOutcome::refused(attachFailed);
    }
    QList<PlannerIdea> stored;
    // Ideas still under a temporary id are left out of the saved list, so the disk cache holds
    // only those with a lasting id.
    for (const PlannerIdea &each : m_ideas) {
        if (!PendingOps::isTempID(each.id))
            stored.append(each);
    }
    JSONDiskCache::save(stored, ideasCacheKey());
    co_return WriteOutcome::done();
}
