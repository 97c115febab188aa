#pragma once

#include <QString>

#include <optional>

// The signed-in user as the rest of the application names them.
struct OlvarUser
{
    QString id; // the backend's user id
    std::optional<QString> email;

    friend bool operator==(const OlvarUser &, const OlvarUser &) = default;
};
