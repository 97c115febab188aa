#pragma once

#include "OlvarCore/Rules/Calendar.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>

// Day keys ("yyyy-MM-dd") and backend timestamps. Keys produced here are zero-padded so that
// comparing two of them as text orders them by date. Instants are QDateTime values in UTC.
namespace DateKey {

// The user's local Gregorian calendar, following the machine's zone as it is now.
Calendar gregorianLocal();

QString format(const QDateTime &instant, const Calendar &calendar);
QString today(const Calendar &calendar, const QDateTime &now);

// A backend timestamp: date, "T", time, an optional fraction, "Z" or a "+hh:mm" offset. A
// fraction longer than three digits is cut (not rounded) to milliseconds.
std::optional<QDateTime> timestamp(QStringView text);

// The first instant of the day a key names. Keys may be loose ("2024-1-5", stray dashes) and
// out-of-range parts carry like calendar arithmetic does (month 13, day 0, 30 February).
std::optional<QDateTime> date(QStringView key, const Calendar &calendar);
// The first and the last millisecond of that day; a daylight-saving day lasts 23 or 25 hours.
std::optional<std::pair<QDateTime, QDateTime>> localDayBounds(QStringView key, const Calendar &calendar);
// The key moved by calendar days (not by spans of 24 hours: a day whose midnight the clock skips
// is a day like any other), in canonical form; a key that does not read comes back unchanged.
QString shift(const QString &key, qint64 days, const Calendar &calendar);
// The first instant of a day in the calendar's zone: its midnight, the first of two when the clock
// passes midnight twice, or the end of the gap when the clock skips it.
std::optional<QDateTime> dayStart(const QDate &day, const Calendar &calendar);
// The instant a wall time names on a day: a time the clock skips becomes the first one after the
// gap, a time it passes twice the first of the two.
std::optional<QDateTime> wallTime(const QDate &day, const QTime &time, const Calendar &calendar);

// Building blocks shared with the other day rules.

// Year, month and day as read from a loose key: pieces between dashes that are integers, exactly
// three of them; nothing otherwise.
std::optional<std::array<qint64, 3>> keyComponents(QStringView key);
// The day that year, month and day name once out-of-range parts have carried; nothing when it
// lies beyond what the calendar can hold. Year 0 is the year before year 1.
std::optional<QDate> carriedDate(qint64 year, qint64 month, qint64 day);
// The key of a calendar date ("%04d-%02d-%02d"); years before year 1 are written as years of
// their era, as the platform calendar reports them.
QString keyOf(const QDate &date);

} // namespace DateKey
