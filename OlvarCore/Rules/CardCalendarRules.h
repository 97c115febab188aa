#pragma once

#include "OlvarCore/Json/RawEnum.h"
#include "OlvarCore/Model/CoreEnums.h"
#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarCore/Rules/Calendar.h"
#include "OlvarCore/Rules/CardCalendarDateKey.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// What the board calendar shows: keep cards of these platforms and stages (empty keeps all),
// and whether published cards stand on their publish day.
struct CardCalendarFilters
{
    QSet<ContentPlatform> platforms;
    QSet<QString> stages; // status keys, or "__published" for published cards
    bool showPublished = false;

    bool isFiltering() const { return !platforms.isEmpty() || !stages.isEmpty(); }

    friend bool operator==(const CardCalendarFilters &, const CardCalendarFilters &) = default;
};

// One card on one day.
struct CardCalendarEntry
{
    enum class Kind { Due, Published };

    PlannerCard card;
    Kind kind = Kind::Due;
    bool overdue = false; // never true for a published entry

    // Unique within one calendar: a card stands either on its due day or on its publish day.
    QString id() const;

    friend bool operator==(const CardCalendarEntry &, const CardCalendarEntry &) = default;
};

size_t qHash(const CardCalendarEntry &entry, size_t seed = 0);

template<>
struct EnumTable<CardCalendarEntry::Kind>
{
    static constexpr const char *name = "Kind";
    static constexpr std::array entries{
        std::pair{CardCalendarEntry::Kind::Due, "due"},
        std::pair{CardCalendarEntry::Kind::Published, "published"},
    };
};

struct CardCalendar
{
    QMap<QString, QList<CardCalendarEntry>> byDay; // a day without entries has no key
    QList<PlannerCard> undated;
    qint64 overdueCount = 0;

    QList<CardCalendarEntry> entries(const QString &dayKey) const { return byDay.value(dayKey); }
};

namespace CardCalendarRules {

inline const QString publishedFilterKey = QStringLiteral("__published");

// What dropping a card on a day (or on the undated tray) changes.
struct Move
{
    enum class Kind { Set, None };
    Kind kind = Kind::None;
    std::optional<QString> dueDate; // with Set: the new due day, or nothing to clear it

    static Move set(std::optional<QString> dueDate) { return {Kind::Set, std::move(dueDate)}; }
    static Move none() { return {}; }

    friend bool operator==(const Move &, const Move &) = default;
};

// The day a card is due: the first ten characters of its due date, taken as written (no zone
// conversion), when they are a day key.
std::optional<QString> dueKey(const PlannerCard &card);
// The local day on which an archived card was published.
std::optional<QString> publishedKey(const PlannerCard &card, const Calendar &calendar);
// The due day has ended in the calendar's zone; archived cards are never overdue.
bool isOverdue(const PlannerCard &card, const QDateTime &now, const Calendar &calendar);

// Places the cards that pass the filters on their days or in the undated tray. Titles are
// ordered by the collation of `localeId` (the process locale unless given).
CardCalendar build(const QList<PlannerCard> &cards, const CardCalendarFilters &filters, const QDateTime &now,
                   const Calendar &calendar, const QString &localeId = QString());

// Brings a calendar built from some cards in step with a change of a few of them: the `leaving`
// cards (as they were) go, the `joining` ones (as they are now) take the places `build` would give
// them, with the filters, time, calendar and locale of the build. False, leaving the calendar
// unusable, when a leaving card is not where the build put it: the caller builds afresh.
bool update(CardCalendar &built, const QList<PlannerCard> &leaving, const QList<PlannerCard> &joining,
            const CardCalendarFilters &filters, const QDateTime &now, const Calendar &calendar,
            const QString &localeId = QString());

// `target` is a day key for a day cell, nothing for the undated tray.
Move planMove(const PlannerCard &card, const std::optional<QString> &target);

} // namespace CardCalendarRules
