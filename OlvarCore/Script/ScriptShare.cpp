/*
 * Reads a share link's row from JSON, writes it back, hashes it, and works out who holds its edit
 * lock at a given time. Timestamps are carried as the strings they arrived as; only the lock check
 * parses one, each time it is asked.
 */
#include "OlvarCore/Script/ScriptShare.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Model/RecordHash.h"

std::optional<QString> ScriptShare::editingNow(const QDateTime &at) const
{
    if (!editLockUntil)
        return std::nullopt;
    const std::optional<QDateTime> until = DateKey::timestamp(*editLockUntil);
    // An end time that cannot be parsed counts as no lock. The comparison is strict: a lock until
    // 12:00:00 is held at 11:59:59 and free at 12:00:00.
    if (!until || !(*until > at))
        return std::nullopt;
    // A running lock without a name still counts as held, so callers must not take a missing name
    // for a free link.
    return editLockName.value_or(QStringLiteral("Someone"));
}

ScriptShare ScriptShare::fromJson(const Json::ObjectReader &row)
{
    ScriptShare s;
    s.id = row.required<QString>("id");
    s.cardId = row.required<QString>("card_id");
    s.token = row.valueOr<QString>("token", QString());
    // Read from the table, the token comes through the link it is kept in, for those who may see it.
    if (s.token.isEmpty())
        s.token = row.value("link").toObject().value(QLatin1StringView("token")).toString();
    s.access = row.valueOr<QString>("access", QStringLiteral("view"));
    s.isActive = row.valueOr<bool>("is_active", false);
    s.isPasswordProtected = row.valueOr<bool>("is_password_protected", false);
    s.viewCount = row.valueOr<qint64>("view_count", 0);
    s.lastViewedAt = row.optional<QString>("last_viewed_at");
    s.editLockName = row.lenient<QString>("edit_lock_name");
    s.editLockUntil = row.lenient<QString>("edit_lock_until");
    s.linkEditedAt = row.lenient<QString>("link_edited_at");
    s.linkEditedByName = row.lenient<QString>("link_edited_by_name");
    return s;
}

void ScriptShare::toJson(Json::ObjectWriter &row) const
{
    row.write("id", id);
    row.write("card_id", cardId);
    // Written at the top level even if it was read from the link, so fromJson then finds it
    // without the fallback.
    row.write("token", token);
    row.write("access", access);
    row.write("is_active", isActive);
    row.write("is_password_protected", isPasswordProtected);
    row.write("view_count", viewCount);
    row.writeIfPresent("last_viewed_at", lastViewedAt);
    row.writeIfPresent("edit_lock_name", editLockName);
    row.writeIfPresent("edit_lock_until", editLockUntil);
    row.writeIfPresent("link_edited_at", linkEditedAt);
    row.writeIfPresent("link_edited_by_name", linkEditedByName);
}

size_t qHash(const ScriptShare &s, size_t seed)
{
    // Covers the same fields as the defaulted equality, which picks up a new field by itself while
    // this list does not.
    return RecordHash::fields(seed, s.id, s.cardId, s.token, s.access, s.isActive, s.isPasswordProtected, s.viewCount,
                      s.lastViewedAt, s.editLockName, s.editLockUntil,
                      s.linkEditedAt, s.linkEditedByName);
}
