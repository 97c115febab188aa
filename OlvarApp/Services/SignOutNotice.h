#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Why the user was last signed out, kept in the user's settings so that the sign-in screen can
// explain a sign-out the user did not ask for.
enum class SignOutReason { UserSignOut, CancelRecovery, NoSessionAtLaunch, ServerRevoked };

QString toRaw(SignOutReason reason);
std::optional<SignOutReason> signOutReasonFromRaw(const QString &raw);

namespace SignOutNotice {

inline constexpr const char *reasonKey = "olvar.logout.reason";
inline constexpr const char *atKey = "olvar.logout.at";
inline constexpr const char *versionKey = "olvar.logout.version";
inline constexpr const char *buildKey = "olvar.logout.build";
inline constexpr const char *hasEverSignedInKey = "olvar.logout.hasEverSignedIn";
inline constexpr const char *userInitiatedKey = "olvar.logout.userInitiated";

// The application's version and build as recorded; nothing when unknown.
struct AppVersion
{
    std::optional<QString> version;
    std::optional<QString> build;
};

void record(SignOutReason reason, const AppVersion &app, const QDateTime &now = QDateTime::currentDateTime());
void clear();
// The sentence explaining an involuntary sign-out; nothing for one the user asked for.
std::optional<QString> message();

// The flag that the sign-out controls set just before they ask the session to sign out.
void markUserInitiated();
// Reads the flag and removes it.
bool takeUserInitiated();
void forgetUserInitiated();

} // namespace SignOutNotice
