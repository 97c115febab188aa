/*
 * Sends the backend one claim about the platform a user signed in from and records in QSettings
 * that it went out. claimIfNeeded looks for the stored flag first, then builds the arguments,
 * awaits the call and writes the flag last, so a failed call leaves no trace.
 */
#include "OlvarData/SignupPlatform/SignupPlatform.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Logging.h"
#include "Platform/BackendClient/BackendClient.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSysInfo>

namespace SignupPlatform {

QJsonObject ClaimParams::toJsonObject() const
{
    QJsonObject params{{QStringLiteral("p_platform"), platform}};
    if (version)
        params.insert(QStringLiteral("p_version"), *version);
    return params;
}

QString platformName()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QSysInfo::kernelType();
#endif
}

QString claimedKey(const QString &userID)
{
    return QStringLiteral("olvar.signupPlatformClaimed.") + userID;
}

QCoro::Task<> claimIfNeeded(std::shared_ptr<OlvarSupabase> supabase, QString userID)
{
    const QString key = claimedKey(userID);
    // A key that was never written reads as an invalid QVariant, whose toBool() is false, so a new
    // user goes on to the claim.
    if (QSettings().value(key).toBool())
        co_return;

    ClaimParams params{platformName(), std::nullopt};
    if (const QString version = QCoreApplication::applicationVersion(); !version.isEmpty())
        params.version = version;

    try {
        co_await supabase->client()->rpc(QStringLiteral("claim_signup_platform"), params.toJsonObject()).execute();
    } catch (const std::exception &error) {
        qCDebug(lcSignupPlatform).noquote()
            << QStringLiteral("signup platform claim deferred: %1").arg(QString::fromUtf8(error.what()));
        // Returning here skips the flag below; setting it would end the retries for this user.
        co_return;
    }
    QSettings().setValue(key, true);
    qCDebug(lcSignupPlatform).noquote()
        << QStringLiteral("signup platform claim sent (%1)").arg(params.platform);
}

} // namespace SignupPlatform
