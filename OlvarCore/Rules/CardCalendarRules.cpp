#include "OlvarCore/Rules/CardCalendarRules.h"

#include "OlvarCore/Model/RecordHash.h"
#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Text/IcuCollator.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <algorithm>

QString CardCalendarEntry::id() const
{
    return toRaw(kind) + QLatin1Char(':') + card.id;
}

size_t qHash(const CardCalendarEntry &entry, size_t seed)
{
    return RecordHash::fields(seed, entry.card, entry.kind, entry.overdue);
}

namespace CardCalendarRules {

namespace {

bool isArchived(const PlannerCard &card)
{
    return card.status == CardStatus::archived();
}

// Negative when `a` comes first: urgent, high, normal, low.
int comparePriority(const PlannerCard &a, const PlannerCard &b)
{
    return int(b.priority) - int(a.priority);
}

bool passesPlatform(const CardCalendarFilters &filters, const PlannerCard &card)
{
    return filters.platforms.isEmpty() || filters.platforms.contains(card.platform);
}

bool passesStage(const CardCalendarFilters &filters, const QString &key)
{
    return filters.stages.isEmpty() || filters.stages.contains(key);
}

} // namespace

std::optional<QString> dueKey(const PlannerCard &card)
{
    if (!card.dueDate)
        return std::nullopt;
    const QString trimmed = UnicodeText::trimmedSpacesAndTabs(*card.dueDate);
    const QString head = UnicodeText::graphemePrefix(trimmed, 10);
    if (UnicodeText::graphemeCount(head) < 10 || !isDateKey(head))
        return std::nullopt;
    return head;
}

std::optional<QString> publishedKey(const PlannerCard &card, const Calendar &calendar)
{
    if (!isArchived(card) || !card.publishedAt)
        return std::nullopt;
    const auto instant = DateKey::timestamp(*card.publishedAt);
    if (!instant)
        return std::nullopt;
    return DateKey::format(*instant, calendar);
}

bool isOverdue(const PlannerCard &card, const QDateTime &now, const Calendar &calendar)
{
    if (isArchived(card))
        return false;
    const auto key = dueKey(card);
    if (!key)
        return false;
    const auto bounds = DateKey::localDayBounds(*key, calendar);
    return bounds && bounds->second < now;
}

CardCalendar build(const QList<PlannerCard> &cards, const CardCalendarFilters &filters, const QDateTime &now,
                   const Calendar &calendar, const QString &localeId)
{
    CardCalendar result;
    for (const PlannerCard &card : cards) {
        if (isArchived(card)) {
            if (!filters.showPublished)
                continue;
            const auto day = publishedKey(card, calendar);
            if (!day || !passesPlatform(filters, card) || !passesStage(filters, publishedFilterKey))
                continue;
            result.byDay[*day].append({card, CardCalendarEntry::Kind::Published, false});
            continue;
        }
        if (!passesPlatform(filters, card) || !passesStage(filters, card.status.rawValue))
            continue;
        const auto day = dueKey(card);
        if (!day) {
            result.undated.append(card);
            continue;
        }
        const bool overdue = isOverdue(card, now, calendar);
        result.byDay[*day].append({card, CardCalendarEntry::Kind::Due, overdue});
        if (overdue)
            ++result.overdueCount;
    }

    const IcuCollator collator(localeId.isEmpty() ? IcuCollator::currentLocaleId() : localeId);
    const auto entryOrder = [&collator](const CardCalendarEntry &a, const CardCalendarEntry &b) {
        if (a.kind != b.kind)
            return a.kind == CardCalendarEntry::Kind::Due;
        if (const int byPriority = comparePriority(a.card, b.card))
            return byPriority < 0;
        if (const int byTitle = collator.compare(a.card.title, b.card.title))
            return byTitle < 0;
        return UnicodeText::compareCodePoints(a.card.id, b.card.id) < 0;
    };
    for (auto &entries : result.byDay)
        std::stable_sort(entries.begin(), entries.end(), entryOrder);

    std::stable_sort(result.undated.begin(), result.undated.end(), [](const PlannerCard &a, const PlannerCard &b) {
        if (const int byPriority = comparePriority(a, b))
            return byPriority < 0;
        if (const int byCreation = UnicodeText::compareCodePoints(a.createdAt, b.createdAt))
            return byCreation > 0; // newest first
        return UnicodeText::compareCodePoints(a.id, b.id) < 0;
    });
    return result;
}

Move planMove(const PlannerCard &card, const std::optional<QString> &target)
{
    if (isArchived(card))
        return Move::none();
    if (target && !isDateKey(*target))
        return Move::none();
    const auto due = dueKey(card);
    if (!due)
        return target ? Move::set(target) : Move::none();
    if (!target)
        return Move::set(std::nullopt);
    return *target == *due ? Move::none() : Move::set(target);
}

} // namespace CardCalendarRules
