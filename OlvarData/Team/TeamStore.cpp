#include "OlvarData/Team/TeamStore.h"

#include "OlvarData/ObservableField.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/WebApi/WebApiCall.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcTeam, "com.olvar.planner.team")

// The web API may name keys in snake_case or camelCase; the records read camelCase.
QJsonValue camelCaseKeys(const QJsonValue &value)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &element : value.toArray())
            out.append(camelCaseKeys(element));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject out;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        QString key;
        bool upper = false;
        for (const QChar c : it.key()) {
            if (c == QLatin1Char('_')) {
                upper = true;
                continue;
            }
            key += upper ? c.toUpper() : c;
            upper = false;
        }
        out.insert(key, camelCaseKeys(it.value()));
    }
    return out;
}

struct TeamError : std::exception
{
    explicit TeamError(QString text)
        : text(std::move(text))
    { }
    QString text;
};

} // namespace

TeamStore::TeamStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, std::optional<QString> organizationID,
                     QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_userID(std::move(userID))
    , m_organizationID(std::move(organizationID))
{
    m_members = JSONDiskCache::load<TeamMember>(membersCacheKey()).value_or(QList<TeamMember>());
    m_pendingInvites = JSONDiskCache::load<TeamInvite>(invitesCacheKey()).value_or(QList<TeamInvite>());
}

TeamStore::~TeamStore() = default;

QString TeamStore::membersCacheKey() const
{
    return QStringLiteral("team_members_") + m_userID
        + (m_organizationID ? QLatin1Char('_') + *m_organizationID : QString());
}

QString TeamStore::invitesCacheKey() const
{
    return QStringLiteral("team_invites_") + m_userID
        + (m_organizationID ? QLatin1Char('_') + *m_organizationID : QString());
}

void TeamStore::setLoading(bool loading)
{
    if (assignIfChanged(m_isLoading, loading))
        emit isLoadingChanged();
}

void TeamStore::setLastError(std::optional<QString> error)
{
    if (assignIfChanged(m_lastError, std::move(error)))
        emit lastErrorChanged();
}

QCoro::Task<void> TeamStore::load()
{
    QPointer<TeamStore> self(this);
    setLoading(true);
    try {
        BackendClient *client = m_supabase->client();
        const BackendSession session = co_await client->auth()->session();
        const HttpAnswer answer = co_await WebApiCall::send(
            client, WebApiCall::url(m_supabase->config().apiBaseURL, QStringLiteral("api/team/members")),
            QByteArray("GET"), std::nullopt, session.accessToken);
        if (!WebApiCall::isSuccess(answer.status))
            throw TeamError(WebApiCall::errorText(answer.body)
                                .value_or(QStringLiteral("Couldn't complete that (status %1).").arg(answer.status)));
        const QJsonObject data = camelCaseKeys(QJsonDocument::fromJson(answer.body).object())
                                     .toObject()
                                     .value(QStringLiteral("data"))
                                     .toObject();
        QList<TeamMember> members = Json::decodeValue<QList<TeamMember>>(data.value(QStringLiteral("members")));
        const QList<TeamInvite> invites
            = Json::decodeValue<QList<TeamInvite>>(data.value(QStringLiteral("pendingInvites")));
        if (!self)
            co_return;
        std::stable_sort(members.begin(), members.end(),
                         [](const TeamMember &a, const TeamMember &b) { return rank(a.role) > rank(b.role); });
        if (m_members != members) {
            m_members = members;
            emit membersChanged();
        }
        if (m_pendingInvites != invites) {
            m_pendingInvites = invites;
            emit pendingInvitesChanged();
        }
        setLastError(std::nullopt);
        JSONDiskCache::save(m_members, membersCacheKey());
        JSONDiskCache::save(m_pendingInvites, invitesCacheKey());
    } catch (const TeamError &e) {
        if (!self)
            co_return;
        qCCritical(lcTeam, "team load failed: %s", qPrintable(e.text));
        setLastError(e.text);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCCritical(lcTeam, "team load failed: %s", e.what());
        setLastError(QStringLiteral("Something went wrong. Please check your connection and try again."));
    }
    if (self)
        setLoading(false);
}
