/*
 * Runs the account deletion its caller supplies and turns a thrown exception into a message.
 */
#include "OlvarApp/Shell/AccountActions.h"

#include "OlvarApp/Services/SignOutNotice.h"

#include <exception>

namespace AccountActions {

QCoro::Task<std::optional<QString>> deleteAccount(std::function<QCoro::Task<void>()> deleteOnServer)
{
    // Set before the wait, so that a sign-out arriving during it already counts as the user's own.
    SignOutNotice::markUserInitiated();
    std::optional<QString> failure;
    try {
        co_await deleteOnServer();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure)
        SignOutNotice::forgetUserInitiated();
    co_return failure;
}

} // namespace AccountActions
