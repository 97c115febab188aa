#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QString>

#include <optional>

// One row of "app_version_gates": which builds of a platform may still run, and where to update.
struct AppVersionGate
{
    QString platform;
    qint64 minimumBuild = 0;
    bool forceEnabled = false;
    qint64 recommendedBuild = 0;
    std::optional<QString> latestVersion;
    QString storeURL;
    std::optional<QString> updateMessage;
    std::optional<QString> forceMessage;

    static AppVersionGate fromJson(const Json::ObjectReader &row);

    friend bool operator==(const AppVersionGate &, const AppVersionGate &) = default;
};
