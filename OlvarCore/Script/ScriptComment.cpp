/*
 * Maps a script comment to and from a row with snake_case keys, and hashes it. Reading insists on
 * the two ids alone: other plain fields fall back to a default, and optional ones may stay unset.
 * Timestamps are kept as the strings that came in, so writing a comment back does not reformat
 * them.
 */
#include "OlvarCore/Script/ScriptComment.h"

#include "OlvarCore/Model/RecordHash.h"

// Fields without a parameter here, such as the share, the author's user id and the quoted text,
// start out unset.
ScriptComment::ScriptComment(QString id, QString cardId, QString authorKind, QString authorName, QString body,
                             std::optional<QString> parentId, bool resolved, QString createdAt)
    : id(std::move(id))
    , cardId(std::move(cardId))
    , authorKind(std::move(authorKind))
    , authorName(std::move(authorName))
    , body(std::move(body))
    , parentId(std::move(parentId))
    , resolved(resolved)
    , createdAt(std::move(createdAt))
{ }

ScriptComment ScriptComment::fromJson(const Json::ObjectReader &row)
{
    ScriptComment c;
    c.id = row.required<QString>("id");
    c.cardId = row.required<QString>("card_id");
    c.shareId = row.optional<QString>("share_id");
    c.authorUserId = row.optional<QString>("author_user_id");
    // The fallback matches the member's own initial value, so a row without this key counts as a
    // visitor's comment in isVisitor().
    c.authorKind = row.valueOr<QString>("author_kind", QStringLiteral("visitor"));
    c.authorName = row.valueOr<QString>("author_name", QString());
    c.authorEmail = row.optional<QString>("author_email");
    c.authorAvatarUrl = row.optional<QString>("author_avatar_url");
    c.quotedText = row.optional<QString>("quoted_text");
    c.body = row.valueOr<QString>("body", QString());
    c.parentId = row.optional<QString>("parent_id");
    c.resolved = row.valueOr<bool>("resolved", false);
    c.resolvedBy = row.optional<QString>("resolved_by");
    c.resolvedByName = row.optional<QString>("resolved_by_name");
    c.resolvedAt = row.optional<QString>("resolved_at");
    c.createdAt = row.valueOr<QString>("created_at", QString());
    c.updatedAt = row.optional<QString>("updated_at");
    return c;
}

// Uses the same keys as fromJson; a key changed in one must change in the other. The plain fields
// are written even when empty or false.
void ScriptComment::toJson(Json::ObjectWriter &row) const
{
    row.write("id", id);
    row.write("card_id", cardId);
    row.writeIfPresent("share_id", shareId);
    row.writeIfPresent("author_user_id", authorUserId);
    row.write("author_kind", authorKind);
    row.write("author_name", authorName);
    row.writeIfPresent("author_email", authorEmail);
    row.writeIfPresent("author_avatar_url", authorAvatarUrl);
    row.writeIfPresent("quoted_text", quotedText);
    row.write("body", body);
    row.writeIfPresent("parent_id", parentId);
    row.write("resolved", resolved);
    row.writeIfPresent("resolved_by", resolvedBy);
    row.writeIfPresent("resolved_by_name", resolvedByName);
    row.writeIfPresent("resolved_at", resolvedAt);
    row.write("created_at", createdAt);
    row.writeIfPresent("updated_at", updatedAt);
}

size_t qHash(const ScriptComment &c, size_t seed)
{
    // Lists the same fields that the defaulted comparison covers. That comparison picks up a new
    // member by itself, but this list, fromJson and toJson must be extended by hand.
    return RecordHash::fields(seed, c.id, c.cardId, c.shareId, c.authorUserId, c.authorKind,
                      c.authorName, c.authorEmail, c.authorAvatarUrl,
                      c.quotedText, c.body, c.parentId, c.resolved,
                      c.resolvedBy, c.resolvedByName, c.resolvedAt,
                      c.createdAt, c.updatedAt);
}
