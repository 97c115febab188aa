/*
 * Keeps a team's members and pending invitations in step with the web API, the disk cache and the
 * clock. Reads go through m_membersLoad, which runs loadMembers and lets callers share one load.
 * Writes pair a request made by sender with functions that read and replace a list, hand both to
 * OptimisticEdit, and finish in settle. The list setters emit only when the value differs. The
 * store can be destroyed while a coroutine waits, so those that go on to change its state hold a
 * QPointer and test it after the wait.
 */
#include "OlvarData/Team/TeamStore.h"

#include "OlvarData/ObservableField.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Rows/OptimisticRows.h"
#include "OlvarData/WebApi/WebApiCall.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Rules/TeamRules.h"
#include "OlvarCore/Text/UnicodeText.h"

#include "OlvarData/Realtime/RowChangeFeed.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/PostgresChange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(lcTeam, "com.olvar.planner.team")

const QString notAMember = QStringLiteral("That member can't be changed.");

// A member's user id becomes part of the address it is changed at: only a UUID goes there.
bool isUserID(const QString &id)
{
    // Text that does not parse becomes the null UUID, whose text differs from the input, so it is
    // refused. Braces parse but are missing from the text compared, so a braced id is refused too.
    // Upper-case digits pass, because the input is lower-cased first.
    return QUuid::fromString(id).toString(QUuid::WithoutBraces) == id.toLower();
}

// The web API may name keys in snake_case or camelCase; the records read camelCase.
QJsonValue camelCaseKeys(const QJsonValue &value)
{
    // Walks arrays and objects to any depth and renames keys only; text values keep their
    // underscores.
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
        // An underscore is dropped and raises the next character: "invite_link" becomes
        // "inviteLink", while "inviteLink" passes unchanged. If an object holds both spellings,
        // the one visited later replaces the other.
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

// The answer's "data" object, its keys in camelCase; a missing one fails the answer.
QJsonObject envelopeData(const QByteArray &body)
{
    // Keys are converted before anything is read, so callers ask for "pendingInvites" whichever
    // spelling was sent.
    const QJsonValue envelope = camelCaseKeys(Json::parse(body));
    if (!envelope.isObject())
        throw Json::DecodeError(Json::DecodeError::Kind::TypeMismatch, QString(),
                                QStringLiteral("The answer is not an object."));
    const QJsonObject object = envelope.toObject();
    const Json::Path root;
    const Json::ObjectReader reader(object, root);
    return reader.required<QJsonObject>("data");
}

void sortByRank(QList<TeamMember> &members)
{
    // Highest rank first. The sort is stable, so members of equal rank keep the order they came in
    // and do not jump about between updates.
    std::stable_sort(members.begin(), members.end(),
                     [](const TeamMember &a, const TeamMember &b) { return rank(a.role) > rank(b.role); });
}

} // namespace

TeamStore::TeamStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, std::optional<QString> organizationID,
                     QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_userID(std::move(userID))
    , m_organizationID(std::move(organizationID))
{
    // The cached lists go straight into the fields, without signals, as nothing can be connected
    // to the store yet.
    m_members = JSONDiskCache::load<TeamMember>(membersCacheKey()).value_or(QList<TeamMember>());
    m_pendingInvites = JSONDiskCache::load<TeamInvite>(invitesCacheKey()).value_or(QList<TeamInvite>());
    m_expiry = new QTimer(this);
    m_expiry->setSingleShot(true);
    connect(m_expiry, &QTimer::timeout, this, &TeamStore::dropExpiredInvites);
    // Must follow the creation of m_expiry, which it starts or stops. Cached invitations may have
    // expired since they were saved, so they are sifted before anyone reads them.
    dropExpiredInvites();
}

void TeamStore::startRealtime()
{
    // A second call while a feed exists does nothing, so there is one feed at a time.
    if (m_feed || !m_organizationID)
        return;
    QPointer<TeamStore> self(this);
    m_feed = new RowChangeFeed(
        m_supabase->client(),
        QStringLiteral("organization_members_") + *m_organizationID + QLatin1Char('_') + RowChangeFeed::makeChannelToken(),
        QStringLiteral("organization_members"),
        PostgresChangeFilter::eqFilter(QStringLiteral("organization_id"), *m_organizationID),
        [self]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            // Goes through the shared load with joinAfterChange, not join: a load already running
            // may have read the members before this change.
            const SharedLoad::Load reload = [self] { return self->loadMembers(); };
            co_await self->m_membersLoad.joinAfterChange(reload);
        },
        this);
    // The argument is true when a load has finished, even a failed one, or is running now.
    m_feed->start(m_didLoadOnce || m_membersLoad.isUnderWay());
}

