/*
 * Reacts to changes of the session state and brings a widget auth file into the shared store.
 * Entering the signed-out state clears what belonged to the user and records why the session
 * ended; being signed in stores the user's id and clears that notice. The stored id links the two
 * halves: an auth file is accepted only if it names the same user.
 */
#include "OlvarApp/Shell/RootController.h"

#include "OlvarCore/AppGroup/SharedStore.h"
#include "OlvarCore/Settings/ChangedSetting.h"
#include "OlvarApp/Services/PendingSaveRegistry.h"

#include <QFile>
#include <QSettings>

#include <exception>

#include <sys/stat.h>
#include <unistd.h>

using RootSessionKind = AuthSessionState::Kind;

RootController::RootController(Effects effects, SignOutNotice::AppVersion app)
    : m_effects(std::move(effects))
    , m_app(std::move(app))
{ }

void RootController::stateChanged(const AuthSessionState &from, const AuthSessionState &to)
{
    // Only the transition into SignedOut counts; a repeated SignedOut state neither cleans up
    // again nor records a second reason.
    if (to.kind() == RootSessionKind::SignedOut && from.kind() != RootSessionKind::SignedOut) {
        // The card drafts of the signed-out user can no longer be stored; kept, they would hold
        // every later quit.
        PendingSaveRegistry::unregisterPrefix(QStringLiteral("card-"));
        if (m_effects.clearWidgetSnapshot)
            m_effects.clearWidgetSnapshot();
        if (m_effects.deleteSearchItems)
            m_effects.deleteSearchItems();
        if (m_effects.removeAllNotifications)
            m_effects.removeAllNotifications();
        const bool userInitiated = SignOutNotice::takeUserInitiated();
        SignOutReason reason = userInitiated ? SignOutReason::UserSignOut : SignOutReason::ServerRevoked;
        // The previous state outranks the user flag: going from Loading to SignedOut records
        // NoSessionAtLaunch whatever the flag said.
        if (from.kind() == RootSessionKind::Loading)
            reason = SignOutReason::NoSessionAtLaunch;
        else if (from.kind() == RootSessionKind::ResettingPassword)
            reason = SignOutReason::CancelRecovery;
        SignOutNotice::record(reason, m_app);
    }
    if (to.kind() == RootSessionKind::SignedIn) {
        // Every start signed in passes here: unchanged values are not written again.
        QSettings settings;
        ChangedSetting::write(settings, QLatin1String(SignOutNotice::hasEverSignedInKey), true);
        // trustedWidgetAuthFile() compares against this id, so until it has been written once no
        // auth file is accepted.
        if (to.user())
            ChangedSetting::write(settings, QLatin1String(lastUserKey), to.user()->id);
        SignOutNotice::clear();
    }
}

std::optional<SharedAuth> RootController::trustedWidgetAuthFile(const QString &path)
{
    struct stat info
    {
    };
    // lstat does not follow symbolic links, so a link is seen as a link and fails the regular-file
    // test below.
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // The permission bits must be exactly 0600: 0644 is rejected, and so is the stricter 0400.
    if (!S_ISREG(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 0777) != 0600)
        return std::nullopt;
    const QString lastUser = QSettings().value(QLatin1String(lastUserKey)).toString();
    if (lastUser.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        // At most 65536 bytes are read. A decoding error thrown as a std::exception ends up as
        // nullopt, the same result as a missing file.
        const SharedAuth auth = Json::decode<SharedAuth>(file.read(64 * 1024));
        if (auth.userID != lastUser)
            return std::nullopt;
        return auth;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The directory is taken by value because it is used after the first co_await, when a caller's
// string might be gone.
QCoro::Task<void> RootController::importWidgetAuthFile(QString groupDirectory)
{
    const std::optional<SharedAuth> current = co_await SharedStore::loadAuth();
    // Auth already in the shared store wins, and the file is then not even examined.
    if (current)
        co_return;
    const std::optional<SharedAuth> auth = trustedWidgetAuthFile(groupDirectory + QStringLiteral("/widget-auth.json"));
    if (auth)
        co_await SharedStore::saveAuth(*auth);
}
