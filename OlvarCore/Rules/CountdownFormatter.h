#pragma once

#include "OlvarCore/Rules/DateKey.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// Short English texts for the time left until a target moment. Days are fixed spans of 86400
// seconds here, not calendar days.
namespace CountdownFormatter {

struct Unit
{
    enum class Kind { Minutes, Hours, Days, Past, Now };
    Kind kind = Kind::Now;
    qint64 count = 0; // whole minutes, hours or days left; 0 for Past and Now

    static Unit minutes(qint64 n) { return {Kind::Minutes, n}; }
    static Unit hours(qint64 n) { return {Kind::Hours, n}; }
    static Unit days(qint64 n) { return {Kind::Days, n}; }
    static Unit past() { return {Kind::Past, 0}; }
    static Unit now() { return {Kind::Now, 0}; }

    friend bool operator==(const Unit &, const Unit &) = default;
};

Unit unit(const QDateTime &from, const QDateTime &to);
QString headline(const QDateTime &from, const QDateTime &until);
QString compact(const QDateTime &from, const QDateTime &until);
// Weekday, day, month and time in the locale's own order and clock ("Tue, Mar 5, 3:45 PM" in
// en_US), in the user's zone unless another is given.
QString caption(const QDateTime &target, const QString &localeId,
                const QTimeZone &zone = DateKey::gregorianLocal().timeZone);
// The share of the window that has already run, 0 to 1.
double progress(const QDateTime &from, const QDateTime &to, double window);
// When a countdown display should next be redrawn: after one step of its unit at the latest,
// sooner when a unit boundary comes first, but never within the next minute.
QDateTime nextRefresh(const QDateTime &from, const QDateTime &to);

} // namespace CountdownFormatter
