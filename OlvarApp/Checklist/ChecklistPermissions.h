#pragma once

#include <QString>

#include <optional>

// What the signed-in user may do with one card's checklist and its templates.
struct ChecklistPermissions
{
    std::optional<QString> userID;
    bool canEdit = false;
    bool canDeleteInApp = false;

    friend bool operator==(const ChecklistPermissions &, const ChecklistPermissions &) = default;
};