void TeamStore::stopRealtime()
{
    if (!m_feed)
        return;
    m_feed->stop();
    m_feed->deleteLater();
    // deleteLater leaves the object alive until the event loop gets to it. Clearing the pointer at
    // once makes realtimeStarted() false and lets startRealtime build a new feed straight away.
    m_feed = nullptr;
}

void TeamStore::dropExpiredInvites()
{
    // One reading of the clock serves the whole pass, so the invitations dropped and the wait for
    // the next one are judged against the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<TeamInvite> open;
    // The soonest expiry among the kept invitations sets the timer, one millisecond past it: 90
    // seconds ahead gives 90,001 ms. Thirty days is 2,592,000,000 ms, more than an int holds, so
    // the timer waits 2,147,483,647 ms, drops nothing on waking and is set again for the remaining
    // five days or so. Waking early is harmless for the same reason.
    std::optional<QDateTime> next;
    for (const TeamInvite &invite : std::as_const(m_pendingInvites)) {
        // A missing or unreadable date gives an invalid QDateTime. Such an invitation stays on the
        // list and does not set the timer.
        const QDateTime expires = invite.expiresAt ? DateKey::timestamp(*invite.expiresAt).value_or(QDateTime())
                                                   : QDateTime();
        if (expires.isValid() && expires <= now)
            continue;
        if (expires.isValid() && (!next || expires < *next))
            next = expires;
        open.append(invite);
    }
    // The loop only leaves entries out, so equal sizes mean equal lists, and the signal and the
    // disk write can be skipped.
    if (open.size() != m_pendingInvites.size()) {
        setPendingInvites(std::move(open));
        writeCache();
    }
    // A timer waits at most about 24 days; a later expiry is looked at again then.
    if (next)
        m_expiry->start(int(std::clamp<qint64>(now.msecsTo(*next) + 1, 0, std::numeric_limits<int>::max())));
    else
        m_expiry->stop();
}

TeamStore::~TeamStore() = default;

QString TeamStore::membersCacheKey() const
{
    // User and workspace are both in the key, so accounts and workspaces on one device do not
    // share lists. User "u1" in workspace "o1" gives "team_members_u1_o1"; in the personal space
    // it is "team_members_u1".
    return QStringLiteral("team_members_") + m_userID
        + (m_organizationID ? QLatin1Char('_') + *m_organizationID : QString());
}

QString TeamStore::invitesCacheKey() const
{
    return QStringLiteral("team_invites_") + m_userID
        + (m_organizationID ? QLatin1Char('_') + *m_organizationID : QString());
}

std::optional<TeamRole> TeamStore::currentRole() const
{
    // Read from the current list, so the permissions built on it follow each change of m_members,
    // including a role change not yet confirmed. Compares userId, not the row's own id. Empty
    // until the user appears in a cached or loaded list.
    for (const TeamMember &member : m_members) {
        if (member.userId == m_userID)
            return member.role;
    }
    return std::nullopt;
}

bool TeamStore::canManageTeam() const
{
    return TeamRules::canManageTeam(currentRole());
}

bool TeamStore::canManage(const TeamMember &member) const
{
    return TeamRules::canManage(currentRole(), m_userID, member.userId, member.role);
}

// Stores the list in the order given: callers that bring in new rows or roles sort by rank first,
// while a removal keeps the order.
void TeamStore::setMembers(QList<TeamMember> members)
{
    if (assignIfChanged(m_members, std::move(members)))
        emit membersChanged();
}

