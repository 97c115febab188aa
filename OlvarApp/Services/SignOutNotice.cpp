/*
 * Keeps the reason, time, version and build of the last sign-out in QSettings and turns them into
 * one sentence for the user. record writes the four values together, message reads them back and
 * clear removes them. Nothing is held in memory, so a notice recorded in one run can be shown in
 * the next. A separate flag marks a sign-out the user asked for; it is set ahead of the sign-out
 * and can be taken once.
 */
#include "OlvarApp/Services/SignOutNotice.h"

#include <QLocale>
#include <QSettings>

QString toRaw(SignOutReason reason)
{
    switch (reason) {
    case SignOutReason::UserSignOut:
        return QStringLiteral("userSignOut");
    case SignOutReason::CancelRecovery:
        return QStringLiteral("cancelRecovery");
    case SignOutReason::NoSessionAtLaunch:
        return QStringLiteral("noSessionAtLaunch");
    case SignOutReason::ServerRevoked:
        return QStringLiteral("serverRevoked");
    }
    return {};
}

// Compares against toRaw instead of keeping a second table of strings, so the two directions
// cannot drift apart. A new reason must join this list as well as the switch, or its stored form
// reads back as nothing.
std::optional<SignOutReason> signOutReasonFromRaw(const QString &raw)
{
    for (SignOutReason r : {SignOutReason::UserSignOut, SignOutReason::CancelRecovery, SignOutReason::NoSessionAtLaunch,
                            SignOutReason::ServerRevoked})
        if (toRaw(r) == raw)
            return r;
    return std::nullopt;
}

namespace SignOutNotice {
namespace {
QString key(const char *k)
{
    return QString::fromLatin1(k);
}
} // namespace

void record(SignOutReason reason, const AppVersion &app, const QDateTime &now)
{
    QSettings settings;
    if (reason == SignOutReason::NoSessionAtLaunch) {
        // A computer that never had a user shows no notice, and an earlier, more precise reason stays.
        if (!settings.value(key(hasEverSignedInKey), false).toBool())
            return;
        // A stored text that names no known reason counts as none and is overwritten.
        if (signOutReasonFromRaw(settings.value(key(reasonKey)).toString()))
            return;
    }
    settings.setValue(key(reasonKey), toRaw(reason));
    settings.setValue(key(atKey), now);
    settings.setValue(key(versionKey), app.version.value_or(QStringLiteral("?")));
    settings.setValue(key(buildKey), app.build.value_or(QStringLiteral("?")));
}

void clear()
{
    QSettings settings;
    for (const char *k : {reasonKey, atKey, versionKey, buildKey})
        settings.remove(key(k));
}

std::optional<QString> message()
{
    QSettings settings;
    const std::optional<SignOutReason> reason = signOutReasonFromRaw(settings.value(key(reasonKey)).toString());
    // Voluntary sign-outs are stored although they give no sentence: at the next launch the stored
    // reason keeps record from replacing it with NoSessionAtLaunch, so the user is not told of a
    // lost sign-in.
    if (!reason || *reason == SignOutReason::UserSignOut || *reason == SignOutReason::CancelRecovery)
        return std::nullopt;
    const QVariant at = settings.value(key(atKey));
    const QDateTime when = at.toDateTime();
    if (!at.isValid() || !when.isValid())
        return std::nullopt;
    const QLocale locale;
    // The medium date style and the short time style of the user's locale.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Drops the seconds where a locale's short format has them: "HH:mm:ss" becomes "HH:mm".
    timeFormat.remove(QStringLiteral(":ss"));
    const QString formatted = locale.toString(when.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ")
        + locale.toString(when.time(), timeFormat);
    const QString reasonText = *reason == SignOutReason::NoSessionAtLaunch
        ? QStringLiteral("the saved sign-in on this computer couldn\u2019t be read (a recent app update can clear it).")
        : QStringLiteral("your session was ended on the server \u2014 usually a server-side session timeout, a "
                         "password change, or \u201Csign out of all devices.\u201D");
    return QStringLiteral("You were signed out on ") + formatted + QStringLiteral(" \u2014 ") + reasonText
        + QStringLiteral(" (Olvar Planner ") + settings.value(key(versionKey), QStringLiteral("?")).toString()
        + QStringLiteral(", build ") + settings.value(key(buildKey), QStringLiteral("?")).toString()
        + QStringLiteral(")");
}

void markUserInitiated()
{
    QSettings().setValue(key(userInitiatedKey), true);
}

bool takeUserInitiated()
{
    // Reading also removes the flag, so one mark covers one sign-out and cannot excuse a later
    // one.
    QSettings settings;
    const bool flag = settings.value(key(userInitiatedKey), false).toBool();
    settings.remove(key(userInitiatedKey));
    return flag;
}

void forgetUserInitiated()
{
    QSettings().remove(key(userInitiatedKey));
}

} // namespace SignOutNotice
