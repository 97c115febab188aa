/*
 * Filters and sorts a board's archived cards, groups them under month titles and words each card's
 * badge. archivedCards comes first: sections sorts nothing, so both its groups and the cards
 * inside them follow the order of its input.
 */
#include "OlvarApp/Boards/ArchiveSections.h"

#include "OlvarCore/Rules/DateKey.h"

#include <algorithm>

namespace ArchiveSections {

QList<PlannerCard> archivedCards(const QList<PlannerCard> &cards, const QString &search)
{
    QList<PlannerCard> kept;
    for (const PlannerCard &card : cards) {
        if (card.status.rawValue != QLatin1StringView("archived"))
            continue;
        if (!search.isEmpty() && !card.title.contains(search, Qt::CaseInsensitive))
            continue;
        kept.append(card);
    }
    // Compared as text, newest first; cards without a date last, equal ones in the store's order.
    std::stable_sort(kept.begin(), kept.end(), [](const PlannerCard &a, const PlannerCard &b) {
        return a.archivedAt.value_or(QString()) > b.archivedAt.value_or(QString());
    });
    return kept;
}

QList<Section> sections(const QList<PlannerCard> &archived, const QTimeZone &zone, const QLocale &locale)
{
    QList<Section> result;
    for (const PlannerCard &card : archived) {
        QString title = QStringLiteral("Earlier");
        // The month is taken after the change of zone: 23:30 UTC on March 31 is April at UTC+2. A
        // missing or unreadable date keeps "Earlier".
        if (card.archivedAt) {
            if (const std::optional<QDateTime> at = DateKey::timestamp(*card.archivedAt))
                title = locale.toString(at->toTimeZone(zone).date(), QStringLiteral("MMMM yyyy"));
        }
        // The search covers all groups so far, not just the last, so a title never gets two
        // sections.
        const auto it = std::find_if(result.begin(), result.end(), [&](const Section &s) { return s.title == title; });
        if (it == result.end())
            result.append({title, {card}});
        else
            it->cards.append(card);
    }
    return result;
}

// An unreadable date counts as unpublished, as it does in badge, so a row's check mark and its
// wording agree.
bool isPublished(const PlannerCard &card)
{
    return card.publishedAt && DateKey::timestamp(*card.publishedAt).has_value();
}

QString badge(const PlannerCard &card, const QTimeZone &zone, const QLocale &locale)
{
    if (!card.publishedAt)
        return QStringLiteral("Discarded");
    const std::optional<QDateTime> at = DateKey::timestamp(*card.publishedAt);
    if (!at)
        return QStringLiteral("Discarded");
    return QStringLiteral("Published ") + locale.toString(at->toTimeZone(zone).date(), QStringLiteral("MMM d"));
}

} // namespace ArchiveSections
