/*
 * Turns an hour, a moment or the day's counts into the page's wording. Nothing is stored, and the
 * tile functions build on the same small helpers, so a count reads alike wherever it appears. An
 * absent detail is nullopt rather than an empty string.
 */
#include "OlvarApp/Home/HomeTexts.h"

#include "OlvarCore/Text/IcuDateFormat.h"

namespace HomeTexts {

QString greeting(int hour)
{
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("Good morning");
    if (hour >= 12 && hour <= 16)
        return QStringLiteral("Good afternoon");
    if (hour >= 17 && hour <= 21)
        return QStringLiteral("Good evening");
    return QStringLiteral("Hello");
}

QString dateLine(const QDateTime &now, const QString &localeId)
{
    // The template names only the fields wanted; the locale decides their order and punctuation.
    const QString pattern = IcuDateFormat::patternFromTemplate(QStringLiteral("EEEEMMMMd"), localeId);
    // Formatted in the moment's own time zone, so the weekday and date match the hour used for the
    // greeting.
    return IcuDateFormat::format(now, pattern, localeId, now.timeZone());
}

QString counted(qsizetype count, const QString &noun)
{
    // Zero takes the plural too: "0 tasks".
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

double DayCounts::progress() const
{
    // An empty day gives 0 instead of dividing by zero; 2 done of 5 gives 0.4.
    return today > 0 ? double(done) / double(today) : 0.0;
}

TileText todayTile(const DayCounts &counts)
{
    TileText tile{QStringLiteral("Today"), {}, std::nullopt};
    // Tested before open(), which is 0 on an empty day as well. With 5 planned and 2 done the
    // value is "3 tasks to go" and the detail "2 of 5 done".
    if (counts.today == 0)
        tile.value = QStringLiteral("No tasks yet");
    else if (counts.open() == 0)
        tile.value = QStringLiteral("All caught up");
    else
        tile.value = counted(counts.open(), QStringLiteral("task")) + QStringLiteral(" to go");
    tile.detail = todayProgress(counts);
    return tile;
}

TileText overdueTile(const DayCounts &counts)
{
    return {QStringLiteral("Overdue"), counted(counts.overdue, QStringLiteral("task")),
            QStringLiteral("Carried over \u2014 review")};
}

TileText boardsTile(const DayCounts &counts)
{
    if (counts.cards > 0)
        return {QStringLiteral("Boards"), counted(counts.cards, QStringLiteral("card")),
                QStringLiteral("in the pipeline")};
    return {QStringLiteral("Boards"), QStringLiteral("Plan content"), std::nullopt};
}

TileText savedTile(const DayCounts &counts)
{
    if (counts.newIdeas > 0)
        return {QStringLiteral("Saved"), QString::number(counts.newIdeas) + QStringLiteral(" new"),
                QStringLiteral("since you last looked")};
    return {QStringLiteral("Saved"), QStringLiteral("Capture ideas"), std::nullopt};
}

QString ringLabel(const DayCounts &counts)
{
    return QString::number(counts.done) + QLatin1Char('/') + QString::number(counts.today);
}

std::optional<QString> todayProgress(const DayCounts &counts)
{
    if (counts.today < 1)
        return std::nullopt;
    return QString::number(counts.done) + QStringLiteral(" of ") + QString::number(counts.today)
        + QStringLiteral(" done");
}

QString todayEmptyText(const DayCounts &counts)
{
    // Only the day's total is tested, so the second sentence fits only when no open task is left.
    return counts.today == 0 ? QStringLiteral("Add your first task above")
                             : QStringLiteral("All tasks done \u2014 nice work");
}

std::optional<QString> completedLine(const DayCounts &counts)
{
    if (counts.done < 1)
        return std::nullopt;
    return QString::number(counts.done) + QStringLiteral(" completed today");
}

} // namespace HomeTexts
