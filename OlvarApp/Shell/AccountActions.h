#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// The account actions of the settings window, apart from their buttons.
namespace AccountActions {
// Deletes the account: nothing on success, else the message to show. A failed deletion leaves no
// "user initiated" mark behind, so that a later sign-out by the server still explains itself.
QCoro::Task<std::optional<QString>> deleteAccount(std::function<QCoro::Task<void>()> deleteOnServer);
} // namespace AccountActions
