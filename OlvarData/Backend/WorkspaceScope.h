#pragma once

#include "Platform/BackendClient/PostgrestQuery.h"

#include <QString>

#include <optional>

namespace WorkspaceScope {

// Inside a workspace a list shows the workspace's rows together with the user's rows that belong
// to no workspace; outside one no scope filter is sent and the row rules alone decide.
inline PostgrestQuery &apply(PostgrestQuery &query, const std::optional<QString> &organizationID)
{
    if (organizationID)
        query.anyOf({QueryCondition::eq(QStringLiteral("organization_id"), *organizationID),
                     QueryCondition::is(QStringLiteral("organization_id"), IsValue::Null)});
    return query;
}

} // namespace WorkspaceScope
