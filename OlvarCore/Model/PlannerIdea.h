#pragma once

#include "OlvarCore/Json/JSONValue.h"
#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Model/CoreEnums.h"

#include <QList>
#include <QString>

#include <optional>

// One row of "planner_ideas": something saved to the ideas inbox. The same form serves the disk
// cache and the offline queue.
struct PlannerIdea
{
    QString id; // temporary while its create is pending
    QString userId;
    QString title;
    QString note;
    std::optional<ContentPlatform> platform;
    IdeaSource source = IdeaSource::Web;
    std::optional<QString> sourceUrl;
    std::optional<QString> sourceFavicon;
    std::optional<QString> voiceUrl;
    std::optional<qint64> voiceDurationSeconds;
    std::optional<QString> imageUrl;
    std::optional<QString> thumbnailUrl;
    std::optional<qint64> thumbnailWidth;
    std::optional<qint64> thumbnailHeight;
    std::optional<QString> thumbnailStatus; // as the backend reports it
    bool isRead = false;
    bool isFavorited = false;
    bool isArchived = false;
    std::optional<QString> promotedCardId;
    std::optional<QString> promotedAt;
    std::optional<QString> idempotencyKey; // of the capture upload that created the idea
    std::optional<JSONValue> captureMetadata; // never the JSON null itself
    QList<QString> tagIds;
    QString createdAt;
    QString updatedAt;

    // The copy shown at once while the idea is being created; nothing is checked or trimmed.
    static PlannerIdea temp(const QString &id, const QString &userId, const QString &title, const QString &note,
                            std::optional<ContentPlatform> platform, const QList<QString> &tagIds,
                            const QString &createdAt, const QString &updatedAt);

    // The title without the social-media noise at its end, for display only.
    QString displayTitle() const;

    // Title and note arrive with HTML entities; links and metadata are left as sent.
    PlannerIdea decodingHTMLEntities() const;

    static PlannerIdea fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const PlannerIdea &, const PlannerIdea &) = default;
};

size_t qHash(const PlannerIdea &idea, size_t seed = 0);
