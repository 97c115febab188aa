/*
 * Builds an AppVersionGate from one JSON row, column by column; latest_version, update_message and
 * force_message are read as optional, and the other five columns as required, among them both
 * build numbers.
 */
#include "OlvarData/AppUpdate/AppVersionGate.h"

AppVersionGate AppVersionGate::fromJson(const Json::ObjectReader &row)
{
    AppVersionGate gate;
    gate.platform = row.required<QString>("platform");
    gate.minimumBuild = row.required<qint64>("minimum_build");
    gate.forceEnabled = row.required<bool>("force_enabled");
    gate.recommendedBuild = row.required<qint64>("recommended_build");
    gate.latestVersion = row.optional<QString>("latest_version");
    gate.storeURL = row.required<QString>("store_url");
    gate.updateMessage = row.optional<QString>("update_message");
    gate.forceMessage = row.optional<QString>("force_message");
    return gate;
}
