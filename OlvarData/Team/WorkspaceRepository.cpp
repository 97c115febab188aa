/*
 * Reads a user's workspaces, the active one, and a workspace's members with their profiles from
 * the backend, and turns the JSON answers into records. Each answer is checked as it is read: a
 * wrong shape or a missing required text throws a decoding error, while gaps in optional fields
 * get a default. members first collects the user ids, then asks memberProfiles for names and
 * pictures and joins the two by id.
 */
#include "OlvarData/Team/WorkspaceRepository.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QCollator>
#include <QJsonArray>

#include <algorithm>

namespace {

// Required texts must be texts; anything else fails the whole answer.
QString requiredText(const QJsonObject &object, const QString &key)
{
    // An absent key reads as undefined and fails like null or a number does. An empty text passes.
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw BackendError::decoding(QStringLiteral("Workspace answer: \"%1\" is not a text.").arg(key));
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // Absent and null both mean no value, but a value of another type still throws. An empty text
    // is returned as it is, so a default given by value_or does not replace it.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw BackendError::decoding(QStringLiteral("Workspace answer: \"%1\" is not a text.").arg(key));
    return value.toString();
}

// An access map that is not an object of texts reads as empty and never fails the answer.
AppAccessMap lenientAccess(const QJsonValue &value)
{
    AppAccessMap map;
    // toObject() gives an empty object for null, a list or a text, so those end as an empty map
    // without a check of their own.
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One bad value discards the whole map: {"a": "full", "b": 1} reads as empty, not as "a"
        // alone, so a half-read map is not taken for the real one.
        if (!it.value().isString())
            return {};
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

// Profile rows as a map; the first row of an id wins. Throws when a row does not read.
QHash<QString, ChatAuthor> authorsFrom(const QJsonValue &answer)
{
    if (!answer.isArray())
        throw BackendError::decoding(QStringLiteral("Profile answer is not a list."));
    QHash<QString, ChatAuthor> authors;
    for (const QJsonValue &element : answer.toArray()) {
        if (!element.isObject())
            throw BackendError::decoding(QStringLiteral("Profile answer holds a row that is no object."));
        const QJsonObject row = element.toObject();
        const QString id = requiredText(row, QStringLiteral("id"));
        ChatAuthor author{optionalText(row, QStringLiteral("full_name")).value_or(QStringLiteral("Member")),
                          optionalText(row, QStringLiteral("avatar_url"))};
        // A repeated id is ignored here, but its row has already been read and must still be well
        // formed.
        if (!authors.contains(id))
            authors.insert(id, std::move(author));
    }
    return authors;
}

} // namespace

QCoro::Task<QList<WorkspaceSummary>> WorkspaceRepository::workspaces(QString userID) const
{
    // In SQL a null status does not equal "active", so rows without a status need a condition of
    // their own. Either condition lets a row in.
    QList<QueryCondition> activeOrUnset;
    activeOrUnset.append(QueryCondition::eq(QStringLiteral("status"), QStringLiteral("active")));
    activeOrUnset.append(QueryCondition::is(QStringLiteral("status"), IsValue::Null));
    PostgrestQuery query = m_client->from(QStringLiteral("organization_members"));
    // The nested select brings the related organization along inside each membership row, under
    // the key "organizations", which saves a second request.
    query.select(QStringLiteral("role, status, app_access, organizations(id, name, created_at)"))
        .eq(QStringLiteral("user_id"), userID)
        .anyOf(activeOrUnset);
    const RestResponse response = co_await query.execute();
    const QJsonValue answer = response.json();
    if (!answer.isArray())
        throw BackendError::decoding(QStringLiteral("Workspace answer is not a list."));

    // Holds created_at beside the summary just for sorting, as it is not passed to
    // WorkspaceSummary.
    struct Entry
    {
        QString sortKey;
        WorkspaceSummary summary;
    };
    QList<Entry> entries;
    for (const QJsonValue &element : answer.toArray()) {
        if (!element.isObject())
            throw BackendError::decoding(QStringLiteral("Workspace answer holds a row that is no object."));
        const QJsonObject row = element.toObject();
        // Read before the organization is looked at, so a role of the wrong type fails the answer
        // even on a row that would be skipped.
        const std::optional<QString> role = optionalText(row, QStringLiteral("role"));
        const QJsonValue organization = row.value(QStringLiteral("organizations"));
        // A membership that comes without its organization is passed over and does not cost the
        // user the other workspaces.
        if (organization.isUndefined() || organization.isNull())
            continue;
        if (!organization.isObject())
            throw BackendError::decoding(QStringLiteral("Workspace answer: \"organizations\" is not an object."));
        const QJsonObject org = organization.toObject();
        entries.append(
            {optionalText(org, QStringLiteral("created_at")).value_or(QString()),
             WorkspaceSummary(requiredText(org, QStringLiteral("id")), requiredText(org, QStringLiteral("name")),
                              role.value_or(QStringLiteral("member")),
                              lenientAccess(row.value(QStringLiteral("app_access"))))});
    }
    // Oldest first, comparing the timestamps as text. That follows time as long as they share one
    // format: "2023-11-02" sorts before "2024-01-15". A missing date is an empty text and comes
    // first; ties keep the answer's order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return QString::compare(a.sortKey, b.sortKey) < 0; });
    QList<WorkspaceSummary> result;
    for (const Entry &entry : entries)
        result.append(entry.summary);
    co_return result;
}

QCoro::Task<std::optional<QString>> WorkspaceRepository::activeOrganizationID(QString userID) const
{
    const RestResponse response = co_await m_client->from(QStringLiteral("profiles"))
                                      .select(QStringLiteral("active_organization_id"))
                                      .eq(QStringLiteral("id"), userID)
                                      .single()
                                      .execute();
    // More lenient than the other reads: a null, an absent key, a value that is no text or an
    // answer that is no object all mean no active workspace.
    const QJsonValue value = response.json().toObject().value(QStringLiteral("active_organization_id"));
    if (!value.isString())
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<QList<WorkspaceMember>> WorkspaceRepository::members(QString organizationID) const
{
    PostgrestQuery query = m_client->from(QStringLiteral("organization_members"));
    query.select(QStringLiteral("user_id")).eq(QStringLiteral("organization_id"), organizationID);
    const RestResponse response = co_await query.execute();
    const QJsonValue answer = response.json();
    if (!answer.isArray())
        throw BackendError::decoding(QStringLiteral("Member answer is not a list."));
    QStringList ids;
    // A row that is no object turns into an empty one, so it fails here for want of "user_id".
    for (const QJsonValue &element : answer.toArray())
        ids.append(requiredText(element.toObject(), QStringLiteral("user_id")));
    QList<WorkspaceMember> result;
    if (ids.isEmpty())
        co_return result;
    const QHash<QString, ChatAuthor> profiles = co_await memberProfiles(ids);
    // Goes through the ids, not the profiles: a member without a profile row still appears, as
    // "Member", and the order does not depend on the hash.
    for (const QString &id : std::as_const(ids)) {
        const auto profile = profiles.constFind(id);
        if (profile == profiles.constEnd())
            result.append({id, QStringLiteral("Member"), std::nullopt});
        else
            result.append({id, profile->name, profile->avatarURL});
    }
    // Compares names by the rules of the locale, ignoring case. By character code "Bert" would
    // come before "anna", since B is 66 and a is 97. Members with equal names keep the order of
    // the answer.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(result.begin(), result.end(), [&collator](const WorkspaceMember &a, const WorkspaceMember &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    co_return result;
}

QCoro::Task<QHash<QString, ChatAuthor>> WorkspaceRepository::memberProfiles(QStringList ids) const
{
    // Without ids there is nothing to ask, so neither request is made.
    if (ids.isEmpty())
        co_return QHash<QString, ChatAuthor>();
    // Tried first because it answers for co-members whose profile rows the caller may not read
    // directly; older backends lack it, hence the plain select behind it.
    try {
        const QJsonObject params{{QStringLiteral("member_ids"), QJsonArray::fromStringList(ids)}};
        const PostgrestQuery call = PostgrestQuery::rpc(QStringLiteral("workspace_member_profiles"), params, m_client);
        const RestResponse response = co_await call.execute();
        // Parsed inside the try block, so an answer that does not read leads to the plain select
        // just as a failed call does. A well-formed empty list counts as an answer and is
        // returned.
        QHash<QString, ChatAuthor> authors = authorsFrom(response.json());
        co_return authors;
    } catch (const std::exception &) {
    }
    // From here on errors reach the caller, as there is no further way to get the profiles.
    QList<FilterValue> values;
    for (const QString &id : std::as_const(ids))
        values.append(id);
    PostgrestQuery query = m_client->from(QStringLiteral("profiles"));
    query.select(QStringLiteral("id,full_name,avatar_url")).in(QStringLiteral("id"), values);
    const RestResponse response = co_await query.execute();
    QHash<QString, ChatAuthor> authors = authorsFrom(response.json());
    co_return authors;
}
