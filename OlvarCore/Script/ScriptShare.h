#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The public share link of a card's script. Rows of "planner_script_shares" and the "data" of the
// web API's answer for a changed share.
struct ScriptShare
{
    QString id;
    QString cardId;
    QString token;
    QString access = QStringLiteral("view");
    bool isActive = false;
    bool isPasswordProtected = false;
    qint64 viewCount = 0;
    std::optional<QString> lastViewedAt;
    // The lock and last-edit columns are newer than the table; an older backend may send them in
    // another shape, which must not spoil the whole row.
    std::optional<QString> editLockName;
    std::optional<QString> editLockUntil;
    std::optional<QString> linkEditedAt;
    std::optional<QString> linkEditedByName;

    // Who holds the link's edit lock at that time, or nothing. The lock holds exactly until the
    // time the backend wrote; there is no grace period on this side.
    std::optional<QString> editingNow(const QDateTime &at) const;

    static ScriptShare fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const ScriptShare &, const ScriptShare &) = default;
};

size_t qHash(const ScriptShare &share, size_t seed = 0);
