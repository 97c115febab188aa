#pragma once

#include <QCoro/QCoroTask>

#include "OlvarApp/Services/SignOutNotice.h"

#include "OlvarData/AuthSession/AuthSessionState.h"

#include "OlvarCore/AppGroup/SharedAuth.h"

#include <QString>

#include <functional>
#include <optional>

// What the main window does when the session state changes, apart from showing the screen: the
// local clean-up after a sign-out and the record of why it happened.
class RootController
{
public:
    struct Effects
    {
        std::function<void()> clearWidgetSnapshot;
        std::function<void()> deleteSearchItems;
        std::function<void()> removeAllNotifications;
    };

    static constexpr const char *lastUserKey = "olvar.lastSignedInUserID";

    RootController(Effects effects, SignOutNotice::AppVersion app);

    void stateChanged(const AuthSessionState &from, const AuthSessionState &to);

    // The sign-in copy in the group folder, when it may be trusted: a regular file owned by this
    // user, readable by nobody else (0600), for the user who was last signed in here.
    static std::optional<SharedAuth> trustedWidgetAuthFile(const QString &path);
    // Before the session restores itself: takes that copy into the shared store when it has none.
    static QCoro::Task<void> importWidgetAuthFile(QString groupDirectory);

private:
    Effects m_effects;
    SignOutNotice::AppVersion m_app;
};
