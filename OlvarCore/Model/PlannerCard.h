#pragma once

#include "OlvarCore/Json/JSONValue.h"
#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Model/CardStatus.h"
#include "OlvarCore/Model/CoreEnums.h"

#include <QList>
#include <QString>

#include <optional>

// One entry of a card's reference links.
struct ReferenceLink
{
    QString url;
    QString title;
    QString addedAt;

    ReferenceLink() = default;
    ReferenceLink(QString url, QString title, QString addedAt);

    static ReferenceLink fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const ReferenceLink &, const ReferenceLink &) = default;
};

size_t qHash(const ReferenceLink &link, size_t seed = 0);

// One row of "planner_cards": a piece of planned content on a board.
struct PlannerCard
{
    QString id;
    QString boardId;
    QString userId;
    std::optional<QString> organizationId;
    QString title;
    QString script; // HTML
    QString shootNotes;
    std::optional<QString> caption;
    std::optional<QString> hashtags;
    std::optional<QString> scriptVoiceUrl;
    std::optional<QString> shootNotesVoiceUrl;
    QList<ReferenceLink> referenceLinks;
    CardStatus status;
    qint64 position = 0;
    CardPriority priority = CardPriority::Normal;
    QList<QString> tags;
    QList<QString> savedTagIds;
    std::optional<QString> color;
    ContentPlatform platform = ContentPlatform::Other;
    ContentType contentType = ContentType::Other;
    std::optional<QString> dueDate;
    std::optional<QString> publishedAt;
    std::optional<QString> archivedAt;
    QString createdAt;
    QString updatedAt;
    qint64 checklistTotal = 0; // never negative
    qint64 checklistDone = 0; // between 0 and checklistTotal

    // A card shown before the backend has stored it; the id is kept as given (usually temporary).
    static PlannerCard temp(const QString &id, const QString &boardId, const QString &userId,
                            const std::optional<QString> &organizationId, const QString &title,
                            const CardStatus &status, qint64 position, ContentPlatform platform, CardPriority priority,
                            const QString &createdAt, const QString &updatedAt);

    // Titles, captions and hashtags arrive with HTML entities; the script stays HTML.
    PlannerCard decodingHTMLEntities() const;

    static PlannerCard fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const PlannerCard &, const PlannerCard &) = default;
};

size_t qHash(const PlannerCard &card, size_t seed = 0);

// One entry of a card's activity history.
struct PlannerActivity
{
    QString id;
    QString cardId;
    QString userId;
    QString action;
    std::optional<CardStatus> fromStatus;
    std::optional<CardStatus> toStatus;
    std::optional<JSONValue> metadata; // never the JSON null itself
    QString createdAt;

    static PlannerActivity fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const PlannerActivity &, const PlannerActivity &) = default;
};

size_t qHash(const PlannerActivity &activity, size_t seed = 0);
