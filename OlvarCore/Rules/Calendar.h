#pragma once

#include <QTimeZone>

// The Gregorian calendar the day rules work in: which zone decides where a day starts, and which
// weekday starts a week. Passed by value into every day operation so tests (and callers that mean
// a fixed zone) can choose it instead of the machine's.
struct Calendar
{
    QTimeZone timeZone = QTimeZone::utc();
    // 1 is Sunday, 2 Monday ... 7 Saturday.
    int firstWeekday = 1;

    // The user's local calendar: the machine's current zone, the week starting on Sunday.
    static Calendar gregorianLocal();
    static Calendar utc() { return {}; }
    static Calendar inZone(const QByteArray &ianaId, int firstWeekday = 1) { return {QTimeZone(ianaId), firstWeekday}; }

    friend bool operator==(const Calendar &, const Calendar &) = default;
};
