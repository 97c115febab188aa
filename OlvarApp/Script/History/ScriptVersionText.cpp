/*
 * Builds the short strings that stand for a saved version, its date, title and word count, from
 * the values given, without keeping any state.
 */
#include "OlvarApp/Script/History/ScriptVersionText.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Text/IcuDateFormat.h"

#include <QLocale>

namespace ScriptVersionText {

QString formatVersionDate(const QString &createdAt, const QString &localeId, const QTimeZone &zone)
{
    const std::optional<QDateTime> instant = DateKey::timestamp(createdAt);
    if (!instant)
        return {};
    return IcuDateFormat::format(*instant, QStringLiteral("MMM d, h:mm a"), localeId, zone);
}

QString formatVersionDate(const QString &createdAt)
{
    return formatVersionDate(createdAt, QLocale().name(), QTimeZone::systemTimeZone());
}

QString title(const ScriptVersion &version)
{
    // An unnamed version whose timestamp cannot be read ends up with an empty title.
    return version.name ? *version.name : formatVersionDate(version.createdAt);
}

QString wordCount(qint64 words)
{
    return QString::number(words) + QStringLiteral(" words");
}

} // namespace ScriptVersionText
