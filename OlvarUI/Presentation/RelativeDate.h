#pragma once

#include <QDateTime>
#include <QString>

// "3 days ago", "in 2 hr." and the like: the largest whole unit between two moments, in the
// user's locale, abbreviated.
namespace RelativeDate {

QString abbreviated(const QDateTime &moment, const QDateTime &now, const QString &localeId);

} // namespace RelativeDate
