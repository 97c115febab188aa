#pragma once

#include <QHash>
#include <QString>

// A workspace's per-app access: app key ("planner", ...) to access level ("edit", "view", ...).
using AppAccessMap = QHash<QString, QString>;

// Who may change content of one app in a workspace. The role is the text the backend sent, not a
// TeamRole, because workspace summaries keep it unparsed; it is lower-cased here, while the app key
// and the level "edit" must match exactly.
namespace AppAccessRules {

bool canEdit(const QString &app, const QString &role, const AppAccessMap &appAccess);
bool canDelete(const QString &app, const QString &role, const AppAccessMap &appAccess);

} // namespace AppAccessRules
