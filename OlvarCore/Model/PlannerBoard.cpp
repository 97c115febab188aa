/*
 * Moves boards, their settings and their pipeline stages between JSON rows and values, and hashes
 * them. A board holds optional settings, which in turn hold an optional list of stage overrides,
 * so reading a board descends through all three. Stages stored as rows of their own are a separate
 * type with similar members but other key names and defaults. Each hash covers the same members as
 * the type's equality, so a member added to a type belongs in its reader, writer and hash
 * together.
 */
#include "OlvarCore/Model/PlannerBoard.h"

#include "OlvarCore/Model/RecordHash.h"

PipelineStageOverride::PipelineStageOverride(CardStatus key, QString label, QString colorKey,
                                             std::optional<QString> icon, std::optional<bool> builtin, bool visible)
    : key(std::move(key))
    , label(std::move(label))
    , colorKey(std::move(colorKey))
    , icon(std::move(icon))
    , builtin(builtin)
    , visible(visible)
{ }

PipelineStageOverride PipelineStageOverride::fromJson(const Json::ObjectReader &row)
{
    PipelineStageOverride stage;
    // A missing key and an empty one are treated alike: both become "other", so a stage read here
    // has a non-empty key and id() gives usable text.
    const QString key = row.valueOr<QString>("key", {});
    stage.key = CardStatus(key.isEmpty() ? QStringLiteral("other") : key);
    stage.label = row.valueOr<QString>("label", {});
    // This key is camelCase, while PipelineStageRow uses "color_key"; mixing them up would
    // silently give the default "stone".
    stage.colorKey = row.valueOr<QString>("colorKey", QStringLiteral("stone"));
    stage.icon = row.optional<QString>("icon");
    // Kept optional instead of defaulting to false, since isBuiltin() decides from the key when no
    // flag was stored.
    stage.builtin = row.optional<bool>("builtin");
    stage.visible = row.valueOr<bool>("visible", true);
    return stage;
}

void PipelineStageOverride::toJson(Json::ObjectWriter &row) const
{
    row.write("key", key);
    row.write("label", label);
    row.write("visible", visible);
    row.write("colorKey", colorKey);
    row.writeIfPresent("icon", icon);
    // Leaving an absent flag out preserves that state; writing false would turn a built-in stage
    // into a custom one on the next read.
    row.writeIfPresent("builtin", builtin);
}

size_t qHash(const PipelineStageOverride &s, size_t seed)
{
    return RecordHash::fields(seed, s.key, s.label, s.colorKey, s.icon, s.builtin, s.visible);
}

PipelineStageRow PipelineStageRow::fromJson(const Json::ObjectReader &row)
{
    PipelineStageRow stage;
    stage.id = row.required<QString>("id");
    stage.boardId = row.required<QString>("board_id");
    // Unlike an override, a row without a key keeps an empty status and is not renamed to "other".
    stage.key = row.valueOr<CardStatus>("key", CardStatus());
    stage.label = row.valueOr<QString>("label", {});
    stage.colorKey = row.valueOr<QString>("color_key", QStringLiteral("stone"));
    stage.icon = row.optional<QString>("icon");
    stage.position = row.valueOr<qint64>("position", 0);
    stage.visible = row.valueOr<bool>("visible", true);
    // There is no fallback to the key here: a row lacking the flag counts as custom, even when its
    // key names a built-in stage.
    stage.builtin = row.valueOr<bool>("builtin", false);
    return stage;
}

void PipelineStageRow::toJson(Json::ObjectWriter &row) const
{
    row.write("id", id);
    row.write("label", label);
    row.write("position", position);
    row.write("visible", visible);
    row.write("builtin", builtin);
    row.write("board_id", boardId);
    row.write("color_key", colorKey);
    row.write("key", key);
    // The icon is the one member that may be missing from the output; the defaults filled in by
    // fromJson are written out as real values.
    row.writeIfPresent("icon", icon);
}

size_t qHash(const PipelineStageRow &s, size_t seed)
{
    return RecordHash::fields(seed, s.id, s.boardId, s.key, s.label, s.colorKey, s.icon, s.position, s.visible,
                              s.builtin);
}

BoardSettings::BoardSettings(std::optional<ContentPlatform> defaultPlatform,
                             std::optional<ContentType> defaultContentType, std::optional<QList<QString>> customTags,
                             std::optional<BoardViewPreference> viewPreference,
                             std::optional<QList<PipelineStageOverride>> pipeline)
    : defaultPlatform(defaultPlatform)
    , defaultContentType(defaultContentType)
    , customTags(std::move(customTags))
    , viewPreference(viewPreference)
    , pipeline(std::move(pipeline))
{ }

BoardSettings BoardSettings::fromJson(const Json::ObjectReader &row)
{
    // Arguments are matched by position, so they must follow the constructor's parameter order.
    // C++ does not fix the order in which they are evaluated, so no read may depend on another
    // having run first.
    return BoardSettings(row.optional<ContentPlatform>("default_platform"),
                         row.optional<ContentType>("default_content_type"), row.optional<QList<QString>>("custom_tags"),
                         row.optional<BoardViewPreference>("view_preference"),
                         row.optional<QList<PipelineStageOverride>>("pipeline"));
}

void BoardSettings::toJson(Json::ObjectWriter &row) const
{
    // An unset setting is omitted, so a reader can still tell "never chosen" from a chosen value;
    // an empty tag list, by contrast, is present and gets written.
    row.writeIfPresent("default_platform", defaultPlatform);
    row.writeIfPresent("default_content_type", defaultContentType);
    row.writeIfPresent("custom_tags", customTags);
    row.writeIfPresent("view_preference", viewPreference);
    row.writeIfPresent("pipeline", pipeline);
}

size_t qHash(const BoardSettings &s, size_t seed)
{
    return RecordHash::fields(seed, s.defaultPlatform, s.defaultContentType, s.customTags, s.viewPreference,
                              s.pipeline);
}

PlannerBoard PlannerBoard::fromJson(const Json::ObjectReader &row)
{
    PlannerBoard board;
    // Ids, title and both timestamps must be there, or the board cannot be read; the other members
    // may be absent and stay so.
    board.id = row.required<QString>("id");
    board.userId = row.required<QString>("user_id");
    board.organizationId = row.optional<QString>("organization_id");
    board.title = row.required<QString>("title");
    board.description = row.optional<QString>("description");
    board.columnsOrder = row.optional<QList<QString>>("columns_order");
    board.settings = row.optional<BoardSettings>("settings");
    board.createdAt = row.required<QString>("created_at");
    board.updatedAt = row.required<QString>("updated_at");
    return board;
}

void PlannerBoard::toJson(Json::ObjectWriter &row) const
{
    row.write("id", id);
    row.write("title", title);
    row.write("user_id", userId);
    row.write("created_at", createdAt);
    row.write("updated_at", updatedAt);
    row.writeIfPresent("description", description);
    row.writeIfPresent("settings", settings);
    row.writeIfPresent("organization_id", organizationId);
    row.writeIfPresent("columns_order", columnsOrder);
}

size_t qHash(const PlannerBoard &b, size_t seed)
{
    // Settings are hashed as a whole through their own qHash, so changing one stage deep in the
    // pipeline changes the input of the board's hash too.
    return RecordHash::fields(seed, b.id, b.userId, b.organizationId, b.title, b.description, b.columnsOrder,
                              b.settings, b.createdAt, b.updatedAt);
}
