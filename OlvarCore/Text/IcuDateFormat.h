#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// CLDR date texts for a named locale ("en_US", "en_GB", ...), whatever the process locale.
namespace IcuDateFormat {

// The instant written with an explicit pattern ("EEE, MMM d") in the zone given.
QString format(const QDateTime &instant, const QString &pattern, const QString &localeId, const QTimeZone &zone);

// The locale's own pattern for a template of fields ("EEE d MMM, jm"): the locale decides
// their order, punctuation and 12- or 24-hour clock.
QString patternFromTemplate(const QString &dateTemplate, const QString &localeId);

} // namespace IcuDateFormat
