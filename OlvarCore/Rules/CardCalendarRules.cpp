/*
 * Sorts planner cards onto the days of a calendar, or into a tray for open cards without a
 * readable due day, and plans what a drop changes. Both build and update ask a Placer where a card
 * belongs and use its comparisons for order, so a calendar that is updated piecemeal matches one
 * built afresh from the same inputs. Archived cards stand on their publish day, the others on
 * their due day. update relies on the lists being sorted and on getting the same filters, time,
 * calendar and locale as the build.
 */
#include "OlvarCore/Rules/CardCalendarRules.h"

#include "OlvarCore/Model/RecordHash.h"
#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Text/IcuCollator.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <QHash>

#include <algorithm>

QString CardCalendarEntry::id() const
{
    // The kind is part of the id, for example "due:" followed by the card's id.
    return toRaw(kind) + QLatin1Char(':') + card.id;
}

size_t qHash(const CardCalendarEntry &entry, size_t seed)
{
    // Covers the three fields that operator== compares; a field added to the entry belongs here
    // too.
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
    // Depends on the enum's numeric values rising with urgency; renumbering them would reorder the
    // calendar.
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
    // Trimming comes before the cut, so leading blanks don't use up the ten places: "
    // 2024-03-05T10:00" gives "2024-03-05".
    const QString trimmed = UnicodeText::trimmedSpacesAndTabs(*card.dueDate);
    const QString head = UnicodeText::graphemePrefix(trimmed, 10);
    if (UnicodeText::graphemeCount(head) < 10 || !isDateKey(head))
        return std::nullopt;
    return head;
}

std::optional<QString> publishedKey(const PlannerCard &card, const Calendar &calendar)
{
    // A publish time on a card that is not archived doesn't count.
    if (!isArchived(card) || !card.publishedAt)
        return std::nullopt;
    const auto instant = DateKey::timestamp(*card.publishedAt);
    if (!instant)
        return std::nullopt;
    // The instant is turned into a day in the calendar's zone, so the same card can stand on
    // different days in different zones.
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
    // Strict: a card is not yet overdue at the very instant bounds->second. A day without bounds
    // is not overdue either.
    return bounds && bounds->second < now;
}

namespace {

// Where `build` puts one card: its entry and day, its place in the undated tray, or nowhere.
// Due days and overdue marks depend only on the due date's text, so each text is read once.
class Placer
{
public:
    // Keeps references to the filters, time and calendar, so a Placer must not outlive the
    // arguments it was made from.
    Placer(const CardCalendarFilters &filters, const QDateTime &now, const Calendar &calendar,
           const QString &localeId)
        : m_filters(filters)
        , m_now(now)
        , m_calendar(calendar)
        , m_collator(localeId.isEmpty() ? IcuCollator::currentLocaleId() : localeId)
    {
    }

    struct Place
    {
        enum class Where { Nowhere, Day, Undated };
        Where where = Where::Nowhere;
        QString day;
        CardCalendarEntry entry;
    };

    Place place(const PlannerCard &card)
    {
        // An archived card ends in this branch: without a readable publish time it goes nowhere,
        // not into the undated tray, even if it has a due date.
        if (isArchived(card)) {
            if (!m_filters.showPublished)
                return {};
            const auto day = publishedKey(card, m_calendar);
            // Published cards are filtered by publishedFilterKey, not by their own status, so
            // choosing the archived status as a stage doesn't show them.
            if (!day || !passesPlatform(m_filters, card) || !passesStage(m_filters, publishedFilterKey))
                return {};
            return {Place::Where::Day, *day, {card, CardCalendarEntry::Kind::Published, false}};
        }
        if (!passesPlatform(m_filters, card) || !passesStage(m_filters, card.status.rawValue))
            return {};
        const std::optional<QString> day = dueDay(card);
        // A due date that can't be read counts the same as none, which keeps the card in view in
        // the tray.
        if (!day)
            return {Place::Where::Undated, {}, {card, CardCalendarEntry::Kind::Due, false}};
        return {Place::Where::Day, *day, {card, CardCalendarEntry::Kind::Due, overdueDay(*day)}};
    }

    bool entryBefore(const CardCalendarEntry &a, const CardCalendarEntry &b) const
    {
        // Due entries come before published ones, then priority, title and id decide. The id
        // settles cards with equal titles, so their order doesn't depend on the input.
        if (a.kind != b.kind)
            return a.kind == CardCalendarEntry::Kind::Due;
        if (const int byPriority = comparePriority(a.card, b.card))
            return byPriority < 0;
        if (const int byTitle = m_collator.compare(a.card.title, b.card.title))
            return byTitle < 0;
        return UnicodeText::compareCodePoints(a.card.id, b.card.id) < 0;
    }

    static bool undatedBefore(const PlannerCard &a, const PlannerCard &b)
    {
        if (const int byPriority = comparePriority(a, b))
            return byPriority < 0;
        // The creation times are compared as text, not parsed, so newest first holds as far as
        // their format sorts by time.
        if (const int byCreation = UnicodeText::compareCodePoints(a.createdAt, b.createdAt))
            return byCreation > 0; // newest first
        return UnicodeText::compareCodePoints(a.id, b.id) < 0;
    }

private:
    // As `dueKey`; cards due the same day mostly carry the same text.
    std::optional<QString> dueDay(const PlannerCard &card)
    {
        if (!card.dueDate)
            return std::nullopt;
        // The key is the text as written, and an unreadable text is remembered too, as an empty
        // optional.
        const auto known = m_dueDays.constFind(*card.dueDate);
        if (known != m_dueDays.cend())
            return *known;
        const std::optional<QString> day = dueKey(card);
        m_dueDays.insert(*card.dueDate, day);
        return day;
    }

