#pragma once

#include "OlvarApp/Services/SignOutNotice.h"

class QCoreApplication;

// The version and build number that the program reports (About, the sign-out notice, the update
// gate), as the build system gave them.
namespace AppIdentity {

// Puts them on the application object; the program does so before its first window.
void stamp(QCoreApplication &app);
// What the application object carries; nothing for a part that was never put there.
SignOutNotice::AppVersion current();

} // namespace AppIdentity
