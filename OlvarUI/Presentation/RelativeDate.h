#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

// "3 days ago", "in 2 hr." and the like: the largest whole unit between two moments, in the
// user's locale, abbreviated.
namespace RelativeDate {

QString abbreviated(const QDateTime &moment, const QDateTime &now, const QString &localeId);
// How long ago a backend timestamp was, abbreviated; a time less than a second ago or ahead of
// `now` reads as the locale's "now", and a text that is not a timestamp gives the empty text.
QString sinceTimestamp(QStringView timestamp, const QDateTime &now, const QString &localeId);

} // namespace RelativeDate
