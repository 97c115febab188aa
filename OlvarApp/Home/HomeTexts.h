#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// What the home page says about the day: the greeting, the date line, the four stat tiles and
// the TODAY card's texts. Pure functions of the counts the stores hold at the moment of drawing.
namespace HomeTexts {

// "Good morning" 5–11, "Good afternoon" 12–16, "Good evening" 17–21, else "Hello".
QString greeting(int hour);
// Weekday, month and day in the locale's own order and wording; no year, no time.
QString dateLine(const QDateTime &now, const QString &localeId);

// "1 task", "3 tasks" and the like: the count, the noun, "s" unless the count is 1.
QString counted(qsizetype count, const QString &noun);

// The counts behind the tiles and the TODAY card.
struct DayCounts
{
    qsizetype today = 0; // planned for today, done or not
    qsizetype done = 0; // of those, completed
    qsizetype overdue = 0; // open tasks planned before today
    qsizetype cards = 0; // unarchived cards of the active board
    qsizetype newIdeas = 0; // neither archived nor read

    qsizetype open() const { return today - done; }
    double progress() const;
};

// One stat tile's words.
struct TileText
{
    QString title;
    QString value;
    std::optional<QString> detail;

    friend bool operator==(const TileText &, const TileText &) = default;
};

TileText todayTile(const DayCounts &counts);
TileText overdueTile(const DayCounts &counts);
TileText boardsTile(const DayCounts &counts);
TileText savedTile(const DayCounts &counts);
// "2/5": done over total, the ring's label.
QString ringLabel(const DayCounts &counts);

// The TODAY card: "2 of 5 done" (nothing for an empty day), the empty state's sentence, and the
// completed line (nothing while no task is done).
std::optional<QString> todayProgress(const DayCounts &counts);
QString todayEmptyText(const DayCounts &counts);
std::optional<QString> completedLine(const DayCounts &counts);

} // namespace HomeTexts
