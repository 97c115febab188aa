#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Model/CardStatus.h"
#include "OlvarCore/Model/CoreEnums.h"

#include <QList>
#include <QString>

#include <optional>

// One column of a board's pipeline, as stored in the board's settings: it overrides a built-in
// stage or defines a custom one. Its keys travel in camelCase, unlike the rows around it, and every
// missing key has a default because boards saved by older clients carry partial entries.
struct PipelineStageOverride
{
    CardStatus key = CardStatus(QStringLiteral("other"));
    QString label;
    QString colorKey = QStringLiteral("stone");
    std::optional<QString> icon;
    std::optional<bool> builtin;
    bool visible = true;

    PipelineStageOverride() = default;
    PipelineStageOverride(CardStatus key, QString label, QString colorKey, std::optional<QString> icon,
                          std::optional<bool> builtin, bool visible);

    QString id() const { return key.rawValue; }
    // An explicit flag wins; without one, only the five pipeline stages count (not "archived").
    bool isBuiltin() const { return builtin.value_or(key.isBuiltin()); }

    static PipelineStageOverride fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const PipelineStageOverride &, const PipelineStageOverride &) = default;
};

size_t qHash(const PipelineStageOverride &stage, size_t seed = 0);

// One pipeline stage stored as a row of its own, tied to a board and a position.
struct PipelineStageRow
{
    QString id;
    QString boardId;
    CardStatus key; // empty when the row carries none
    QString label;
    QString colorKey = QStringLiteral("stone");
    std::optional<QString> icon;
    qint64 position = 0;
    bool visible = true;
    bool builtin = false;

    static PipelineStageRow fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const PipelineStageRow &, const PipelineStageRow &) = default;
};

size_t qHash(const PipelineStageRow &stage, size_t seed = 0);

// The board's free-form "settings" column.
struct BoardSettings
{
    std::optional<ContentPlatform> defaultPlatform;
    std::optional<ContentType> defaultContentType;
    std::optional<QList<QString>> customTags;
    std::optional<BoardViewPreference> viewPreference;
    std::optional<QList<PipelineStageOverride>> pipeline;

    BoardSettings() = default;
    BoardSettings(std::optional<ContentPlatform> defaultPlatform, std::optional<ContentType> defaultContentType,
                  std::optional<QList<QString>> customTags, std::optional<BoardViewPreference> viewPreference,
                  std::optional<QList<PipelineStageOverride>> pipeline);

    static BoardSettings fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const BoardSettings &, const BoardSettings &) = default;
};

size_t qHash(const BoardSettings &settings, size_t seed = 0);

// One row of "planner_boards".
struct PlannerBoard
{
    QString id;
    QString userId;
    std::optional<QString> organizationId; // absent for a personal board
    QString title;
    std::optional<QString> description;
    std::optional<QList<QString>> columnsOrder; // status keys
    std::optional<BoardSettings> settings;
    QString createdAt;
    QString updatedAt;

    static PlannerBoard fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const PlannerBoard &, const PlannerBoard &) = default;
};

size_t qHash(const PlannerBoard &board, size_t seed = 0);
