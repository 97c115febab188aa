#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Json/RawEnum.h"
#include "OlvarCore/Model/CoreEnums.h"

#include <QString>

#include <array>
#include <optional>
#include <utility>

// Where the backend stands with fetching a live post's numbers.
enum class LivePostFetchStatus { Pending, Ok, Error, NotFound };

template<>
struct EnumTable<LivePostFetchStatus>
{
    static constexpr const char *name = "LivePostFetchStatus";
    static constexpr std::array entries{
        std::pair{LivePostFetchStatus::Pending, "pending"},
        std::pair{LivePostFetchStatus::Ok, "ok"},
        std::pair{LivePostFetchStatus::Error, "error"},
        std::pair{LivePostFetchStatus::NotFound, "not_found"},
    };
};

// A link to a published post of a card, a row of "planner_card_live_posts". The backend fills
// title and numbers later, so most members read tolerantly.
struct LivePost
{
    QString id;
    QString cardId;
    QString url;
    ContentPlatform platform = ContentPlatform::Other;
    std::optional<QString> externalId; // the post's own id on its platform
    qint64 position = 0;
    std::optional<QString> createdAt;
    std::optional<QString> title;
    std::optional<qint64> views;
    std::optional<qint64> likes;
    std::optional<qint64> comments;
    std::optional<QString> statsFetchedAt;
    LivePostFetchStatus fetchStatus = LivePostFetchStatus::Pending;

    bool hasNumbers() const { return statsFetchedAt && (views || likes || comments); }

    static LivePost fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const LivePost &, const LivePost &) = default;
};

size_t qHash(const LivePost &post, size_t seed = 0);

// A live post's numbers on one day, a row of "planner_card_live_post_stats".
struct LivePostSnapshot
{
    QString livePostId;
    QString capturedOn; // day key
    std::optional<qint64> views;
    std::optional<qint64> likes;
    std::optional<qint64> comments;

    static LivePostSnapshot fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const LivePostSnapshot &, const LivePostSnapshot &) = default;
};

size_t qHash(const LivePostSnapshot &snapshot, size_t seed = 0);