    // As `isOverdue` for an open card due on `day`.
    bool overdueDay(const QString &day)
    {
        // Keyed by the day, so "2024-03-05" and "2024-03-05T10:00" share one answer. The answer
        // holds for one m_now, so a Placer serves a single build or update.
        const auto known = m_overdue.constFind(day);
        if (known != m_overdue.cend())
            return *known;
        const auto bounds = DateKey::localDayBounds(day, m_calendar);
        const bool overdue = bounds && bounds->second < m_now;
        m_overdue.insert(day, overdue);
        return overdue;
    }

    const CardCalendarFilters &m_filters;
    const QDateTime &m_now;
    const Calendar &m_calendar;
    const IcuCollator m_collator;
    QHash<QString, std::optional<QString>> m_dueDays;
    QHash<QString, bool> m_overdue;
};

} // namespace

CardCalendar build(const QList<PlannerCard> &cards, const CardCalendarFilters &filters, const QDateTime &now,
                   const Calendar &calendar, const QString &localeId)
{
    CardCalendar result;
    Placer placer(filters, now, calendar, localeId);
    for (const PlannerCard &card : cards) {
        Placer::Place place = placer.place(card);
        if (place.where == Placer::Place::Where::Undated) {
            result.undated.append(card);
        } else if (place.where == Placer::Place::Where::Day) {
            // Read before the entry is moved from below.
            if (place.entry.overdue)
                ++result.overdueCount;
            // The key is created only together with an entry, which keeps days without entries out
            // of the map.
            result.byDay[place.day].append(std::move(place.entry));
        }
    }
    const auto entryOrder = [&placer](const CardCalendarEntry &a, const CardCalendarEntry &b) {
        return placer.entryBefore(a, b);
    };
    for (auto &entries : result.byDay)
        std::stable_sort(entries.begin(), entries.end(), entryOrder);
    std::stable_sort(result.undated.begin(), result.undated.end(), &Placer::undatedBefore);
    return result;
}

bool update(CardCalendar &built, const QList<PlannerCard> &leaving, const QList<PlannerCard> &joining,
            const CardCalendarFilters &filters, const QDateTime &now, const Calendar &calendar,
            const QString &localeId)
{
    Placer placer(filters, now, calendar, localeId);
    // Leaving cards go first, so a changed card can be in both lists: its old form is taken out
    // before the new one is put in.
    for (const PlannerCard &card : leaving) {
        const Placer::Place place = placer.place(card);
        if (place.where == Placer::Place::Where::Undated) {
            // Looks for an equal card, not just an equal id, so the caller must pass the card
            // exactly as it was when placed.
            const qsizetype at = built.undated.indexOf(card);
            if (at < 0)
                return false;
            built.undated.remove(at);
        } else if (place.where == Placer::Place::Where::Day) {
            const auto day = built.byDay.find(place.day);
            if (day == built.byDay.end())
                return false;
            // The comparison includes the overdue mark, so a later `now` that turns the card
            // overdue makes the search fail. Cards removed before a failure stay removed.
            const qsizetype at = day->indexOf(place.entry);
            if (at < 0)
                return false;
            day->remove(at);
            // Erasing the emptied day keeps the rule that a key has entries; `day` is invalid
            // after this.
            if (day->isEmpty())
                built.byDay.erase(day);
            if (place.entry.overdue)
                --built.overdueCount;
        }
    }
    const auto entryOrder = [&placer](const CardCalendarEntry &a, const CardCalendarEntry &b) {
        return placer.entryBefore(a, b);
    };
    for (const PlannerCard &card : joining) {
        Placer::Place place = placer.place(card);
        if (place.where == Placer::Place::Where::Undated) {
            auto &undated = built.undated;
            // upper_bound needs the list sorted by undatedBefore, and puts the card behind equal
            // ones, as the stable sort in build does for a later card.
            undated.insert(std::upper_bound(undated.begin(), undated.end(), card, &Placer::undatedBefore), card);
        } else if (place.where == Placer::Place::Where::Day) {
            if (place.entry.overdue)
                ++built.overdueCount;
            QList<CardCalendarEntry> &entries = built.byDay[place.day];
            // The place is searched before the entry is moved, as the search still reads it.
            const auto at = std::upper_bound(entries.begin(), entries.end(), place.entry, entryOrder);
            entries.insert(at, std::move(place.entry));
        }
    }
    return true;
}

Move planMove(const PlannerCard &card, const std::optional<QString> &target)
{
    if (isArchived(card))
        return Move::none();
    if (target && !isDateKey(*target))
        return Move::none();
    // With no readable due day a drop on the tray changes nothing, so an unreadable text stays as
    // it is.
    const auto due = dueKey(card);
    if (!due)
        return target ? Move::set(target) : Move::none();
    if (!target)
        return Move::set(std::nullopt);
    // Days are compared, not texts: a card due "2024-03-05T10:00" dropped on 2024-03-05 keeps its
    // time.
    return *target == *due ? Move::none() : Move::set(target);
}

} // namespace CardCalendarRules
