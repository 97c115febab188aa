#pragma once

#include "OlvarCore/Model/ScriptVersion.h"

#include <QString>
#include <QTimeZone>

// The texts a saved version is shown by, in the version history's rows and its detail.
namespace ScriptVersionText {

// "Mar 5, 4:07 PM": the backend timestamp in the locale and zone given; empty when the
// timestamp cannot be read.
QString formatVersionDate(const QString &createdAt, const QString &localeId, const QTimeZone &zone);
// The same in the current locale and the system's zone.
QString formatVersionDate(const QString &createdAt);

// The version's name when it has one (even an empty one), else its date.
QString title(const ScriptVersion &version);

// "%lld words" filled in.
QString wordCount(qint64 words);

} // namespace ScriptVersionText
