#pragma once

#include "OlvarCore/Json/RawEnum.h"
#include "OlvarCore/Model/PlannerCard.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <array>
#include <utility>

// The sections of the card inspector, in their default order. The key of each is what the
// user's stored layout lists hold.
enum class CardSection {
    DueDate,
    Priority,
    Types,
    Tags,
    Checklist,
    Sponsorship,
    Script,
    ShootNotes,
    VoiceNotes,
    Caption,
    Hashtags,
    Performance,
    References,
};

template<>
struct EnumTable<CardSection>
{
    static constexpr const char *name = "CardSection";
    static constexpr std::array entries{
        std::pair{CardSection::DueDate, "due_date"},
        std::pair{CardSection::Priority, "priority"},
        std::pair{CardSection::Types, "types"},
        std::pair{CardSection::Tags, "tags"},
        std::pair{CardSection::Checklist, "checklist"},
        std::pair{CardSection::Sponsorship, "sponsorship"},
        std::pair{CardSection::Script, "script"},
        std::pair{CardSection::ShootNotes, "shoot_notes"},
        std::pair{CardSection::VoiceNotes, "voice_notes"},
        std::pair{CardSection::Caption, "caption"},
        std::pair{CardSection::Hashtags, "hashtags"},
        std::pair{CardSection::Performance, "performance"},
        std::pair{CardSection::References, "references"},
    };
};

// The stored key of a section (its identity in lists).
inline QString id(CardSection section)
{
    return toRaw(section);
}

QString title(CardSection section);

// Whether the section already holds something for this card. Voice notes, the deal and live
// posts are not part of the card row, so the caller passes what it knows of them.
bool isFilled(CardSection section, const PlannerCard &card, qint64 voiceNoteCount, bool hasDeal, qint64 livePostCount);

inline size_t qHash(CardSection section, size_t seed = 0)
{
    return qHash(toRaw(section), seed);
}
