#pragma once

#include "OlvarCore/Rules/TodoRecurrence.h"

#include <QDate>
#include <QString>

#include <optional>

// The edits the repeat editor makes to a task's rule, as pure functions: each takes the current
// rule and gives the whole new one. Apart from choosing a preset, an edit of no rule gives none.
namespace RepeatEditing {

using Rule = std::optional<TodoRecurrence>;
enum class EndMode { Never, Until, Count };

QString title(EndMode mode); // "Never", "On a date", "After"
EndMode endMode(const TodoRecurrence &rule);
// None without a rule; Custom while the custom controls are held open; else the matched preset.
TodoRecurrence::Preset currentPreset(const Rule &rule, bool customOpen);

Rule applyPreset(const Rule &rule, TodoRecurrence::Preset preset, const QString &plannedKey,
                 const QString &deviceTimeZone);
Rule setInterval(const Rule &rule, qint64 interval);
Rule setFrequency(const Rule &rule, TodoRecurrence::Frequency frequency, const QString &plannedKey);
// The last selected day cannot be unselected.
Rule toggleWeekday(const Rule &rule, int isoDay);
Rule setMonthDay(const Rule &rule, int day);
Rule setEndMode(const Rule &rule, EndMode mode, const QString &plannedKey, const QDate &today);
Rule setUntil(const Rule &rule, const QDate &day);
Rule setCount(const Rule &rule, qint64 count);

// The planned day's day of the month from the key's last two characters; 1 for anything that is
// not a day from 1 to 31 (a malformed key must not give day 0 or a negative day).
int plannedMonthDay(const QString &plannedKey);
// "yyyy-MM-dd" read strictly; nothing for a malformed key.
std::optional<QDate> dateOfKey(const QString &key);

QString readOnlyMessage(const Rule &rule);
// What happens when this task is ticked off.
QString nextOccurrenceLine(const TodoRecurrence &rule, const QString &plannedKey, qint64 occurrence,
                           const QDateTime &now);
QString countLabel(qint64 count);
QString unitLabel(TodoRecurrence::Frequency frequency, qint64 interval);
QString weekdayLetter(int isoDay);
QString weekdayName(int isoDay);

} // namespace RepeatEditing