void TeamStore::setPendingInvites(QList<TeamInvite> invites)
{
    if (assignIfChanged(m_pendingInvites, std::move(invites)))
        emit pendingInvitesChanged();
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

void TeamStore::writeCache() const
{
    // Both lists are saved together, even when only one of them changed.
    JSONDiskCache::save(m_members, membersCacheKey());
    JSONDiskCache::save(m_pendingInvites, invitesCacheKey());
}

QString TeamStore::failureText(const std::exception &error)
{
    // Only a TeamError carries a sentence meant for the user. Transport and decoding errors get
    // the general one. The cast is on a pointer, so another type gives null and does not throw.
    if (const auto *refusal = dynamic_cast<const TeamError *>(&error))
        return refusal->message;
    return QStringLiteral("Something went wrong. Please check your connection and try again.");
}

QCoro::Task<QByteArray> TeamStore::request(QString path, QByteArray method, std::optional<QJsonObject> body) const
{
    BackendClient *client = m_supabase->client();
    // The session is asked for on each request, so the token is not kept in the store.
    const BackendSession session = co_await client->auth()->session();
    const QUrl url = WebApiCall::url(m_supabase->config().apiBaseURL, path);
    const HttpAnswer answer = co_await WebApiCall::send(client, url, method, body, session.accessToken);
    if (WebApiCall::isSuccess(answer.status))
        co_return answer.body;
    // Tested before the server's own text is read, so an expired session always gets the sentence
    // that tells the user what to do.
    if (answer.status == 401)
        throw TeamError(QStringLiteral("Your session has expired. Please sign out and sign in again."));
    // The server's text wins when there is one; otherwise a 500 reads "Couldn't complete that
    // (status 500)."
    throw TeamError(WebApiCall::errorText(answer.body)
                        .value_or(QStringLiteral("Couldn't complete that (status %1).").arg(answer.status)));
}

QCoro::Task<void> TeamStore::load()
{
    co_await m_membersLoad.join([this] { return loadMembers(); });
}

QCoro::Task<void> TeamStore::loadMembers()
{
    QPointer<TeamStore> self(this);
    // Set before the first wait, so isLoading is true as soon as the load starts.
    setLoading(true);
    co_await RowChangeFeed::readyToRead(m_feed);
    if (!self)
        co_return;
    // Carries the sentence out of the catch block, which may run after the store is gone;
    // failureText is static and needs no store. The error is set only after the check below.
    std::optional<QString> failure;
    try {
        const QByteArray body = co_await request(QStringLiteral("api/team/members"), QByteArray("GET"), std::nullopt);
        const QJsonObject data = envelopeData(body);
        const Json::Path root;
        const Json::ObjectReader reader(data, root);
        // Both lists are decoded before either is set. If the invitations do not read, the members
        // on show stay as they were too.
        QList<TeamMember> members = reader.required<QList<TeamMember>>("members");
        QList<TeamInvite> invites = reader.required<QList<TeamInvite>>("pendingInvites");
        if (!self)
            co_return;
        sortByRank(members);
        setMembers(std::move(members));
        setPendingInvites(std::move(invites));
        setLastError(std::nullopt);
        writeCache();
        // The answer may hold invitations already past their date. This takes them off, saves
        // again if it dropped any, and sets the timer for the new list.
        dropExpiredInvites();
    } catch (const std::exception &error) {
        qCCritical(lcTeam, "team load failed: %s", error.what());
        failure = failureText(error);
    }
    if (!self)
        co_return;
    if (failure)
        setLastError(failure);
    // Marks the first attempt as finished, whether it worked or not. It comes after the lists and
    // the error are set, so whoever reacts to the signal finds the outcome in place.
    if (!m_didLoadOnce) {
        m_didLoadOnce = true;
        emit didLoadOnceChanged();
    }
    setLoading(false);
}

QCoro::Task<std::optional<InviteResult>> TeamStore::invite(QString email, TeamRole role)
{
    QPointer<TeamStore> self(this);
    const QJsonObject body{{QStringLiteral("email"), UnicodeText::lowercased(UnicodeText::trimmed(email))},
                           {QStringLiteral("role"), toRaw(role)}};
    // Declared outside the try block because the reload below needs a co_await after the catch,
    // and the answer must outlast both.
    std::optional<InviteResult> result;
    std::optional<QString> failure;
    try {
        const QByteArray answer = co_await request(QStringLiteral("api/team/invite"), QByteArray("POST"), body);
        const QJsonObject data = envelopeData(answer);
        const Json::Path root;
        const Json::ObjectReader reader(data, root);
        result = InviteResult{reader.optional<QString>("inviteLink"), reader.optional<bool>("emailSent"),
                              reader.optional<QString>("emailError")};
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        setLastError(failure);
        co_return std::nullopt;
    }
    // The invitation must show: a load under way may have read the list before it.
    co_await m_membersLoad.joinAfterChange([this] { return loadMembers(); });
    // Returned even if the reload failed: the invitation was sent, and loadMembers has recorded
    // its own error.
    co_return result;
}

std::function<QCoro::Task<void>()> TeamStore::sender(QString path, QByteArray method, std::optional<QJsonObject> body,
                                                     std::shared_ptr<QString> refusal) const
{
    const QPointer<const TeamStore> self(this);
    // Everything is captured by value, since the function runs after sender has returned. The
    // refusal text is shared with the caller's sentence function, which reads it once the write
    // has failed.
    return [self, path, method, body, refusal]() -> QCoro::Task<void> {
        try {
            // Throwing makes the write count as failed; a plain return would report success for a
            // request that was never sent.
            if (!self)
                throw std::runtime_error("the team store is gone");
            co_await self->request(path, method, body);
        } catch (const std::exception &error) {
            *refusal = failureText(error);
            // Thrown on so that OptimisticEdit learns of the failure and puts the change back.
            throw;
        }
    };
}

QString TeamStore::memberPath(const QString &userID)
{
    // One path segment whatever the id holds.
    return QStringLiteral("api/team/members/") + QString::fromLatin1(QUrl::toPercentEncoding(userID));
}

QCoro::Task<WriteOutcome> TeamStore::revokeInvite(TeamInvite invite)
{
    QPointer<TeamStore> self(this);
    const QString id = invite.id;
    // These functions read and replace the store's list at the moment they are called, not a copy
    // taken now, so a reload during the request is not overwritten with old rows.
    const OptimisticEdit::RowList<TeamInvite> list{
        [self] { return self ? self->m_pendingInvites : QList<TeamInvite>(); },
        [self](QList<TeamInvite> invites) {
            if (self)
                self->setPendingInvites(std::move(invites));
        },
    };
    const auto refusal = std::make_shared<QString>();
    const QJsonObject body{{QStringLiteral("invite_id"), id}};
    // Matches by id, so the caller's copy may be out of date in its other fields.
    const std::function<bool(const TeamInvite &)> picked = [id](const TeamInvite &pending) { return pending.id == id; };
    const std::function<QCoro::Task<void>()> send
        = sender(QStringLiteral("api/team/invite/revoke"), QByteArray("POST"), body, refusal);
    const OptimisticEdit::Sentence sentence = [refusal](std::exception_ptr) { return *refusal; };
    const WriteOutcome outcome = co_await OptimisticEdit::removeRows<TeamInvite>(this, list, picked, send, sentence);
    if (self)
        settle(outcome);
    co_return outcome;
}

QCoro::Task<WriteOutcome> TeamStore::updateRole(TeamMember member, TeamRole role)
{
    // Refused before the list is touched or a request is made, so there is nothing to put back.
    if (!isUserID(member.userId)) {
        setLastError(notAMember);
        co_return WriteOutcome::refused(notAMember);
    }
    QPointer<TeamStore> self(this);
    // The row is found by the member's own id, while the address below uses userId; the two are
    // not interchangeable.
    const QString id = member.id;
    RowEdit<TeamMember> edit;
    // Names the role alone, so the edit leaves the row's other fields to whatever a reload brings.
    edit.set(&TeamMember::role, role);
    const OptimisticEdit::RowChange<TeamMember> change = [self, id](const std::function<void(TeamMember &)> &fn) {
        if (!self)
            return;
        // Works on a copy, so setMembers can compare old with new and emit once, after the sort. A
        // member who has meanwhile left the list simply matches nothing.
        QList<TeamMember> members = self->m_members;
        for (TeamMember &existing : members) {
            if (existing.id == id)
                fn(existing);
        }
        // A new role means a new rank, so the row may have to move.
        sortByRank(members);
        self->setMembers(std::move(members));
    };
    const QString path = memberPath(member.userId);
    const QJsonObject body{{QStringLiteral("role"), toRaw(role)}};
    const auto refusal = std::make_shared<QString>();
    const OptimisticEdit::Sentence sentence = [refusal](std::exception_ptr) { return *refusal; };
    const std::function<QCoro::Task<void>()> send = sender(path, QByteArray("PATCH"), body, refusal);
    const WriteOutcome outcome = co_await OptimisticEdit::run<TeamMember>(this, edit, change, send, sentence);
    if (self)
        settle(outcome);
    co_return outcome;
}

QCoro::Task<WriteOutcome> TeamStore::removeMember(TeamMember member)
{
    // Same guard as in updateRole: the id ends up in the address of a DELETE.
    if (!isUserID(member.userId)) {
        setLastError(notAMember);
        co_return WriteOutcome::refused(notAMember);
    }
    QPointer<TeamStore> self(this);
    const QString id = member.id;
    const OptimisticEdit::RowList<TeamMember> list{
        [self] { return self ? self->m_members : QList<TeamMember>(); },
        [self](QList<TeamMember> members) {
            if (self)
                self->setMembers(std::move(members));
        },
    };
    const auto refusal = std::make_shared<QString>();
    const std::function<bool(const TeamMember &)> picked = [id](const TeamMember &existing) { return existing.id == id; };
    const std::function<QCoro::Task<void>()> send
        = sender(memberPath(member.userId), QByteArray("DELETE"), std::nullopt, refusal);
    const OptimisticEdit::Sentence sentence = [refusal](std::exception_ptr) { return *refusal; };
    const WriteOutcome outcome = co_await OptimisticEdit::removeRows<TeamMember>(this, list, picked, send, sentence);
    if (self)
        settle(outcome);
    co_return outcome;
}

void TeamStore::settle(const WriteOutcome &outcome)
{
    // The cache is written after the web API took the change; a refusal sets the error and leaves
    // the disk alone. Success does not clear an earlier error: that is left to the next load that
    // works.
    if (outcome)
        writeCache();
    else
        setLastError(outcome.refusal());
}
