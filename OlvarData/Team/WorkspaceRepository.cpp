#include "OlvarData/Team/WorkspaceRepository.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QJsonArray>

#include <algorithm>

namespace {

// Required texts must be texts; anything else fails the whole answer.
QString requiredText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw BackendError::decoding(QStringLiteral("Workspace answer: \"%1\" is not a text.").arg(key));
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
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
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {};
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

} // namespace

QCoro::Task<QList<WorkspaceSummary>> WorkspaceRepository::workspaces(QString userID) const
{
    QList<QueryCondition> activeOrUnset;
    activeOrUnset.append(QueryCondition::eq(QStringLiteral("status"), QStringLiteral("active")));
    activeOrUnset.append(QueryCondition::is(QStringLiteral("status"), IsValue::Null));
    PostgrestQuery query = m_client->from(QStringLiteral("organization_members"));
    query.select(QStringLiteral("role, status, app_access, organizations(id, name, created_at)"))
        .eq(QStringLiteral("user_id"), userID)
        .anyOf(activeOrUnset);
    const RestResponse response = co_await query.execute();
    const QJsonValue answer = response.json();
    if (!answer.isArray())
        throw BackendError::decoding(QStringLiteral("Workspace answer is not a list."));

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
        const std::optional<QString> role = optionalText(row, QStringLiteral("role"));
        const QJsonValue organization = row.value(QStringLiteral("organizations"));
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
    const QJsonValue value = response.json().toObject().value(QStringLiteral("active_organization_id"));
    if (!value.isString())
        co_return std::nullopt;
    co_return value.toString();
}
