/*
 * Turns a stored card into the values the inspector edits, and converts due days between stored
 * text and local time. The day functions go through the system time zone, so a date means the same
 * day throughout.
 */
#include "OlvarData/CardDraft/CardDraft.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Rules/PlannerTaxonomy.h"

#include <QDate>
#include <QTimeZone>

CardDraft CardDraft::of(const PlannerCard &card)
{
    CardDraft draft;
    draft.title = card.title;
    draft.status = card.status;
    draft.priority = card.priority;
    draft.platform = card.platform;
    draft.script = card.script;
    draft.shootNotes = card.shootNotes;
    draft.caption = card.caption.value_or(QString());
    draft.hashtags = card.hashtags.value_or(QString());
    draft.types = card.tags;
    draft.savedTagIDs = PlannerTaxonomy::normalizedSavedTagIDs(card.savedTagIds);
    draft.dueDate = CardDueDay::parse(card.dueDate);
    draft.links = card.referenceLinks;
    return draft;
}

namespace CardDueDay {

std::optional<QDateTime> parse(const std::optional<QString> &stored)
{
    if (!stored)
        return std::nullopt;
    // The format must match the whole text, so a timestamp fails here and goes on to the next
    // attempt. startOfDay also copes with zones where midnight is skipped by a clock change.
    const QDate day = QDate::fromString(*stored, QStringLiteral("yyyy-MM-dd"));
    if (day.isValid())
        return day.startOfDay(QTimeZone::systemTimeZone());
    if (std::optional<QDateTime> instant = DateKey::timestamp(*stored))
        return instant->toLocalTime();
    return std::nullopt;
}

QString format(const QDateTime &day)
{
    return day.toTimeZone(QTimeZone::systemTimeZone()).date().toString(QStringLiteral("yyyy-MM-dd"));
}

QDateTime startOfDay(const QDateTime &moment)
{
    return moment.toTimeZone(QTimeZone::systemTimeZone()).date().startOfDay(QTimeZone::systemTimeZone());
}

QDateTime fromToday(qint64 days, const QDateTime &now)
{
    const QDate today = now.toTimeZone(QTimeZone::systemTimeZone()).date();
    const QDate target = today.addDays(days);
    // A day count beyond what QDate can hold falls back to today.
    if (!target.isValid())
        return startOfDay(now);
    return target.startOfDay(QTimeZone::systemTimeZone());
}

bool isOverdue(const std::optional<QDateTime> &due, const CardStatus &status, const QDateTime &now)
{
    if (!due || status == CardStatus::archived())
        return false;
    // Whole days are compared: something due at 09:00 today is not overdue at 18:00.
    return startOfDay(*due) < startOfDay(now);
}

} // namespace CardDueDay
