#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class OlvarSupabase;

// Tells the backend, once per user on this device, that the user signed in from this
// application, so it can record where an account was first used.
namespace SignupPlatform {

// The arguments of "claim_signup_platform": the platform, and the application's version when
// it has one (left out, not null, when it has none).
struct ClaimParams
{
    QString platform;
    std::optional<QString> version;

    QJsonObject toJsonObject() const;
};

// The system the program runs on, as the backend records it: "linux", "macos" or "windows".
QString platformName();

// "olvar.signupPlatformClaimed." followed by the user id, in the application's settings.
QString claimedKey(const QString &userID);

// Never fails: a claim the backend did not take is tried again after the next sign-in.
QCoro::Task<> claimIfNeeded(std::shared_ptr<OlvarSupabase> supabase, QString userID);

} // namespace SignupPlatform
