#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Model/CoreEnums.h"

#include <QString>

#include <optional>

// One saved version of a card's script or shoot notes (a row of "planner_card_script_versions").
struct ScriptVersion
{
    QString id;
    QString cardId;
    QString userId;
    std::optional<QString> organizationId;
    ScriptVersionField field = ScriptVersionField::Script;
    QString contentHtml;
    QString contentText;
    qint64 wordCount = 0;
    qint64 charCount = 0;
    std::optional<QString> name;
    std::optional<QString> createdBy;
    std::optional<QString> authorName;
    std::optional<QString> authorAvatarUrl;
    QString createdAt;

    // Presence alone decides: a version saved with an empty name still counts as named.
    bool isNamedVersion() const { return name.has_value(); }

    static ScriptVersion fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const ScriptVersion &, const ScriptVersion &) = default;
};

size_t qHash(const ScriptVersion &version, size_t seed = 0);

// A person associated with a card, with the name and picture to show.
struct CardParticipant
{
    QString userId;
    QString displayName;
    std::optional<QString> avatarUrl;

    const QString &id() const { return userId; }

    static CardParticipant fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const CardParticipant &, const CardParticipant &) = default;
};

size_t qHash(const CardParticipant &participant, size_t seed = 0);
