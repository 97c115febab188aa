/*
 * Decides edit and delete rights from the role first and the access map second. Owners and admins
 * pass before the map is looked at, so no entry in it can restrict them.
 */
#include "OlvarCore/Rules/AppAccessRules.h"

#include "OlvarCore/Text/UnicodeText.h"

namespace AppAccessRules {
namespace {
bool grantsEdit(const QString &app, const AppAccessMap &appAccess)
{
    const auto entry = appAccess.constFind(app);
    return entry != appAccess.cend() && *entry == u"edit";
}

bool isOwnerOrAdmin(const QString &lowerRole)
{
    return lowerRole == u"owner" || lowerRole == u"admin";
}
} // namespace

bool canEdit(const QString &app, const QString &role, const AppAccessMap &appAccess)
{
    const QString lowerRole = UnicodeText::lowercased(role);
    if (isOwnerOrAdmin(lowerRole))
        return true;
    // Refused before the map is read, so even an "edit" entry does not let a viewer edit.
    if (lowerRole == u"viewer")
        return false;
    return grantsEdit(app, appAccess);
}

bool canDelete(const QString &app, const QString &role, const AppAccessMap &appAccess)
{
    const QString lowerRole = UnicodeText::lowercased(role);
    if (isOwnerOrAdmin(lowerRole))
        return true;
    if (lowerRole == u"manager")
        return grantsEdit(app, appAccess);
    // Editors end here too: an "edit" entry lets them edit the app but not delete in it.
    return false;
}

} // namespace AppAccessRules
