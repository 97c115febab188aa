#include "OlvarApp/Shell/SignOutAfterSaving.h"

namespace SignOutAfterSaving {

void run(std::function<void()> signOut, QObject *context, QuitProtocol::GracePeriod gracePeriod)
{
    // The quit's own flush, with nobody asked afterwards: its answer only says when to go on.
    auto *saving = new QuitProtocol(std::move(gracePeriod), nullptr, context);
    if (saving->request() == QuitProtocol::Answer::TerminateNow) {
        delete saving;
        signOut();
        return;
    }
    QObject::connect(saving, &QuitProtocol::answered, saving, [saving, signOut = std::move(signOut)] {
        saving->deleteLater();
        signOut();
    });
}

} // namespace SignOutAfterSaving
