#pragma once

#include "OlvarApp/Shell/QuitProtocol.h"

#include <functional>

class QObject;

// A sign-out the user asks for takes what they have just typed along first: every script editor's
// pause of typing becomes a draft edit at once, and every editor's unsaved edits get the quit's
// grace period to reach the server. Then `signOut` runs, saved or not (an edit that could not be
// saved cannot outlive the session). With nothing pending it runs at once.
namespace SignOutAfterSaving {

void run(std::function<void()> signOut, QObject *context,
         QuitProtocol::GracePeriod gracePeriod = QuitProtocol::threeSeconds());

} // namespace SignOutAfterSaving
