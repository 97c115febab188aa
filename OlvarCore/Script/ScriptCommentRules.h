#pragma once

#include "OlvarCore/Script/ScriptComment.h"
#include "OlvarCore/Script/ScriptCommentThread.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Limits, select lists and pure rules of script review: comments, threads and share links.
namespace ScriptCommentRules {

inline constexpr qsizetype bodyMax = 2000;

inline constexpr const char *columns
    = "id, card_id, share_id, author_user_id, author_kind, author_name, author_email, author_avatar_url, "
      "quoted_text, anchor, body, parent_id, resolved, resolved_by, resolved_by_name, resolved_at, created_at, "
      "updated_at";
// The link's token is readable only by those who may change sharing, so it is not a column of the
// share row (which every reader of the card gets) but of its link, embedded here.
inline constexpr const char *shareColumns
    = "id, card_id, link:planner_script_share_links(token), access, is_active, is_password_protected, view_count, "
      "last_viewed_at";
inline constexpr const char *shareColumnsWithEditing
    = "id, card_id, link:planner_script_share_links(token), access, is_active, is_password_protected, view_count, "
      "last_viewed_at, edit_lock_name, edit_lock_until, link_edited_at, link_edited_by_name";
inline constexpr const char *editorColumns
    = "id, user_id, name, email, avatar_url, edit_count, joined_at, last_edited_at, removed_at";

struct AccessLevel
{
    QString value;
    QString label;
    QString hint;

    friend bool operator==(const AccessLevel &, const AccessLevel &) = default;
};

// The levels a user may grant to link visitors, in the order they are offered.
const QList<AccessLevel> &offeredAccess();

QString accessLabel(const QString &access);

// Top-level comments with their direct replies, both in (createdAt, id) order. Replies to replies
// and replies whose parent is not in the list are left out.
QList<ScriptCommentThread> threads(const QList<ScriptComment> &comments);
// Top-level comments not yet resolved; replies never count.
qint64 openCount(const QList<ScriptComment> &comments);

// The body as it will be stored, or nothing when it is empty or longer than bodyMax characters.
std::optional<QString> tidyBody(const QString &body);

// "just now", "5m ago", "3h ago", "2d ago", then a short British date; empty when unreadable.
QString relativeTime(const QString &timestamp, const QDateTime &now);

QString errorMessage(const std::optional<QString> &code, const std::optional<QString> &message);
// The backend lacks the review tables or columns, so the feature is unavailable there.
bool isMissingSchema(const std::optional<QString> &code);

// The public link of a share: the site's base, "s", then the token.
QUrl shareURL(const QUrl &base, const QString &token);

} // namespace ScriptCommentRules
