#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

// One comment, or one reply, on a card's script. Rows of "planner_script_comments" and the "data"
// of the web API's answer for a posted comment.
struct ScriptComment
{
    QString id;
    QString cardId;
    std::optional<QString> shareId;
    std::optional<QString> authorUserId;
    QString authorKind = QStringLiteral("visitor");
    QString authorName;
    std::optional<QString> authorEmail;
    std::optional<QString> authorAvatarUrl;
    std::optional<QString> quotedText;
    QString body;
    std::optional<QString> parentId;
    bool resolved = false;
    std::optional<QString> resolvedBy;
    std::optional<QString> resolvedByName;
    std::optional<QString> resolvedAt;
    QString createdAt;
    std::optional<QString> updatedAt;

    ScriptComment() = default;
    ScriptComment(QString id, QString cardId, QString authorKind, QString authorName, QString body,
                  std::optional<QString> parentId, bool resolved, QString createdAt);

    // Someone who came in through the public share link rather than as a teammate.
    bool isVisitor() const { return authorKind == QLatin1StringView("visitor"); }

    static ScriptComment fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const ScriptComment &, const ScriptComment &) = default;
};

size_t qHash(const ScriptComment &comment, size_t seed = 0);
