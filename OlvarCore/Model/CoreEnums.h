#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Json/RawEnum.h"

#include <QString>

#include <array>
#include <compare>
#include <optional>
#include <utility>

// The closed value sets that backend rows carry as raw texts or numbers.

enum class CardPriority { Low, Normal, High, Urgent };
enum class ContentPlatform { Youtube, Instagram, Tiktok, Podcast, Twitter, Linkedin, Other };
// Shares the raw texts "podcast" and "other" with ContentPlatform, so a stored text has a meaning
// only together with the enum it is read as.
enum class ContentType { Video, Short, Reel, Story, Podcast, Post, Thread, Other };
enum class ScriptVersionField { Script, ShootNotes };
enum class IdeaSource { ExtensionApp, IosShortcut, Web };
enum class GcalSyncState { Idle, Pending, Synced, Error };
enum class BoardViewPreference { Kanban, Table };

template<>
struct EnumTable<CardPriority>
{
    static constexpr const char *name = "CardPriority";
    // The array's length and element type are deduced from the pairs. Each text decays to const
    // char *, so texts of different lengths still give one pair type, but all pairs must use the
    // same enum.
    static constexpr std::array entries{
        std::pair{CardPriority::Low, "low"},
        std::pair{CardPriority::Normal, "normal"},
        std::pair{CardPriority::High, "high"},
        std::pair{CardPriority::Urgent, "urgent"},
    };
};

template<>
struct EnumTable<ContentPlatform>
{
    static constexpr const char *name = "ContentPlatform";
    // The texts are the stored form: an enumerator can be renamed freely, while changing its text
    // would stop matching rows already saved.
    static constexpr std::array entries{
        std::pair{ContentPlatform::Youtube, "youtube"}, std::pair{ContentPlatform::Instagram, "instagram"},
        std::pair{ContentPlatform::Tiktok, "tiktok"},   std::pair{ContentPlatform::Podcast, "podcast"},
        std::pair{ContentPlatform::Twitter, "twitter"}, std::pair{ContentPlatform::Linkedin, "linkedin"},
        std::pair{ContentPlatform::Other, "other"},
    };
};

template<>
struct EnumTable<ContentType>
{
    static constexpr const char *name = "ContentType";
    static constexpr std::array entries{
        std::pair{ContentType::Video, "video"},     std::pair{ContentType::Short, "short"},
        std::pair{ContentType::Reel, "reel"},       std::pair{ContentType::Story, "story"},
        std::pair{ContentType::Podcast, "podcast"}, std::pair{ContentType::Post, "post"},
        std::pair{ContentType::Thread, "thread"},   std::pair{ContentType::Other, "other"},
    };
};

template<>
struct EnumTable<ScriptVersionField>
{
    static constexpr const char *name = "ScriptVersionField";
    static constexpr std::array entries{
        std::pair{ScriptVersionField::Script, "script"},
        std::pair{ScriptVersionField::ShootNotes, "shoot_notes"},
    };
};

template<>
struct EnumTable<IdeaSource>
{
    static constexpr const char *name = "IdeaSource";
    // The raw text does not follow the enumerator's name here, so it cannot be derived from it.
    static constexpr std::array entries{
        std::pair{IdeaSource::ExtensionApp, "extension"},
        std::pair{IdeaSource::IosShortcut, "ios_shortcut"},
        std::pair{IdeaSource::Web, "web"},
    };
};

template<>
struct EnumTable<GcalSyncState>
{
    static constexpr const char *name = "GcalSyncState";
    static constexpr std::array entries{
        std::pair{GcalSyncState::Idle, "idle"},
        std::pair{GcalSyncState::Pending, "pending"},
        std::pair{GcalSyncState::Synced, "synced"},
        std::pair{GcalSyncState::Error, "error"},
    };
};

template<>
struct EnumTable<BoardViewPreference>
{
    static constexpr const char *name = "BoardViewPreference";
    static constexpr std::array entries{
        std::pair{BoardViewPreference::Kanban, "kanban"},
        std::pair{BoardViewPreference::Table, "table"},
    };
};

// A task's priority; its raw values are the integers 0 to 3 and it is ordered by them.
enum class TodoPriority : int { None = 0, Low = 1, Medium = 2, High = 3 };

// Gives a number, unlike toRaw() of a table-backed enum, which gives a text.
inline int toRaw(TodoPriority priority)
{
    return int(priority);
}
// Takes the full 64-bit value so that the range is checked before anything is cut off; answers
// nothing outside 0 to 3.
std::optional<TodoPriority> todoPriorityFromRaw(qint64 raw);
QString label(TodoPriority priority);
// In ascending order of raw value, from None to High.
QList<TodoPriority> allTodoPriorities();

namespace Json {
// Any whole number outside 0...3 reads as None; a value that is not a whole number fails.
template<>
struct Codec<TodoPriority>
{
    // The original number is not kept: a stored 7 reads as None and is encoded as 0 when written
    // back.
    static TodoPriority decode(const QJsonValue &v, const Path &path);
    static QJsonValue encode(TodoPriority priority) { return toRaw(priority); }
};
} // namespace Json
